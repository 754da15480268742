// Fuzz target of the terrain data asset's readers, followed by what a loaded asset is used
// for: the checks after the read, every height sample through GetHeights, the whole density
// rectangle of every prototype, a patch quadtree with its level choice and balance from a
// camera above the middle, the root patch's vertices, and height samples through the terrain
// slot's operation.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options & 3: 0 native stream read, 1 byte-swapped stream read,
// 2 read by name against the asset's own field tree, 3 read by name against the same tree with
// the heightmap, detail and detail prototype nodes at version 1; with bit 0x80 the read by name
// takes the data as stored in the other byte order.
//
// With bit 0x40 the data is a terrain component's instead, read the same ways (3: by name
// against its tree at node version 2, whose material kind comes from the custom material).
// Its references (file 0, local id 1) and (0, 2) name a fixed terrain data asset of five
// layers and a material. The read component then joins the terrain manager, goes through one
// pass of the manager for a camera (renderer set, changes, patch choice and balance) and its
// bounds and quad mesh, and leaves.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/terrain_data_startup.h"
#include "core/services/module_interface_slots.h"
#include "graphics/materials/material.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "objects/entity.h"
#include "objects/object_store_slots.h"
#include "render/camera/camera.h"
#include "modules/terrain/quadtree/terrain_patch_index_cache.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

constexpr uint8_t TerrainComponentBit = 0x40;

struct Trees {
    FieldTree current{LabelTempThread};
    FieldTree older{LabelTempThread};
    FieldTree component{LabelTempThread};
    FieldTree olderComponent{LabelTempThread};
};

// What the component's references name, and the scene it is drawn in.
struct ComponentWorld {
    TerrainData* asset = nullptr;
    Material* material = nullptr;
    Camera* camera = nullptr;
    TerrainManager manager;
};

ComponentWorld& World()
{
    static ComponentWorld world;
    return world;
}

void ResolveFuzzReference(const FileReference& reference, int32_t& outInstanceId)
{
    outInstanceId = 0;
    if (reference.fileIndex != 0)
        return;
    if (reference.localId == 1)
        outInstanceId = World().asset->GetInstanceId();
    else if (reference.localId == 2)
        outInstanceId = World().material->GetInstanceId();
}

void MakeComponentWorld()
{
    ComponentWorld& world = World();
    world.asset = TerrainDataStartup::NewAsset();
    world.asset->heightmap.SetResolution(33);
    world.asset->heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
    world.asset->splatMaps.alphamapResolution = 8;
    world.asset->splatMaps.baseMapResolution = 8;
    SplatPrototype layers[5];
    world.asset->splatMaps.SetPrototypes(layers, 5);
    world.material = Material::CreateNew();
    Entity* eye = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
    world.camera = static_cast<Camera*>(eye->QueryComponentByTypeRange(Camera::typeRecord));
    world.camera->SetCullingMask(~0u);
    GetObjectStoreSlots().ResolveFileReference = &ResolveFuzzReference;
    SetTerrainManagerSlot(&world.manager);
}

Trees& StartOnce()
{
    static Trees* trees = [] {
        TerrainDataStartup::StartOnce();
        MakeComponentWorld();
        static Trees built;
        Terrain* terrain = TerrainDataStartup::NewTerrain();
        FieldTree::BuildForObject(*terrain, built.component, 0);
        FieldTree::BuildForObject(*terrain, built.olderComponent, 0);
        built.olderComponent.Root().Node().version = Terrain::LastImplicitKindVersion;
        NativeObject::Destroy(terrain);
        TerrainData* asset = TerrainDataStartup::NewAsset();
        FieldTree::BuildForObject(*asset, built.current, 0);
        FieldTree::BuildForObject(*asset, built.older, 0);
        NativeObject::Destroy(asset);
        for (const char* path : {"heightmap", "detailDatabase", "detailDatabase.detailPrototypes.array.data"}) {
            FieldTreeIterator node = FieldTree::FindByPath(built.older.Root(), path);
            if (node.IsEnd())
                __builtin_trap();
            node.Node().version = 1;
        }
        return &built;
    }();
    return *trees;
}

