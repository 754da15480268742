/*
 * Drives realtime global illumination through one GIBackend, from scene load to teardown.
 * LoadLightingData creates the backend when first needed and brings the library in line with the
 * data the lighting settings list. After that, RunFrameUpdate sends what changed, updates the
 * library and applies its outputs. The library's work may still run between calls, so code that
 * moves or frees what it reads waits for it first. sentLights, environmentKey and backendSettings
 * remember what the current backend was given, and must be reset or bypassed when it is replaced.
 */
#include "render/lighting/realtime/lighting_data_manager.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "objects/build_configuration.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_content_keys.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/realtime/gi_data_file_names.h"
#include "render/lighting/realtime/gi_environment_capture.h"
#include "render/lighting/realtime/gi_input_rendering.h"
#include "render/lighting/realtime/gi_worker_pool.h"
#include "render/render_settings.h"
#include "runtime/frame_hook_table.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"

namespace {

constexpr const char* SourceTag = "lighting_data_manager";
constexpr const char* FrameHookFiller = "LightingDataManager";

// Shared by the whole program rather than held by the manager, so a renderer set here survives
// Destroy and Create.
LightingDataManager::InputRenderer inputRenderer = &DrawSystemInputsOnDevice;

// The library's reports go to the engine's log.
class EngineGIHooks final : public GIHooks {
public:
    void Report(int32_t level, const char* text) override
    {
        // Only the exact error level is reported as an error; the other levels become plain log
        // lines.
        ReportAt(text, level == GIErrorLevel ? ReportMode::Error : ReportMode::Log);
    }
};

// Kept outside the manager because the library's hooks must outlive it: the manager's shutdown
// still calls into the library.
EngineGIHooks* hooks = nullptr;

// Null without lighting settings. RunFrameUpdate then does nothing, while PushBackendSettings
// falls back to scales of 1.
RealtimeGISettings* ActiveRealtimeSettings()
{
    LightingSettings* settings = LightingSettings::Get();
    return settings != nullptr ? &settings->GetRealtimeGISettings() : nullptr;
}

// Appends the hashes in the order the atlas data gives them. The caller has to call Normalise on
// both vectors before using them as sets.
void CollectWanted(SortedHashVector<Hash128>& systems, SortedHashVector<Hash128>& probeSets)
{
    LightingSettings* settings = LightingSettings::Get();
    if (settings == nullptr)
        return;
    DynamicArray<Hash128> hashes(MemoryLabel::LabelTempThread);
    settings->GetAtlasData().CopyTileDataHashes(hashes);
    for (const Hash128& hash : hashes)
        systems.Append(hash);
    // One temporary array serves both lists; it is emptied in between so that no tile hash can end
    // up among the probe sets.
    hashes.Resize(0);
    settings->GetAtlasData().CopyProbeSetHashes(hashes);
    for (const Hash128& hash : hashes)
        probeSets.Append(hash);
}

void OnObjectTeardown() { LightingDataManager::Destroy(); }

}  // namespace

Hash128 ForcedEnvironmentKey()
{
    Hash128 key;
    // A marker that differs from the default key, which stands for no environment, and that no
    // computed key is expected to equal. SendEnvironment therefore sees a change whichever of the
    // two it arrives at.
    std::memset(key.bytes, 0xFF, sizeof(key.bytes));
    return key;
}

CoreString LightingDataFolderOfScene(std::string_view scenePath)
{
    // For example, "Levels/Harbor.scene" gives "Levels/LightingData/Harbor".
    const CoreString folder = PathJoin(PathGetDirectory(scenePath), LightingDataManager::DataFolderName);
    return PathJoin(folder, PathGetFileNameWithoutExtension(scenePath));
}

// ===== Lifetime ===========================================================================

LightingDataManager* LightingDataManager::Get() { return GetLightingDataManagerSlot(); }

void LightingDataManager::Create()
{
    if (Exists())
        return;
    // The hooks are registered before the manager is made, so reports from its first library calls
    // already reach the log.
    hooks = NewLabelled<EngineGIHooks>(MemoryLabel::Label79);
    GIRegisterHooks(hooks);
    SetLightingDataManagerSlot(NewLabelled<LightingDataManager>(MemoryLabel::Label79));
    GIDebugView::Get();
    GlobalCallbacks::Get().Register<GlobalList::ObjectTeardownBegins>(&OnObjectTeardown);
    FrameHookTable::Get().FillHook(FrameHookSlot::LightingData, &LightingDataManager::FrameUpdate, FrameHookFiller);
}

