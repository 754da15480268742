// Fuzz target of the vegetation wind classes' readers: the wind data asset (228), the wind
// zone (182) and the tree component (193), each read by the native or the byte-swapped stream
// read or by name against the class's own field tree, then stepped once in a small wind world.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. (options >> 4) & 3 picks the class (1 zone, 2 tree component,
// else the asset); (options & 3) % 3 the context (native, swapped, by name); bit 0x80 takes
// by-name data as stored in the other byte order. Components are read into the component of an
// active entity without its owner reference, as copies between objects are.
//
// The world, made once: a directional and a spherical zone at the origin, a wind asset that
// the tree component's reference (file 0, local id 1) names, and a material that asks for wind.
// After the read:
// - an asset is loaded (registered with the wind manager), queried by a renderer inside the
//   spherical zone over three frame steps, its sheets filled in both layouts and copied, and
//   destroyed, which must unregister it;
// - a zone joins the list, is summed at boxes inside and outside its reach, drives a
//   renderer's instance through a frame step, and leaves the list with its entity;
// - a tree component hears the wind-reset and wind-update messages over two frame steps and
//   gives its instance back with its entity.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/startup/global_run_flag.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_manager.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "modules/terrain/wind/wind_zone.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/object_store_slots.h"
#include "objects/transform/transform.h"
#include "render/renderers/mesh_renderer.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr uint32_t CopyFlags = FieldList::CopyingBetweenObjects;

enum class ReadClass : uint32_t { Asset = 0, Zone = 1, Tree = 2 };

struct World {
    WindData* asset = nullptr;
    Material* windy = nullptr;
    uint32_t baseStates = 0;
    uint32_t baseZones = 0;
    FieldTree trees[3] = {FieldTree{LabelTempThread}, FieldTree{LabelTempThread}, FieldTree{LabelTempThread}};
    float time = 0.0f;
};

World& TheWorld()
{
    static World world;
    return world;
}

void ResolveFuzzReference(const FileReference& reference, int32_t& outInstanceId)
{
    outInstanceId = reference.fileIndex == 0 && reference.localId == 1 ? TheWorld().asset->GetInstanceId() : 0;
}

Entity* MakeEntity(const char* className)
{
    Entity* entity = className != nullptr ? Entity::CreateWithComponents("wind", {"Transform", className})
                                          : Entity::CreateWithComponents("wind", {"Transform"});
    if (entity == nullptr)
        __builtin_trap();
    return entity;
}

template <class T>
T* ComponentOf(Entity& entity)
{
    auto* component = static_cast<T*>(entity.QueryComponentByTypeRange(T::typeRecord));
    if (component == nullptr)
        __builtin_trap();
    return component;
}

void BuildTree(ReadClass kind, NativeObject& object)
{
    FieldTree::BuildForObject(object, TheWorld().trees[uint32_t(kind)], kind == ReadClass::Asset ? 0 : CopyFlags);
}

void StartOnce()
{
    static const bool started = [] {
        RenderClassesStartup::StartRendering(
            [] {
                WindZone::RegisterClass();
                WindData::RegisterClass();
                TreeComponent::Register();
            },
            [] {
                WindZone::RegisterTransfers();
                WindData::RegisterTransfers();
                TreeComponent::RegisterTransfers();
            });
        SetGlobalFlag(true);
        WindManager::Initialise();
        World& world = TheWorld();
        world.asset = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        world.asset->OnLoaded(LoadMode::AfterRead);
        world.windy = Material::CreateNew();
        world.windy->SetFloat(WindShaderProperties::WindEnabledId(), 1.0f);
        // The tree's upload reaches the wind manager only through a material that asks for wind.
        if (!world.windy->HasProperty(WindShaderProperties::WindEnabledId()))
            __builtin_trap();
        GetObjectStoreSlots().ResolveFileReference = &ResolveFuzzReference;

        WindZone* directional = ComponentOf<WindZone>(*MakeEntity("WindZone"));
        directional->SetWindMain(0.5f);
        WindZone* spherical = ComponentOf<WindZone>(*MakeEntity("WindZone"));
        spherical->SetMode(WindZoneRecord::Spherical);
        spherical->SetRadius(10.0f);
        world.baseStates = WindManager::Get()->StateCount();
        world.baseZones = WindZoneList::Count();

        WindData* asset = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        BuildTree(ReadClass::Asset, *asset);
        NativeObject::Destroy(asset);
        Entity* zone = MakeEntity("WindZone");
        BuildTree(ReadClass::Zone, *ComponentOf<WindZone>(*zone));
        DestroyObjectChecked(zone, false);
        Entity* tree = MakeEntity("Tree");
        BuildTree(ReadClass::Tree, *ComponentOf<TreeComponent>(*tree));
        DestroyObjectChecked(tree, false);
        return true;
    }();
    (void)started;
}

