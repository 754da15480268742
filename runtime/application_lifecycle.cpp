#include "runtime/application_lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/preferences.h"
#include "core/services/slot_install_registry.h"
#include "core/services/vr_manager.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/priority_init_table.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/threads/background_object_worker.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "files/archive/archive_mount_point.h"
#include "files/assets/asset_archive_manager.h"
#include "files/file_system.h"
#include "files/local_cache/file_cache.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_sending.h"
#include "objects/non_object_types.h"
#include "objects/object_system.h"
#include "runtime/background_job_worker.h"
#include "runtime/build_plugin_loading.h"
#include "runtime/native_plugins.h"
#include "runtime/builtin_resources.h"
#include "runtime/cache_folder_names.h"
#include "runtime/engine_sequence.h"
#include "runtime/event_dispatcher.h"
#include "runtime/frame_flags.h"
#include "runtime/global_manager_loading.h"
#include "runtime/input_manager.h"
#include "runtime/plugin_interface_registry.h"
#include "runtime/process_services.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "runtime/scene_manager.h"
#include "runtime/time_manager.h"
#include "runtime/user_authorization.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_store.h"
#include "serialize/transfer_rename.h"
#include "serialize/unreferenced_object_visit.h"

namespace {

bool initialised = false;
bool priorityEntriesRegistered = false;
bool startupPromptShown = false;
CoreString* dataFolderCache = nullptr;
CoreString lastPhaseError;

constexpr int32_t BuildConfigurationSlot = BuildConfiguration::Slot;
constexpr int32_t ProjectSettingsSlot = 0;
// The memory manager's size argument at process start-up, in bytes.
constexpr uint32_t MemoryManagerStartupSize = 0x100000;
// The engine's time constant for the built-in shader time values: below the threshold, so
// they start from the current scene time.
constexpr float ShaderTimeConstant = 0.0f;
// The first scene goes in with load mode 2 (single, replacing whatever is loaded).
constexpr int32_t FirstSceneLoadMode = 2;
constexpr int32_t FirstSceneBuildIndex = 0;
// The three start-up screen preference keys (30, 31 and 32 characters).
constexpr const char* StoredWidthKey = "engine.screen.startup.width.px";
constexpr const char* StoredHeightKey = "engine.screen.startup.height.px";
constexpr const char* StoredFullScreenKey = "engine.screen.startup.fullscreen";
static_assert(sizeof("engine.screen.startup.width.px") - 1 == 30);
static_assert(sizeof("engine.screen.startup.height.px") - 1 == 31);
static_assert(sizeof("engine.screen.startup.fullscreen") - 1 == 32);
// The resource path that start-up remaps to the application folder (31 characters), and the
// second resource name whose lower-cased form is remapped to it as written.
constexpr const char* StartupResourcePath = BuiltinResources::FilePath;
static_assert(std::char_traits<char>::length(BuiltinResources::FilePath) == 31);
constexpr const char* StartupResourceFile = "resources/builtin_resources";
constexpr const char* ExtraResourceFile = "Resources/Builtin_Extra";
constexpr const char* StartupPromptCaption = "Engine start-up";
constexpr const char* StartupPromptText = "The engine is about to start. Press OK to go on.";

// Priority-table entries of the runtime's process services.
constexpr int32_t PluginRegistryPriority = 10;
constexpr int32_t SceneManagerPriority = 20;
constexpr int32_t BuiltinResourcesPriority = 30;

const ApplicationShellSlots& Shell()
{
    return GetApplicationShellSlots();
}

void ShowErrorBox(const char* text)
{
    if (lastPhaseError.empty())
        lastPhaseError = text;
    if (Shell().ShowErrorBox != nullptr)
        Shell().ShowErrorBox(text);
}

void CallActivityRoutine()
{
    if (Shell().PlatformActivityRoutine != nullptr)
        Shell().PlatformActivityRoutine();
}

void TellPauseListener(bool inactive)
{
    const PauseListener* listener = Shell().pauseListener;
    if (listener != nullptr && listener->SetInactive != nullptr)
        listener->SetInactive(inactive);
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->SetApplicationPaused(inactive);
}

bool AskActivity()
{
    return Shell().ActivityQuery != nullptr && Shell().ActivityQuery();
}

void SendBooleanToAllEntities(MessageDescriptor& message, bool flag)
{
    SendMessageToAllEntities(message,
                             MessageData::Boolean(GetNonObjectTypeRecord(NonObjectTypeId::Boolean), flag));
}

void SendPauseMessage(bool paused)
{
    SendBooleanToAllEntities(ApplicationPauseMessage, paused);
}

// The engine's graphics interface is registered in the same step, before the dispatcher and
// any plugin, so no plugin can register its GUID first and shadow it.
void InitPluginRegistry(void*)
{
    if (PluginInterfaceRegistry::Init())
        RegisterGraphicsInterface();
}
void ShutdownPluginRegistry(void*)
{
    PluginInterfaceRegistry::Shutdown();
}
void CreateSceneManager(void*)
{
    SceneManager::Create();
}
void DestroySceneManager(void*)
{
    SceneManager::Destroy();
}

// A slot whose object is not of the slot's class is emptied (the object stays the store's):
// the typed accessors of the managers (GetProjectSettings first, which the log reads) would
// otherwise hand out an object of another class. The loaders leave such an object in its slot.
void EmptyWrongClassSlots()
{
    const GlobalManagerTable& table = GlobalManagerTable::Get();
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot) {
        NativeObject* manager = GetGlobalManager(slot);
        const TypeRecord* slotType = table.slotTypes[slot];
        if (manager != nullptr && (slotType == nullptr || !manager->IsDerivedFrom(*slotType)))
            SetGlobalManager(slot, nullptr);
    }
}

