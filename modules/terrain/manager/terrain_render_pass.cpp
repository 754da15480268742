/*
 * Runs the terrain part of a camera's culling as a series of loops over one temporary list. The
 * first loop picks the terrains the camera can see, brings their renderer sets up to date and
 * records what later steps need. The next ones look up neighbouring quadtrees, choose patch
 * levels, link the trees, balance them and mark them settled; each is a loop of its own because
 * balancing reads and changes trees across terrain borders. The last loop draws heightmap, details
 * and trees, terrain by terrain.
 */
#include <cstdio>
#include <limits>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/detail_renderer.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/drawing/terrain_material.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"

namespace {

// One terrain accepted for the current pass. The pointers are borrowed from its renderer set for
// this camera, so that set must not be destroyed before the pass ends.
struct CollectedTerrain {
    Terrain* terrain;
    TerrainQuadTree* quadTree;
    DetailRenderer* detailRenderer;
    TreeRenderer* treeRenderer;
    // The level choice's base-map distance, and the neighbours' trees (left, top, right,
    // bottom) of a terrain that draws its heightmap.
    float baseMapDistance;
    // Filled in the order of GetNeighbourIds and of SetNeighbors' parameters; entries stay null
    // for a side that cannot be connected.
    TerrainQuadTree* sides[4];
};

// Level choice, neighbour lookup and drawing all use this one test, so a terrain that does not
// draw its heightmap is never handed to another as a neighbour.
bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.drawFlags & Terrain::DrawHeightmap) != 0 && terrain.drawsHeightField != 0;
}

// The mask keeps the shift within 32 bits: layer 33 would give bit 1. A terrain without an entity
// counts as layer 0.
uint32_t LayerBit(const Terrain& terrain)
{
    const Entity* entity = terrain.GetEntity();
    return 1u << (uint32_t(entity != nullptr ? entity->GetLayer() : 0) & 31);
}

// Gathers the camera values that level choice depends on. Without an entity or a transform the
// position stays at the view's default.
TerrainLodView ViewOf(Camera& camera)
{
    TerrainLodView view;
    const Entity* entity = camera.GetEntity();
    if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr)
        view.position = transform->GetPosition();
    view.verticalFieldOfViewDegrees = camera.GetFieldOfView();
    view.pixelHeight = float(camera.GetPixelHeight());
    return view;
}

// The quadtree of the neighbour of id for this camera, when it draws its heightmap; null for
// none and for one of another resolution (one warning per side and terrain).
TerrainQuadTree* NeighbourTree(const Terrain& terrain, const TerrainQuadTree& tree, int32_t id, const char* side,
                               Camera& camera)
{
    // The neighbour is stored as an id, so it may name no object or one of another class; both are
    // ruled out before the cast below.
    NativeObject* object = ObjectRef::Dereference(id);
    if (object == nullptr || !object->IsDerivedFrom(Terrain::typeRecord))
        return nullptr;
    auto* neighbour = static_cast<Terrain*>(object);
    if (!DrawsHeightmap(*neighbour))
        return nullptr;
    // Passing false only looks the set up. That is why this runs after the collecting loop, which
    // makes the sets.
    TerrainRendererSet* set = neighbour->GetRendererSet(camera, false);
    if (set == nullptr)
        return nullptr;
    // Border lookups pair patches of the same level one to one. With 5 levels against 6, the
    // shared border would have 32 level-0 patches on one side and 64 on the other.
    if (set->quadTree->MaxLevel() != tree.MaxLevel()) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "the %s neighbour of the terrain is not connected: its heightmap resolution differs", side);
        ReportOnce(message, ReportMode::Warning, terrain.GetInstanceId());
        return nullptr;
    }
    return set->quadTree;
}

// The caller lends the array so that its storage can serve several terrains. The patch parameters
// point into it, so it must not change until Render returns.
void DrawHeightmap(const Terrain& terrain, TerrainQuadTree& tree, Camera& camera, DynamicArray<Material*>& splatMaterials)
{
    splatMaterials.Resize(0);
    const TerrainMaterial* material = terrain.GetMaterial();
    if (material != nullptr)
        material->CollectSplatMaterials(splatMaterials);
    TerrainPatchParams params;
    params.camera = &camera;
    params.layer = TerrainManager::LayerOf(terrain);
    params.castShadows = terrain.castsShadows != 0;
    params.reflectionProbeUsage = uint32_t(terrain.probeMode);
    const Entity* entity = terrain.GetEntity();
    // The anchor is set only for probe modes of 1 and above; otherwise it keeps its default.
    if (terrain.probeMode >= 1 && entity != nullptr)
        params.probeAnchor = entity->GetTransform();
    params.splatMaterials = splatMaterials.Data();
    params.splatMaterialCount = splatMaterials.Size();
    params.baseMapMaterial = material != nullptr ? material->GetBaseMapMaterial() : nullptr;
    tree.Render(params);
}

}  // namespace

int32_t TerrainManager::LayerOf(const Terrain& terrain)
{
    const Entity* entity = terrain.GetEntity();
    return entity != nullptr ? entity->GetLayer() : 0;
}

