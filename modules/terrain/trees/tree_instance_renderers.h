#pragma once
// TreeInstanceRenderers: the renderers that put one tree renderer's instances into the render
// pipeline, so that culling, lighting, LOD selection and batching treat trees like any other
// renderer. A mesh-tree instance gets one TreeMeshRenderer (drawn near the camera; the tree
// renderer fills its fade and wind values each frame); an LOD-group instance gets one
// TreeLodRenderer per distinct mesh renderer of the template's LOD group and, when the last
// level holds a billboard renderer with an asset, one TreeBillboardRenderer, all registered
// as one group in the set's own LOD registry.
//
// Each instance's renderers sit in a run of slots (mesh slots or LOD slots) starting at
// instanceSlot[k] (-1: none), with their world boxes at the same index beside them. LOD-group
// instances whose template has wind data get a wind record, whose state is computed lazily,
// once per frame, by the first visible renderer that asks (GetWindSheet).
//
// The renderers live in a block list allocator and are destroyed together by Reset; an LOD
// part is placed at the instance matrix times the part's local matrix both when it is made
// and when its instance is edited. Main thread only.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/block_list_allocator.h"
#include "core/memory/stl_allocator.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/terrain/trees/tree_prototype.h"
#include "modules/terrain/wind/wind_manager.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/renderer.h"

class BillboardAsset;
class LodGroup;
class Mesh;
class MeshRenderer;
class PropertySheet;
class TreeDatabase;
class TreeInstanceRenderers;
class WindData;
struct TreePlacement;

// The base of the three tree renderers: a renderer of no entity (instance id 0) that knows the
// instance it draws. Its layer is the owner's current one.
class TreeInstanceRenderer : public Renderer {
public:
    enum class Kind : int32_t { MeshTree = 0, LodPart = 1, Billboard = 2 };
    // Drawn like the engine's immediate mesh draws: through PrepareRenderNode.
    static constexpr uint32_t RendererKind = 4;

    static inline TypeRecord typeRecord{&Renderer::typeRecord, nullptr, "TreeInstanceRenderer", ""};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TreeInstanceRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, Kind kind);

    TreeInstanceRenderers& GetOwner() const { return *owner; }
    int32_t GetInstanceIndex() const { return instanceIndex; }
    Kind GetKind() const { return kind; }
    int32_t GetTreeLayer() const;
    uint32_t GetTreeLayerMask() const { return 1u << uint32_t(GetTreeLayer()); }

    // Placement: the world matrix, the local box and the world box it gives.
    void Place(const Matrix4x4f& matrix, const AABB& localBox);
    void SetLocalBox(const AABB& localBox);

protected:
    // Nothing without a mesh; else the mesh's buffers brought up to date and its instanceable
    // draw node.
    int32_t PrepareMeshNode(Mesh* mesh, RenderNodeQueue& queue, const RenderNodeBuildContext& context);

private:
    TreeInstanceRenderers* owner;
    int32_t instanceIndex;
    Kind kind;
};

class TreeMeshRenderer final : public TreeInstanceRenderer {
public:
    // The materials are the prototype data's copies, by instance id.
    TreeMeshRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, Mesh* mesh,
                     const DynamicArray<Material*>& materials);
    // Nothing without a mesh; else the mesh's buffers brought up to date and its node.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    Mesh* mesh;
};

class TreeLodRenderer final : public TreeInstanceRenderer {
public:
    // The template renderer's materials and mesh.
    TreeLodRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, const MeshRenderer& part, int32_t windIndex);
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    Mesh* mesh;
    // The template renderer's placement inside the template; the instance matrix times it
    // places the part.
    Matrix4x4f localMatrix;
    // The prototype's part this renderer draws (TreeRendererPrototype::parts).
    uint32_t partIndex = 0;
    int32_t windIndex;
    // Whether the last wind sheet came from a live state. Kept as the renderer's record has
    // it; nothing in the engine reads it yet.
    uint8_t hasWind = 0;
    uint8_t windDisabled = 1;
};

class TreeBillboardRenderer final : public TreeInstanceRenderer {
public:
    TreeBillboardRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, int32_t windIndex);
    // Nothing without an asset or its material; else the asset's billboard node at the
    // instance's width, height and rotation with the wind value.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    BillboardAsset* billboardData = nullptr;
    int32_t windIndex;
    float width = 1.0f;
    float height = 1.0f;
    float rotation = 0.0f;
    float windValue = 0.0f;
    uint8_t windDisabled = 1;
};

// One renderer of the set as culling sees it.
struct TreeRendererSlot {
    TreeInstanceRenderer* renderer = nullptr;
    int32_t layer = 0;
    int32_t pipelineIndex = -1;
    uint16_t lodRegistryId = 0;
    uint16_t lodIndex = 0;
    uint32_t lodMask = 0;
    uint8_t flags = 0;

    // The instance has a zero width or height scale (or, for a billboard, no material).
    static constexpr uint8_t HiddenFlag = 1u << 2;
};
static_assert(alignof(TreeRendererSlot) == alignof(void*), "a slot holds its renderer's address");

