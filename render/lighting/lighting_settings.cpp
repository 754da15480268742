/*
 * Keeps the lightmaps, atlas systems and light probes of additively loaded scenes merged in the
 * active scene's settings. Scene callbacks drive it: an added scene is appended and its renderers'
 * indices move up, an unloaded scene is cut out and the indices behind it move down, and a change
 * of active scene hands the merged state over. The lightmaps, their scene ranges and the texture
 * ids in the shared block have to agree, so code that edits the lightmaps ends by rebuilding the
 * ids. Readers retain the shared block through AcquireSharedData; setters such as SetLightmapsMode
 * unshare it before writing.
 */
#include "render/lighting/lighting_settings.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/texture.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_class_registration.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/renderers/renderer.h"
#include "runtime/scene.h"

namespace {

constexpr const char* LightmapsModeNames[3] = {"Non-Directional", "Directional", "Directional Specular"};

// Bounds the index, since a stored mode outside 0..2 would otherwise read past the table while a
// message is built.
const char* ModeName(int32_t mode) { return mode >= 0 && mode < 3 ? LightmapsModeNames[mode] : "Unknown"; }

// A zero id, an object that is not found and an object that is not a texture all end at the
// default 2D texture, so a lightmap slot without a texture still gets an id to bind.
uint32_t TextureIdOf(const ObjectRef& reference)
{
    if (reference.instanceId != 0)
        if (NativeObject* object = reference.Dereference())
            if (object->IsDerivedFrom(Texture::typeRecord))
                return static_cast<Texture*>(object)->GetTextureId();
    return BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex2D);
}

// Adds shift to a half below the markers (16-bit wrap).
uint16_t Shifted(uint16_t half, int32_t from, int32_t shift)
{
    // Values from FirstIndexMarker up are markers rather than indices and must survive every
    // shift. The comparison with from is signed, so a from of -1 admits every index.
    if (half >= LightingSettings::FirstIndexMarker || int32_t(half) < from)
        return half;
    return uint16_t(int32_t(half) + shift);
}

void OnSceneIntegrated(int32_t sceneHandle, LoadQueue* queue, int32_t mode)
{
    LightingSettings* active = LightingSettings::Get();
    if (active == nullptr)
        return;
    // Without a queue there is nothing to merge from, so even these modes then take the other
    // branch, where the active settings' data is assigned to this one scene.
    if ((mode == 1 || mode == 5) && queue != nullptr) {
        active->MergeLoadedScene(sceneHandle, *queue);
    } else {
        active->GetAtlasData().ResetSceneRanges(sceneHandle);
        if (active->GetLightmaps().Size() != 0)
            active->SetSingleLightmapRange(sceneHandle);
    }
    // Told last, when the atlas data already covers the new scene.
    if (LightingDataManager* realtime = GetLightingDataManagerSlot())
        realtime->OnSceneLoaded(sceneHandle);
}

void OnSceneUnloaded(int32_t sceneHandle)
{
    if (LightingSettings* active = LightingSettings::Get())
        active->UnloadScene(sceneHandle);
}

LightingSettings* SettingsOf(Scene* scene)
{
    if (scene == nullptr)
        return nullptr;
    NativeObject* object = scene->GetSceneObject(LightingSettings::Slot);
    return object != nullptr && object->IsDerivedFrom(LightingSettings::typeRecord) ? static_cast<LightingSettings*>(object)
                                                                                      : nullptr;
}

// The merged data lives in the active scene's settings, so it has to move when another scene
// becomes active. Nothing is moved if either scene lacks settings or both lead to the same object.
void OnActiveSceneChanged(Scene* previous, Scene* next)
{
    LightingSettings* from = SettingsOf(previous);
    LightingSettings* to = SettingsOf(next);
    if (from != nullptr && to != nullptr && from != to)
        to->TakeMergedStateFrom(*from);
}

}  // namespace

void LightingSettings::RegisterClass()
{
    RegisterNativeClass<LightingSettings, PerSceneManager>(GlobalManagerTable::SlotClassNames[Slot]);
}

LightingSettings::LightingSettings(MemoryLabel label, CreateMode mode)
    : PerSceneManager(label, mode), sharedData(CreateRefCounted<LightingSettingsSharedData>(LabelCoreRecords)),
      lightmaps(ArrayLabel), lightmapRanges(ArrayLabel), atlasData(ArrayLabel)
{
}

