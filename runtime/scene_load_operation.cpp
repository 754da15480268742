/*
 * Loads a scene in two stages. Execute gathers the preload ids, reads the data file and the scene
 * file, and splits the result: the scene's own objects go into loadQueue, the rest into the
 * integration queue. Activate then awakens what Execute left in loadQueue, so it has to come
 * second; if the scene manager has dropped the scene meanwhile, the objects are destroyed instead.
 * The operation holds a counted reference to its scene from construction until Activate,
 * DiscardLoadedObjects or the destructor gives it up.
 */
#include "runtime/scene_load_operation.h"

#include <set>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/manager_object.h"
#include "objects/message_catalogue.h"
#include "objects/message_sending.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/non_object_types.h"
#include "objects/type_registry.h"
#include "runtime/preload_data.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "runtime/scene_teardown.h"
#include "runtime/time_manager.h"
#include "serialize/object_store.h"

namespace {

constexpr int32_t PhysicsManagerSlot = 9;
// The local id of a data file's preload list.
constexpr int64_t PreloadDataLocalId = 1;

// Materials, the shaders they draw with, sprites, animation clips, textures and meshes. Assets
// integrate piecemeal before the activation, the scene's other objects at it: a shader kept back
// with those would still be missing when its material, integrated first, looks it up.
constexpr int32_t AssetClassIds[] = {21, 48, 213, 74, 27, 43};

bool IsAssetType(const TypeRecord* type)
{
    // Ancestry can be tested only through a class index, so a null or unindexed type counts as no
    // asset and CollectFileObjects treats its object as one of the scene's own.
    if (type == nullptr || !type->HasClassIndex())
        return false;
    for (const int32_t classId : AssetClassIds) {
        const TypeRecord* asset = TypeRegistry::FindByPersistentID(classId);
        // Derived types count too; an id from the list that has no registered type is passed over.
        if (asset != nullptr && asset->HasClassIndex() &&
            TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(type->classIndex), *asset))
            return true;
    }
    return false;
}

bool IsGlobalManagerType(const TypeRecord* type)
{
    return type != nullptr && type->HasClassIndex() && GlobalManager::typeRecord.HasClassIndex() &&
           TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(type->classIndex), GlobalManager::typeRecord);
}

NativeObject* FindLive(int32_t instanceId)
{
    // The lock covers the lookup, not later use of the pointer. Callers keep ids and look them up
    // again after destroying objects.
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

}  // namespace

SceneLoadOperation::SceneLoadOperation(Scene* target, std::string_view sceneFile, int32_t loadMode, bool isSynchronous)
    : scene(target), file(sceneFile), mode(loadMode), synchronous(isSynchronous ? 1 : 0)
{
    // The manager's lists may release the scene while the load still runs; this reference keeps
    // the record valid until then.
    if (scene != nullptr)
        scene->AddReference();
    loadQueue.Init(LoadQueueLabel);
}

SceneLoadOperation::~SceneLoadOperation()
{
    // Activate and DiscardLoadedObjects set the pointer to null after releasing it, so the
    // reference is given back once.
    if (scene != nullptr)
        scene->Release();
    loadQueue.Release();
}

CoreString SceneLoadOperation::Describe() const
{
    CoreString description("SceneLoadOperation ");
    description += file;
    return description;
}

// ---- Worker thread ------------------------------------------------------------------------------

void SceneLoadOperation::CollectPreloadIds()
{
    ObjectStore* store = ObjectStore::Get();
    const CoreString& dataFile = scene->GetDataFile();
    if (store == nullptr || dataFile.empty())
        return;
    const int32_t preloadId = store->InstanceIdOf(dataFile, PreloadDataLocalId);
    // The list may already be in memory from an earlier load; it is read from the file only when
    // the lookup finds nothing.
    NativeObject* object = FindLive(preloadId);
    if (object == nullptr)
        object = store->LoadObjectNow(preloadId);
    // The id is built from a fixed local id, so the type is checked before the cast. Any other
    // object ends the collection with no ids added.
    if (object == nullptr || !object->IsDerivedFrom(PreloadData::typeRecord))
        return;
    const auto* preload = static_cast<const PreloadData*>(object);
    preload->CollectAssets(ids);
    if (AssetArchiveManager* archives = AssetArchiveManager::Get())
        archives->CollectAndSort(nullptr, &preload->DependencyNames(), ids, false, false);
}