void LightingDataManager::Destroy()
{
    GlobalCallbacks::Get().Unregister<GlobalList::ObjectTeardownBegins>(&OnObjectTeardown);
    LightingDataManager* manager = Get();
    // The view's texture goes before the output textures it was read from.
    GIDebugView::Destroy();
    // The slot is emptied before the manager is deleted, so Get returns null and FrameUpdate does
    // nothing while the destructor runs.
    SetLightingDataManagerSlot(nullptr);
    if (manager != nullptr) {
        FrameHookTable::Get().ClearHooksOf(FrameHookFiller);
        DeleteLabelled(manager, MemoryLabel::Label79);
    }
    if (hooks != nullptr) {
        // Unregistered only if they are still the current ones, so that hooks registered by
        // someone else in the meantime stay in place.
        if (GIRegisteredHooks() == hooks)
            GIRegisterHooks(nullptr);
        DeleteLabelled(hooks, MemoryLabel::Label79);
        hooks = nullptr;
    }
}

// hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into 1.
LightingDataManager::LightingDataManager()
    : environmentFaceSize(EnvironmentFaceSize), cpuCount(std::max(1, int32_t(std::thread::hardware_concurrency())))
{
}

LightingDataManager::~LightingDataManager() { ShutDown(); }

void LightingDataManager::ShutDown()
{
    // The light probe data was given a pointer to this manager's coefficient array, so the pointer
    // is withdrawn before the array goes away with the manager.
    if (LightProbeData* probes = LightProbeData::GetCurrent())
        probes->SetRealtimeCoefficients(nullptr);
    ReleaseUnusedSystems();
    if (backend != nullptr)
        ReconcileNothing(true);
    if (backend != nullptr) {
        // One last update follows the removals and is waited for, so no library work is running
        // when the state below is torn down.
        backend->Update();
        backend->WaitForPendingWork();
    }
    pendingMaterialUpdates.Clear();
    pendingInputUploads.Clear();
    // The backend goes before the output textures because the objects it frees still hold counts
    // on the output records, and a record that is referenced refuses to be destroyed. It also goes
    // before the environment buffer and the falloff table, which are made here for its use.
    DestroyBackend();
    // The maps hold plain pointers, so clearing them only forgets the objects and deletes none.
    systemObjects.clear();
    probeSetObjects.clear();
    idToDataHash.clear();
    DestroyAllOutputTextures();
    sentLights.ClearAndFree();
    environmentKey = Hash128{};
    store.UnloadAll();
    if (environmentBuffer != nullptr)
        MemoryManager::Get().Deallocate(environmentBuffer, MemoryLabel::Label79);
    environmentBuffer = nullptr;
    environmentBufferBytes = 0;
    if (falloffTable != nullptr)
        DestroyFalloffTable(falloffTable);
    falloffTable = nullptr;
}

// ===== Frame ==============================================================================

void LightingDataManager::FrameUpdate()
{
    if (LightingDataManager* manager = Get())
        manager->RunFrameUpdate();
}

void LightingDataManager::SetInputRenderer(InputRenderer renderer) { inputRenderer = renderer; }
LightingDataManager::InputRenderer LightingDataManager::GetInputRenderer() { return inputRenderer; }

