#pragma once
// SceneManager: the single owner of the scene records. It keeps every scene that exists
// (loading, loaded or unloading) in creation order, the scenes with a load in flight, the
// active scene (whose per-scene managers fill global manager slots 24 to 27), the scenes whose
// load has begun its main-thread activation, and one built-in surviving scene whose roots
// outlive scene changes. It starts scene loads and unloads on the background-job worker and
// raises the scene events.
//
// Scene states: (new) -> 0; 0 -> 1 LoadSceneAsync; 1 -> 2 FinishActivation; 0 -> 2
// CreateEmptyScene (and the surviving scene at construction); 2 -> 3 UnloadSceneAsync,
// UnloadSceneNow, MergeScenes; 2 or 3 -> 0 UnloadScene.
//
// The manager fills the object model's SceneRootSlots while it exists, so that root transforms
// join the scene that new objects go to. Main thread; scene records are reference counted with
// atomics because load operations on the worker thread hold references.

#include <cstdint>
#include <set>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "runtime/scene.h"

class NativeObject;
class SceneLoadOperation;
class UnloadSceneOperation;
class LoadQueue;
class UnreferencedObjectCollector;
class MarkingContext;

// A scene named by the build scene list: its asset path, its file and its data file.
struct SceneReference {
    CoreString path;
    CoreString file;
    CoreString dataFile;
    int32_t buildIndex = -1;
};

// The load modes a scene load accepts.
enum class SceneLoadMode : int32_t {
    Single = 0,
    Additive = 1,
    SingleWithPhysics = 2,
    AdditiveQuiet = 5,
};

class SceneManager {
public:
    // The surviving scene's path: 17 characters.
    static constexpr const char* SurvivingScenePath = "SurvivingObjects/";
    static_assert(sizeof("SurvivingObjects/") - 1 == 17);
    // The suffix of an archive scene's data file.
    static constexpr const char* ArchiveDataFileSuffix = ".data";

    static void Create();
    // Releases every scene the arrays hold, then the manager.
    static void Destroy();
    static SceneManager* Get() { return instance; }

    virtual ~SceneManager();
    virtual Scene* FindSceneByHandle(int32_t handle) const;

    uint32_t CountLoadedScenes() const;
    Scene* GetActiveScene() const { return activeScene; }
    Scene* GetSceneForNewObjects() const;
    Scene* GetLastPendingActivation() const;
    bool SetActiveScene(Scene* scene);
    Scene* FindSceneByBuildIndex(int32_t index) const;
    Scene* FindSceneByPath(std::string_view path) const;
    Scene* FindSceneByName(std::string_view query) const;
    // Appends every scene whose state is not 0.
    void GetScenes(DynamicArray<Scene*>& out) const;
    Scene& SurvivingScene() { return survivingScene; }
    const DynamicArray<Scene*>& LoadedScenes() const { return loadedScenes; }
    // Whether the scene is still one of the manager's (an aborted load's scene is not).
    bool HoldsScene(const Scene* scene) const { return IsListed(loadedScenes, scene); }
    const DynamicArray<Scene*>& LoadingScenes() const { return loadingScenes; }

    // Moves the root of an entity (or of a component's entity) into the surviving scene; a
    // warning and false for a non-root or an object that is neither.
    bool MoveToSurvivingScene(NativeObject* object);

    Scene* CreateEmptyScene();
    Scene* CreateEmptySceneAndActivate();

    // The build scene list's entry of a name (with build index -1) or of a build index.
    bool ResolveSceneReference(std::string_view name, int32_t buildIndex, SceneReference& out) const;
    // Whether a registered scene archive holds the scene and the object store has its file
    // opened at that location; then its path in the archive and its file.
    bool IsSceneInLoadedArchive(std::string_view name, CoreString& outPath, CoreString& outFile) const;

    // Modes 0, 1, 2 and 5 only: any other mode is refused with an error, and the scene made
    // here is removed again. The caller owns the returned operation's reference.
    SceneLoadOperation* CreateSceneAndLoadAsync(std::string_view path, std::string_view file,
                                                std::string_view dataFile, const Hash128& hash, int32_t buildIndex,
                                                int32_t mode, bool synchronous, Scene** outScene);
    SceneLoadOperation* LoadSceneAsync(Scene* scene, std::string_view file, int32_t mode, bool synchronous);
    SceneLoadOperation* LoadSceneByNameOrIndexAsync(std::string_view name, int32_t buildIndex, int32_t mode,
                                                    bool synchronous);
    Scene* LoadSceneNow(std::string_view path, std::string_view file, std::string_view dataFile, const Hash128& hash,
                        int32_t buildIndex, int32_t mode);

    bool CanUnloadScene(Scene* scene) const;
    // The caller owns the returned operation's reference; null when the scene cannot go.
    UnloadSceneOperation* UnloadSceneAsync(Scene* scene);
    bool UnloadSceneNow(Scene* scene);
    void UnloadScene(Scene* scene);
    bool RemoveScene(Scene* scene);
    void RemoveLoadingScene(Scene* scene);
    bool MergeScenes(Scene* source, Scene* destination);

    void PushPendingActivation(Scene* scene);
    // The first scene's load starts from no pending activation (they hold no reference).
    void ClearPendingActivations() { pendingActivations.Resize(0); }
    void FinishActivation(Scene* scene);
    void CollectSurvivingRootIds(std::set<int32_t>& out);
    void DropLoadedScenes();
    void AbortLoadingScenes();

    // Through Create only.
    SceneManager();

private:
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Makes the scene active, installs its objects and raises the change.
    void Activate(Scene* scene);
    static bool IsListed(const DynamicArray<Scene*>& list, const Scene* scene);
    static bool RemoveFrom(DynamicArray<Scene*>& list, Scene* scene);

    static void MarkSceneObjects(MarkingContext* context);
    static void OnSceneLoadedForScripts(int32_t handle, LoadQueue* queue, int32_t mode);
    static void OnSceneUnloadedForScripts(int32_t handle);
    static void OnActiveSceneChangedForScripts(Scene* previous, Scene* next);

    static SceneManager* instance;

    DynamicArray<Scene*> loadedScenes{Scene::SceneLabel};
    DynamicArray<Scene*> loadingScenes{Scene::SceneLabel};
    Scene* activeScene = nullptr;
    DynamicArray<Scene*> pendingActivations{Scene::SceneLabel};
    Scene survivingScene;
};