void SceneLoadOperation::CollectFileObjects(DynamicArray<int64_t>& localIds, DynamicArray<uint32_t>& sceneObjectPositions)
{
    DynamicArray<int64_t> listed(Label68);
    DynamicArray<const TypeRecord*> types(Label68);
    ObjectStore::Get()->ListObjectsAndTypesOfFile(file, listed, types);
    for (uint32_t index = 0; index < listed.Size() && index < types.Size(); ++index) {
        if (IsGlobalManagerType(types[index]))
            continue;
        // A position counts in localIds, not in the listing, so it is taken before the push. A
        // listing of manager, texture, entity gives localIds {texture, entity} and positions {1}.
        if (!IsAssetType(types[index]))
            sceneObjectPositions.PushBack(localIds.Size());
        localIds.PushBack(listed[index]);
    }
}

void SceneLoadOperation::Execute()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    if (slots.CountMaterialLoad != nullptr)
        slots.CountMaterialLoad();
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr || scene == nullptr) {
        // Progress ends at the same value as after a full load.
        progress = LoadingFraction;
        return;
    }
    CollectPreloadIds();

    // An error is reported but does not end the load; the steps below still run.
    const CoreString error = store->DescribeFileError(file);
    if (!error.empty())
        ReportAt(error.c_str(), ReportMode::Error);

    DynamicArray<int64_t> localIds(Label68);
    DynamicArray<uint32_t> sceneObjectPositions(Label68);
    CollectFileObjects(localIds, sceneObjectPositions);

    // The figure covers both sources: 30 preload ids and 12 scene file objects give 42.
    LoadIds(static_cast<float>(ids.Size() + localIds.Size()));
    const CoreString& dataFile = scene->GetDataFile();
    LoadProgress request;
    request.callbacks.PushBack(
        LoadProgressCallback{&IntegrationQueue::OnObjectLoaded, reinterpret_cast<uintptr_t>(&queue)});
    if (!dataFile.empty())
        store->LoadFileObjects(dataFile, nullptr, nullptr, -1, false, request);
    store->QueuePendingIntegrations(&PushPendingId, &queue);

    // Loading, taking the scene objects out, queueing the rest and closing the files happen under
    // one hold of the load lock.
    store->LockLoad();
    DynamicArray<int32_t> sceneIds(Label68);
    // An empty scene file or a failed resize skips the load; the files are still closed below.
    if (!localIds.Empty() && sceneIds.ResizeZeroFilled(localIds.Size(), Label68)) {
        store->LoadFileObjects(file, localIds.Data(), sceneIds.Data(), static_cast<int32_t>(localIds.Size()), true,
                               request);
        DynamicArray<int32_t> sceneObjectIds(Label68);
        // sceneIds runs parallel to localIds, so the recorded positions index it directly:
        // positions {1} picks sceneIds[1].
        for (const uint32_t position : sceneObjectPositions)
            sceneObjectIds.PushBack(sceneIds[position]);
        // This has to come before the second QueuePendingIntegrations, which would otherwise push
        // the scene's own objects to the integration queue along with the assets.
        store->TakeLoadedObjects(sceneObjectIds.Data(), sceneObjectIds.Size(), loadQueue);
    }
    store->QueuePendingIntegrations(&PushPendingId, &queue);
    const CoreString* files[] = {&file, &dataFile};
    for (const CoreString* path : files) {
        // A file opened at a location, as IsSceneInLoadedArchive requires of an archived scene,
        // stays open for its archive.
        if (!path->empty() && !store->IsOpenedAtLocation(*path))
            store->CloseFile(*path, true);
    }
    store->UnlockLoad();
    progress = LoadingFraction;
}

// ---- Main thread --------------------------------------------------------------------------------

void SceneLoadOperation::DiscardLoadedObjects()
{
    queue.FreeChunks();
    // Registering puts the objects into the id map; without it the FindLive calls below would not
    // find them.
    loadQueue.RegisterAll();
    // The ids are copied out because the queue's items are gone after its Release.
    DynamicArray<int32_t> ids(Label68);
    for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
        for (const LoadQueueItem& item : loadQueue.GetBucket(static_cast<LoadBucket>(bucket)))
            ids.PushBack(item.instanceId);
    }
    loadQueue.Release();
    // An entity takes its components along: each id is looked up again.
    for (const int32_t instanceId : ids)
        DestroyObjectChecked(FindLive(instanceId), true);
    if (scene != nullptr) {
        scene->Release();
        scene = nullptr;
    }
}