// Resuming to state 0: the pause listener told (inactive as the activity query says), the
// first frame after it on the nominal delta, the platform's activity routine.
void ResumeRunning()
{
    TellPauseListener(AskActivity());
    if (TimeManager* time = TimeManager::Get())
        time->SetNominalDeltaNext();
    CallActivityRoutine();
}

}  // namespace

ApplicationShellSlots& GetApplicationShellSlots()
{
    static ApplicationShellSlots slots;
    return slots;
}

const CoreString& GetLastPhaseError()
{
    return lastPhaseError;
}

bool IsRuntimeInitialised()
{
    return initialised;
}

// ---- Process start-up and the two phases ------------------------------------------------------

void RuntimeStartup()
{
    if (initialised)
        return;
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    initialised = true;
    (void)MemoryManagerStartupSize;  // the manager sizes itself on first use
    InitializeMainThreadMemory();
    const EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    if (libraries.InstallNativeStackTrace != nullptr)
        libraries.InstallNativeStackTrace();
    FileSystem::Create();
    CommonStringSet::Create();
    ObjectSystem::Startup();
    InstallProcessServices();
    InstallUnreferencedObjectVisit();
    InstallTimeSource();
    RegisterBuildPluginListener();
    AssetArchiveManager::Create();
    InstallCacheFolderSlot();
    if (libraries.StartRender != nullptr)
        libraries.StartRender();
    if (!priorityEntriesRegistered) {
        // The plugin registry before the event dispatcher (created in phase 1), which
        // registers only in an initialised registry.
        PriorityInitTable::Register(&InitPluginRegistry, &ShutdownPluginRegistry, PluginRegistryPriority, nullptr);
        PriorityInitTable::Register(&CreateSceneManager, &DestroySceneManager, SceneManagerPriority, nullptr);
        PriorityInitTable::Register([](void*) { BuiltinResources::CreateInstance(); },
                                    [](void*) { BuiltinResources::DestroyInstance(); }, BuiltinResourcesPriority,
                                    nullptr);
        priorityEntriesRegistered = true;
    }
    PriorityInitTable::RunInits();
}

