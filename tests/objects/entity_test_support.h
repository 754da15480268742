#pragma once
// Test fixtures of entities, components and messages: test component classes that record
// what reaches them, a log of handler calls, and the engine started up to its message matrix
// (tests/support/engine_test_startup.h) with the test classes and handlers, with a small scene
// of four entities.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_object_internal.h"
#include "objects/object_queries.h"
#include "objects/type_registry.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"

// Reaches the entity's fields that only the activation pass and the readers set.
struct EntityTestAccess {
    static void SetActiveSelf(Entity& entity, bool active)
    {
        entity.isActiveSelf = active ? 1 : 0;
        entity.activeCache = Entity::ActiveCacheUnknown;
    }
    static void SetActiveSelfKeepingCache(Entity& entity, bool active) { entity.isActiveSelf = active ? 1 : 0; }
    static void SetActivationState(Entity& entity, uint32_t state) { entity.activationState = state; }
    static void SetPairClassIndex(Entity& entity, uint32_t index, int32_t classIndex)
    {
        entity.components[index].classIndex = classIndex;
    }
    // Erases a pair without detaching its component.
    static void DropPair(Entity& entity, uint32_t index) { entity.ErasePair(index); }
    static void AppendPair(Entity& entity, Component* component, int32_t classIndex)
    {
        entity.components.PushBack(ComponentPair{classIndex, component});
    }
};

// ---- Handler log --------------------------------------------------------------------------------

struct HandlerCall {
    NativeObject* receiver;
    int32_t messageId;
    MessageData data;
    const char* handler;
};

inline std::vector<HandlerCall>& HandlerLog()
{
    static std::vector<HandlerCall> log;
    return log;
}

// ---- Test component classes ------------------------------------------------------------------------

// Registers a component class with a base.
inline void RegisterComponentClass(TypeRecord& record, const TypeRecord& base, const char* name, int32_t persistentId,
                                   ObjectFactory factory, int32_t size)
{
    RegisterRecord(record, &base, name, persistentId, factory, 0, 0, size);
}

// A component that records its component-side calls, and whose entity flags a test sets.
// Its handlers (below) are registered per test.
class Probe : public Component {
public:
    static constexpr int32_t PersistentId = 320;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "Probe", PersistentId, &ConstructObject<Probe>,
                               sizeof(Probe));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Probe(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    uint32_t GetEntityFlags() const override { return entityFlags; }
    void OnEntityFlagsChanged(uint32_t flags) override { flagsChanges.push_back(flags); }
    void WillBeDestroyed() override { ++willBeDestroyedCalls; }
    void OnLoaded(LoadMode mode) override { onLoadedModes.push_back(mode); }

    // Per-instance action run by the handlers below before they log (may change the entity).
    std::function<void(Probe&)> onMessage;

    uint32_t entityFlags = 0;
    std::vector<uint32_t> flagsChanges;
    std::vector<LoadMode> onLoadedModes;
    int willBeDestroyedCalls = 0;
};

// Derives from Probe without handlers of its own.
class ProbeChild : public Probe {
public:
    static constexpr int32_t PersistentId = 321;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Probe::typeRecord, "ProbeChild", PersistentId, &ConstructObject<ProbeChild>,
                               sizeof(ProbeChild));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ProbeChild(MemoryLabel label, CreateMode mode) : Probe(label, mode) {}
};

// Derives from ProbeChild; tests give it a handler of its own.
class ProbeGrandChild : public ProbeChild {
public:
    static constexpr int32_t PersistentId = 322;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, ProbeChild::typeRecord, "ProbeGrandChild", PersistentId,
                               &ConstructObject<ProbeGrandChild>, sizeof(ProbeGrandChild));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ProbeGrandChild(MemoryLabel label, CreateMode mode) : ProbeChild(label, mode) {}
};

