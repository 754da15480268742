/*
 * Makes a mesh's triangle and convex collision shapes on demand through the 3D physics interface
 * and keeps their handles. A handle of 0 means no shape, so the getters and CreateShapes cook only
 * for an empty handle, and Release returns to that state.
 */
#include "graphics/mesh/mesh_physics_shapes.h"

#include "core/services/module_interface_slots.h"
#include "graphics/mesh/mesh.h"
#include "math/matrix4x4.h"

namespace {

// Answers 0 without a physics interface; since the callers store that 0, a later request tries
// again.
PhysicsShapeHandle CreateShape(Mesh& mesh, bool convex)
{
    Physics3DModuleInterface* physics = GetPhysics3DInterface();
    if (physics == nullptr)
        return 0;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CookAndCreateMesh(mesh, convex, 0, identity, 0, 0.0f);
}

}  // namespace

PhysicsShapeHandle MeshPhysicsShapes::GetTriangleShape(Mesh& mesh)
{
    if (triangleShape == 0)
        triangleShape = CreateShape(mesh, false);
    return triangleShape;
}

PhysicsShapeHandle MeshPhysicsShapes::GetConvexShape(Mesh& mesh)
{
    if (convexShape == 0)
        convexShape = CreateShape(mesh, true);
    return convexShape;
}

void MeshPhysicsShapes::CreateShapes(Mesh& mesh, uint32_t flags)
{
    // Flags 6 ask for both shapes, 2 for the convex one alone; an existing shape is kept.
    if ((flags & CreateTrianglesFlag) != 0 && triangleShape == 0)
        triangleShape = CreateShape(mesh, false);
    if ((flags & CreateConvexFlag) != 0 && convexShape == 0)
        convexShape = CreateShape(mesh, true);
}

void MeshPhysicsShapes::Release()
{
    Physics3DModuleInterface* physics = GetPhysics3DInterface();
    // Without the module there is nothing that could have made a shape; the handles are dropped.
    if (triangleShape != 0 && physics != nullptr)
        physics->ReleaseTriangleMesh(triangleShape);
    triangleShape = 0;
    if (convexShape != 0 && physics != nullptr)
        physics->ReleaseConvexMesh(convexShape);
    convexShape = 0;
}

void MeshPhysicsShapes::MarkOutdated()
{
    // Only the mark is set: the getters still return the cached handles.
    if (convexShape != 0 || triangleShape != 0)
        outdated = 1;
}
