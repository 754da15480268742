#include "runtime/engine_sequence.h"

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "core/threads/background_object_worker.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "files/file_classes.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/manager_object.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_destruction.h"
#include "objects/object_queries.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "runtime/builtin_resources.h"
#include "runtime/core_file_services.h"
#include "runtime/event_dispatcher.h"
#include "runtime/frame_loop.h"
#include "runtime/runtime_classes.h"
#include "runtime/runtime_service_slots.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_store.h"

namespace {

bool graphicsReady = false;
// Whether GraphicsAndManagers started the background object worker: its accessor would make
// one, so shut-down stops only the one that start-up made.
bool workerStarted = false;
EngineStepProbe stepProbe = nullptr;

// The global manager slot whose manager warms up the shader variants.
constexpr int32_t ShaderSettingsSlot = 6;

void Step(const char* name)
{
    if (stepProbe != nullptr)
        stepProbe(name);
}

// Runs an optional step of a library above this one; an empty slot skips it (unprobed, since
// nothing ran).
template <class... Args>
void RunSlot(const char* name, void (*slot)(Args...), Args... args)
{
    if (slot == nullptr)
        return;
    Step(name);
    slot(args...);
}

template <ModuleList list>
void RunModuleList()
{
    if (ModuleCallbacks* moduleCallbacks = ModuleCallbacks::Get())
        moduleCallbacks->Invoke<list>();
}

NativeObject* FindLive(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

bool IsRootEntity(const NativeObject& object)
{
    if (!object.IsDerivedFrom(Entity::typeRecord))
        return false;
    const Transform* transform = static_cast<const Entity&>(object).GetTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

bool IsManager(const NativeObject& object)
{
    return object.IsDerivedFrom(ManagerObject::typeRecord);
}

bool IsKeptEarly(const NativeObject& object)
{
    return (object.GetHandlingFlags() & NativeObject::HandlingKeptByEarlyTeardown) != 0;
}

// Passes 1 and 2: the non-persistent root entities, through the checked destruction (which
// takes the object lock itself and takes each hierarchy along).
void DestroyRootEntities(bool spareKeptEarly)
{
    DynamicArray<int32_t> ids(LabelTempThread);
    FindObjectIdsOfType(Entity::typeRecord, ids, false);
    for (const int32_t instanceId : ids) {
        NativeObject* object = FindLive(instanceId);
        if (object == nullptr || object->IsPersistent() || !IsRootEntity(*object))
            continue;
        if (spareKeptEarly && IsKeptEarly(*object))
            continue;
        DestroyObjectChecked(object, false);
    }
}

enum class BulkPass : int32_t {
    AllButManagersAndKept,
    AllButManagers,
    Everything,
};

// Passes 3 to 5, under the object lock: every object of the pass's kind, destroyed at once.
void DestroyInBulk(BulkPass pass)
{
    DynamicArray<int32_t> ids(LabelTempThread);
    FindObjectIdsOfType(NativeObject::typeRecord, ids, false);
    for (const int32_t instanceId : ids) {
        NativeObject* object = FindLive(instanceId);
        if (object == nullptr)
            continue;
        if (pass != BulkPass::Everything && IsManager(*object))
            continue;
        if (pass == BulkPass::AllButManagersAndKept && IsKeptEarly(*object))
            continue;
        NativeObject::DestroyInsideLock(object);
    }
}

// Slot 0 (the project settings) is left for the last pass.
void DestroyGlobalManagersDownToSlot1()
{
    for (int32_t slot = GlobalManagerTable::SlotCount - 1; slot >= 1; --slot) {
        NativeObject* manager = GetGlobalManager(slot);
        if (manager == nullptr)
            continue;
        if (ObjectStore* store = ObjectStore::Get())
            store->ForgetObject(manager->GetInstanceId(), static_cast<bool>(ForgetMode::KeepInFile));
        NativeObject::DestroyInsideLock(manager);
        SetGlobalManager(slot, nullptr);
    }
}

}  // namespace

EngineSequenceSlots& GetEngineSequenceSlots()
{
    static EngineSequenceSlots slots;
    return slots;
}

void SetEngineStepProbe(EngineStepProbe probe)
{
    stepProbe = probe;
}

void ProbeEngineStep(const char* step)
{
    Step(step);
}

bool IsGraphicsReady()
{
    return graphicsReady;
}

bool IsBackgroundObjectWorkerStarted()
{
    return workerStarted;
}

void ReleaseRendererSceneEntries()
{
    if (auto clear = GetEngineSequenceSlots().ClearRendererScene)
        clear();
}

// ---- Core start-up --------------------------------------------------------------------------

bool EngineCoreInit()
{
    const EngineSequenceSlots& slots = GetEngineSequenceSlots();
    Step("SetMainThreadIdentity");
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    Step("ObjectDeletionThread::Start");
    ObjectDeletionThread::Start();
    // The file read thread belongs to the core start-up too; the object store's teardown
    // stops it.
    Step("StartCoreFileServices");
    StartCoreFileServices();

    // RegisterCoreClasses ends with the module static initialisers, so module classes are
    // registered before the numbering below gives every class its index.
    Step("RegisterCoreClasses");
    RegisterCoreClasses();
    Step("RegisterFileClasses");
    RegisterFileClasses();
    Step("RegisterRuntimeClasses");
    RegisterRuntimeClasses();
    RunSlot("RegisterRenderClasses", slots.RegisterRenderClasses);
    Step("TypeRegistry::Finalise");
    TypeRegistry::Finalise();

    RunSlot("LoadOrderTable::Create", slots.CreateLoadOrderTable);
    RunSlot("ScriptClassQuery::Create", slots.CreateScriptClassQuery);
    Step("EventDispatcher::Create");
    EventDispatcher::Create(Label6);
    Step("MessageTable::Initialise");
    MessageTable::Get().Initialise(NativeObject::typeRecord);
    Step("GlobalManagerTable::InitialiseSlotTypes");
    GlobalManagerTable::InitialiseSlotTypes();
    RunSlot("RenderTexturePool::Create", slots.CreateRenderTexturePool);
    // The static initialisers already ran at the end of the core class registration; this
    // call is then a no-op and only the module initialise list is new.
    Step("ModuleCallbacks::ModuleInitialise");
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    RunModuleList<ModuleList::ModuleInitialise>();
    RunSlot("ScreenManager::Create", slots.CreateScreenManager);
    // The two start-up hooks of other modules have nothing to do in this engine.
    Step("TypeRegistry::RunInitialise");
    TypeRegistry::RunInitialise();

    // Before anything loads: every library's class transfers.
    Step("RegisterClassTransfers");
    RegisterClassTransfers();
    Step("RegisterRuntimeClassTransfers");
    RegisterRuntimeClassTransfers();
    RunSlot("RegisterRenderClassTransfers", slots.RegisterRenderClassTransfers);

    Step("FrameLoop::InstallDefaultHooks");
    FrameLoop::InstallDefaultHooks();
    return true;
}

// ---- Graphics and managers ------------------------------------------------------------------

bool GraphicsAndManagers()
{
    if (graphicsReady)
        return true;
    const EngineSequenceSlots& slots = GetEngineSequenceSlots();
    LogInfo("Starting the graphics device and the graphics-side managers");

    Step("CreateGraphicsDevice");
    if (slots.CreateGraphicsDevice == nullptr || !slots.CreateGraphicsDevice())
        return false;
    Step("CreateMainJobQueue");
    CreateMainJobQueue();
    Step("BackgroundObjectWorker::Start");
    BackgroundObjectWorker::Get().Start();
    workerStarted = true;
    RunSlot("ShaderBinding::InitOnce", slots.InitShaderBinding);
    RunSlot("GlobalShaderProperties::Create", slots.CreateGlobalShaderProperties);
    Step("TypeRegistry::RunPostInitialise");
    TypeRegistry::RunPostInitialise();
    Step("MessageTable::BuildMatrix");
    MessageTable::Get().BuildMatrix();
    InitializeBuiltinResources();
    RunSlot("VertexFormatCache::InitPredefinedFormats", slots.InitPredefinedVertexFormats);
    RunSlot("DefaultShader::Get", slots.CacheDefaultShader);
    if (NativeObject* manager = GetGlobalManager(ShaderSettingsSlot))
        RunSlot("WarmUpShaderVariants", slots.WarmUpShaderVariants, manager);
    Step("RegisterReleaseRendererSceneEntries");
    GlobalCallbacks::Get().Register<GlobalList::ReleaseRendererScene>(&ReleaseRendererSceneEntries);
    graphicsReady = true;
    Step("GraphicsAndManagersReady");
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsAndManagersReady>();
    return true;
}

// ---- Teardown passes ------------------------------------------------------------------------

void DestroyAllObjects()
{
    const EngineSequenceSlots& slots = GetEngineSequenceSlots();
    Step("ObjectTeardownBegins");
    GlobalCallbacks::Get().Invoke<GlobalList::ObjectTeardownBegins>();
    Step("Pass1");
    DestroyRootEntities(true);
    Step("Pass2");
    DestroyRootEntities(false);

    Step("ObjectLock::Lock");
    ObjectLock::Lock();
    RunSlot("PrepareTextModuleTeardown", slots.PrepareTextModuleTeardown);
    RunSlot("RenderTexturePool::ReleaseAll", slots.ReleaseAllPooledTextures);
    RunSlot("ShaderPropertyCache::Reset", slots.ResetShaderPropertyCache);
    Step("Pass3");
    DestroyInBulk(BulkPass::AllButManagersAndKept);
    Step("BetweenTeardownPasses");
    GlobalCallbacks::Get().Invoke<GlobalList::BetweenTeardownPasses>();
    Step("Pass4");
    DestroyInBulk(BulkPass::AllButManagers);
    Step("GlobalManagers");
    DestroyGlobalManagersDownToSlot1();
    Step("Pass5");
    DestroyInBulk(BulkPass::Everything);
    // Pass 5 took the project settings of slot 0 along; the slot must not keep pointing at it.
    SetGlobalManager(0, nullptr);
    RunSlot("Material::ClearSavedProperties", slots.ClearMaterialSavedProperties);
    RunSlot("ScreenCapture::WaitForWriter", slots.WaitForScreenCaptureWriter);
    Step("ObjectLock::Unlock");
    ObjectLock::Unlock();
}

// ---- Shut-down ------------------------------------------------------------------------------

void EngineShutdown()
{
    const EngineSequenceSlots& slots = GetEngineSequenceSlots();
    if (RuntimeHasGraphicsDevice())
        RunSlot("NotifyShutdown", slots.NotifyGraphicsShutdown);
    DestroyAllObjects();
    RunSlot("ScriptClassQuery::Destroy", slots.DestroyScriptClassQuery);
    RunSlot("LoadOrderTable::Destroy", slots.DestroyLoadOrderTable);
    Step("MessageTable::Clear");
    MessageTable::Get().Clear();
    Step("TypeRegistry::RunCleanup");
    TypeRegistry::RunCleanup();
    Step("ModuleCallbacks::ModuleShutdown");
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    RunModuleList<ModuleList::ModuleShutdown>();
    RunSlot("RenderLoop::ReleaseDeviceResources", slots.ReleaseRenderLoopDeviceResources);
    RunSlot("RenderTexturePool::Destroy", slots.DestroyRenderTexturePool);
    if (graphicsReady) {
        Step("GraphicsReleases");
        if (slots.ReleaseDefaultShader != nullptr)
            slots.ReleaseDefaultShader();
        if (BuiltinResources* builtins = GetBuiltinResourceManager())
            builtins->UnloadAll();
        if (slots.DestroyGlobalShaderProperties != nullptr)
            slots.DestroyGlobalShaderProperties();
        if (slots.CleanupShaderBinding != nullptr)
            slots.CleanupShaderBinding();
        GlobalCallbacks::Get().Unregister<GlobalList::ReleaseRendererScene>(&ReleaseRendererSceneEntries);
        graphicsReady = false;
    }
    Step("ObjectDeletionThread::Stop");
    ObjectDeletionThread::Stop();
    Step("BackgroundObjectWorker::Stop");
    if (workerStarted) {
        BackgroundObjectWorker::Get().Stop();
        workerStarted = false;
    }
    // The shut-down hook of another module has nothing to do in this engine.
    RunSlot("ScreenManager::Destroy", slots.DestroyScreenManager);
}