void LightingDataManager::RunFrameUpdate()
{
    const RealtimeGISettings* realtime = ActiveRealtimeSettings();
    if (realtime == nullptr || realtime->realtimeGI == 0 || backend == nullptr)
        return;
    // A changed worker count needs a new pool, and the backend is built around its pool, so both
    // are replaced together.
    if (ComputeWorkerCount(cpuCount) != workerCount)
        RecreateBackend();
    // A backend that could not be made again leaves nothing to update.
    if (backend == nullptr || (backend->IsBusy() && convergeEachFrame == 0))
        return;

    // Inputs, environment, lights and settings are all sent before the library update below, so
    // that the update works from this frame's state. A frame skipped above because the backend was
    // busy leaves the pending lists as they are for a later frame.
    RenderPendingMaterials();
    SendEnvironment();
    UpdateLights();
    PushBackendSettings(false);

    if (!pendingInputUploads.Empty()) {
        for (const Hash128& systemId : pendingInputUploads.Keys()) {
            if (!UploadSystemInputs(systemId)) {
                const CoreString message =
                    FormatString("The inputs of realtime lighting system %s could not be sent", systemId.ToHexString().c_str());
                ReportAt(message.c_str(), ReportMode::Error);
            }
        }
        // Counts the frames that sent inputs, not the systems: three systems sent in one frame add
        // 1. The list is emptied even if an upload failed, so a failure is reported once and the
        // system is not tried again until it is marked again.
        ++inputUploadCount;
        pendingInputUploads.Clear();
    }

    // Converging blocks the frame until no system has work pending. With no systems the loop still
    // runs one update and then ends.
    if (convergeEachFrame != 0) {
        for (const auto& entry : systemObjects)
            entry.second->RequestRunToCompletion(GIRunToCompletion);
        for (;;) {
            backend->Update();
            backend->WaitForPendingWork();
            ++updateCount;
            const bool pending = std::any_of(systemObjects.begin(), systemObjects.end(),
                                             [](const auto& entry) { return entry.second->PendingWorkCount() > 0; });
            if (!pending)
                break;
        }
    } else {
        backend->Update();
        ++updateCount;
    }

    // The version rises only when a texture was really applied, and by one however many there
    // were. Listeners are told last, after the unreferenced records are gone.
    const auto [texturesApplied, probesChanged] = ApplyOutputs();
    if (texturesApplied)
        ++outputTextureVersion;
    FreeUnreferencedOutputRecords();
    if (texturesApplied || probesChanged) {
        if (LightingHostHooks* host = GetLightingHostHooks())
            host->RealtimeLightingChanged();
    }
    if (probesChanged)
        GlobalCallbacks::Get().Invoke<GlobalList::LightProbeDataChanged>();
}

void LightingDataManager::WaitForBackend()
{
    if (backend != nullptr)
        backend->WaitForPendingWork();
}

void LightingDataManager::DestroyBackend()
{
    if (backend != nullptr) {
        // Taken apart in the reverse order of RecreateBackend. The backend was constructed in
        // memory from GIAllocate, so its destructor is called by hand and the memory goes back
        // through GIFree.
        backend->Stop();
        // The backend frees the objects it still holds, which give back their output counts.
        backend->~GIBackend();
        GIFree(backend, SourceTag, __LINE__, "backend");
        backend = nullptr;
    }
    // Checked separately from the backend, because a failed backend allocation leaves a started
    // pool behind. The pool goes second since the backend was created with a pointer to it.
    if (pool != nullptr) {
        pool->Stop();
        GIWorkerPool::Destroy(pool);
        pool = nullptr;
    }
}

void LightingDataManager::EnsureBackend()
{
    if (backend == nullptr)
        RecreateBackend();
}

void LightingDataManager::RecreateBackend()
{
    // The old library is emptied and its work finished before the backend is freed. The store's
    // lists of systems and probe sets in use are what the new backend is filled from below.
    if (backend != nullptr) {
        ReconcileNothing(false);
        backend->WaitForPendingWork();
    }
    DestroyBackend();
    // The new backend knows no lights and no environment. Forgetting what was sent makes the next
    // UpdateLights and SendEnvironment send them again instead of finding them unchanged.
    sentLights.ClearAndFree();
    environmentKey = Hash128{};

    workerCount = ComputeWorkerCount(cpuCount);
    pool = GIWorkerPool::Create(workerCount);
    pool->Start();
    void* memory = GIAllocate(sizeof(GIBackend), alignof(GIBackend), SourceTag, __LINE__, "backend");
    if (memory == nullptr) {
        // On failure the pool stays and backend is null, so frame updates do nothing until
        // EnsureBackend tries again at the next load.
        ReportAt("The realtime lighting backend could not be created", ReportMode::Error);
        return;
    }
    backend = new (memory) GIBackend(GIDefaultBackendCreation(pool));
    // Forced, because the stored block still describes what the previous backend received and
    // would compare as unchanged.
    PushBackendSettings(true);

    LightProbeData* probes = LightProbeData::GetCurrent();
    ReconcileSystems(store.inUseSystems, true);
    ReconcileProbeSets(store.inUseProbeSets, true, probes != nullptr ? probes->GetSetLookup() : ProbeSetLookup{});
}

