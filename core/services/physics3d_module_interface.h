#pragma once
// Physics3DModuleInterface: the mesh-facing and script-facing operations of the 3D physics module, through the
// 3D physics slot of core/services/module_interface_slots.h (GetPhysics3DInterface). The
// module derives from it and fills the slot at its initialisation; an empty slot means no
// physics service, so meshes make no physics shapes and drop the cooked data they read.
//
// Shapes are opaque pointer-sized handles owned by the module, 0 for none; the mesh that made
// one releases it through the matching release.
//
// Cooked bytes come from files: an implementation must treat them as untrusted input, check
// every count and offset against byteCount, and refuse (answer 0) what it cannot parse.
//
// Threads: main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Component;
class Entity;
class Mesh;
struct Matrix4x4f;

using PhysicsShapeHandle = uintptr_t;

// The description of a height field's samples handed to the physics SDK: a row-major block
// of rows x columns 32-bit samples (row r, column c at r * columns + c), each the 16-bit
// height in its low half, byte 2 the material index with the tessellation flag 0x80, byte 3 0.
// The samples belong to the caller and need only live for the call.
struct PhysicsHeightFieldDesc {
    static constexpr uint32_t FormatHeightMaterialTessellation = 1;

    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t format = FormatHeightMaterialTessellation;
    uint32_t sampleStride = 4;  // bytes
    const uint32_t* samples = nullptr;
    float thickness = 0.0f;  // the heightmap's thickness, negated
    float convexEdgeThreshold = 0.0f;
    uint16_t flags = 0;
};

// A rigid body's motion as the network code reads, blends and writes it back.
struct RigidBodyState {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
};

// The world placement and size of a collider's shape.
struct ColliderShapeInfo {
    static constexpr int32_t MeshKind = 0;
    static constexpr int32_t BoxKind = 1;
    static constexpr int32_t SphereKind = 2;
    static constexpr int32_t CapsuleKind = 3;

    Component* collider = nullptr;
    int32_t kind = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float size[3] = {0.0f, 0.0f, 0.0f};
    Mesh* mesh = nullptr;  // the mesh kind's mesh only
};

class Physics3DModuleInterface {
public:
    virtual ~Physics3DModuleInterface() = default;

    // A shape of the mesh's triangles (convex false) or of their convex hull (convex true),
    // under transform; 0 when none can be made.
    virtual PhysicsShapeHandle CookAndCreateMesh(Mesh& mesh, bool convex, int32_t convexOption,
                                                 const Matrix4x4f& transform, uint32_t transformFlags,
                                                 float parameterValue) = 0;
    virtual void ReleaseTriangleMesh(PhysicsShapeHandle shape) = 0;
    virtual void ReleaseConvexMesh(PhysicsShapeHandle shape) = 0;
    // A shape from byteCount cooked bytes (kind: convex true, triangles false); 0 when the bytes
    // are refused.
    virtual PhysicsShapeHandle CreateMeshFromCookedData(bool convex, const uint8_t* bytes, uint32_t byteCount) = 0;

    // The cooked bytes of the mesh, or an empty array when it cannot be cooked.
    virtual void CookMeshToBuffer(Mesh& mesh, bool convex, bool convexOption, bool platformSwitch,
                                  DynamicArray<uint8_t>& out)
    {
        (void)mesh;
        (void)convex;
        (void)convexOption;
        (void)platformSwitch;
        out.ClearAndFree();
    }

    // A rigid body's state through its setters (position, rotation, velocity, angular velocity),
    // and read back from its actor.
    virtual void SetBodyState(Component& rigidBody, const RigidBodyState& state)
    {
        (void)rigidBody;
        (void)state;
    }
    virtual void GetBodyState(Component& rigidBody, RigidBodyState& state)
    {
        (void)rigidBody;
        state = RigidBodyState{};
    }
    // A capsule collider's height, its shape rebuilt.
    virtual void SetCapsuleHeight(Component& capsule, float height)
    {
        (void)capsule;
        (void)height;
    }
    // The instance ids a collider's material reference and a mesh collider's mesh reference
    // hold, without loading the objects; 0 for other components.
    virtual int32_t GetColliderMaterialId(Component& collider)
    {
        (void)collider;
        return 0;
    }
    virtual int32_t GetMeshColliderMeshId(Component& collider)
    {
        (void)collider;
        return 0;
    }
    // Appends the colliders of the entity and its descendants (an inactive entity's only with
    // includeInactive); without includeDisabled the disabled ones are dropped, the order of the
    // rest not kept.
    virtual void CollectColliders(Entity& entity, bool includeInactive, bool includeDisabled,
                                  DynamicArray<Component*>& out)
    {
        (void)entity;
        (void)includeInactive;
        (void)includeDisabled;
        (void)out;
    }
    // False for null, for a component that is not a collider, for a mesh collider without a
    // mesh and for collider kinds it does not describe.
    virtual bool DescribeColliderShape(Component* collider, ColliderShapeInfo& out)
    {
        (void)collider;
        (void)out;
        return false;
    }

    // The managed object for a script method's argument standing for a 3D physics event of a
    // message (the collision record the message carries), or null (the script method then
    // receives null).
    virtual void* ConvertEventToScriptObject(const void* event)
    {
        (void)event;
        return nullptr;
    }

    // The managed object for a script method's argument standing for one hit of a character
    // controller's move (the record the controller-hit message carries), or null.
    virtual void* ConvertControllerHitToScriptObject(const void* hit)
    {
        (void)hit;
        return nullptr;
    }

    // Whether a 3D rigid body component is kinematic, and its linear velocity as three
    // floats. A module that does not answer gives no velocity: every body counts as
    // kinematic and moves at zero.
    virtual bool IsBodyKinematic(Component& rigidBody)
    {
        (void)rigidBody;
        return true;
    }
    virtual void GetBodyVelocity(float (&out)[3], Component& rigidBody)
    {
        (void)rigidBody;
        out[0] = out[1] = out[2] = 0.0f;
    }

    // The world's gravity in units per second squared; a module that does not answer gives
    // none. Read from particle update jobs while the main thread waits on them, so an
    // implementation must not change it while particle jobs run.
    virtual void GetGravity(float (&out)[3]) { out[0] = out[1] = out[2] = 0.0f; }

    // A height field of desc's samples; 0 when none can be made.
    virtual PhysicsShapeHandle CreateHeightField(const PhysicsHeightFieldDesc& desc)
    {
        (void)desc;
        return 0;
    }
    // Overwrites the block of desc's samples in heightField, its first sample at startRow (x)
    // and startColumn (z), without shrinking the height field's bounds; false when refused.
    virtual bool ModifyHeightFieldSamples(PhysicsShapeHandle heightField, uint32_t startColumn, uint32_t startRow,
                                          const PhysicsHeightFieldDesc& desc)
    {
        (void)heightField;
        (void)startColumn;
        (void)startRow;
        (void)desc;
        return false;
    }
    virtual void ReleaseHeightField(PhysicsShapeHandle heightField) { (void)heightField; }
};