// The wind of one LOD-group instance whose template has wind data.
struct TreeWindInstance {
    // updatedNow and updatedBefore: bit 0 the state was computed (this frame, last frame),
    // bit 1 the computation gave a state.
    static constexpr uint8_t ComputedBit = 1;
    static constexpr uint8_t HasStateBit = 2;

    uint8_t updatedNow = 0;
    uint8_t updatedBefore = 0;
    uint16_t prototypeIndex = 0;
    AABB bounds;
    WindData* windData = nullptr;
    WindInstance* windHandle = nullptr;
    WindPhaseRecord windState{};
    PropertySheet* meshSheet = nullptr;
    PropertySheet* billboardSheet = nullptr;

    // Each sheet that holds no values yet takes its empty wind layout (full for the mesh
    // sheet, simple for the billboard sheet).
    void InitSheets();
};
static_assert(alignof(TreeWindInstance) == alignof(void*), "a wind record holds its sheets' addresses");

// What a renderer draws its wind with.
struct TreeWindSheet {
    PropertySheet* sheet = nullptr;
    bool hasWind = false;
    float value = 0.0f;
};

// The names of the values a near mesh tree's renderer draws with, set by the tree renderer
// each frame on the renderer's own block.
namespace TreeMeshTreeProperties {
inline constexpr const char* BendMatrix = "_TreeBendMatrix";
inline constexpr const char* InstanceColor = "_TreeInstanceColor";
inline constexpr const char* InstanceScale = "_TreeInstanceScale";
inline constexpr const char* BillboardFacing = "_TreeBillboardFacing";
inline constexpr const char* Fade = "_TreeCrossFade";
inline constexpr const char* Wind = "_TreeWind";
}  // namespace TreeMeshTreeProperties

// What one near mesh tree draws with this frame.
struct TreeMeshTreeValues {
    Matrix4x4f bend;
    Vector4f color;
    Vector4f scale;
    Vector4f facing;
    Vector4f wind;
    float fade = 1.0f;
    // A tree still fading neither casts nor receives shadows.
    bool opaque = true;
};

using TreeRendererPrototypeList = std::vector<TreeRendererPrototype, StlAllocator<TreeRendererPrototype, Label62>>;
using TreeWindInstanceList = std::vector<TreeWindInstance, StlAllocator<TreeWindInstance, Label62>>;

// Translation to the world position, the instance's rotation about the vertical axis for
// LOD-group trees, and the scale (scale.x * width, scale.y * height, scale.z * width).
Matrix4x4f TreePlacementMatrix(const TreeSpeciesData& data, const TreePlacement& instance, const Vector3f& position);
// The same without rotation.
Matrix4x4f TreeUprightPlacementMatrix(const TreeSpeciesData& data, const TreePlacement& instance,
                                      const Vector3f& position);
// The wind data of the first TreeComponent on the LOD group's renderers (level by level; a
// component without wind data ends its level's search), or 0.
int32_t FindTreeWindData(const TreeSpeciesData& data);

class TreeInstanceRenderers {
public:
    static constexpr uint32_t BlockBytes = 8192;
    // The slots keep an instance's LOD registration in 16 bits: instances past it get no
    // renderers (index 0 would mean "no group" and draw every level).
    static constexpr uint32_t MaxLodIndex = 0xFFFF;

    TreeInstanceRenderers(const TreeDatabase& database, const Vector3f& terrainPosition, const Vector3f& terrainSize);
    ~TreeInstanceRenderers();
    TreeInstanceRenderers(const TreeInstanceRenderers&) = delete;
    TreeInstanceRenderers& operator=(const TreeInstanceRenderers&) = delete;

    // The layer the tree renderer draws with; the renderers report it as theirs.
    int32_t GetLayer() const { return layer; }
    // Writes it into every LOD slot when it changed.
    void SetLayer(int32_t value);

    // Rebuilds the per-prototype states from the database's prototype data.
    void RebuildPrototypes();
    // Prototypes, then every instance's renderers (slot -1 for instances of unusable
    // prototypes), then the wind sheets' layouts.
    void RebuildInstances();
    // The renderers of the database's last instance; true when it is a mesh tree, which the
    // tree renderer's cells must take.
    bool AddInstance();
    // Instance k changed its scales, rotation or colours.
    void UpdateInstance(int32_t k);
    // The terrain's baked light probes: instance k uses probe base + k while k < count.
    void SetLightingIndexRange(int32_t base, int32_t count);
    // The mesh slots of meshList's instances, then every LOD slot, with their boxes; every
    // wind record's frame marks move on.
    void CollectRenderers(const DynamicArray<int32_t>& meshList, DynamicArray<TreeRendererSlot>& slots,
                          DynamicArray<AABB>& boxes);
    // The visible LOD-group renderers not yet visited take their wind sheets.
    void RefreshWindMaterials(const int32_t* visibleSlots, uint32_t visibleCount, const TreeRendererSlot* slots,
                              uint8_t* visited);
    TreeWindSheet GetWindSheet(int32_t windIndex, bool forBillboard);
    // The objects the prototypes reference, resolved again; a change reaches the renderers
    // and wind records of that prototype. A template LOD group that no longer resolves to the
    // group the renderers were made from makes every instance's renderers again, since the
    // LOD registry's records name the old one.
    void RefreshPrototypeObjects();
    // The frame's values on instance k's mesh-tree renderer (nothing without one), its
    // shadows, and the current layer in its slot. Values equal to the ones the renderer took
    // last leave its block, hash and shadows as they are: they are written only here.
    void SetMeshTreeValues(int32_t k, const TreeMeshTreeValues& values);
    // The set's LOD registry follows the engine's: bias times factor, the maximum level and
    // the cross-fade duration.
    void ApplyLodSettings(float lodBiasFactor);
    // Destroys every renderer, wind state and sheet; empties the slots and the registry.
    void Reset();