void LightingDataManager::PushBackendSettings(bool force)
{
    if (backend == nullptr)
        return;
    const RealtimeGISettings* realtime = ActiveRealtimeSettings();
    const float indirect = realtime != nullptr ? realtime->indirectScale : 1.0f;
    const float bounce = realtime != nullptr ? realtime->bounceScale : 1.0f;
    const float albedo = realtime != nullptr ? realtime->albedoScale : 1.0f;
    GIBackendSettings& block = backendSettings.block;
    // The scales are compared for exact equality, so any change counts. If the indirect scale goes
    // from 1.0 to 1.5, the block is rewritten and applied and all systems are asked to update; the
    // next frame matches and returns here.
    if (!force && block.mode == 2 && block.settingsDirty == 0 && double(block.indirectScale) == double(indirect) &&
        double(block.bounceScale) == double(bounce) && double(block.albedoScale) == double(albedo))
        return;
    block.mode = 2;
    block.constantField = SettingsConstant;
    block.settingsDirty = 0;
    block.indirectScale = indirect;
    block.bounceScale = bounce;
    block.albedoScale = albedo;
    backend->ApplySettings(block);
    backend->RequestUpdateAll(GIBackendBase::EverySystem);
}

bool LightingDataManager::SendEnvironment()
{
    if (backend == nullptr)
        return false;
    const RealtimeGISettings* realtime = ActiveRealtimeSettings();
    const RenderSettings* render = RenderSettings::Get();
    // Stays at its default when the environment does not come from realtime GI or there are no
    // render settings. Switching the environment off is thus a key change too, and leads to
    // ClearEnvironment below.
    Hash128 key;
    if (realtime != nullptr && realtime->UsesRealtimeEnvironment() && render != nullptr)
        key = ComputeEnvironmentKey(*render);
    if (key == environmentKey)
        return false;
    bool filled = false;
    if (key != Hash128{}) {
        const int32_t bytes = environmentFaceSize * environmentFaceSize * EnvironmentFaceCount * EnvironmentTexelBytes;
        // The buffer is kept between calls and replaced only when the face size changes its byte
        // count. After a failed allocation the count is recorded as 0, so the next call that needs
        // the buffer tries again.
        if (environmentBufferBytes != bytes) {
            if (environmentBuffer != nullptr)
                MemoryManager::Get().Deallocate(environmentBuffer, MemoryLabel::Label79);
            environmentBuffer = static_cast<float*>(
                MemoryManager::Get().Allocate(size_t(bytes), 16, MemoryLabel::Label79, 0, __FILE__, __LINE__));
            environmentBufferBytes = environmentBuffer != nullptr ? bytes : 0;
        }
        EnvironmentAmbient ambient;
        ambient.mode = render->ambientMode;
        ambient.sky = render->ambientSkyColor;
        ambient.equator = render->ambientEquatorColor;
        ambient.ground = render->ambientGroundColor;
        ambient.intensity = render->ambientIntensity;
        ambient.skyboxMaterial = render->GetSkyboxMaterial();
        filled = FillEnvironment(ambient, environmentFaceSize, environmentBuffer, &RenderSkyboxFaces);
    }
    if (filled) {
        // The key is remembered only after a successful fill, so it always describes an
        // environment the backend was really given.
        backend->SetEnvironment(environmentSystemId[0], environmentFaceSize, environmentBuffer);
        environmentKey = key;
    } else {
        backend->ClearEnvironment(environmentSystemId[0]);
        // A fill that failed (the device could not draw the sky) is tried again next frame.
        environmentKey = key == Hash128{} ? key : Hash128{};
    }
    return true;
}

// Sends nothing itself; the next frame update finds that the key differs.
void LightingDataManager::ForceEnvironmentUpdate() { environmentKey = ForcedEnvironmentKey(); }

void LightingDataManager::ReleaseSystemsRuntimeData()
{
    // The store entries themselves stay loaded. EnsureRuntimeState builds the runtime objects
    // again when a system next needs them.
    for (auto& [hash, entry] : store.systemEntries)
        GIDestroyRuntimeObjects(entry.runtimeObjects);
}

// ===== Loading ============================================================================

