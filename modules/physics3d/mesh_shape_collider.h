#pragma once
// MeshShapeCollider (persistent id 64, base Collider): a collider whose shape is a mesh, its
// convex hull when convex is set, else its triangles. Under a scale the SDK can carry (no
// shear, no mirroring by a non-uniform scale) and without inflation it shares the mesh's own
// physics shape, cooked once per mesh, with the scale in the geometry; otherwise it cooks a
// private mesh with the world scale baked into the vertices, which needs a readable mesh.
// Triangle meshes are refused on moving bodies and as triggers (one deferred report each time,
// issued at the next step); the body's collider list makes them again when it turns kinematic.
// The collider follows its mesh through the mesh's user list: a cleared mesh releases the
// shape at once, a changed one marks the collider for the next creation.
//
// Stored form, version 2: the Collider fields, convex (bool), inflateHull (bool), alignment,
// skinWidth (f32), mesh (ObjectRef<Mesh>).
//
// Main thread, between steps.

#include "graphics/mesh/mesh.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics_list.h"
#include "modules/physics3d/physics_manager.h"

class MeshShapeCollider : public Collider {
public:
    static constexpr int32_t PersistentId = 64;
    static constexpr int32_t ClassVersion = 2;
    // The default skin width, also the tolerance of the shear test; and its range.
    static constexpr float DefaultSkinWidth = 0.01f;
    static constexpr float SmallestSkinWidth = 0.001f;
    static constexpr float LargestSkinWidth = 1.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitializeClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MeshShapeCollider(MemoryLabel label, CreateMode mode);

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void SetTrigger(bool value) override;
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override;
    void ReleaseShape() override;
    // Also makes the shape that was refused: a triangle mesh whose body turned kinematic.
    void RecreateShape() override;
    void OnTransformChanged(uint32_t bits) override;
    bool MapHitToTextureCoord(const Vector2f& barycentric, const Vector3f& point, int32_t triangle, int32_t channel,
                              Vector2f& out) const override;

    ObjectRef GetMeshRef() const { return mesh; }
    void SetMesh(ObjectRef reference);
    bool GetConvex() const { return convex != 0; }
    void SetConvex(bool value);
    bool GetInflateHull() const { return inflateHull != 0; }
    void SetInflateHull(bool value);
    float GetSkinWidth() const { return skinWidth; }
    void SetSkinWidth(float value);
    // Whether the current shape uses the mesh's shared physics shape.
    bool UsesSharedMesh() const { return usesSharedMesh != 0; }
    bool IsDirty() const { return dirty != 0; }
    void OnMeshCleared() { ReleaseShape(); }
    void OnMeshChanged() { dirty = 1; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Bool("convex", convex);
        visitor.Bool("inflateHull", inflateHull);
        visitor.Align();
        visitor.Float("skinWidth", skinWidth);
        visitor.Ref("mesh", "ObjectRef<Mesh>", mesh);
    }

private:
    struct Acquired {
        PhysicsSdk::ConvexMesh* convex = nullptr;
        PhysicsSdk::TriangleMesh* triangles = nullptr;
        PhysicsSdk::Vec3 scale{1.0f, 1.0f, 1.0f};
        explicit operator bool() const { return convex != nullptr || triangles != nullptr; }
    };

    Mesh* ResolveMesh() const;
    Acquired AcquireSdkMesh();
    void AttachMeshShape(const Acquired& acquired, const RigidBody3D* excludedBody);
    // The private mesh of the current shape, or none (no shape, or the mesh's shared one).
    Acquired GetCurrentPrivateMesh() const;
    void UnlinkAll();
    bool IsActiveEntity() const;
    static float ClampSkinWidth(float value);

    ObjectRef mesh;
    uint8_t convex = 0;
    uint8_t usesSharedMesh = 0;
    int32_t builtMesh = 0;
    MeshUserNode meshUser;
    PhysicsListLink<Collider> bodyLink;
    DeferredReport report;
    uint8_t dirty = 1;
    uint8_t inflateHull = 0;
    uint8_t builtInflate = 0;
    float skinWidth = DefaultSkinWidth;
    float builtSkinWidth = 0.0f;
};