// Gives up this object's own reference; a reader that acquired the block keeps it alive until it
// releases its own.
LightingSettings::~LightingSettings() { ReleaseRefCounted(sharedData); }

// Answers null when the slot is empty or holds another type, so callers have to test the result.
LightingSettings* LightingSettings::Get()
{
    NativeObject* object = GetGlobalManager(Slot);
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<LightingSettings*>(object) : nullptr;
}

// Leaves the lightmaps, the atlas data, the probes and the shared block alone.
void LightingSettings::Reset()
{
    processorShare = DefaultProcessorShare;
    realtimeGISettings = RealtimeGISettings{};
}

// The texture ids are derived from the lightmap references, so they are rebuilt once those have
// been read.
void LightingSettings::OnLoaded(LoadMode) { RebuildLightmapTextureIds(); }

void LightingSettings::WillDestroy()
{
    // Leaves the manager table before the base class tears down, so that Get can no longer hand
    // out this object.
    GlobalManagerTable::RemoveManager(this);
    PerSceneManager::WillDestroy();
}

LightingSettingsSharedData& LightingSettings::FieldData()
{
    if (LightingSettingsSharedData* block = UnshareData())
        return *block;
    // Without memory for a block a read still consumes its bytes.
    thread_local LightingSettingsSharedData scratch(LabelCoreRecords);
    return scratch;
}

// Converts a legacyMode of 2 into 1 with baked lighting on and realtime lighting off. Any other
// value is left alone, so a second call changes nothing.
void LightingSettings::EndLegacyForm()
{
    if (sharedData == nullptr || sharedData->legacyMode != 2)
        return;
    sharedData->legacyMode = 1;
    realtimeGISettings.bakedGI = 1;
    realtimeGISettings.realtimeGI = 0;
}

// ---- Probes ---------------------------------------------------------------------------------

LightProbeData* LightingSettings::GetLightProbeData() const
{
    NativeObject* object = lightProbes.Dereference();
    return object != nullptr && object->IsDerivedFrom(LightProbeData::typeRecord) ? static_cast<LightProbeData*>(object)
                                                                                    : nullptr;
}

// The view belongs to the probe object, not to the caller; it is null without active settings or
// without probe data.
const LightProbeSetView* LightingSettings::CurrentProbeView()
{
    const LightingSettings* settings = Get();
    const LightProbeData* probes = settings != nullptr ? settings->GetLightProbeData() : nullptr;
    return probes != nullptr ? &probes->GetRenderView() : nullptr;
}

bool LightingSettings::HasLightProbes() const
{
    const LightProbeData* data = GetLightProbeData();
    return data != nullptr && data->GetProbeCount() > 0;
}

// Asked separately from HasLightProbes because a probe set may hold probes and yet no tetrahedra
// to interpolate in.
bool LightingSettings::HasProbeTetrahedra() const
{
    const LightProbeData* data = GetLightProbeData();
    return data != nullptr && data->GetMesh().tetrahedra.Size() > 0;
}

// Stores the instance id alone, so the probe object is looked up again at each use and is not
// owned here.
void LightingSettings::SetLightProbeData(LightProbeData* data)
{
    lightProbes.instanceId = data != nullptr ? data->GetInstanceId() : 0;
}

// ---- The shared block -----------------------------------------------------------------------

LightingSettingsSharedData* LightingSettings::GetSharedData()
{
    // Tries again if an earlier allocation left no block; the result can still be null.
    if (sharedData == nullptr)
        sharedData = CreateRefCounted<LightingSettingsSharedData>(LabelCoreRecords);
    return sharedData;
}

// The caller receives a reference of its own and must release it. While it is held, UnshareData
// has to give the writer another block instead of changing this one.
LightingSettingsSharedData* LightingSettings::AcquireSharedData()
{
    LightingSettingsSharedData* block = GetSharedData();
    if (block != nullptr)
        block->Retain();
    return block;
}

LightingSettingsSharedData* LightingSettings::UnshareData()
{
    // Unsharing can answer a different block, so the member must take the result; pointers from an
    // earlier GetSharedData may no longer be the current block.
    sharedData = UnshareRefCounted(GetSharedData());
    return sharedData;
}