// The culling parameters' layer mask decides which terrains take part; a null camera leaves
// everything untouched.
void TerrainManager::CullForCamera(Camera* camera, CullingParameters& parameters)
{
    if (camera != nullptr)
        RenderAll(*camera, parameters.layerMask);
}

void TerrainManager::RenderAll(Camera& camera, uint32_t cullingMask)
{
    DynamicArray<CollectedTerrain> collected(LabelTempThread);
    collected.Reserve(terrains.Size());
    const TerrainLodView view = ViewOf(camera);
    for (Terrain* terrain : terrains) {
        if ((cullingMask & LayerBit(*terrain)) == 0)
            continue;
        const Vector3f position = terrain->GetPosition();
        // A reference, so the assignment below updates the position kept in the terrain.
        Vector3f& cached = terrain->CachedPosition();
        // The quadtrees store node bounds with the terrain's position already added, so a move
        // makes them stale. The sets are dropped here and made anew by GetRendererSet below.
        if (position.x != cached.x || position.y != cached.y || position.z != cached.z) {
            cached = position;
            terrain->DestroyRendererSets();
        }
        terrain->CollectUnusedRendererSets();
        terrain->UpdateRenderers();
        TerrainRendererSet* set = terrain->GetRendererSet(camera, true);
        TerrainData* data = terrain->GetTerrainData();
        // Skipping here keeps the terrain out of the list, so the later loops need no checks for a
        // set or for data.
        if (set == nullptr || data == nullptr)
            continue;
        const Vector3f size = data->heightmap.GetSize();
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        // Heightmap only: every patch counts as near and takes the splat materials.
        const float baseMapDistance = terrain->drawFlags == Terrain::DrawHeightmap ? std::numeric_limits<float>::max()
                                                                                   : terrain->baseMapDistance;
        collected.PushBack({terrain, set->quadTree, set->detailRenderer, set->treeRenderer, baseMapDistance, {}});
        data->splatMaps.UpdateBaseMapsIfDirty();
    }
    // Every tree's neighbours, once every set of this camera exists; a pass whose every tree
    // stands as its last level choice and balance left it skips both (terrain_quad_tree.h).
    static constexpr const char* SideNames[4] = {"left", "top", "right", "bottom"};
    // One flag for the whole pass: a single unsettled tree makes all of them choose again. A fresh
    // level choice undoes splits that balancing had forced, and those depend on trees across the
    // border.
    bool still = true;
    for (CollectedTerrain& entry : collected) {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        for (int32_t side = 0; side < 4; ++side)
            entry.sides[side] = NeighbourTree(*entry.terrain, *entry.quadTree, entry.terrain->GetNeighbourIds()[side],
                                              SideNames[side], camera);
        // Once the flag is false the remaining trees are not asked, but their sides are still
        // filled in for SetNeighbors.
        still = still && entry.quadTree->IsSettled(view, entry.terrain->lodLevelLimit,
                                                   entry.terrain->screenErrorTolerance, entry.baseMapDistance,
                                                   entry.sides);
    }
    // All trees choose their levels before any is balanced, since balancing compares a leaf with
    // the neighbour tree's current states.
    for (const CollectedTerrain& entry : collected) {
        if (!still && DrawsHeightmap(*entry.terrain))
            entry.quadTree->UpdateLOD(view, entry.terrain->lodLevelLimit, entry.terrain->screenErrorTolerance,
                                      entry.baseMapDistance);
    }
    // Runs even in a still pass, where it stores the same pointers again. It must come before
    // BalanceAll, which crosses borders through these links.
    for (const CollectedTerrain& entry : collected) {
        if (DrawsHeightmap(*entry.terrain))
            entry.quadTree->SetNeighbors(entry.sides[0], entry.sides[1], entry.sides[2], entry.sides[3]);
    }
    for (const CollectedTerrain& entry : collected) {
        if (!still && DrawsHeightmap(*entry.terrain))
            entry.quadTree->BalanceAll();
    }
    // Marked only after all balancing, because balancing a later tree can split nodes in an
    // earlier one and give that tree a new version.
    for (const CollectedTerrain& entry : collected) {
        if (!still && DrawsHeightmap(*entry.terrain))
            entry.quadTree->MarkSettled();
    }
    DynamicArray<Material*> splatMaterials(LabelTempThread);
    for (const CollectedTerrain& entry : collected) {
        const Terrain& terrain = *entry.terrain;
        if (DrawsHeightmap(terrain))
            DrawHeightmap(terrain, *entry.quadTree, camera, splatMaterials);
        // A distance that is not a number fails the comparison and draws nothing.
        if ((terrain.drawFlags & Terrain::DrawDetails) != 0 && terrain.drawsVegetation != 0 &&
            terrain.detailDrawDistance > Terrain::MinimumDrawDistance) {
            entry.detailRenderer->Render(camera, terrain.detailDrawDistance, LayerOf(terrain),
                                         terrain.GetDetailDensity(), terrain.detailRenderFlag != 0);
        }
        if (entry.treeRenderer != nullptr)
            RenderTrees(*entry.terrain, *entry.treeRenderer, camera);
    }
}
