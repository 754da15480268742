#pragma once
// TerrainCollider (persistent id 154, base Collider): a terrain's heightmap as one height-field
// shape, and, when asked, its trees as static actors that carry copies of the box, capsule and
// sphere colliders of each tree prototype. The heightmap, its height field and the trees belong
// to the terrain module, which the collider reaches only through the terrain slot
// (TerrainInterface); the heightmap keeps the collider in its user list and refreshes it after
// every change of its height field.
//
// The shape sits at the transform's world position; the transform's rotation and scale are
// ignored. Tree actors live exactly as long as the shape: one per cell of a g x g grid over the
// terrain, each at the terrain's position with its trees' shapes in terrain-local coordinates.
//
// Stored form (no version): the Collider fields, alignment, terrainData
// (ObjectRef<TerrainData>), enableTreeColliders (bool); its former name createTreeColliders is
// read into it.
//
// Main thread, between steps.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/height_field_user.h"
#include "modules/physics3d/collider.h"

class TerrainCollider : public Collider, public HeightFieldUser {
public:
    static constexpr int32_t PersistentId = 154;
    static constexpr const char* ClassName = "TerrainCollider";
    static constexpr const char* FormerTreeCollidersName = "createTreeColliders";
    // Trees per cell of the tree grid, as the grid's factor: g = round(sqrt(trees x factor)).
    static constexpr float TreeCellFactor = 0.1f;
    // The terrain-changed flag that tells the collider to drop its shape.
    static constexpr int32_t DropShapeChange = 256;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // The former field name and the terrain-changed handler.
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TerrainCollider(MemoryLabel label, CreateMode mode);
    ~TerrainCollider() override;

    bool SupportsTrigger() const override { return false; }
    void SetTrigger(bool value) override;
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override {}
    void ReleaseShape() override;
    void OnTransformChanged(uint32_t bits) override;
    void UpdateStaticPose() override;
    void WillDestroy() override;
    bool MapHitToTextureCoord(const Vector2f& barycentric, const Vector3f& point, int32_t triangle, int32_t channel,
                              Vector2f& out) const override;
    // The heightmap rebuilt or modified its height field.
    void RefreshShape(bool force) override;

    NativeObject* GetTerrainData() const { return terrainData.Dereference(); }
    ObjectRef GetTerrainDataRef() const { return terrainData; }
    void SetTerrainData(int32_t instanceId);
    bool GetEnableTreeColliders() const { return enableTreeColliders != 0; }
    void SetEnableTreeColliders(bool value) { enableTreeColliders = value ? 1 : 0; }
    void OnTerrainChanged(int32_t flags);

    // The tree grid's slots (null: no actor in that cell).
    uint32_t GetTreeActorSlotCount() const { return treeActors.Size(); }
    PhysicsSdk::Actor* GetTreeActor(uint32_t slot) const { return treeActors[slot]; }
    const Vector3f& GetReciprocalSize() const { return reciprocalSize; }
    // The grid's cells per side for a count of trees.
    static int32_t TreeGridSide(uint32_t treeCount);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Align();
        visitor.Ref("terrainData", "ObjectRef<TerrainData>", terrainData);
        visitor.Bool("enableTreeColliders", enableTreeColliders);
    }

private:
    // One collider of a tree prototype, kept while the trees are built.
    struct TreeColliderRecord {
        Collider* collider = nullptr;
        Vector3f position;
        Quaternionf rotation;
        int32_t layer = 0;
    };
    using TreeColliderRecords = DynamicArray<TreeColliderRecord>;

    void CreateTreeColliders();
    void GatherTreeColliders(int32_t prototypeId, TreeColliderRecords& out) const;
    bool CreateTreeShapes(PhysicsSdk::Actor* actor, const TreeColliderRecords& records, const float (&position)[3],
                          float widthScale, float heightScale, PhysicsSdk::Material* material);
    void ReleaseTreeActors();
    PhysicsSdk::Pose TerrainPose() const;

    ObjectRef terrainData;
    uint8_t enableTreeColliders = 1;
    DynamicArray<PhysicsSdk::Actor*> treeActors;
    Vector3f reciprocalSize{1.0f, 1.0f, 1.0f};
};