void ShowStartupPromptOnce()
{
    if (startupPromptShown || std::getenv(StartupPromptVariable) == nullptr)
        return;
    if (Shell().ShowStartupPrompt != nullptr)
        Shell().ShowStartupPrompt(StartupPromptCaption, StartupPromptText);
    startupPromptShown = true;
}

void RegisterStartupPathRemaps(const char* appFolder)
{
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr)
        return;
    store->SetPathRemap(StartupResourcePath, PathJoin(appFolder, StartupResourceFile));
    CoreString lowered(ExtraResourceFile);
    AsciiToLowerInPlace(lowered);
    store->SetPathRemap(lowered, ExtraResourceFile);
}

bool EnginePhase1(const char* dataFolder, const char* appFolder)
{
    ShowStartupPromptOnce();
    FileSystem::SetDataFolder(dataFolder);
    FileSystem::Get().SetCurrentDirectory(dataFolder);
    ObjectStore::Create();
    ObjectStore::Get()->SetArchivePathPrefix(ArchiveMountPrefix);
    RegisterStartupPathRemaps(appFolder);
    if (!EngineCoreInit()) {
        LogInfo("The engine core failed to start");
        return false;
    }
    // A missing archive is not an error: the data may lie beside it as plain files.
    ProbeEngineStep("MountDataArchive");
    FileSystem::Get().MountDataArchive(dataFolder, PathJoin(dataFolder, DataFolderNames::MainDataArchive).c_str());
    if (!FileSystem::IsFile(PathJoin(dataFolder, DataFolderNames::GlobalManagersFile).c_str())) {
        const CoreString text =
            FormatString("The data file '%s' is missing from the data folder '%s'", DataFolderNames::GlobalManagersFile,
                         dataFolder);
        if (lastPhaseError.empty())
            lastPhaseError = text;
        LogInfo("%s", text.c_str());
        return false;
    }
    CoreString error;
    LoadCoreGlobalManagers(error, DataFolderNames::GlobalManagersFile);
    EmptyWrongClassSlots();
    if (!error.empty()) {
        ShowErrorBox(error.c_str());
        LogInfo("Start-up phase 1 failed: %s", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().Invoke<GlobalList::Phase1Done>();
    return true;
}

bool EnginePhase2(int32_t argument)
{
    (void)argument;  // the graphics start-up takes no argument in this engine
    if (!GraphicsAndManagers()) {
        ShowErrorBox(GraphicsFailedText);
        LogInfo("Start-up phase 2 failed: %s", GraphicsFailedText);
        return false;
    }
    if (Shell().CheckGraphicsRequirements != nullptr) {
        CoreString message;
        if (!Shell().CheckGraphicsRequirements(message)) {
            ShowErrorBox(message.c_str());
            LogInfo("The graphics device does not meet the minimum requirements: %s", message.c_str());
            return false;
        }
    }
    CoreString error;
    LoadRemainingGlobalManagers(error, DataFolderNames::GlobalManagersFile, DataFolderNames::SecondStartupFile,
                                ~0u);
    EmptyWrongClassSlots();
    if (!error.empty()) {
        LogInfo("Start-up phase 2 failed: %s", error.c_str());
        return false;
    }
    if (Shell().InitShaderTimeValues != nullptr)
        Shell().InitShaderTimeValues(ShaderTimeConstant);
    GlobalCallbacks::Get().Invoke<GlobalList::Phase2Done>();
    return true;
}

bool ApplyStartupScreenSettings()
{
    if (QualitySettings* quality = QualitySettings::Get())
        quality->ApplyLevel(0, false);
    const ProjectSettings* settings = GetProjectSettings();
    const int32_t defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int32_t defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullScreen = settings != nullptr && settings->defaultIsFullScreen != 0;
    int32_t width = Preferences::GetInt(StoredWidthKey, defaultWidth);
    int32_t height = Preferences::GetInt(StoredHeightKey, defaultHeight);
    const bool fullScreen = Preferences::GetInt(StoredFullScreenKey, defaultFullScreen ? 1 : 0) != 0;
    const bool sizeStored = Preferences::HasKey(StoredWidthKey) && Preferences::HasKey(StoredHeightKey);
    if (fullScreen && !sizeStored && settings != nullptr && settings->useNativeResolutionWhenFullScreen != 0 &&
        Shell().GetCurrentDisplaySize != nullptr)
        Shell().GetCurrentDisplaySize(width, height);
    bool result = false;
    if (Shell().RequestResolution != nullptr)
        result = Shell().RequestResolution(width, height, fullScreen, 0);
    if (Shell().UpdateWindow != nullptr)
        Shell().UpdateWindow(1);
    return result;
}

SceneLoadOperation* StartFirstScene(bool async)
{
    // The scene manager's preparation step has nothing to do in this engine.
    GlobalCallbacks::Get().Invoke<GlobalList::FirstSceneStarting>();
    if (VrManager* vr = GetVrManager(); vr != nullptr && vr->TakesOverFirstScene()) {
        vr->StartFirstSceneTakeover();
        return nullptr;
    }
    return LoadFirstScene(async);
}

SceneLoadOperation* LoadFirstScene(bool async)
{
    SceneManager* manager = SceneManager::Get();
    if (manager == nullptr)
        return nullptr;
    manager->ClearPendingActivations();
    if (TimeManager* time = TimeManager::Get())
        time->Reset(true);
    SceneReference reference;
    if (!manager->ResolveSceneReference("", FirstSceneBuildIndex, reference)) {
        ReportAt("The build scene list names no first scene", ReportMode::Error);
        return nullptr;
    }
    if (!async) {
        manager->LoadSceneNow(reference.path, reference.file, reference.dataFile, Hash128{}, reference.buildIndex,
                              FirstSceneLoadMode);
        return nullptr;
    }
    return manager->CreateSceneAndLoadAsync(reference.path, reference.file, reference.dataFile, Hash128{},
                                            reference.buildIndex, FirstSceneLoadMode, false, nullptr);
}

// ---- Application state ------------------------------------------------------------------------

namespace {
bool VrOverridesRunInBackground()
{
    const VrManager* vr = GetVrManager();
    return vr != nullptr && vr->OverridesRunInBackground();
}
}  // namespace

void ChangeApplicationState(uint32_t newState, bool notify)
{
    const auto current = static_cast<uint32_t>(GetApplicationState());
    const auto paused = static_cast<uint32_t>(ApplicationState::Paused);
    const auto interrupted = static_cast<uint32_t>(ApplicationState::Interrupted);
    if (newState == current || (current == paused && newState == interrupted) ||
        GetGlobalManager(BuildConfigurationSlot) == nullptr)
        return;
    if (VrManager* vr = GetVrManager(); vr != nullptr && !vr->AcceptsStateChange(static_cast<int32_t>(newState)))
        return;
    bool inactive = newState != 0;
    if (newState == 0 && Shell().ActivityQuery != nullptr)
        inactive = Shell().ActivityQuery();
    TellPauseListener(inactive);
    if (TimeManager* time = TimeManager::Get())
        time->SetNominalDeltaNext();
    if (newState == paused) {
        if (Shell().SetCursorInside != nullptr)
            Shell().SetCursorInside(false);
        if (Shell().SetHold != nullptr)
            Shell().SetHold(false);
    } else if (newState == 0) {
        CallActivityRoutine();
    }
    SetApplicationState(static_cast<ApplicationState>(newState));
    if (notify && (newState == 0 || newState == paused)) {
        const bool isPaused = newState == paused;
        GlobalCallbacks::Get().Invoke<GlobalList::ApplicationPaused>(isPaused);
        SendPauseMessage(isPaused);
    }
    if (VrManager* vr = GetVrManager(); vr != nullptr && (newState == 0 || newState == paused))
        vr->OnApplicationPaused(newState == paused);
}

void SetRunInBackground(bool enabled)
{
    ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr || (settings->runInBackground != 0) == enabled || VrOverridesRunInBackground())
        return;
    settings->runInBackground = enabled ? 1 : 0;
    if (!enabled || GetApplicationState() == ApplicationState::Running ||
        GetGlobalManager(BuildConfigurationSlot) == nullptr)
        return;
    ResumeRunning();
    SetApplicationState(ApplicationState::Running);
    GlobalCallbacks::Get().Invoke<GlobalList::ApplicationPaused>(false);
    SendPauseMessage(false);
}

bool GetRunInBackground()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr && settings->runInBackground != 0;
}

