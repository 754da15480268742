// Fuzz target of the stored lighting assets' readers. Input: one byte of options, then the
// object's data. Options & 0x7F modulo 3 picks the read (0 native stream, 1 byte-swapped stream,
// 2 by name against the class's own field tree); bit 0x80 takes by-name data as stored in the
// other byte order; (options & 0x7F) / 3 modulo the class count picks the class: 0 the light
// probe data, 1 the lighting settings, 2 the visibility data, 3 the visibility settings, 4 the
// light probe volume.
//
// After the read, what the engine does with the object: for probe data the probe walk from
// sixteen points around and between its probes (each from the last cell found) and the
// lighting context's blend of coefficients and occlusion over the cells found; for lighting
// settings the merge of the read settings as an added scene into active settings holding
// lightmaps and atlas data of their own, the atlas lookups and the unload of both scenes; for
// visibility data the scene lookups and a write of what was read; for visibility settings, as
// the active ones, the baked visibility source's records and scenes; for a probe volume its
// checks, box and grid, and the sampling of every grid point into a buffer of the volume
// texture's size. None of it may read or write outside the arrays.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "objects/global_manager_table.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_settings.h"
#include "render/pipeline/baked_visibility_source.h"
#include "serialize/object_copy.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 17;
constexpr int32_t ClassCount = 5;

struct Started {
    FieldTree probeDataTree{LabelTempThread};
    FieldTree settingsTree{LabelTempThread};
    FieldTree visibilityDataTree{LabelTempThread};
    FieldTree visibilitySettingsTree{LabelTempThread};
    FieldTree probeVolumeTree{LabelTempThread};
};

template <class T>
void BuildTree(FieldTree& tree)
{
    NativeObject* object = ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    FieldTree::BuildForObject(*object, tree, 0);
    NativeObject::Destroy(object);
}

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartOnce();
        static Started trees;
        BuildTree<LightProbeData>(trees.probeDataTree);
        BuildTree<LightingSettings>(trees.settingsTree);
        BuildTree<VisibilityData>(trees.visibilityDataTree);
        BuildTree<VisibilitySettings>(trees.visibilitySettingsTree);
        BuildTree<LightProbeVolume>(trees.probeVolumeTree);
        return &trees;
    }();
    return *started;
}

void WalkProbes(const LightProbeData& data)
{
    const LightProbeSetView& view = data.GetRenderView();
    const SceneLightingContext context = SceneLightingContext::Capture({}, 0.5f, &view);
    const int32_t probes = data.GetProbeCount();
    int32_t hint = -1;
    for (int32_t point = 0; point < 16; ++point) {
        Vector3f position{float(point) * 3.0f - 20.0f, float(point % 5), float(point % 3) * -7.0f};
        if (probes > 0) {
            const Vector3f& a = data.GetMesh().positions[uint32_t(point % probes)];
            const Vector3f& b = data.GetMesh().positions[uint32_t((point * 7 + 3) % probes)];
            position = point < 12 ? 0.5f * (a + b) + float(point % 4) * (b - a) : a;
        }
        ProbeInterpolation at;
        context.FindProbeTetrahedron(position, hint, at);
        hint = at.tetrahedron;
        SphericalHarmonicsL2 blended;
        GetProbeSHOrAmbient(context, at, blended);
        const int32_t light = point;
        (void)BlendProbeOcclusion(context, at, &light);
    }
    (void)data.FindProbeSetRange(Hash128{});
}