    const DynamicArray<int32_t>& InstanceSlots() const { return instanceSlot; }
    DynamicArray<TreeRendererSlot>& MeshSlots() { return meshSlots; }
    const DynamicArray<AABB>& MeshSlotBounds() const { return meshSlotBounds; }
    DynamicArray<TreeRendererSlot>& LodSlots() { return lodSlots; }
    const DynamicArray<AABB>& LodSlotBounds() const { return lodSlotBounds; }
    const TreeRendererPrototypeList& Prototypes() const { return prototypes; }
    TreeWindInstanceList& WindInstances() { return windInstances; }
    LodGroupManager& LodRegistry() { return lodRegistry; }

    // World position and scaled world-space extents of instance k.
    Vector3f InstancePosition(const TreePlacement& instance) const;
    AABB ScaledBounds(const TreeSpeciesData& data, const TreePlacement& instance) const;

private:
    // The instance's prototype has a record and a state (the database validates its
    // instances, but an edit may come before the next refresh).
    bool HasPrototype(const TreePlacement& instance) const;
    void CreateMeshRenderer(int32_t k);
    void CreateLodRenderers(int32_t k);
    void CreateRenderersOf(int32_t k);
    void ApplyLightingIndex(TreeInstanceRenderer& renderer) const;
    // The six values and the hash, in place when the block has the known layout.
    void WriteMeshTreeValues(PropertySheet& sheet, const TreeMeshTreeValues& values);
    template <class T, class... Arguments>
    T* Construct(Arguments&&... arguments);
    void DestroyRenderers(DynamicArray<TreeRendererSlot>& slots);
    float LodWorldSize(const LodGroup& group, const TreeSpeciesData& data, const TreePlacement& instance) const;

    const TreeDatabase& database;
    Vector3f terrainPosition;
    Vector3f terrainSize;
    int32_t layer = -1;
    BlockListAllocator rendererBlocks;
    DynamicArray<int32_t> instanceSlot{Label62};
    DynamicArray<TreeRendererSlot> meshSlots{Label62};
    DynamicArray<AABB> meshSlotBounds{Label62};
    // Beside meshSlots: the values each renderer took last, for the frames that hand it the
    // same (most near trees, most frames), compared bit for bit. Made unset with its renderer;
    // gone with it at Reset.
    struct WrittenMeshTreeValues {
        Vector4f color;
        Vector4f scale;
        Vector4f facing;
        float fade = 0.0f;
        // The layer its slot was given (written only here once the renderer is made).
        int32_t layer = 0;
        bool opaque = false;
        bool set = false;
        // The bend was the identity and the wind zero, as for every tree while no wind zone
        // blows; otherwise both are in meshSlotWind, which grows to the slot on the first such
        // write, so that calm frames read only the values above.
        bool calm = false;
    };
    struct WrittenMeshTreeWind {
        Matrix4x4f bend;
        Vector4f wind;
    };
    DynamicArray<WrittenMeshTreeValues> meshSlotValues{Label62};
    DynamicArray<WrittenMeshTreeWind> meshSlotWind{Label62};
    // The layout a mesh tree's block takes from its first write: the same six entries added in
    // the same order, so the same offsets and layout hash in every block. A block found in it
    // has its values rewritten in place and only they are hashed again.
    struct MeshTreeLayout {
        uint32_t entries = 0;
        uint32_t layoutHash = 0;
        uint32_t valueBytes = 0;
        int32_t offsets[6] = {};
    };
    MeshTreeLayout meshTreeLayout;
    DynamicArray<TreeRendererSlot> lodSlots{Label62};
    DynamicArray<AABB> lodSlotBounds{Label62};
    int32_t lightingIndexBase = -1;
    int32_t lightingIndexCount = 0;
    LodGroupManager lodRegistry{Label62};
    TreeRendererPrototypeList prototypes;
    TreeWindInstanceList windInstances;
    // The LOD index limit is reported once until the next Reset.
    bool lodLimitReported = false;
};
