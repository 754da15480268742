#pragma once
// Terrain (persistent id 218, base EnabledComponent): puts a terrain data asset into the scene
// at its entity's position. It holds the drawing settings, owns one TerrainMaterial while it
// is registered with the terrain manager, and keeps one renderer set per camera (a patch
// quadtree, a tree renderer and a detail renderer, each label 62). The terrain manager's
// render pass drives it once per camera and frame; the asset tells it of content changes
// with a TerrainChangeFlags mask (HandleTerrainDataChange), applied at the next
// UpdateRenderers.
//
// The tree operations edit the terrain data's tree database and then every set's tree
// renderer: an added instance joins it (or, the first instance, a new renderer is made), a
// removal or a change of heights or trees rebuilds its cells, an edit updates that instance.
//
// Stored form, version 3, one list for every context (rows in stream order; the lightmap
// rows carry meta flag 0x800001). Reads set the terrain data and the custom material through
// their setters; read by name, a node of version 2 or lower gives materialKind 3 when a custom
// material is set and 1 otherwise.
//
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class Camera;
class DetailRenderer;
class Material;
class Mesh;
class PropertySheet;
class TerrainData;
class TerrainMaterial;
class TerrainQuadTree;
class TreeRenderer;
struct TreePlacement;

// A terrain's renderers for one camera (by instance id, so that a destroyed camera is seen
// as gone).
struct TerrainRendererSet {
    int32_t cameraId = 0;
    TerrainQuadTree* quadTree = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    int32_t lastUsedFrame = 0;
};

class Terrain : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 218;
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t LastImplicitKindVersion = 2;
    static constexpr uint32_t LightmapMetaFlags = 0x800001;
    static constexpr uint16_t NoLightmap = 0xFFFF;
    // Idle sets older than this many frames are collected.
    static constexpr int32_t UnusedFrameLimit = 100;
    // Trees and details are drawn only beyond this distance.
    static constexpr float MinimumDrawDistance = 0.001f;

    static constexpr float DefaultScreenErrorTolerance = 5.0f;
    static constexpr float DefaultBaseMapDistance = 1000.0f;
    static constexpr float DefaultTreeDrawDistance = 5000.0f;
    static constexpr float DefaultBillboardDistance = 50.0f;
    static constexpr float DefaultCrossFadeLength = 5.0f;
    static constexpr int32_t DefaultMeshTreeLimit = 50;
    static constexpr float DefaultDetailDrawDistance = 80.0f;
    static constexpr float DefaultLegacyShininess = 0.078125f;
    static constexpr float DefaultTreeLodBias = 1.0f;

    enum DrawFlag : int32_t { DrawHeightmap = 1, DrawTrees = 2, DrawDetails = 4, DrawAll = 7 };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // Fills the terrain component hooks with this class, so that terrain data reaches its
    // users and the terrain manager can make terrain objects; Uninstall empties them when
    // they are this class's.
    static void InstallHooks();
    static void UninstallHooks();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Terrain(MemoryLabel label, CreateMode mode);
    ~Terrain() override;

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Before destruction: the quad mesh destroyed and the property block released.
    void ReleaseResources();
    void WillDestroy() override;

    // ---- Notifications
    void HandleTerrainDataChange(uint32_t mask);
    void UpdateRenderers();
    void UpdateTreeInstance(int32_t instanceIndex);

    // ---- Settings
    ObjectRef GetTerrainDataRef() const { return terrainData; }
    TerrainData* GetTerrainData() const;
    void SetTerrainData(ObjectRef reference);
    ObjectRef GetCustomMaterial() const { return customMaterial; }
    void SetCustomMaterial(ObjectRef reference);
    int32_t GetMaterialKind() const { return materialKind; }
    void SetMaterialKind(int32_t kind);
    ColorRGBA32 GetLegacySpecularColor() const { return legacySpecularColor; }
    void SetLegacySpecularColor(ColorRGBA32 colour);
    float GetLegacyShininess() const { return legacyShininess; }
    void SetLegacyShininess(float value);
    // Baked index in the low 16 bits, realtime in the high.
    uint32_t GetLightmapSlots() const { return uint32_t(lightmapSlots[0]) | (uint32_t(lightmapSlots[1]) << 16); }
    void SetLightmapSlots(uint32_t slots);
    // -1 gives none (0xFFFF); a value above 0xFFFF gives none with an error.
    void SetLightmapSlot(int64_t value, int32_t slot);
    // Slot 0 the baked lightmap transform, 1 the realtime one.
    const Vector4f& GetLightmapTransform(int32_t slot) const
    {
        return slot == 0 ? lightmapTransform : realtimeLightmapTransform;
    }
    void SetLightmapTransform(const Vector4f& value, int32_t slot);
    // What a set's slot 1 gets: the realtime UV transform composed with the realtime lightmap
    // transform.
    Vector4f RealtimeLightmapTransformForRenderers() const;
    float GetDetailDensity() const { return detailDensity; }
    void SetDetailDensity(float value);
    float GetTreeRendererFactor() const { return treeRendererFactor; }
    void SetTreeRendererFactor(float value);
    // Neighbours toward -x, +z, +x and -z (left, top, right, bottom), each may be null.
    void SetNeighbours(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    const int32_t (&GetNeighbourIds() const)[4] { return neighbours; }
    void SetSplatPropertyBlock(const PropertySheet* sheet);
    void GetSplatPropertyBlock(PropertySheet& out) const;
    PropertySheet* GetSplatPropertyBlockPointer() const { return splatPropertyBlock; }
    Material* GetBaseMapMaterial() const;
    TerrainMaterial* GetMaterial() const { return material; }
    bool IsRegistered() const { return registered != 0; }

    // ---- Queries and edits
    TerrainRendererSet* GetRendererSet(Camera& camera, bool create);
    const DynamicArray<TerrainRendererSet>& RendererSets() const { return rendererSets; }
    void DestroyRendererSets();
    void CollectUnusedRendererSets();
    AABB GetWorldBounds() const;
    Vector3f GetPosition() const;
    float SampleHeight(const Vector3f& worldPosition) const;
    void ApplyDelayedHeightmapModification();
    bool AddTreeInstance(const TreePlacement& instance);
    bool RemoveTrees(float x, float z, float radius, int32_t prototype);
    Mesh* GetQuadMesh();

    // The cached position the render pass compares the entity's with.
    Vector3f& CachedPosition() { return cachedPosition; }
    uint32_t PendingChanges() const { return pendingChanges; }

    // ---- Drawing settings, read and written by the render pass and the bindings
    float screenErrorTolerance = DefaultScreenErrorTolerance;
    int32_t lodLevelLimit = 0;
    float baseMapDistance = DefaultBaseMapDistance;
    float treeDrawDistance = DefaultTreeDrawDistance;
    float billboardDistance = DefaultBillboardDistance;
    float crossFadeLength = DefaultCrossFadeLength;
    int32_t meshTreeLimit = DefaultMeshTreeLimit;
    float detailDrawDistance = DefaultDetailDrawDistance;
    uint8_t castsShadows = 1;
    uint8_t drawsHeightField = 1;
    uint8_t drawsVegetation = 1;
    int32_t probeMode = 1;
    uint8_t treeProbeLighting = 1;
    uint8_t detailRenderFlag = 1;
    int32_t drawFlags = DrawAll;
    Vector4f realtimeUvTransform{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f spareUvTransform{1.0f, 1.0f, 0.0f, 0.0f};

    // ---- Stored form
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastImplicitKindVersion))
            materialKind = customMaterial.instanceId != 0 ? 3 : 1;
    }
    void BeforeRead();
    void AfterFieldsRead();

