#pragma once
// Internal to the 3D physics SDK layer: the records behind the mesh handles, shared by the
// cooking and the mesh shapes.

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

// The kind word of the cooked header.
constexpr uint32_t CookedKindConvex = 1;
constexpr uint32_t CookedKindTriangles = 2;

struct ConvexMesh {
    btAlignedObjectArray<btVector3> hull;
    // The hull's faces as planes (normal, offset): n . p <= offset inside.
    btAlignedObjectArray<btVector4> planes;
    float volume = 0.0f;
    // The owner's hold (until released) and one per Bullet shape made over it.
    int32_t holds = 1;
};

struct TriangleMesh {
    btAlignedObjectArray<btVector3> vertices;
    btAlignedObjectArray<uint16_t> indices;
    btAlignedObjectArray<int32_t> remap;
    btTriangleIndexVertexArray* array = nullptr;
    // One tree over the mesh, shared by every shape through a scaled view.
    btBvhTriangleMeshShape* tree = nullptr;
    int32_t holds = 1;
};

void DropConvexMesh(ConvexMesh* mesh);
void DropTriangleMesh(TriangleMesh* mesh);
// The geometry's mesh scale, each factor kept away from 0 and from non-finite values.
btVector3 MeshScaleOf(const Geometry& geometry);
// The hull of the points (Bullet's convex hull computer), its face planes and its volume;
// false when it encloses no volume.
bool ComputeHullPlanes(const btAlignedObjectArray<btVector3>& points, btAlignedObjectArray<btVector3>& hull,
                       btAlignedObjectArray<btVector4>& planes, float& volume);

}  // namespace PhysicsSdk