bool IsRunInBackgroundEffective()
{
    if (GetProjectSettings() == nullptr)
        return false;
    return VrOverridesRunInBackground() || GetRunInBackground();
}

void OnFocusChanged()
{
    SendPauseMessage(GetApplicationState() == ApplicationState::Paused);
    SendFocusMessage(Shell().HasFocus != nullptr && Shell().HasFocus());
}

void SendFocusMessage(bool focused)
{
    if (GetGlobalManager(BuildConfigurationSlot) == nullptr)
        return;
    if (!focused)
        CallActivityRoutine();
    SendBooleanToAllEntities(ApplicationFocusMessage, focused);
}

// ---- Quit ---------------------------------------------------------------------------------------

bool CanQuit(bool force)
{
    if (GetGlobalManager(ProjectSettingsSlot) == nullptr)
        return true;
    InputManager* input = InputManager::Get();
    if (input != nullptr) {
        input->isQuitting = 1;
        input->quitPending = 1;
    }
    SendMessageToAllEntities(ApplicationQuitMessage, MessageData{});
    // The input manager is looked up again: a quit handler may have destroyed it.
    input = InputManager::Get();
    if (!force && input != nullptr && input->isQuitting == 0 && input->quitPending == 0)
        return false;
    if (const PauseListener* listener = Shell().pauseListener; listener != nullptr && listener->QuittingProceeds)
        listener->QuittingProceeds();
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->PauseVideoTextures();
    if (Shell().QuitNetworkManagers != nullptr)
        Shell().QuitNetworkManagers();
    if (Shell().UpdateWindow != nullptr)
        Shell().UpdateWindow(1);
    if (Shell().SetCursorInside != nullptr)
        Shell().SetCursorInside(false);
    if (Shell().ApplyHold != nullptr)
        Shell().ApplyHold(0);
    if (Shell().SetHold != nullptr)
        Shell().SetHold(false);
    if (BackgroundJobWorker* worker = FindBackgroundJobWorker())
        worker->Flush();
    if (SceneManager* manager = SceneManager::Get())
        manager->AbortLoadingScenes();
    return true;
}