void Read(NativeObject& object, ReadClass kind, uint8_t options, const uint8_t* data, size_t size)
{
    const uint32_t context = (options & 3u) % 3u;
    ReadObjectFromFuzzInput(object, static_cast<FuzzReadContext>(context), &TheWorld().trees[uint32_t(kind)],
                            (options & 0x80) != 0, data, size, kind == ReadClass::Asset ? 0 : CopyFlags);
}

void Step()
{
    World& world = TheWorld();
    world.time += 0.25f;
    WindManager::Get()->Update(world.time);
}

// The renderer's side: its state (or none) into both sheet layouts.
void FillSheets(const WindState* state, const WindPhaseRecord& record)
{
    PropertySheet full;
    PropertySheet simple;
    PropertySheet copy;
    WindShaderProperties::Fill(full, false, state, record);
    WindShaderProperties::Fill(simple, true, state, record);
    WindShaderProperties::CopySimple(copy, full);
    if (full.ValueByteCount() != WindShaderProperties::FullFloatCount * sizeof(float) ||
        simple.ValueByteCount() != WindShaderProperties::SimpleFloatCount * sizeof(float) ||
        copy.ValueByteCount() != simple.ValueByteCount())
        __builtin_trap();
    full.Clear(false);
    simple.Clear(false);
    copy.Clear(false);
}

void UseAsset(WindData& asset)
{
    WindManager& manager = *WindManager::Get();
    asset.OnLoaded(LoadMode::AfterRead);
    WindInstance* slot = nullptr;
    WindPhaseRecord record;
    record.Clear();
    const AABB inside(Vector3f(1.0f, 0.0f, 1.0f), Vector3f(0.5f, 0.5f, 0.5f));
    for (int frame = 0; frame < 3; ++frame) {
        const WindState* state = manager.UpdateRendererWind(record, slot, inside, &asset);
        FillSheets(state, record);
        Step();
    }
    manager.ReleaseInstance(slot);
    if (manager.InstanceCount() != 0)
        __builtin_trap();
}

void UseZone(WindZone& zone)
{
    WindManager& manager = *WindManager::Get();
    zone.AddToManager();
    for (const Vector3f& at : {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(30.0f, 0.0f, 0.0f), Vector3f(1e30f, 0.0f, 0.0f)}) {
        const AABB box(at, Vector3f(1.0f, 1.0f, 1.0f));
        WindZoneList::SumForces(box);
        manager.SumZoneWind(WindZoneRecord::Directional, box);
        manager.SumZoneWind(WindZoneRecord::Spherical, box);
    }
    WindInstance* slot = nullptr;
    WindPhaseRecord record;
    record.Clear();
    const AABB box(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    FillSheets(manager.UpdateRendererWind(record, slot, box, TheWorld().asset), record);
    Step();
    FillSheets(manager.UpdateRendererWind(record, slot, box, TheWorld().asset), record);
    manager.ReleaseInstance(slot);
}

void UseTree(TreeComponent& tree)
{
    tree.OnWindReset();
    tree.OnWindUpdate();
    Step();
    tree.OnWindUpdate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint32_t pick = (options >> 4) & 3u;
    const ReadClass kind = pick == 1 ? ReadClass::Zone : pick == 2 ? ReadClass::Tree : ReadClass::Asset;
    World& world = TheWorld();
    WindManager& manager = *WindManager::Get();

    if (kind == ReadClass::Asset) {
        auto* asset = static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        if (asset == nullptr)
            __builtin_trap();
        Read(*asset, kind, options, data + 1, size - 1);
        UseAsset(*asset);
        NativeObject::Destroy(asset);
        if (manager.StateCount() != world.baseStates)
            __builtin_trap();
        return 0;
    }

    if (kind == ReadClass::Zone) {
        Entity* entity = MakeEntity("WindZone");
        WindZone* zone = ComponentOf<WindZone>(*entity);
        Read(*zone, kind, options, data + 1, size - 1);
        zone->AfterRead();
        UseZone(*zone);
        DestroyObjectChecked(entity, false);
    } else {
        Entity* entity = MakeEntity("Tree");
        TreeComponent* tree = ComponentOf<TreeComponent>(*entity);
        auto* renderer = static_cast<MeshRenderer*>(
            ProduceObject(&MeshRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        renderer->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(world.windy->GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        Read(*tree, kind, options, data + 1, size - 1);
        tree->AfterRead();
        UseTree(*tree);
        DestroyObjectChecked(entity, false);
    }
    if (WindZoneList::Count() != world.baseZones || manager.InstanceCount() != 0)
        __builtin_trap();
    return 0;
}
