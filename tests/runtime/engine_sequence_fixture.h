#pragma once
// The process services that precede the engine core start-up (file system, common strings,
// object system, plugin registry, object store), made and undone per test, with a probe that
// records every step of the start-up and shut-down sequences and every object death. Test
// classes enter through the render-class slot, the one the sequence calls before it numbers
// the classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/startup/priority_init_table.h"
#include "core/threads/background_object_worker.h"
#include "core/threads/job_queue.h"
#include "files/file_system.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/event_dispatcher.h"
#include "runtime/frame_hook_table.h"
#include "runtime/plugin_interface_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_store.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/test_class_registration.h"

// The step and death log of one test.
struct SequenceLog {
    static inline std::vector<std::string> events;
    static inline std::string currentStep;
    static void Step(const char* step)
    {
        currentStep = step;
        events.push_back(step);
    }
    static void Died(int32_t instanceId)
    {
        events.push_back("died " + std::to_string(instanceId) + " in " + currentStep);
    }
    // The checked destruction's notice, which the immediate one does not give.
    static void EntityChecked(Entity* entity)
    {
        events.push_back("checked " + std::to_string(entity->GetInstanceId()));
    }
    static size_t IndexOf(const std::string& event)
    {
        return size_t(std::find(events.begin(), events.end(), event) - events.begin());
    }
    static bool Has(const std::string& event) { return IndexOf(event) < events.size(); }
    // The step an object died in, or "" when it did not.
    static std::string DeathStep(int32_t instanceId)
    {
        const std::string prefix = "died " + std::to_string(instanceId) + " in ";
        for (const std::string& event : events)
            if (event.rfind(prefix, 0) == 0)
                return event.substr(prefix.size());
        return "";
    }
};

// A plain object of no special class.
class TeardownPlainObject : public NativeObject {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TeardownPlainObject(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

// A global manager for any slot.
class TeardownManager : public GlobalManager {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TeardownManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}
};

// A component whose message handlers the tests register.
class MessageListener : public Component {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    MessageListener(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

inline void RegisterSequenceTestClasses()
{
    RegisterRecord(MessageListener::typeRecord, &Component::typeRecord, "MessageListener", 902,
                   &ConstructObject<MessageListener>, 0, 0, int32_t(sizeof(MessageListener)));
    RegisterRecord(TeardownPlainObject::typeRecord, &NativeObject::typeRecord, "TeardownPlainObject", 900,
                   &ConstructObject<TeardownPlainObject>, 0, 0, int32_t(sizeof(TeardownPlainObject)));
    RegisterRecord(TeardownManager::typeRecord, &GlobalManager::typeRecord, "TeardownManager", 901,
                   &ConstructObject<TeardownManager>, 0, 0, int32_t(sizeof(TeardownManager)));
}

class EngineSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SequenceLog::events.clear();
        SequenceLog::currentStep.clear();
        SetEngineStepProbe(&SequenceLog::Step);
        GetEngineSequenceSlots() = EngineSequenceSlots{};
        GetEngineSequenceSlots().RegisterRenderClasses = &RegisterSequenceTestClasses;
        FileSystem::Create();
        SetRuntimeInstanceIdCounter(RuntimeInstanceIdCounterStart);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        PluginInterfaceRegistry::Init();
        store = ObjectStore::Create();
    }

    void TearDown() override
    {
        if (!shutDown)
            EngineShutdown();
        GetObjectHooks() = ObjectHooks{};
        BackgroundObjectWorker::DestroyInstance();
        DestroyMainJobQueue();
        ObjectStore::Destroy();
        UnregisterClassTransfers();
        TransferRename::DestroyGlobal();
        // The start-up walks ran the process's start-up table (the plugin registry's entry among
        // them): its clean-ups leave every entry pending for the next engine start.
        PriorityInitTable::RunCleanups();
        EventDispatcher::Destroy();
        PluginInterfaceRegistry::Shutdown();
        ClearGlobalManagerSlotTypes();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
        FileSystem::Destroy();
        FrameHookTable& table = FrameHookTable::Get();
        for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot) {
            table.SetHook(static_cast<FrameHookSlot>(slot), nullptr);
            table.SetDisplayHook(static_cast<FrameHookSlot>(slot), nullptr);
        }
        GetEngineSequenceSlots() = EngineSequenceSlots{};
        SetEngineStepProbe(nullptr);
    }

    void Shutdown()
    {
        EngineShutdown();
        shutDown = true;
    }

    // The position of a step in the log; fails the test when it is missing.
    static size_t At(const std::string& step)
    {
        const size_t index = SequenceLog::IndexOf(step);
        EXPECT_LT(index, SequenceLog::events.size()) << "missing step " << step;
        return index;
    }

    ObjectStore* store = nullptr;
    bool shutDown = false;
};
