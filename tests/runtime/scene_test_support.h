#pragma once
// Test support of scenes: the object store fixture with the core and runtime classes, two
// per-scene manager classes under the names of slots 25 and 26, a physics manager stand-in in
// slot 9 that logs its OnLoaded calls, a scene manager made for each test, and the events the
// scene lists raise, in order.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/load_queue.h"
#include "objects/manager_object.h"
#include "objects/transform/transform.h"
#include "runtime/background_job_worker.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene_manager.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/engine_test_libraries.h"

// A texture class (persistent id 27) among the store's record classes.
class TextureRecord : public StoreRecord {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "TextureRecord", 27, &ConstructObject<TextureRecord>, 0, 0,
                       int32_t(sizeof(TextureRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TextureRecord(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};

// A per-scene manager stored as the store records are (a value and a reference).
template <int32_t Slot, int32_t Id>
class TestSceneManagerObject : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = Id;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &PerSceneManager::typeRecord, GlobalManagerTable::SlotClassNames[Slot], PersistentId,
                       &ConstructObject<TestSceneManagerObject>, 0, 0, int32_t(sizeof(TestSceneManagerObject)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestSceneManagerObject(MemoryLabel label, CreateMode mode) : PerSceneManager(label, mode) {}
    // The fixtures free what is left without the destroy step; the slot must not keep naming
    // a freed stand-in, which render shut-down still reads.
    ~TestSceneManagerObject() override { GlobalManagerTable::RemoveManager(this); }
    void TransferRead(StreamReadTransfer& context) override
    {
        Int32Value::TransferRead(context, value);
        context.ReadObjectRef(reference);
    }
    const char* GetName() const override { return name.c_str(); }
    void SetName(const char* text) override { name = text; }
    void OnLoaded(LoadMode mode) override { StoreEventLog::Add(GetInstanceId(), "loaded " + std::to_string(int32_t(mode))); }

    std::string name;
    int32_t value = 0;
    int32_t reference = 0;
};
using TestRenderSettings = TestSceneManagerObject<25, 330>;
using TestLightingSettings = TestSceneManagerObject<26, 331>;

// The stand-in of the 3D physics manager in slot 9.
class TestPhysicsManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 332;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &GlobalManager::typeRecord, "TestPhysicsManager", PersistentId,
                       &ConstructObject<TestPhysicsManager>, 0, 0, int32_t(sizeof(TestPhysicsManager)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestPhysicsManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}
    void OnLoaded(LoadMode mode) override { loads.push_back(int32_t(mode)); }
    std::vector<int32_t> loads;
};

// The events of the scene lists, in order.
struct SceneEvents {
    static inline std::vector<std::string> events;
    static void Unloaded(int32_t handle) { events.push_back("unloaded " + std::to_string(handle)); }
    static void ActiveChanged(Scene* previous, Scene* next)
    {
        events.push_back("active " + std::to_string(previous != nullptr ? previous->GetHandle() : 0) + " -> " +
                         std::to_string(next != nullptr ? next->GetHandle() : 0));
    }
    // With the number of objects that had OnLoaded (AfterRead) by then.
    static void Integrating(int32_t, LoadQueue*, int32_t mode)
    {
        events.push_back("integrating " + std::to_string(mode) + " after " + std::to_string(StoreEventLog::Loaded().size()));
    }
    static void Integrated(int32_t, LoadQueue*, int32_t mode)
    {
        events.push_back("integrated " + std::to_string(mode) + " after " + std::to_string(StoreEventLog::Loaded().size()));
    }
    static void ActivatedSingle() { events.push_back("single"); }
    static void ObjectsDestroyed() { events.push_back("destroyed"); }
    static void CleanupBegins() { events.push_back("cleanup"); }
    static void Register()
    {
        GlobalCallbacks& lists = GlobalCallbacks::Get();
        lists.Register<GlobalList::SceneUnloaded>(&Unloaded);
        lists.Register<GlobalList::ActiveSceneChanged>(&ActiveChanged);
        lists.Register<GlobalList::SceneIntegrating>(&Integrating);
        lists.Register<GlobalList::SceneIntegrated>(&Integrated);
        lists.Register<GlobalList::SceneActivatedSingle>(&ActivatedSingle);
        lists.Register<GlobalList::SceneObjectsDestroyed>(&ObjectsDestroyed);
        lists.Register<GlobalList::SceneCleanupBegins>(&CleanupBegins);
    }
    static void Unregister()
    {
        GlobalCallbacks& lists = GlobalCallbacks::Get();
        lists.Unregister<GlobalList::SceneUnloaded>(&Unloaded);
        lists.Unregister<GlobalList::ActiveSceneChanged>(&ActiveChanged);
        lists.Unregister<GlobalList::SceneIntegrating>(&Integrating);
        lists.Unregister<GlobalList::SceneIntegrated>(&Integrated);
        lists.Unregister<GlobalList::SceneActivatedSingle>(&ActivatedSingle);
        lists.Unregister<GlobalList::SceneObjectsDestroyed>(&ObjectsDestroyed);
        lists.Unregister<GlobalList::SceneCleanupBegins>(&CleanupBegins);
    }
};

class SceneTest : public ObjectStoreTest {
protected:
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        SceneEvents::events.clear();
        SceneManager::Create();
        manager = SceneManager::Get();
        SceneEvents::Register();
    }
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary()};
        options.registerClasses = [] {
            StoreRecord::RegisterClass();
            TestRenderSettings::RegisterClass();
            TestLightingSettings::RegisterClass();
            TestPhysicsManager::RegisterClass();
            TextureRecord::RegisterClass();
            ScriptAssetRecord::RegisterClass();
        };
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::MessageMatrix; }
    void TearDown() override
    {
        SceneEvents::Unregister();
        DestroyBackgroundJobWorker();
        SceneManager::Destroy();
        GetRuntimeServiceSlots() = RuntimeServiceSlots{};
        ObjectStoreTest::TearDown();
    }

    static Entity* MakeRoot(const char* name) { return Entity::CreateWithComponents(name, {"Transform"}); }
    static bool IsLive(int32_t instanceId) { return InstanceIdMap::Get()->Find(instanceId) != nullptr; }
    std::string Handle(const Scene* scene) const { return std::to_string(scene->GetHandle()); }

    SceneManager* manager = nullptr;
};