void LightingSettings::SetLightmapsMode(int32_t mode)
{
    if (LightingSettingsSharedData* block = UnshareData())
        block->lightmapsMode = mode;
}

// ---- Lightmaps ------------------------------------------------------------------------------

void LightingSettings::SetLightmaps(const LightmapPair* pairs, uint32_t count)
{
    if (!lightmaps.Resize(count))
        return;
    // Raw byte copies like this one need LightmapPair to stay trivially copyable. The test keeps a
    // null pairs with a count of 0 away from memcpy.
    if (count != 0)
        std::memcpy(static_cast<void*>(lightmaps.Data()), pairs, count * sizeof(LightmapPair));
    // The old ranges describe lightmaps that are gone. Until SetSingleLightmapRange or an append
    // records an owner, RemoveSceneLightmaps finds nothing to remove.
    lightmapRanges.ClearAndFree();
    RebuildLightmapTextureIds();
}

void LightingSettings::SetSingleLightmapRange(int32_t owner)
{
    LightmapAtlasData::SetSingleSceneRange(owner, int32_t(lightmaps.Size()), lightmapRanges);
}

void LightingSettings::RebuildLightmapTextureIds()
{
    LightingSettingsSharedData* block = UnshareData();
    if (block == nullptr)
        return;
    // Entry i belongs to lightmap i, because renderers use the same index for both; assign also
    // drops entries left from a longer list.
    block->lightmapTextureIds.assign(lightmaps.Size(), LightmapTexturePair{});
    for (uint32_t index = 0; index < lightmaps.Size(); ++index) {
        block->lightmapTextureIds[index].color = TextureIdOf(lightmaps[index].color);
        block->lightmapTextureIds[index].directional = TextureIdOf(lightmaps[index].auxiliary);
    }
}

void LightingSettings::SetRealtimeOutputTextures(const LightmapTextureTriple* triples, uint32_t count)
{
    if (LightingSettingsSharedData* block = UnshareData())
        block->realtimeOutputTextureIds.assign(triples, triples + count);
}

bool LightingSettings::AppendLightmaps(int32_t owner, const DynamicArray<LightmapPair>& source)
{
    const uint32_t added = source.Size();
    // An empty source counts as success and records no range for the owner.
    if (added == 0)
        return true;
    const uint32_t present = lightmaps.Size();
    // Added in 64 bits so that a huge count cannot wrap around and pass the limit. On refusal the
    // lightmaps and ranges stay as they were.
    if (uint64_t(present) + added > uint64_t(MaximumLightmapCount)) {
        Report(FormatString("Cannot add %u lightmaps: a scene may hold at most %d lightmaps in total", added,
                            MaximumLightmapCount)
                   .c_str(),
               0, "", 0, ReportMode::Error, GetInstanceId(), 0, 0);
        return false;
    }
    if (!lightmaps.Resize(present + added))
        return false;
    std::memcpy(static_cast<void*>(lightmaps.Data() + present), source.Data(), added * sizeof(LightmapPair));
    // The range starts at the old size, which is also the amount by which the new scene's renderer
    // indices must be shifted.
    LightmapAtlasData::PushSceneRange(owner, int32_t(present), int32_t(added), lightmapRanges);
    RebuildLightmapTextureIds();
    return true;
}

// Cuts out one scene's lightmaps and answers the first old index that moved and the amount to add
// to it. With ranges 0..1, 2..4 and 5 for three scenes, removing the middle one moves one pair
// from 5 to 2, sets the last range's first to 2 and answers {5, -3}, so a renderer at 5 goes to 2.
// An answer of {-1, 0} means no index needs to change.
std::pair<int32_t, int32_t> LightingSettings::RemoveSceneLightmaps(int32_t owner)
{
    const int32_t found = LightmapAtlasData::FindSceneRange(lightmapRanges, owner);
    if (found < 0)
        return {-1, 0};
    const AtlasSceneRange range = lightmapRanges[uint32_t(found)];
    // Negative or oversized stored ranges are cut to the array, so the move below stays inside it.
    const uint32_t first = std::min(uint32_t(std::max(range.first, 0)), lightmaps.Size());
    const uint32_t count = std::min(uint32_t(std::max(range.count, 0)), lightmaps.Size() - first);
    LightmapPair* pairs = lightmaps.Data();
    // The source and target overlap when more lightmaps follow than are removed, which memcpy does
    // not allow.
    std::memmove(static_cast<void*>(pairs + first), pairs + first + count,
                 (lightmaps.Size() - first - count) * sizeof(LightmapPair));
    lightmaps.Resize(lightmaps.Size() - count);
    LightmapAtlasData::EraseSceneRange(lightmapRanges, uint32_t(found));
    // After the erase, found names the range that followed the removed one; it and its successors
    // start count lightmaps earlier.
    for (uint32_t index = uint32_t(found); index < lightmapRanges.Size(); ++index)
        lightmapRanges[index].first -= int32_t(count);
    RebuildLightmapTextureIds();
    // The removed range was the last, so no surviving lightmap changed its index.
    if (uint32_t(found) >= lightmapRanges.Size())
        return {-1, 0};
    return {int32_t(first + count), -int32_t(count)};
}

