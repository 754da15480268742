#pragma once
// Scene: one loaded (or loading) unit of content: its root transforms, kept in an intrusive
// list through each root's TransformSceneLink, and the four per-scene manager objects that
// fill global manager slots 24 to 27 while the scene is active.
//
// Reference counted (the scene manager's arrays, load operations and script handles hold
// references; the count is atomic because load operations on the worker thread hold one).
// Everything else runs on the main thread.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/base/list_node.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/memory/memory_label.h"
#include "objects/object_ref.h"

class LoadQueue;
class NativeObject;
class Transform;

enum class SceneLoadState : int32_t {
    NotLoaded = 0,
    Loading = 1,
    Loaded = 2,
    Unloading = 3,
};

class Scene {
public:
    // Scenes and the scene manager are allocated under this label.
    static constexpr MemoryLabel SceneLabel = Label88;
    static constexpr int32_t FirstSceneObjectSlot = 24;
    static constexpr int32_t SceneObjectCount = 4;
    // The label of the default scene objects.
    static constexpr MemoryLabel DefaultSceneObjectLabel = Label50;

    // A scene with one reference, its handle taken from the run-time instance-id counter.
    static Scene* Create(std::string_view path, std::string_view dataFile, const Hash128& hash, int32_t buildIndex);

    void AddReference() { referenceCount.fetch_add(1); }
    // The last release destroys the scene; its roots must have left it by then.
    void Release();
    int32_t ReferenceCount() const { return referenceCount.load(); }

    int32_t GetHandle() const { return handle; }
    const CoreString& GetPath() const { return path; }
    const CoreString& GetName() const { return name; }
    const CoreString& GetDataFile() const { return dataFile; }
    const Hash128& GetHash() const { return hash; }
    int32_t GetBuildIndex() const { return buildIndex; }
    SceneLoadState GetState() const { return state; }
    void SetState(SceneLoadState value) { state = value; }
    void SetName(std::string_view text) { name.assign(text.data(), text.size()); }
    // Stores the path, derives the name (the file name without its extension) and the hash.
    void SetPath(std::string_view value, const Hash128& valueHash);

    // The object of a scene object reference, slot 24 to 27, loaded when needed; or null.
    NativeObject* GetSceneObject(int32_t slot) const;
    ObjectRef& SceneObjectRef(int32_t slot) { return sceneObjects[slot - FirstSceneObjectSlot]; }

    // Links a root that is in no scene list at the end of this scene's list; sets its scene to
    // this one in every case.
    void LinkRoot(Transform* transform);
    uint32_t CountRoots() const;
    // Appends the root transforms in list order.
    void GetRoots(DynamicArray<Transform*>& out) const;
    Transform* FirstRoot() const;
    // The root list's head, whose elements are TransformSceneLink nodes.
    ListNode& RootList() { return roots; }
    // Every root leaves the list; the objects stay alive.
    void UnlinkAllRoots();
    // Destroys the entity of the first root until the list is empty.
    void DestroyRoots();
    // Destroys each scene object that is set and zeroes its reference.
    void DestroySceneObjects();
    // Stores each scene object that resolves into its global manager slot.
    void InstallSceneObjects() const;
    // Takes the scene objects from the load queue's manager bucket, then gives each slot whose
    // class is registered and that found none a default object.
    void CollectSceneObjects(const LoadQueue& queue);
    void CreateDefaultSceneObjects();

    Scene(std::string_view path, std::string_view dataFile, const Hash128& hash, int32_t buildIndex, int32_t handle);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

private:
    std::atomic<int32_t> referenceCount{1};
    int32_t handle;
    CoreString path;
    CoreString name;
    CoreString dataFile;
    Hash128 hash;
    int32_t buildIndex;
    SceneLoadState state = SceneLoadState::NotLoaded;
    ObjectRef sceneObjects[SceneObjectCount];
    ListNode roots;
};