bool Quit(bool force)
{
    SetApplicationState(ApplicationState::Paused);
    if (!CanQuit(force)) {
        SetApplicationState(ApplicationState::Running);
        return false;
    }
    ProbeEngineStep("QuitAccepted");
    GlobalCallbacks::Get().Invoke<GlobalList::QuitAccepted>();
    ProbeEngineStep("DestroyBackgroundJobWorker");
    DestroyBackgroundJobWorker();
    EngineShutdown();
    if (Shell().ScriptRuntimeShutdown != nullptr) {
        ProbeEngineStep("ScriptRuntimeShutdown");
        Shell().ScriptRuntimeShutdown();
    }
    // The main queue goes last of the queues: every other queue has stopped by now.
    ProbeEngineStep("BackgroundObjectWorker::DestroyInstance");
    BackgroundObjectWorker::DestroyInstance();
    ProbeEngineStep("DestroyMainJobQueue");
    DestroyMainJobQueue();
    if (Shell().PlatformShutdown != nullptr) {
        ProbeEngineStep("PlatformShutdown");
        Shell().PlatformShutdown();
    }
    ProbeEngineStep("ObjectStore::Destroy");
    ObjectStore::Destroy();
    return true;
}

void FinalTeardown()
{
    if (!initialised)
        return;
    initialised = false;
    // Every object is gone by now (Quit destroyed them): the process-wide state follows.
    const EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    if (libraries.StopRender != nullptr)
        libraries.StopRender();
    ProbeEngineStep("AssetArchiveManager::Destroy");
    AssetArchiveManager::Destroy();
    // The cache holds folder locks and paths below the file system; drop them before it goes.
    if (FileCache* cache = FileCache::GetIfCreated())
        cache->Reset();
    ProbeEngineStep("UnregisterClassTransfers");
    UnregisterClassTransfers();
    TransferRename::DestroyGlobal();
    ProbeEngineStep("PriorityInitTable::RunCleanups");
    PriorityInitTable::RunCleanups();
    // The plugin registry went with the clean-ups: a later start-up gives its plugins the new one.
    ForgetLoadedPlugins();
    // The mount point is a handler of the file system: it goes first.
    ProbeEngineStep("ArchiveMountPoint::DestroyInstance");
    ArchiveMountPoint::DestroyInstance();
    ProbeEngineStep("FileSystem::Destroy");
    FileSystem::Destroy();
    EventDispatcher::Destroy();
    UserAuthorization::Reset();
    ReleaseDataFolderCache();
    ClearGlobalManagerSlotTypes();
    ProbeEngineStep("ObjectSystem::Teardown");
    ObjectSystem::Teardown();
    CommonStringSet::Destroy();
    // Last of the engine's state: every slot record still filled is emptied by its owner, the
    // last installed first, so the next start-up finds them as a fresh process does.
    UninstallSlotRecords();
    // The memory manager's own teardown is left to process exit: the static destructors that
    // run after this would free blocks into allocators that no longer track them.
    MemoryManager::Get().FrameMaintenance(true);
    Log::RemoveAllListeners();
}