// ---- Scene loads ----------------------------------------------------------------------------

void LightingSettings::ShiftRendererLightmapIndices(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (b == 0 && d == 0)
        return;
    DynamicArray<NativeObject*> renderers(LabelTempThread);
    LightmapAtlasData::CollectRenderers(renderers);
    for (NativeObject* object : renderers) {
        uint16_t* halves = static_cast<Renderer*>(object)->GetNode().lightmapIndices;
        halves[0] = Shifted(halves[0], a, b);
        halves[1] = Shifted(halves[1], c, d);
    }
    // The terrain keeps indices of its own; without a terrain manager there are none.
}

// Here a and b are both shifts. A freshly loaded scene numbers its lightmaps and systems from 0,
// so the shift applies from index 0: with 3 lightmaps and 2 systems already present, a renderer at
// 0 and 1 goes to 3 and 3.
void LightingSettings::ShiftLoadedRendererLightmapIndices(const DynamicArray<NativeObject*>& renderers, int32_t a,
                                                          int32_t b)
{
    if (a == 0 && b == 0)
        return;
    for (NativeObject* object : renderers) {
        uint16_t* halves = static_cast<Renderer*>(object)->GetNode().lightmapIndices;
        halves[0] = Shifted(halves[0], 0, a);
        halves[1] = Shifted(halves[1], 0, b);
    }
}

void LightingSettings::MergeLoadedScene(int32_t sceneHandle, LightingSettings& scene,
                                        const DynamicArray<NativeObject*>& loadedRenderers)
{
    if (scene.lightmaps.Size() != 0 || scene.atlasData.tiles.Size() != 0) {
        // A difference in mode is reported but does not stop the merge.
        if (scene.GetLightmapsMode() != GetLightmapsMode())
            Report(FormatString("The lightmaps mode of the active scene (%s) differs from that of the added scene (%s); "
                                "%s stays in force",
                                ModeName(GetLightmapsMode()), ModeName(scene.GetLightmapsMode()),
                                ModeName(GetLightmapsMode()))
                       .c_str(),
                   0, "", 0, ReportMode::Warning, GetInstanceId(), 0, 0);
        // The low halves move only with lightmaps that were taken; the high halves always
        // follow the atlas systems appended below.
        const int32_t lightmapShift = int32_t(lightmaps.Size());
        // Both sizes are read before anything is appended; read afterwards, they would count the
        // new scene's entries too and shift its renderers too far.
        const int32_t systemShift = int32_t(atlasData.systems.Size());
        const bool taken = AppendLightmaps(sceneHandle, scene.lightmaps);
        ShiftLoadedRendererLightmapIndices(loadedRenderers, taken ? lightmapShift : 0, systemShift);
        if (scene.atlasData.tiles.Size() != 0) {
            // The atlas data may carry tiles without a scene range; it gets one under this handle,
            // so that UnloadScene can find it later.
            if (scene.atlasData.sceneRanges.Size() == 0)
                scene.atlasData.ResetSceneRanges(sceneHandle);
            atlasData.AppendScene(sceneHandle, scene.atlasData);
        }
    }
    // Probes are replaced, not combined: the last added scene that has probes supplies the whole
    // set.
    if (scene.HasLightProbes())
        lightProbes = scene.lightProbes;
}