void LightingDataManager::LoadLightingData(std::string_view folder)
{
    // Pending library work may still read the store's data and write probe coefficients, both of
    // which can be replaced below.
    WaitForBackend();
    SortedHashVector<Hash128> wantedSystems(MemoryLabel::LabelCoreRecords);
    SortedHashVector<Hash128> wantedProbeSets(MemoryLabel::LabelCoreRecords);
    CollectWanted(wantedSystems, wantedProbeSets);
    wantedSystems.Normalise();
    wantedProbeSets.Normalise();
    // Scenes without realtime lighting data (the common case) start no backend and no workers:
    // reconciling nothing with nothing would only make them.
    if (backend == nullptr && wantedSystems.Empty() && wantedProbeSets.Empty() && store.inUseSystems.Empty() &&
        store.inUseProbeSets.Empty())
        return;

    LightProbeData* probes = LightProbeData::GetCurrent();
    // Rebuilt before GetSetLookup is called further down, so that probe sets are added with the
    // lookup of the current probes.
    if (probes != nullptr)
        probes->RebuildSetLookup();

    // Only hashes the store does not hold yet are read from the folder, so data shared with an
    // already loaded scene costs nothing here.
    for (const Hash128& hash : wantedSystems)
        if (store.FindSystem(hash) == nullptr)
            store.LoadSystem(folder, hash);
    for (const Hash128& hash : wantedProbeSets)
        if (store.FindProbeSet(hash) == nullptr)
            store.LoadProbeSet(folder, hash);

    const int32_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // Either difference is enough: going from 120 to 200 probes, or keeping 120 probes but listing
    // other sets. If both match, the array stays where it is and the probes keep their current
    // lighting.
    if (uint32_t(probeCount) != probeCoefficients.Size() ||
        wantedProbeSets.ContentHash() != store.inUseProbeSets.ContentHash()) {
        // The probe sets in the library write into this array: they leave it before it moves
        // and are added again, pointing into the new one, below.
        if (backend != nullptr) {
            SortedHashVector<Hash128> none(MemoryLabel::LabelCoreRecords);
            ReconcileProbeSets(none, false, ProbeSetLookup{});
        }
        // Removing the probe sets does not end work already under way, so it has to finish before
        // the array is resized. The new coefficients start at zero, which means no realtime light
        // until the library writes them.
        WaitForBackend();
        probeCoefficients.Resize(0);
        probeCoefficients.Resize(uint32_t(probeCount));
        for (SphericalHarmonicsL2& record : probeCoefficients)
            std::fill(std::begin(record.sh), std::end(record.sh), 0.0f);
    }

    const ProbeSetLookup lookup = probes != nullptr ? probes->GetSetLookup() : ProbeSetLookup{};
    EnsureBackend();
    // First pass: the library takes up the wanted items and drops the others while the store still
    // holds the data of both. Unloading first would free data that systems in the library still
    // use.
    ReconcileSystems(wantedSystems, true);
    ReconcileProbeSets(wantedProbeSets, true, lookup);

    // The newly loaded items join those in use before the unwanted ones are unloaded, so the
    // store's in-use lists end up describing what it now holds.
    store.MergeNew();
    store.UnloadUnwantedSystems(wantedSystems);
    store.UnloadUnwantedProbeSets(wantedProbeSets);

    // Second pass, against the store's own lists, so that the library agrees with the store after
    // the merge and the unloading.
    ReconcileSystems(store.inUseSystems, true);
    ReconcileProbeSets(store.inUseProbeSets, true, lookup);

    // Hands out a pointer to the member array, not a copy; ShutDown takes it back.
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&probeCoefficients);
    const RealtimeGISettings* realtime = ActiveRealtimeSettings();
    if (realtime != nullptr && realtime->realtimeGI != 0) {
        // Makes the next frame update draw the materials of all known systems and send the
        // environment even if neither changed, since newly added systems have received nothing
        // yet.
        MarkAllSystemsDirty();
        environmentKey = ForcedEnvironmentKey();
    }
    PublishOutputTextures();
}

void LightingDataManager::OnSceneLoaded(int32_t sceneHandle)
{
    const SceneManager* scenes = SceneManager::Get();
    const Scene* scene = scenes != nullptr ? scenes->FindSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return;
    CoreString path = scene->GetPath();
    // An index of -1 means the scene is not in the build list and its own path is used. Otherwise
    // the path comes from the build list, and an index outside it, such as 5 in a list of 5
    // scenes, loads nothing.
    if (const int32_t index = scene->GetBuildIndex(); index != -1) {
        const BuildConfiguration* build = BuildConfiguration::Get();
        if (build == nullptr || index < 0 || size_t(index) >= build->scenePaths.size())
            return;
        path = build->scenePaths[size_t(index)];
    }
    const CoreString folder = LightingDataFolderOfScene(std::string_view(path.c_str(), path.size()));
    // The path comes from scene or build data, so the folder is checked before any file name is
    // built from it. A refused folder leaves the lighting data loaded so far untouched.
    if (!IsSafeLightingDataFolder(std::string_view(folder.c_str(), folder.size()))) {
        const CoreString message =
            FormatString("The lighting data folder '%s' of a scene leaves the data folder; it is not loaded", folder.c_str());
        ReportAt(message.c_str(), ReportMode::Error);
        return;
    }
    LoadLightingData(std::string_view(folder.c_str(), folder.size()));
}
