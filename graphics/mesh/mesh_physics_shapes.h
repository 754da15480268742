#pragma once
// MeshPhysicsShapes: the physics shapes one mesh made of itself (its triangles and its convex
// hull) through the 3D physics module's interface, or that its read made from cooked data, and
// whether the geometry changed since. An empty physics slot gives no shapes.
//
// Threads: main thread only, with its mesh.

#include <cstdint>

#include "core/services/physics3d_module_interface.h"

class Mesh;

struct MeshPhysicsShapes {
    // The creation flags of precooked collision data (collisionPrecookFlags).
    static constexpr uint32_t CreateConvexFlag = 2;
    static constexpr uint32_t CreateTrianglesFlag = 4;

    // Two words set to 0 and otherwise untouched here.
    uint32_t reserved[2] = {};
    PhysicsShapeHandle convexShape = 0;
    PhysicsShapeHandle triangleShape = 0;
    uint8_t outdated = 0;

    // Made once, then the cached handle (0 without a physics interface or when none can be made).
    PhysicsShapeHandle GetTriangleShape(Mesh& mesh);
    PhysicsShapeHandle GetConvexShape(Mesh& mesh);
    // Flag 4 without a triangle shape makes it; flag 2 without a convex shape makes it.
    void CreateShapes(Mesh& mesh, uint32_t flags);
    // The triangle shape, then the convex one; both become 0.
    void Release();
    // outdated = 1 when either shape exists.
    void MarkOutdated();
    // Every field 0.
    void Clear() { *this = MeshPhysicsShapes{}; }
};