void Read(NativeObject& object, uint8_t options, const uint8_t* data, size_t size)
{
    const uint8_t context = options & 3;
    const FuzzReadContext kind = context == 0   ? FuzzReadContext::Native
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::ByName;
    Trees& trees = StartOnce();
    FieldTree* tree = (options & TerrainComponentBit) != 0 ? (context == 3 ? &trees.olderComponent : &trees.component)
                                                           : (context == 3 ? &trees.older : &trees.current);
    ReadObjectFromFuzzInput(object, kind, tree, (options & 0x80) != 0, data, size);
}

void UseComponent(Terrain& terrain)
{
    terrain.AddToManager();
    World().manager.RenderAll(*World().camera, ~0u);
    if (terrain.GetTerrainData() != nullptr && terrain.RendererSets().Empty())
        __builtin_trap();
    terrain.GetWorldBounds();
    terrain.GetQuadMesh();
    terrain.RemoveFromManager();
    if (!terrain.RendererSets().Empty() || World().manager.GetFirstTerrain() != nullptr)
        __builtin_trap();
}

void UseAsset(TerrainData& asset)
{
    const Heightmap& heightmap = asset.heightmap;
    std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetHeight()));
    heightmap.GetHeights(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), heights.data());

    const DetailDatabase& details = asset.detailDatabase;
    if (details.PatchCount() > 0) {
        const int64_t side = int64_t(details.PatchCount()) * details.PatchResolution();
        if (side <= 4096) {
            std::vector<int32_t> densities(size_t(side * side));
            for (size_t prototype = 0; prototype < details.Prototypes().size(); ++prototype)
                details.GetDensities(0, 0, int32_t(side), int32_t(side), int32_t(prototype), densities.data());
            details.GetUsedPrototypes(0, 0, int32_t(side), int32_t(side), nullptr);
        }
    }

    if (heightmap.GetLevels() >= 1) {
        TerrainQuadTree tree(ObjectRef{asset.GetInstanceId()}, Vector3f());
        const Vector3f middle = heightmap.GetSize() * 0.5f;
        tree.UpdateLOD({middle, 60.0f, 1080.0f}, 0, 5.0f, 100.0f);
        tree.BalanceAll();
        int32_t leaves = 0;
        for (const TerrainQuadTreeNode& node : tree.Nodes()) {
            if (node.state != TerrainQuadTreeNode::Leaf)
                continue;
            ++leaves;
            if (TerrainPatchIndexCache::GetStrip(tree.EdgeMask(node)).count == 0)
                __builtin_trap();  // every mask has its strip
        }
        if (leaves == 0)
            __builtin_trap();
        Vector3f positions[Heightmap::PatchVertexCount];
        Vector3f normals[Heightmap::PatchVertexCount];
        Vector2f uvs[Heightmap::PatchVertexCount];
        heightmap.FillPatchMesh({reinterpret_cast<uint8_t*>(positions), sizeof(Vector3f)},
                                {reinterpret_cast<uint8_t*>(normals), sizeof(Vector3f)},
                                {reinterpret_cast<uint8_t*>(uvs), sizeof(Vector2f)}, 0, 0, heightmap.GetLevels(),
                                &tree);
        heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
    }

    TerrainManager manager;
    const Vector3f size = heightmap.GetSize();
    for (int corner = 0; corner < 5; ++corner) {
        Vector3f point(size.x * float(corner & 1), 0.0f, size.z * float((corner >> 1) & 1));
        if (corner == 4)
            point = size * 0.5f;
        float height = 0.0f;
        manager.SampleHeight(&asset, Vector3f(), point, height);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    if ((data[0] & TerrainComponentBit) != 0) {
        Terrain* terrain = TerrainDataStartup::NewTerrain();
        if (terrain == nullptr)
            __builtin_trap();
        Read(*terrain, data[0], data + 1, size - 1);
        UseComponent(*terrain);
        NativeObject::Destroy(terrain);
        return 0;
    }
    TerrainData* asset = TerrainDataStartup::NewAsset();
    if (asset == nullptr)
        __builtin_trap();
    Read(*asset, data[0], data + 1, size - 1);
    asset->AfterRead();
    UseAsset(*asset);
    NativeObject::Destroy(asset);
    return 0;
}
