/*
 * Keeps the loaded scenes, chooses the active one and moves scenes through loading, activation and
 * unloading. A load request is resolved to files, gets a scene record and is queued on the
 * background worker as a SceneLoadOperation, whose Activate calls PushPendingActivation and
 * FinishActivation around the integration. loadedScenes takes a scene as soon as its load is
 * requested, so code that needs a finished scene tests its state. loadedScenes and loadingScenes
 * each own a reference per entry; pendingActivations and activeScene own none, so a scene must
 * leave those before its record is freed.
 */
#include "runtime/scene_manager.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/slot_install_registry.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/build_configuration.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/scene_root_slots.h"
#include "objects/transform/transform.h"
#include "objects/unreferenced_object_collector.h"
#include "runtime/background_job_worker.h"
#include "runtime/load_operation.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene_load_operation.h"
#include "serialize/object_store.h"

SceneManager* SceneManager::instance = nullptr;

namespace {

// The data file of a build-list scene: its build index in a fixed pattern.
constexpr const char* BuildSceneDataFilePattern = "sharedassets%d.assets";

// Only A to Z are folded; bytes outside ASCII must match exactly. "Menu" equals "MENU", while an
// accented capital differs from its small letter.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index) {
        char x = a[index];
        char y = b[index];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "Levels/Menu" gives "Menu", a path without a slash comes back whole, and one ending in a slash
// gives an empty view. The result points into the argument's characters.
std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---- Scene root slots ---------------------------------------------------------------------------

Scene* ActiveSceneForRoots() { return SceneManager::Get() != nullptr ? SceneManager::Get()->GetSceneForNewObjects() : nullptr; }
Scene* LastIntegratingScene()
{
    return SceneManager::Get() != nullptr ? SceneManager::Get()->GetLastPendingActivation() : nullptr;
}
void AddRoot(Scene* scene, TransformSceneLink& link) { ListNode::Append(scene->RootList(), link.node); }
// The scene is not needed: the node leaves whichever list it is linked into.
void RemoveRoot(Scene*, TransformSceneLink& link) { ListNode::Unlink(link.node); }

}  // namespace

// ---- Creation -----------------------------------------------------------------------------------

SceneManager::SceneManager() : survivingScene(SurvivingScenePath, "", Hash128{}, -1, NextRuntimeInstanceId())
{
    // Each registration here has its Unregister in the destructor; a listener added to one must be
    // added to the other.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.Register<GlobalList::UnreferencedObjectMarking>(&MarkSceneObjects);
    callbacks.Register<GlobalList::SceneIntegrated>(&OnSceneLoadedForScripts);
    callbacks.Register<GlobalList::SceneUnloaded>(&OnSceneUnloadedForScripts);
    callbacks.Register<GlobalList::ActiveSceneChanged>(&OnActiveSceneChangedForScripts);
    // No load operation ever runs for this scene, so its state is set by hand. It is kept out of
    // loadedScenes, which is why lookups and teardown handle it separately.
    survivingScene.SetState(SceneLoadState::Loaded);
}

SceneManager::~SceneManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.Unregister<GlobalList::UnreferencedObjectMarking>(&MarkSceneObjects);
    callbacks.Unregister<GlobalList::SceneIntegrated>(&OnSceneLoadedForScripts);
    callbacks.Unregister<GlobalList::SceneUnloaded>(&OnSceneUnloadedForScripts);
    callbacks.Unregister<GlobalList::ActiveSceneChanged>(&OnActiveSceneChangedForScripts);
    // Every reference the arrays hold is released before the arrays go (the records would
    // otherwise outlive their owner); the pending activations hold none.
    for (Scene* scene : loadingScenes)
        scene->Release();
    for (Scene* scene : loadedScenes)
        scene->Release();
    loadingScenes.ClearAndFree();
    loadedScenes.ClearAndFree();
    pendingActivations.ClearAndFree();
    activeScene = nullptr;
}