void LightingSettings::MergeLoadedScene(int32_t sceneHandle, const LoadQueue& loaded)
{
    // The first lighting settings among the loaded managers stand for the scene; later ones are
    // ignored.
    LightingSettings* scene = nullptr;
    for (const LoadQueueItem& item : loaded.GetBucket(LoadBucket::Managers)) {
        NativeObject* object = item.instanceId != 0 ? ObjectRef::Dereference(item.instanceId) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(typeRecord)) {
            scene = static_cast<LightingSettings*>(object);
            break;
        }
    }
    // Merging the active settings into themselves would append their own lightmaps a second time.
    if (scene == nullptr || scene == this)
        return;
    // Limited to the renderers of this load, since those of scenes already present hold indices
    // that are correct in the merged arrays.
    DynamicArray<NativeObject*> renderers(LabelTempThread);
    InstanceIdMap* map = InstanceIdMap::Get();
    for (const LoadQueueItem& item : loaded.GetBucket(LoadBucket::Components)) {
        NativeObject* object = map != nullptr && item.instanceId != 0 ? map->Find(item.instanceId) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(Renderer::typeRecord))
            renderers.PushBack(object);
    }
    MergeLoadedScene(sceneHandle, *scene, renderers);
}

void LightingSettings::UnloadScene(int32_t sceneHandle)
{
    // A shift of 0 is the answer for a scene without atlas data, so the high halves then stay put.
    std::pair<int32_t, int32_t> systems{-1, 0};
    const int32_t range = LightmapAtlasData::FindSceneRange(atlasData.sceneRanges, sceneHandle);
    if (range >= 0) {
        systems = atlasData.RemoveScene(uint32_t(range));
        // The realtime lighting lets go of the scene's systems; the others are already loaded.
        if (LightingDataManager* realtime = GetLightingDataManagerSlot())
            realtime->LoadLightingData({});
    }
    const std::pair<int32_t, int32_t> maps = RemoveSceneLightmaps(sceneHandle);
    // Both removals come first and the renderers are walked once with both results. The indices
    // must be shifted, or renderers of later scenes would point at the wrong lightmaps.
    ShiftRendererLightmapIndices(maps.first, maps.second, systems.first, systems.second);
}

// Copies the merged lists and leaves the previous settings untouched. The lightmaps mode is not
// taken over, so the newly active scene keeps its own.
void LightingSettings::TakeMergedStateFrom(const LightingSettings& previous)
{
    lightProbes = previous.lightProbes;
    if (lightmaps.Resize(previous.lightmaps.Size()) && previous.lightmaps.Size() != 0)
        std::memcpy(static_cast<void*>(lightmaps.Data()), previous.lightmaps.Data(),
                    previous.lightmaps.Size() * sizeof(LightmapPair));
    if (lightmapRanges.Resize(previous.lightmapRanges.Size()) && previous.lightmapRanges.Size() != 0)
        std::memcpy(static_cast<void*>(lightmapRanges.Data()), previous.lightmapRanges.Data(),
                    previous.lightmapRanges.Size() * sizeof(AtlasSceneRange));
    atlasData = previous.atlasData;
    // The ids are derived afresh from the copied references rather than taken from the previous
    // block.
    RebuildLightmapTextureIds();
    // The realtime outputs cannot be derived from the lightmaps, so their ids are copied. The
    // previous block is only read, while the setter unshares this object's own.
    if (previous.sharedData != nullptr) {
        const std::vector<LightmapTextureTriple>& outputs = previous.sharedData->realtimeOutputTextureIds;
        SetRealtimeOutputTextures(outputs.data(), uint32_t(outputs.size()));
    }
}

// The callbacks are free functions that look up the active settings when called, so the
// registration belongs to the class and not to one instance.
void LightingSettings::RegisterSceneListeners()
{
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Register<GlobalList::SceneIntegrated>(&OnSceneIntegrated);
    lists.Register<GlobalList::SceneUnloaded>(&OnSceneUnloaded);
    lists.Register<GlobalList::ActiveSceneChanged>(&OnActiveSceneChanged);
}

// Mirrors RegisterSceneListeners: a callback added there must be removed here with the same list
// and function.
void LightingSettings::UnregisterSceneListeners()
{
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Unregister<GlobalList::SceneIntegrated>(&OnSceneIntegrated);
    lists.Unregister<GlobalList::SceneUnloaded>(&OnSceneUnloaded);
    lists.Unregister<GlobalList::ActiveSceneChanged>(&OnActiveSceneChanged);
}