void ClearGlobalManagerSlotTypes()
{
    // The table outlives the type registry whose records its slot types point at.
    GlobalManagerTable& managers = GlobalManagerTable::Get();
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot) {
        managers.managers[slot] = nullptr;
        managers.slotTypes[slot] = nullptr;
    }
}

// ---- Data folder ---------------------------------------------------------------------------------

bool IsDataFolder(std::string_view path)
{
    return FileSystem::IsFile(PathJoin(path, DataFolderNames::GlobalManagersFile).c_str()) ||
           FileSystem::IsFile(PathJoin(path, DataFolderNames::MainDataArchive).c_str());
}

CoreString FindDataFolder()
{
    CoreString candidate = PathDeleteExtension(FileSystem::GetExecutablePath());
    candidate += DataFolderNames::ExecutableSuffix;
    if (IsDataFolder(candidate))
        return candidate;
    const CoreString folder = FileSystem::GetExecutableFolder();
    for (const char* name : {DataFolderNames::FolderName10, DataFolderNames::FolderName4}) {
        candidate = PathJoin(folder, name);
        if (IsDataFolder(candidate))
            return candidate;
    }
    return CoreString();
}

CoreString GetDataFolder()
{
    if (dataFolderCache == nullptr)
        dataFolderCache = NewLabelled<CoreString>(Label70, FindDataFolder());
    return *dataFolderCache;
}

void ReleaseDataFolderCache()
{
    if (dataFolderCache == nullptr)
        return;
    DeleteLabelled(dataFolderCache, Label70);
    dataFolderCache = nullptr;
}

CoreString GetScriptFolder()
{
    const CoreString scripts = PathJoin(GetDataFolder(), DataFolderNames::ScriptFolder);
    CoreString nested = PathJoin(scripts, DataFolderNames::ScriptSubfolder);
    return FileSystem::IsDirectory(nested.c_str()) ? nested : scripts;
}

void AsciiToLowerInPlace(CoreString& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}