// The runtime owns SceneRootSlots: filled while the scene manager lives.
namespace {

// Declared ahead because the owner record below takes its address.
void UninstallSceneRootSlots();

// Names the same four slots that InstallSceneRootSlots fills; a new slot has to be added in both
// places.
void FindEmptySceneRootSlots(EmptySlotList& list)
{
    const SceneRootSlots& slots = GetSceneRootSlots();
    list.Expect(slots.getActiveScene, "getActiveScene");
    list.Expect(slots.getLastIntegratingScene, "getLastIntegratingScene");
    list.Expect(slots.addRootTransform, "addRootTransform");
    list.Expect(slots.removeRootTransform, "removeRootTransform");
}

const SlotRecordOwner sceneRootSlotsOwner{"SceneRootSlots", "runtime", &UninstallSceneRootSlots,
                                          &FindEmptySceneRootSlots};

void InstallSceneRootSlots()
{
    // A refused record leaves the slots untouched.
    if (!RecordSlotInstall(sceneRootSlotsOwner))
        return;
    SceneRootSlots& slots = GetSceneRootSlots();
    slots.getActiveScene = &ActiveSceneForRoots;
    slots.getLastIntegratingScene = &LastIntegratingScene;
    slots.addRootTransform = &AddRoot;
    slots.removeRootTransform = &RemoveRoot;
}

void UninstallSceneRootSlots()
{
    GetSceneRootSlots() = SceneRootSlots{};
    RecordSlotUninstall(sceneRootSlotsOwner);
}

}  // namespace

void SceneManager::Create()
{
    // A second call keeps the existing manager.
    if (instance != nullptr)
        return;
    instance = NewLabelled<SceneManager>(Scene::SceneLabel);
    InstallSceneRootSlots();
}

void SceneManager::Destroy()
{
    SceneManager* manager = instance;
    if (manager == nullptr)
        return;
    // Roots still listed leave their scenes while the slots can still unlink them.
    for (Scene* scene : manager->loadedScenes)
        scene->UnlinkAllRoots();
    // The loop above does not reach this scene, as it is not in loadedScenes.
    manager->survivingScene.UnlinkAllRoots();
    UninstallSceneRootSlots();
    // Cleared before the delete, so Get() answers null while the destructor runs and
    // MarkSceneObjects returns early.
    instance = nullptr;
    DeleteLabelled(manager, Scene::SceneLabel);
}

// ---- Queries ------------------------------------------------------------------------------------

bool SceneManager::IsListed(const DynamicArray<Scene*>& list, const Scene* scene)
{
    return std::find(list.begin(), list.end(), scene) != list.end();
}

// Closes the gap by shifting, so the order of the rest is kept: removing B from {A, B, C} copies C
// over B and cuts the size from 3 to 2. One entry goes per call. The list's reference is not
// released here; that is left to the caller.
bool SceneManager::RemoveFrom(DynamicArray<Scene*>& list, Scene* scene)
{
    Scene** found = std::find(list.begin(), list.end(), scene);
    if (found == list.end())
        return false;
    std::copy(found + 1, list.end(), found);
    list.Resize(list.Size() - 1);
    return true;
}

// Scenes still loading or unloading share the array but are not counted: one Loaded and one
// Loading scene give 1, and CanUnloadScene then refuses to unload the first.
uint32_t SceneManager::CountLoadedScenes() const
{
    return static_cast<uint32_t>(std::count_if(loadedScenes.begin(), loadedScenes.end(), [](const Scene* scene) {
        return scene->GetState() == SceneLoadState::Loaded;
    }));
}

Scene* SceneManager::GetSceneForNewObjects() const
{
    // While nothing is active, as during the first load, new objects go to the scene being
    // activated; null means there is neither.
    if (activeScene != nullptr)
        return activeScene;
    return GetLastPendingActivation();
}

Scene* SceneManager::GetLastPendingActivation() const
{
    return pendingActivations.Empty() ? nullptr : pendingActivations[pendingActivations.Size() - 1];
}