void SceneLoadOperation::IntegrateScene()
{
    scene->CollectSceneObjects(loadQueue);
    // An additive scene leaves the installed scene objects alone; its own are installed if
    // SceneManager::Activate later makes it the active scene.
    if (mode != int32_t(SceneLoadMode::Additive) && mode != int32_t(SceneLoadMode::AdditiveQuiet))
        scene->InstallSceneObjects();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.Invoke<GlobalList::SceneIntegrating>(scene->GetHandle(), &loadQueue, mode);
    // The awakening sits between the two callbacks: SceneIntegrating listeners run before any
    // object in the queue is awakened, SceneIntegrated listeners after all of them.
    loadQueue.AwakeAll();
    callbacks.Invoke<GlobalList::SceneIntegrated>(scene->GetHandle(), &loadQueue, mode);
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->VideoTexturesSceneLoaded();
}

void SceneLoadOperation::ActivateSingle()
{
    SceneManager* manager = SceneManager::Get();
    std::set<int32_t> survivors;
    manager->CollectSurvivingRootIds(survivors);
    std::set<int32_t> marked;
    for (const int32_t instanceId : survivors) {
        NativeObject* object = FindLive(instanceId);
        // Objects that already carry the flag stay out of marked, so the loop after the teardown
        // clears just the flags set here.
        if (object == nullptr || IsKeptByEarlyTeardown(object->GetHandlingFlags()))
            continue;
        object->SetHandlingFlags(object->GetHandlingFlags() | NativeObject::HandlingKeptByEarlyTeardown);
        marked.insert(instanceId);
    }
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->PrepareForSceneChange();
    DestroySceneObjects();
    // The flag is needed for this one teardown. Ids are looked up again because an object may have
    // gone with it.
    for (const int32_t instanceId : marked) {
        if (NativeObject* object = FindLive(instanceId))
            object->SetHandlingFlags(object->GetHandlingFlags() & ~NativeObject::HandlingKeptByEarlyTeardown);
    }
    // The new objects enter the id map after the old ones are destroyed, which keeps them out of
    // that teardown.
    loadQueue.RegisterAll();
    IntegrateScene();
    CleanupAfterSceneUnload();
    if (mode != int32_t(SceneLoadMode::SingleWithPhysics))
        SendMessageToAllEntities(LevelLoadedMessage, MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer),
                                                                          scene->GetBuildIndex()));
    GlobalCallbacks::Get().Invoke<GlobalList::SceneActivatedSingle>();
    if (TimeManager* time = TimeManager::Get())
        time->ResetSceneLoadTime();
}

void SceneLoadOperation::Activate()
{
    SceneManager* manager = SceneManager::Get();
    if (manager == nullptr || scene == nullptr || !manager->HoldsScene(scene)) {
        // The scene was aborted while it loaded: activating it would make a removed record the
        // active scene. Its objects are registered and destroyed instead of being lost.
        DiscardLoadedObjects();
        progress = 1.0f;
        return;
    }
    // From here to FinishActivation this scene is the last pending one, which
    // GetSceneForNewObjects returns when no scene is active.
    manager->PushPendingActivation(scene);
    queue.FreeChunks();
    switch (mode) {
    case int32_t(SceneLoadMode::Single):
        ActivateSingle();
        break;
    case int32_t(SceneLoadMode::Additive):
    case int32_t(SceneLoadMode::AdditiveQuiet):
        loadQueue.RegisterAll();
        IntegrateScene();
        break;
    case int32_t(SceneLoadMode::SingleWithPhysics):
        ActivateSingle();
        if (NativeObject* physics = GetGlobalManager(PhysicsManagerSlot))
            physics->OnLoaded(LoadMode::InPlace);
        break;
    default:
        break;
    }
    // FinishActivation still uses the record, so the operation's own reference is released after
    // it.
    manager->FinishActivation(scene);
    scene->Release();
    scene = nullptr;
    loadQueue.Release();
    queue.FreeChunks();
    progress = 1.0f;
}
