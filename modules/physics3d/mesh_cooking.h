#pragma once
// Mesh cooking: a mesh's physics geometry cooked into convex or triangle-mesh bytes with the
// module's cooking object, either made into an SDK mesh at once or handed back as bytes. The
// cooking parameters are changed for one request and always set back.
//
// Threads: main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "platform/physics3d/physics_sdk.h"

class Mesh;

namespace MeshCooking {

// Transform flag bit 2: the transform mirrors, so the triangles' winding is reversed.
constexpr int32_t TransformFlipsWinding = 4;

struct Request {
    const Mesh* mesh = nullptr;
    bool convex = false;
    bool convexOption = false;  // the hull is inflated
    Matrix4x4f transform;
    int32_t transformFlags = 0;  // not 0: the vertices go through the transform
    PhysicsSdk::OutputStream* stream = nullptr;
};

// One SDK mesh of either kind (the other null).
struct CookedMesh {
    PhysicsSdk::ConvexMesh* convex = nullptr;
    PhysicsSdk::TriangleMesh* triangles = nullptr;
    explicit operator bool() const { return convex != nullptr || triangles != nullptr; }
};

// False without the cooking object, when the mesh's geometry cannot be extracted (reported
// there), or when cooking fails (a convex failure is reported, naming the mesh).
bool Cook(const Request& request);
CookedMesh CookAndCreate(const Mesh& mesh, bool convex, bool convexOption, const Matrix4x4f& transform,
                         int32_t transformFlags, float parameterValue);
// The out bytes are exactly those cooking wrote, or empty (buffer freed) when it failed.
void CookToBytes(const Mesh& mesh, bool convex, bool convexOption, bool platformSwitch, DynamicArray<uint8_t>& out);

}  // namespace MeshCooking
