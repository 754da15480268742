#pragma once
// Test fixtures of the object model: the object system started with small test classes alone,
// and a fake object store and script bridge.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_store_slots.h"
#include "objects/object_system.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/type_registry.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"


// ---- Test classes ---------------------------------------------------------------------------

// A concrete class that counts its WillDestroy calls and destructors.
class Widget : public NativeObject {
public:
    static constexpr int32_t PersistentId = 300;
    static inline TypeRecord typeRecord{};
    static inline int willDestroyCalls = 0;
    static inline int destructorCalls = 0;
    static void RegisterClass() { RegisterRecord(typeRecord, &NativeObject::typeRecord, "Widget", PersistentId, &ConstructObject<Widget>); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Widget(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
    ~Widget() override { ++destructorCalls; }
    void WillDestroy() override
    {
        ++willDestroyCalls;
        idSeenByWillDestroy = GetInstanceId();
    }

    int32_t idSeenByWillDestroy = 0;
};

class Gadget : public Widget {
public:
    static constexpr int32_t PersistentId = 301;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterRecord(typeRecord, &Widget::typeRecord, "Gadget", PersistentId, &ConstructObject<Gadget>); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Gadget(MemoryLabel label, CreateMode mode) : Widget(label, mode) {}
};

// An abstract class: the shared ReturnZero factory.
class AbstractPart : public NativeObject {
public:
    static constexpr int32_t PersistentId = 302;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "AbstractPart", PersistentId, &ReturnZero, ClassFlagAbstract);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
};

// The object system with the test classes numbered under NativeObject, and no core class.
class ObjectSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process-wide state starts fresh in each test's own process; reset it anyway so that
        // the tests also run together in one.
        Widget::willDestroyCalls = 0;
        Widget::destructorCalls = 0;
        EngineTestStartupOptions options;
        options.coreClasses = false;  // the test classes alone under NativeObject
        options.registerClasses = [this] {
            Widget::RegisterClass();
            Gadget::RegisterClass();
            AbstractPart::RegisterClass();
            RegisterMoreClasses();
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
    }
    void TearDown() override { startup.Stop(); }

    // Further classes of a test, registered before the classes are numbered.
    virtual void RegisterMoreClasses() {}

    static Widget* MakeWidget(int32_t instanceId = 0, CreateMode mode = CreateMode::Normal)
    {
        return static_cast<Widget*>(ProduceObject(&Widget::typeRecord, instanceId, LabelCoreRecords, mode));
    }
    static uint32_t LiveObjects() { return InstanceIdMap::Get()->Size(); }

    EngineTestStartup startup;
};

// ---- Fake object store --------------------------------------------------------------------------

// Makes Widgets for the positive ids it is told about, registered as the store registers
// loaded objects, and records every call.
struct FakeObjectStore {
    struct ForgetCall {
        int32_t instanceId;
        ForgetMode mode;
        bool objectStillInMap;
    };

    static inline std::map<int32_t, bool> loadable;  // id -> the file lists the object
    static inline std::vector<int32_t> loadCalls;
    static inline std::vector<ForgetCall> forgetCalls;
    static inline std::vector<int32_t> canLoadCalls;
    static inline std::map<int32_t, NativeObject*> inPreparation;

    static void Install()
    {
        loadable.clear();
        loadCalls.clear();
        forgetCalls.clear();
        canLoadCalls.clear();
        inPreparation.clear();
        unreadCalls.clear();
        ObjectStoreSlots& slots = GetObjectStoreSlots();
        slots.LoadByInstanceId = &Load;
        slots.ForgetInstanceId = &Forget;
        slots.CanLoad = &CanLoad;
        slots.GetUnreadObject = &Unread;
        slots.GetObjectInPreparation = &InPreparation;
        slots.ToFileReference = &ToFileReference;
        slots.ResolveFileReference = &ResolveFileReference;
    }
    static void Uninstall() { GetObjectStoreSlots() = ObjectStoreSlots{}; }

    static NativeObject* Load(int32_t instanceId, StoreLoadMode)
    {
        loadCalls.push_back(instanceId);
        if (!loadable.count(instanceId) || !loadable[instanceId])
            return nullptr;
        NativeObject* object = ProduceObject(&Widget::typeRecord, instanceId, LabelCoreRecords, CreateMode::ForLoading);
        object->SetPersistent(true);
        object->RegisterLocked();
        return object;
    }
    static inline std::vector<int32_t> unreadCalls;
    static NativeObject* Unread(int32_t instanceId)
    {
        unreadCalls.push_back(instanceId);
        return InPreparation(instanceId);
    }
    static void Forget(int32_t instanceId, ForgetMode mode)
    {
        NativeObject* object = InstanceIdMap::Get()->Find(instanceId);
        forgetCalls.push_back(ForgetCall{instanceId, mode, object != nullptr});
        if (object != nullptr)
            object->SetPersistent(false);
    }
    static bool CanLoad(int32_t instanceId)
    {
        canLoadCalls.push_back(instanceId);
        return loadable.count(instanceId) && loadable[instanceId];
    }
    static NativeObject* InPreparation(int32_t instanceId)
    {
        auto found = inPreparation.find(instanceId);
        return found != inPreparation.end() ? found->second : nullptr;
    }
    static void ToFileReference(const NativeObject* object, FileReference& out)
    {
        out = FileReference{1, static_cast<int64_t>(object->GetInstanceId()) * 10};
    }
    static void ResolveFileReference(const FileReference& reference, int32_t& outInstanceId)
    {
        outInstanceId = static_cast<int32_t>(reference.localId / 10);
    }
};

// Installs the fake store for a scope.
class FakeStoreScope {
public:
    FakeStoreScope() { FakeObjectStore::Install(); }
    ~FakeStoreScope() { FakeObjectStore::Uninstall(); }
};