private:
    void DestroyRendererSet(TerrainRendererSet& set);
    // A tree renderer of the terrain data's database at the terrain, with the LOD bias factor.
    TreeRenderer* MakeTreeRenderer();
    void PushLightmapSlots();
    void PushLightmapTransforms();
    void RefreshMaterialTemplate();
    void ReportError(const char* message) const;
    void DestroyQuadMesh();

    uint8_t registered = 0;
    Vector3f cachedPosition;
    ObjectRef terrainData;
    float detailDensity = 1.0f;
    int32_t materialKind = 0;
    ColorRGBA32 legacySpecularColor{0x7F, 0x7F, 0x7F, 0xFF};
    float legacyShininess = DefaultLegacyShininess;
    ObjectRef customMaterial;
    TerrainMaterial* material = nullptr;
    PropertySheet* splatPropertyBlock = nullptr;
    Vector4f lightmapTransform{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapTransform{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t lightmapSlots[2] = {NoLightmap, NoLightmap};
    // By instance id: the object teardown may destroy the mesh first.
    ObjectRef quadMesh;
    float treeRendererFactor = DefaultTreeLodBias;
    int32_t neighbours[4] = {};
    uint32_t pendingChanges = 0;
    DynamicArray<TerrainRendererSet> rendererSets{Label68};

    // What a read found before its fields were read, for the setters that apply the new
    // references afterwards.
    ObjectRef terrainDataBeforeRead;
    ObjectRef customMaterialBeforeRead;
};

template <class Visitor>
void Terrain::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    EnabledComponent::Fields(visitor);
    visitor.Ref("terrainData", "ObjectRef<TerrainData>", terrainData);
    visitor.Float("treeDrawDistance", treeDrawDistance);
    visitor.Float("billboardDistance", billboardDistance);
    visitor.Float("crossFadeLength", crossFadeLength);
    visitor.Int32("meshTreeLimit", meshTreeLimit);
    visitor.Float("detailDrawDistance", detailDrawDistance);
    visitor.Float("detailDensity", detailDensity);
    visitor.Float("screenErrorTolerance", screenErrorTolerance);
    visitor.Float("baseMapDistance", baseMapDistance);
    visitor.Int32("lodLevelLimit", lodLevelLimit);
    visitor.Bool("castsShadows", castsShadows);
    visitor.Bool("drawsHeightField", drawsHeightField);
    visitor.Bool("drawsVegetation", drawsVegetation);
    visitor.Align();
    visitor.Int32("probeMode", probeMode);
    visitor.Int32("materialKind", materialKind);
    visitor.Record("legacySpecularColor", legacySpecularColor);
    visitor.Float("legacyShininess", legacyShininess);
    visitor.Ref("customMaterial", "ObjectRef<Material>", customMaterial);
    visitor.UInt16("lightmapIndex", lightmapSlots[0], LightmapMetaFlags);
    visitor.UInt16("realtimeLightmapIndex", lightmapSlots[1], LightmapMetaFlags);
    visitor.Record("lightmapTransform", lightmapTransform, LightmapMetaFlags);
    visitor.Record("realtimeLightmapTransform", realtimeLightmapTransform, LightmapMetaFlags);
    visitor.Bool("treeProbeLighting", treeProbeLighting);
    visitor.Align();
    visitor.Record("realtimeUvTransform", realtimeUvTransform, LightmapMetaFlags);
    visitor.Record("spareUvTransform", spareUvTransform, LightmapMetaFlags);
}
