// The terrain manager's tree side: the per-camera tree step of RenderAll, the tree renderers
// handed to the camera's culling and their LOD registries, and the wind refresh of the visible
// ones (GlobalCallbacks list 35).

#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"
#include "render/lighting/light_list.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/pipeline/renderer_scene.h"

namespace {

// A distance that is not a number fails the comparison and draws no trees.
bool DrawsTrees(const Terrain& terrain)
{
    return (terrain.drawFlags & Terrain::DrawTrees) != 0 && terrain.drawsVegetation != 0 &&
           terrain.treeDrawDistance > Terrain::MinimumDrawDistance;
}

// The tree renderer of the terrain's set for the camera, when it has one (none is made).
TreeRenderer* TreesFor(Terrain& terrain, const Camera* camera)
{
    if (camera == nullptr || !DrawsTrees(terrain))
        return nullptr;
    TerrainRendererSet* set = terrain.GetRendererSet(*const_cast<Camera*>(camera), false);
    return set != nullptr ? set->treeRenderer : nullptr;
}

// The baked light probes of the terrain's trees: the probe set stored for the terrain in the
// lightmap data, (-1, 0) without one.
std::pair<int32_t, int32_t> TreeProbeRange(const Terrain& terrain)
{
    if (terrain.treeProbeLighting == 0 || terrain.GetTerrainData() == nullptr)
        return {-1, 0};
    LightingSettings* settings = LightingSettings::Get();
    const LightProbeData* probes = settings != nullptr ? settings->GetLightProbeData() : nullptr;
    if (probes == nullptr)
        return {-1, 0};
    const LightmapAtlasData& atlas = settings->GetAtlasData();
    if (atlas.FindObject(terrain.GetInstanceId()) == nullptr)
        return {-1, 0};
    return probes->FindProbeSetRange(atlas.GetObjectHash(terrain.GetInstanceId()));
}

}  // namespace

TerrainManager::TerrainManager()
{
    GlobalCallbacks::Get().Register<GlobalList::CameraVisibleLists>(&TerrainManager::PrepareTreeNodes);
}

TerrainManager::~TerrainManager()
{
    GlobalCallbacks::Get().Unregister<GlobalList::CameraVisibleLists>(&TerrainManager::PrepareTreeNodes);
}

void TerrainManager::RenderTrees(Terrain& terrain, TreeRenderer& trees, Camera& camera)
{
    if (!DrawsTrees(terrain))
        return;
    const std::pair<int32_t, int32_t> probes = TreeProbeRange(terrain);
    trees.SetLightingIndexRange(probes.first, probes.second);
    DynamicArray<Light*> lights(Label52);
    LightList::CollectByTypeAndLayer(LightType::Directional, LayerOf(terrain), lights);
    trees.Render(camera, lights.Data(), lights.Size(), terrain.treeDrawDistance, terrain.billboardDistance,
                 terrain.crossFadeLength, LayerOf(terrain));
}

void TerrainManager::FillRenderableList(Camera* camera, DynamicArray<RendererSceneEntry>& entries,
                                        DynamicArray<AABB>& bounds)
{
    // The terrain is the arrays' only filler: entry i stands for slot i.
    treeSlots.Resize(0);
    entries.Resize(0);
    bounds.Resize(0);
    for (Terrain* terrain : terrains)
        if (TreeRenderer* trees = TreesFor(*terrain, camera))
            trees->CollectRenderers(treeSlots, bounds);
    entries.Resize(treeSlots.Size());
    for (uint32_t i = 0; i < treeSlots.Size(); ++i) {
        const TreeRendererSlot& slot = treeSlots[i];
        RendererSceneEntry& entry = entries[i];
        entry = RendererSceneEntry();
        entry.node = slot.renderer != nullptr ? &slot.renderer->GetNode() : nullptr;
        entry.layer = slot.layer;
        entry.bakedIndex = slot.pipelineIndex;
        entry.lodManagerIndex = slot.lodRegistryId;
        entry.lodGroupIndex = slot.lodIndex;
        entry.lodMask = slot.lodMask;
        entry.flags = slot.flags;
    }
    treeRendererVisited.ResizeZeroFilled(entries.Size(), Label62);
    for (uint8_t& visited : treeRendererVisited)
        visited = 0;
}

void TerrainManager::FillLodManagers(const Camera* camera, LodGroupManager** list, uint32_t count) const
{
    for (Terrain* terrain : terrains) {
        TreeRenderer* trees = TreesFor(*terrain, camera);
        TreeInstanceRenderers* instances = trees != nullptr ? trees->GetInstanceRenderers() : nullptr;
        if (instances == nullptr)
            continue;
        LodGroupManager& registry = instances->LodRegistry();
        const int32_t id = registry.GetId();
        if (id >= 0 && uint32_t(id) < count)
            list[id] = &registry;
    }
}

void TerrainManager::PrepareTreeNodes(const VisibleIndexList* visibleLists, const RenderableList* renderableLists)
{
    auto* manager = static_cast<TerrainManager*>(GetTerrainManagerSlot());
    if (manager == nullptr || visibleLists == nullptr || renderableLists == nullptr)
        return;
    const VisibleIndexList& visible = visibleLists[CullingList::Terrain];
    DynamicArray<TreeRendererSlot>& slots = manager->treeSlots;
    DynamicArray<uint8_t>& visited = manager->treeRendererVisited;
    for (int32_t i = 0; i < visible.size; ++i) {
        const int32_t index = visible.data[i];
        // A list from another frame's entries, or a camera whose entries were never filled.
        if (index < 0 || uint32_t(index) >= slots.Size() || uint32_t(index) >= visited.Size())
            continue;
        TreeInstanceRenderer* renderer = slots[uint32_t(index)].renderer;
        if (renderer != nullptr)
            renderer->GetOwner().RefreshWindMaterials(&index, 1, slots.Data(), visited.Data());
    }
}