void MergeSettings(LightingSettings& read)
{
    auto* active = static_cast<LightingSettings*>(
        ProduceObject(&LightingSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (active == nullptr)
        __builtin_trap();
    constexpr int32_t ActiveScene = 1;
    constexpr int32_t AddedScene = 2;
    DynamicArray<LightmapPair> pairs(LabelTempThread);
    pairs.PushBack({});
    pairs.PushBack({});
    active->AppendLightmaps(ActiveScene, pairs);
    LightmapAtlasData& atlas = active->GetAtlasData();
    atlas.objects.PushBack({});
    atlas.tiles.PushBack({});
    atlas.systems.PushBack({});
    atlas.ResetSceneRanges(ActiveScene);
    atlas.RebuildObjectIndex();
    DynamicArray<NativeObject*> noRenderers(LabelTempThread);
    active->MergeLoadedScene(AddedScene, read, noRenderers);
    const LightmapAtlasData& merged = active->GetAtlasData();
    for (const AtlasObjectRecord& object : merged.objects) {
        (void)merged.FindObject(object.object.instanceId);
        (void)merged.GetGridObjectHash(object.object.instanceId);
        (void)merged.GetObjectTileId(object.object.instanceId);
        ScaleOffset offset;
        (void)merged.GetGridTileScaleOffset(object.object.instanceId, Hash128{}, offset);
    }
    for (const AtlasTileRecord& tile : merged.tiles) {
        (void)merged.FindSystemByTileId(tile.systemId);
        int32_t columns = 0;
        int32_t rows = 0;
        (void)merged.FindGridByTileId(tile.systemId, columns, rows);
    }
    active->UnloadScene(ActiveScene);
    active->UnloadScene(AddedScene);
    NativeObject::Destroy(active);
}

void UseVisibilityData(VisibilityData& data)
{
    for (const VisibilitySceneRecord& scene : data.GetScenes())
        (void)data.FindScene(scene.sceneGuid);
    (void)data.GetTotalRendererCount();
    DynamicArray<uint8_t> written(LabelTempThread);
    (void)WriteObjectToBuffer(written, data, 0);
}

void UseVisibilitySettings(VisibilitySettings& settings)
{
    (void)settings.HasData();
    SetGlobalManager(VisibilitySettings::Slot, &settings);
    if (BakedVisibilitySource* source = GetBakedVisibilitySource()) {
        (void)source->GetBlockHandle();
        (void)source->GetSceneRecords();
        (void)source->GetLoadedScenes();
    }
    SetGlobalManager(VisibilitySettings::Slot, nullptr);
}

void UseProbeVolume(LightProbeVolume& volume)
{
    volume.Validate();
    volume.UpdateBounds();
    volume.ComputeResolution();
    (void)volume.GetSamplingBox();
    const size_t texels = size_t(4 * volume.resolution[0]) * size_t(volume.resolution[1]) * size_t(volume.resolution[2]);
    std::vector<float> pixels(texels * 4);
    const SceneLightingContext context = SceneLightingContext::Capture(SphericalHarmonicsL2{}, 0.0f, nullptr);
    RunProbeVolumeSampleJobs(nullptr, volume.PlanSampling(context, -1, pixels.data()), true);
}

template <class T, class Use>
void ReadAndUse(FieldTree& tree, FuzzReadContext context, uint8_t options, const uint8_t* data, size_t size, Use use)
{
    auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (object == nullptr)
        __builtin_trap();
    ReadObjectFromFuzzInput(*object, context, &tree, FuzzByNameDataSwapped(options), data, size);
    use(*object);
    NativeObject::Destroy(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& trees = StartOnce();
    const uint8_t options = data[0];
    const FuzzReadContext context = FuzzReadContextOf(options);
    const int32_t chosen = ((options & 0x7F) / 3) % ClassCount;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    if (chosen == 0) {
        ReadAndUse<LightProbeData>(trees.probeDataTree, context, options, body, bodySize, [](LightProbeData& probes) {
            WalkProbes(probes);
            probes.RebuildSetLookup();
        });
    } else if (chosen == 1) {
        ReadAndUse<LightingSettings>(trees.settingsTree, context, options, body, bodySize, MergeSettings);
    } else if (chosen == 2) {
        ReadAndUse<VisibilityData>(trees.visibilityDataTree, context, options, body, bodySize, UseVisibilityData);
    } else if (chosen == 3) {
        ReadAndUse<VisibilitySettings>(trees.visibilitySettingsTree, context, options, body, bodySize,
                                       UseVisibilitySettings);
    } else {
        ReadAndUse<LightProbeVolume>(trees.probeVolumeTree, context, options, body, bodySize, UseProbeVolume);
    }
    return 0;
}
