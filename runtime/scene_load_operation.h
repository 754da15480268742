#pragma once
// SceneLoadOperation: the load of one scene. On the worker thread it reads the scene's preload
// list and the scene file: the assets go to the integration queue and are integrated piecemeal
// within the frame budget; the scene's own objects wait in the operation's LoadQueue and get
// their OnLoaded together at activation, bucket by bucket. On the main thread Activate
// registers and awakens them by load mode:
//   0 Single              the single activation: the old scenes' objects are destroyed
//                         (the surviving scene's roots excepted), the new scene is
//                         integrated, the level-loaded message and list 0 go out;
//   1, 5 Additive         registered and integrated beside the loaded scenes, without
//                         installing the scene objects into slots 24 to 27;
//   2 SingleWithPhysics   the single activation without the level-loaded message, then the
//                         physics manager's OnLoaded.
// The scene manager accepts no other mode (runtime/scene_manager.h).

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "objects/load_queue.h"
#include "runtime/load_operation.h"

class Scene;

class SceneLoadOperation : public LoadOperation {
public:
    static constexpr int32_t DefaultPriority = 50;
    static constexpr MemoryLabel LoadQueueLabel = Label37;

    SceneLoadOperation(Scene* scene, std::string_view file, int32_t mode, bool synchronous);
    ~SceneLoadOperation() override;

    int32_t GetPriority() const override { return priority; }
    bool AllowsActivation() const override { return allowActivation != 0; }
    void SetAllowActivation(bool value) override { allowActivation = value ? 1 : 0; }
    bool GetFlag() const { return synchronous != 0; }
    void SetPriority(int32_t value) override { priority = value; }
    int32_t Mode() const { return mode; }
    Scene* GetScene() const { return scene; }

    void Execute() override;
    void Activate() override;
    CoreString Describe() const override;

private:
    // The local ids of the scene file's objects except global managers, with the positions
    // of those that are not assets.
    void CollectFileObjects(DynamicArray<int64_t>& localIds, DynamicArray<uint32_t>& sceneObjectPositions);
    // The data file's preload list into the id list; its dependency names expanded through the
    // archive manager.
    void CollectPreloadIds();
    void ActivateSingle();
    void DiscardLoadedObjects();
    void IntegrateScene();

    Scene* scene;
    CoreString file;
    LoadQueue loadQueue;
    int32_t mode;
    int32_t priority = DefaultPriority;
    uint8_t allowActivation = 1;
    uint8_t synchronous;
};