Scene* SceneManager::FindSceneByHandle(int32_t handle) const
{
    for (Scene* scene : loadedScenes) {
        if (scene->GetHandle() == handle)
            return scene;
    }
    // The surviving scene is not listed, so its handle is compared separately. The cast is needed
    // because the const method hands out a mutable scene.
    if (survivingScene.GetHandle() == handle)
        return const_cast<Scene*>(&survivingScene);
    return nullptr;
}

Scene* SceneManager::FindSceneByBuildIndex(int32_t index) const
{
    // Scenes from CreateEmptyScene all have index -1, so asking for -1 can return one of them; the
    // first match in list order wins.
    for (Scene* scene : loadedScenes) {
        if (scene->GetBuildIndex() == index)
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::FindSceneByPath(std::string_view path) const
{
    for (Scene* scene : loadedScenes) {
        // The path must match exactly, case included, unlike the name in FindSceneByName.
        if (std::string_view(scene->GetPath()) == path)
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::FindSceneByName(std::string_view query) const
{
    // A query without a slash is compared with the last part of each name, a query with one
    // against the whole name. For a scene named "Levels/Menu", both "menu" and "levels/menu"
    // match, but "other/menu" does not.
    const bool plainName = LastComponent(query).size() == query.size();
    for (Scene* scene : loadedScenes) {
        const std::string_view name(scene->GetName());
        if (plainName ? EqualsIgnoringAsciiCase(LastComponent(name), query) : EqualsIgnoringAsciiCase(name, query))
            return scene;
    }
    return nullptr;
}

void SceneManager::GetScenes(DynamicArray<Scene*>& out) const
{
    // Appends without clearing out first, and includes scenes that are still loading or unloading.
    for (Scene* scene : loadedScenes) {
        if (scene->GetState() != SceneLoadState::NotLoaded)
            out.PushBack(scene);
    }
}

// ---- Activation ---------------------------------------------------------------------------------

void SceneManager::Activate(Scene* scene)
{
    // The old scene is saved for the callback. activeScene is changed before the callback goes
    // out, so a listener that asks the manager already sees the new scene.
    Scene* previous = activeScene;
    activeScene = scene;
    scene->InstallSceneObjects();
    GlobalCallbacks::Get().Invoke<GlobalList::ActiveSceneChanged>(previous, scene);
}

bool SceneManager::SetActiveScene(Scene* scene)
{
    // False also covers a scene that is already active, so it does not always mean that the scene
    // is unusable.
    if (scene == nullptr || scene->GetState() != SceneLoadState::Loaded || scene == activeScene)
        return false;
    Activate(scene);
    return true;
}

Scene* SceneManager::CreateEmptyScene()
{
    Scene* scene = Scene::Create("", "", Hash128{}, -1);
    // The reference that comes with the new record becomes the list's; RemoveScene releases it
    // later.
    loadedScenes.PushBack(scene);
    scene->CreateDefaultSceneObjects();
    // SetActiveScene accepts nothing but Loaded scenes, so CreateEmptySceneAndActivate depends on
    // this state being set here.
    scene->SetState(SceneLoadState::Loaded);
    return scene;
}

Scene* SceneManager::CreateEmptySceneAndActivate()
{
    Scene* scene = CreateEmptyScene();
    SetActiveScene(scene);
    return scene;
}

bool SceneManager::MoveToSurvivingScene(NativeObject* object)
{
    // A component stands for its entity; null or any other kind of object leaves entity null and
    // the call returns false without a report.
    Entity* entity = nullptr;
    if (object != nullptr && object->IsDerivedFrom(Entity::typeRecord))
        entity = static_cast<Entity*>(object);
    else if (object != nullptr && object->IsDerivedFrom(Component::typeRecord))
        entity = static_cast<Component*>(object)->GetEntity();
    if (entity == nullptr)
        return false;
    Transform* transform = entity->GetTransform();
    // Scenes list root transforms only, so a child cannot be moved by itself; it follows when its
    // root is moved.
    if (transform == nullptr || transform->GetParent() != nullptr) {
        ReportAt("Only root objects can be kept across scene changes", ReportMode::Warning, object->GetInstanceId());
        return false;
    }
    // A transform is linked into one root list at a time, so it leaves the old one before it joins
    // the surviving scene's.
    Transform::UnlinkFromScene(transform);
    survivingScene.LinkRoot(transform);
    return true;
}

void SceneManager::PushPendingActivation(Scene* scene) { pendingActivations.PushBack(scene); }

// Activations are finished in stack order: the state and the pop apply to the last pending scene,
// the loadingScenes entry to the argument. The two agree when the caller passes the scene it
// pushed last.
void SceneManager::FinishActivation(Scene* scene)
{
    if (Scene* last = GetLastPendingActivation())
        last->SetState(SceneLoadState::Loaded);
    // Drops the loading list's reference only; the scene stays listed in loadedScenes with the
    // reference held there.
    if (RemoveFrom(loadingScenes, scene))
        scene->Release();
    Scene* popped = GetLastPendingActivation();
    if (popped != nullptr)
        pendingActivations.Resize(pendingActivations.Size() - 1);
    // An additive load beside an active scene leaves that one active. The new scene takes over
    // only when there is none, for example after DropLoadedScenes.
    if (activeScene == nullptr && popped != nullptr && popped->GetState() == SceneLoadState::Loaded)
        Activate(popped);
}

void SceneManager::CollectSurvivingRootIds(std::set<int32_t>& out)
{
    out.clear();
    // The list is circular with its head inside the scene, so the walk ends on coming back to the
    // head.
    for (ListNode* node = survivingScene.RootList().Next(); node != &survivingScene.RootList(); node = node->Next()) {
        // The cast from node to link holds only while node is the first member of
        // TransformSceneLink.
        Transform* root = reinterpret_cast<TransformSceneLink*>(node)->owner;
        if (Entity* entity = root->GetEntity())
            out.insert(entity->GetInstanceId());
    }
}

void SceneManager::DropLoadedScenes()
{
    // The callbacks go out in a pass of their own, so listeners are told while the records are all
    // still listed and none has been destroyed.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (uint32_t index = 0; index < loadedScenes.Size(); ++index) {
        if (loadedScenes[index]->GetState() == SceneLoadState::Loaded)
            callbacks.Invoke<GlobalList::SceneUnloaded>(loadedScenes[index]->GetHandle());
    }
    // Compacts in place: with A Loaded, B Loading and C Loaded, B moves to index 0, kept ends at
    // 1, and A and C are released. Loading scenes stay because their operations have yet to
    // activate them.
    uint32_t kept = 0;
    for (uint32_t index = 0; index < loadedScenes.Size(); ++index) {
        Scene* scene = loadedScenes[index];
        if (scene->GetState() == SceneLoadState::Loading) {
            loadedScenes[kept++] = scene;
            continue;
        }
        if (scene->GetState() == SceneLoadState::Loaded) {
            scene->DestroySceneObjects();
            scene->UnlinkAllRoots();
        }
        scene->Release();
    }
    loadedScenes.Resize(kept);
    // The pointer is not counted and its record may just have been released. With it null, the
    // next FinishActivation can make its scene active.
    activeScene = nullptr;
}

// ---- Resolution and loading ---------------------------------------------------------------------

bool SceneManager::IsSceneInLoadedArchive(std::string_view name, CoreString& outPath, CoreString& outFile) const
{
    AssetArchiveManager* archives = AssetArchiveManager::Get();
    ObjectStore* store = ObjectStore::Get();
    if (archives == nullptr || store == nullptr)
        return false;
    CoreString path;
    CoreString file;
    // The archive's answer is not enough; the store must also have the file open. The outputs are
    // written only after both tests pass, so a failed lookup leaves them unchanged.
    if (!archives->GetSceneFilePath(name, path, file) || !store->IsOpenedAtLocation(file))
        return false;
    outPath = std::move(path);
    outFile = std::move(file);
    return true;
}

bool SceneManager::ResolveSceneReference(std::string_view name, int32_t buildIndex, SceneReference& out) const
{
    out = SceneReference{};
    const BuildConfiguration* build = BuildConfiguration::Get();
    // Without a build configuration the count is 0, so the range tests below fail before build is
    // used.
    const int32_t count = build != nullptr ? static_cast<int32_t>(build->scenePaths.size()) : 0;
    // An index of -1 means search by name. A loaded archive is asked first, so it wins over a
    // build-list scene of the same name.
    if (buildIndex == -1) {
        CoreString archivePath;
        CoreString archiveFile;
        if (IsSceneInLoadedArchive(name, archivePath, archiveFile)) {
            out.path = archivePath;
            out.file = archiveFile;
            out.dataFile = archiveFile + ArchiveDataFileSuffix;
            return true;
        }
        out.buildIndex = build != nullptr ? build->FindSceneIndex(name) : -1;
    } else {
        out.buildIndex = buildIndex;
        // With three scenes in the list, index 2 resolves and index 3 fails here. A negative index
        // such as -2 passes this test but fails the range test below, leaves path and file empty
        // and is refused there.
        if (buildIndex >= count)
            return false;
    }
    if (out.buildIndex >= 0 && out.buildIndex < count) {
        out.path = build->scenePaths[static_cast<size_t>(out.buildIndex)];
        out.file = build->GetSceneDataName(out.buildIndex);
    }
    if (out.path.empty() && out.file.empty())
        return false;
    // Build index 2 gives "sharedassets2.assets".
    out.dataFile = FormatString(BuildSceneDataFilePattern, out.buildIndex);
    return true;
}

SceneLoadOperation* SceneManager::CreateSceneAndLoadAsync(std::string_view path, std::string_view file,
                                                          std::string_view dataFile, const Hash128& hash,
                                                          int32_t buildIndex, int32_t mode, bool synchronous,
                                                          Scene** outScene)
{
    Scene* scene = Scene::Create(path, dataFile, hash, buildIndex);
    loadedScenes.PushBack(scene);
    SceneLoadOperation* operation = LoadSceneAsync(scene, file, mode, synchronous);
    if (operation == nullptr) {
        // A refused load must not leave a record behind. Removing it releases the list's
        // reference, so the pointer is set to null before it is handed out.
        RemoveScene(scene);
        scene = nullptr;
    }
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

SceneLoadOperation* SceneManager::LoadSceneAsync(Scene* scene, std::string_view file, int32_t mode, bool synchronous)
{
    // Modes 3 and 4 (and any other) activate nothing, so the loaded objects would be lost.
    const bool accepted = mode == int32_t(SceneLoadMode::Single) || mode == int32_t(SceneLoadMode::Additive) ||
                          mode == int32_t(SceneLoadMode::SingleWithPhysics) ||
                          mode == int32_t(SceneLoadMode::AdditiveQuiet);
    // Tested before the scene is touched, so a refused mode changes no state and takes no
    // reference.
    if (!accepted) {
        const CoreString message =
            FormatString("Scene load mode %d is not supported; use 0, 1, 2 or 5. '%s' is not loaded", mode,
                         scene != nullptr ? scene->GetPath().c_str() : "");
        ReportAt(message.c_str(), ReportMode::Error);
        return nullptr;
    }
    if (scene == nullptr)
        return nullptr;
    auto* operation = AsyncOperation::Create<SceneLoadOperation>(scene, file, mode, synchronous);
    // State, reference and list entry are set before Enqueue, as the worker may start on the
    // operation at once; set later, Loading could overwrite the Loaded of a finished activation.
    scene->SetState(SceneLoadState::Loading);
    // This reference belongs to loadingScenes and is separate from the one loadedScenes holds;
    // FinishActivation, RemoveLoadingScene or AbortLoadingScenes gives it back.
    scene->AddReference();
    loadingScenes.PushBack(scene);
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    worker.Enqueue(operation);
    // Nothing here waits for the cleanup operation, so the creator's reference is dropped straight
    // away. The load operation's is passed to the caller, who has to release it.
    if (mode == int32_t(SceneLoadMode::Single))
        UnloadUnusedOperation::Create(1)->Release();
    return operation;
}

SceneLoadOperation* SceneManager::LoadSceneByNameOrIndexAsync(std::string_view name, int32_t buildIndex,
                                                              int32_t mode, bool synchronous)
{
    SceneReference reference;
    if (!ResolveSceneReference(name, buildIndex, reference)) {
        CoreString message;
        // The index decides the wording before the name does. The name is a view that need not end
        // in a null character, so it is printed with its length.
        if (buildIndex >= 0)
            message = FormatString("Scene with build index %d could not be loaded: it is not in the build scene list",
                                   buildIndex);
        else if (!name.empty())
            message = FormatString("Scene '%.*s' could not be loaded: it is neither in the build scene list nor in a "
                                   "loaded archive",
                                   static_cast<int>(name.size()), name.data());
        else
            message = FormatString("Scene with build index %d could not be loaded: no scene was named", buildIndex);
        ReportAt(message.c_str(), ReportMode::Error);
        return nullptr;
    }
    return CreateSceneAndLoadAsync(reference.path, reference.file, reference.dataFile, Hash128{},
                                   reference.buildIndex, mode, synchronous, nullptr);
}

Scene* SceneManager::LoadSceneNow(std::string_view path, std::string_view file, std::string_view dataFile,
                                  const Hash128& hash, int32_t buildIndex, int32_t mode)
{
    Scene* scene = nullptr;
    SceneLoadOperation* operation =
        CreateSceneAndLoadAsync(path, file, dataFile, hash, buildIndex, mode, true, &scene);
    if (operation != nullptr) {
        // The queue is flushed before the operation is released. The returned scene carries no
        // reference for the caller; it belongs to loadedScenes, and is null if the load was
        // refused.
        GetBackgroundJobWorker().Flush();
        operation->Release();
    }
    return scene;
}

// ---- Unloading ----------------------------------------------------------------------------------

bool SceneManager::CanUnloadScene(Scene* scene) const
{
    // This also refuses the surviving scene, since it is not in the list.
    if (scene == nullptr || !IsListed(loadedScenes, scene))
        return false;
    if (scene->GetState() == SceneLoadState::Loading || scene->GetState() == SceneLoadState::Unloading)
        return false;
    // At least one Loaded scene has to remain. A NotLoaded record passes, because removing it does
    // not lower the count.
    if (scene->GetState() == SceneLoadState::Loaded && CountLoadedScenes() == 1) {
        const CoreString message =
            FormatString("The scene '%s' (build index %d) is the only loaded scene and cannot be unloaded",
                         scene->GetPath().c_str(), scene->GetBuildIndex());
        ReportAt(message.c_str(), ReportMode::Warning);
        return false;
    }
    return true;
}

UnloadSceneOperation* SceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    // The operation is given the handle instead of a pointer, so it does not depend on the record
    // staying alive until it runs.
    auto* operation = AsyncOperation::Create<UnloadSceneOperation>(scene->GetHandle());
    // Set before the operation runs: a second request for this scene is then refused, and the
    // scene no longer counts as loaded. With two scenes loaded, unloading both in a row refuses
    // the second.
    scene->SetState(SceneLoadState::Unloading);
    GetBackgroundJobWorker().Enqueue(operation);
    return operation;
}

bool SceneManager::UnloadSceneNow(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetState(SceneLoadState::Unloading);
    UnloadScene(scene);
    // Comes last because it may free the record; the caller's pointer must not be used after a
    // true result.
    RemoveScene(scene);
    return true;
}

void SceneManager::UnloadScene(Scene* scene)
{
    if (scene == nullptr)
        return;
    // The successor is chosen and activated before anything is destroyed, so its scene objects are
    // installed by the time the old ones go. The first other Loaded scene in list order is taken.
    if (scene == activeScene && !loadedScenes.Empty()) {
        Scene* next = nullptr;
        for (Scene* candidate : loadedScenes) {
            if (candidate != scene && candidate->GetState() == SceneLoadState::Loaded) {
                next = candidate;
                break;
            }
        }
        // Without another loaded scene the active scene is cleared: the record may be removed
        // and freed right after this.
        if (next != nullptr)
            Activate(next);
        else
            activeScene = nullptr;
    }
    // Roots are destroyed before the callback and the scene objects after it, so SceneUnloaded
    // listeners run when the entities are gone but the scene objects still exist.
    scene->DestroyRoots();
    GlobalCallbacks::Get().Invoke<GlobalList::SceneUnloaded>(scene->GetHandle());
    scene->DestroySceneObjects();
    scene->SetState(SceneLoadState::NotLoaded);
}

bool SceneManager::RemoveScene(Scene* scene)
{
    // A scene that is not listed is left alone, so a repeated call does not release a second
    // reference.
    if (!RemoveFrom(loadedScenes, scene))
        return false;
    scene->Release();
    return true;
}

void SceneManager::RemoveLoadingScene(Scene* scene)
{
    if (RemoveFrom(loadingScenes, scene))
        scene->Release();
}

bool SceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return false;
    // The first root is fetched anew on each pass because unlinking changes the list; the loop
    // ends once the source has none left.
    while (Transform* root = source->FirstRoot()) {
        Transform::UnlinkFromScene(root);
        destination->LinkRoot(root);
    }
    // The result speaks for the unload alone: if CanUnloadScene refuses, the roots have already
    // moved to the destination.
    return UnloadSceneNow(source);
}

void SceneManager::AbortLoadingScenes()
{
    // The list is moved aside first, so changes to loadingScenes during the unloading do not
    // disturb the loop.
    DynamicArray<Scene*> loading = std::move(loadingScenes);
    loadingScenes = DynamicArray<Scene*>(Scene::SceneLabel);
    for (Scene* scene : loading) {
        UnloadScene(scene);
        RemoveScene(scene);
        // RemoveScene released the loaded list's reference; this one was the loading list's. The
        // operation keeps its own, and its Activate finds the scene no longer held and discards
        // the objects.
        scene->Release();
    }
    loading.ClearAndFree();
}

// ---- Listeners ----------------------------------------------------------------------------------

void SceneManager::MarkSceneObjects(MarkingContext* context)
{
    if (instance == nullptr || context == nullptr)
        return;
    // Inactive scenes are marked as well: their scene objects are not the installed ones, and the
    // collector could otherwise take them for unreferenced.
    for (Scene* scene : instance->loadedScenes) {
        for (int32_t slot = Scene::FirstSceneObjectSlot; slot < Scene::FirstSceneObjectSlot + Scene::SceneObjectCount;
             ++slot)
            context->MarkById(scene->SceneObjectRef(slot).instanceId);
    }
}

void SceneManager::OnSceneLoadedForScripts(int32_t handle, LoadQueue*, int32_t mode)
{
    // An empty slot means no script listener, and the event is dropped.
    if (auto fn = GetRuntimeScriptSlots().OnSceneLoadedForScripts)
        fn(handle, mode);
}

void SceneManager::OnSceneUnloadedForScripts(int32_t handle)
{
    if (auto fn = GetRuntimeScriptSlots().OnSceneUnloadedForScripts)
        fn(handle);
}

void SceneManager::OnActiveSceneChangedForScripts(Scene* previous, Scene* next)
{
    // Handle 0 stands for no scene, as when the first scene becomes active and there is no
    // previous one.
    if (auto fn = GetRuntimeScriptSlots().OnActiveSceneChangedForScripts)
        fn(previous != nullptr ? previous->GetHandle() : 0, next != nullptr ? next->GetHandle() : 0);
}