// A component class that no test gives a handler.
class Quiet : public Component {
public:
    static constexpr int32_t PersistentId = 323;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "Quiet", PersistentId, &ConstructObject<Quiet>,
                               sizeof(Quiet));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Quiet(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// Stands in for the script behaviours (class 114, whose objects differ by script class).
class ScriptBehaviourStandIn : public Component {
public:
    static constexpr int32_t PersistentId = 114;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "ScriptBehaviourStandIn", PersistentId,
                               &ConstructObject<ScriptBehaviourStandIn>, sizeof(ScriptBehaviourStandIn));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ScriptBehaviourStandIn(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// Handlers that run the receiving probe's action, then log the call.
inline void ProbeHandler(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    Probe* probe = static_cast<Probe*>(receiver);
    HandlerLog().push_back(HandlerCall{receiver, messageId, *data, "probe"});
    if (probe->onMessage)
        probe->onMessage(*probe);
}
inline void GrandChildHandler(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    HandlerLog().push_back(HandlerCall{receiver, messageId, *data, "grandchild"});
}

// ---- The start-up fixture -----------------------------------------------------------------------

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HandlerLog().clear();
        startup.Start(EngineTestStage::MessageMatrix, StartupOptions());
    }

    void TearDown() override { startup.Stop(); }

    // The start-up of the fixture: the test component classes, then RegisterMoreClasses; the
    // handlers of RegisterHandlers. A derived fixture adds libraries or hooks here.
    virtual EngineTestStartupOptions StartupOptions()
    {
        EngineTestStartupOptions options;
        options.registerClasses = [this] {
            Probe::RegisterClass();
            ProbeChild::RegisterClass();
            ProbeGrandChild::RegisterClass();
            Quiet::RegisterClass();
            ScriptBehaviourStandIn::RegisterClass();
            RegisterMoreClasses();
        };
        options.registerHandlers = [this] { RegisterHandlers(); };
        return options;
    }

    // Further classes of a test, registered before the classes are numbered.
    virtual void RegisterMoreClasses() {}

    // The handlers of the test, registered between the class Initialise callbacks and the
    // matrix. By default the probes listen to the entity messages and the application events.
    virtual void RegisterHandlers()
    {
        MessageTable& table = MessageTable::Get();
        for (MessageDescriptor* descriptor :
             {&LayerOrTagChangedMessage, &ComponentRemovedMessage, &ApplicationPauseMessage, &TransformChangedMessage})
            table.RegisterHandler(Probe::typeRecord, *descriptor, &ProbeHandler, nullptr);
    }

    static void DestroyAllObjects()
    {
        DynamicArray<int32_t> ids(LabelTempArray);
        FindObjectIdsOfType(NativeObject::typeRecord, ids, false);
        for (const int32_t id : ids)
            DestroyObjectById(id);
    }

    static Entity* MakeEntity(const char* name, bool active = true, uint16_t tag = 0)
    {
        Entity* entity =
            static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->SetName(name);
        EntityTestAccess::SetActiveSelf(*entity, active);
        if (tag != 0)
            entity->SetTag(tag);
        return entity;
    }
    template <class T = Probe>
    static T* MakeComponent()
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    template <class T = Probe>
    static T* AddComponent(Entity* entity)
    {
        T* component = MakeComponent<T>();
        entity->AddComponentInternal(component);
        return component;
    }
    static std::vector<NativeObject*> Receivers()
    {
        std::vector<NativeObject*> receivers;
        for (const HandlerCall& call : HandlerLog())
            receivers.push_back(call.receiver);
        return receivers;
    }

    // The four-entity scene: an active untagged player with a probe and a quiet component,
    // an active camera tagged 5, two active enemies tagged 7 joined in that order, each with
    // a probe, and the second enemy also a probe child.
    struct Scene {
        Entity* player;
        Entity* camera;
        Entity* enemyA;
        Entity* enemyB;
    };
    static Scene MakeScene()
    {
        Scene scene{MakeEntity("Player"), MakeEntity("Camera", true, 5), MakeEntity("Enemy A", true, 7),
                    MakeEntity("Enemy B", true, 7)};
        AddComponent(scene.player);
        AddComponent<Quiet>(scene.player);
        AddComponent(scene.camera);
        AddComponent(scene.enemyA);
        AddComponent(scene.enemyB);
        AddComponent<ProbeChild>(scene.enemyB);
        for (Entity* entity : {scene.player, scene.camera, scene.enemyA, scene.enemyB})
            entity->OnLoaded(LoadMode::MadeByCode);
        HandlerLog().clear();
        return scene;
    }

    EngineTestStartup startup;
};
