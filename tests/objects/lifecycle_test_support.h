#pragma once
// Fixtures of the object lifecycle tests: component classes registered under the persistent
// ids the engine's component rules name (with the bases the rules depend on), an enabled
// component that records its manager calls and its per-frame calls, a fake time source and
// a fake archive manager, over the entity start-up fixture.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "objects/asset_archive_manager_slots.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/time_source_slots.h"
#include "objects/transform/transform.h"
#include "tests/objects/entity_test_support.h"

// ---- An enabled component that records ------------------------------------------------------------

class Recorder : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 330;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, EnabledComponent::typeRecord, "Recorder", PersistentId,
                               &ConstructObject<Recorder>, sizeof(Recorder));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Recorder(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    // The call log shared by every recorder of a test: "<name>:<call>".
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

    void AddToManager() override
    {
        ++addCalls;
        flagSeenByAdd = IsAddedToManager();
    }
    void RemoveFromManager() override
    {
        ++removeCalls;
        flagSeenByRemove = IsAddedToManager();
    }
    void Update() override { Called("update"); }
    void FixedUpdate() override { Called("fixed"); }
    void LateUpdate() override { Called("late"); }
    void SetEnabledByte(uint8_t value) { enabled = value; }

    std::string label;
    std::function<void(Recorder&)> onUpdate;  // runs inside each per-frame call
    UpdateListNode updateNode{this};
    int addCalls = 0;
    int removeCalls = 0;
    bool flagSeenByAdd = false;
    bool flagSeenByRemove = true;

private:
    void Called(const char* what)
    {
        Log().push_back(label + ":" + what);
        if (onUpdate)
            onUpdate(*this);
    }
};

// ---- Component classes under the rule table's ids ---------------------------------------------

// One fixture class per persistent id; Abstract registers it with the shared null factory.
template <int32_t Id, bool Abstract = false>
class RuleComponent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = Id;
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const char* name, const TypeRecord& base)
    {
        RegisterRecord(typeRecord, &base, name, Id, Abstract ? &ReturnZero : &ConstructObject<RuleComponent>,
                       Abstract ? ClassFlagAbstract : 0, 0, sizeof(RuleComponent));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    RuleComponent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
};

using RendererClass = RuleComponent<25, true>;
using TextRendererClass = RuleComponent<102>;  // requires 23
using ColliderClass = RuleComponent<56, true>;
using BoxColliderClass = RuleComponent<65>;  // may repeat
using Rigidbody2DClass = RuleComponent<50>;
using Collider2DClass = RuleComponent<53, true>;
using BoxCollider2DClass = RuleComponent<61>;
using RigidbodyClass = RuleComponent<54>;
using JointClass = RuleComponent<57>;          // requires 54
using Body2DJointClass = RuleComponent<75>;    // requires 54, and here derives from 50
using SingletonClass = RuleComponent<248>;     // conflicts with itself
using PlainComponentClass = RuleComponent<143>;  // may not repeat

// ---- Assets for the collection ---------------------------------------------------------------------

// A material (21) that refers to a texture; a texture (28), a leaf class.
class FixtureMaterial : public NativeObject {
public:
    static constexpr int32_t PersistentId = 21;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "FixtureMaterial", PersistentId,
                       &ConstructObject<FixtureMaterial>, 0, 0, sizeof(FixtureMaterial));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FixtureMaterial(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
    int32_t textureId = 0;
};

class FixtureTexture : public NativeObject {
public:
    static constexpr int32_t PersistentId = 28;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "FixtureTexture", PersistentId,
                       &ConstructObject<FixtureTexture>, 0, 0, sizeof(FixtureTexture));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FixtureTexture(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

// An asset archive (142): never unloaded, and not destroyed through the checked path.
class FixtureArchive : public NativeObject {
public:
    static constexpr int32_t PersistentId = 142;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "FixtureArchive", PersistentId,
                       &ConstructObject<FixtureArchive>, 0, 0, sizeof(FixtureArchive));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FixtureArchive(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

// A mesh renderer whose materials a test sets; its references reach the collection through
// the fake generic walk below.
class FixtureMeshRenderer : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 23;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FixtureMeshRenderer(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    int32_t materialId = 0;
};

// The generic reference walk as the serialization library would give it: the fixture
// classes' reference fields.
struct FakeReferenceVisit {
    struct Visitor {
        ReferenceCallback callback;
        void* userData;
    };
    static inline Visitor visitor{};
    static inline int visits = 0;

    static void Install()
    {
        visits = 0;
        ObjectReferenceVisitSlots& slots = GetObjectReferenceVisitSlots();
        slots.Begin = [](ReferenceCallback callback, void* userData) -> void* {
            visitor = Visitor{callback, userData};
            return &visitor;
        };
        slots.Visit = [](void* opaque, NativeObject& object) {
            ++visits;
            Visitor& v = *static_cast<Visitor*>(opaque);
            if (object.GetTypeRecord() == &FixtureMaterial::typeRecord)
                v.callback(static_cast<FixtureMaterial&>(object).textureId, v.userData);
            if (object.GetTypeRecord() == &FixtureMeshRenderer::typeRecord) {
                auto& renderer = static_cast<FixtureMeshRenderer&>(object);
                v.callback(NativeObject::InstanceIdOrZero(renderer.GetEntity()), v.userData);
                v.callback(renderer.materialId, v.userData);
            }
        };
        slots.End = [](void*) {};
    }
    static void Uninstall() { GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{}; }
};

// ---- Fake services ----------------------------------------------------------------------------------

struct FakeTimeSource {
    static inline double fixedStepTime = 0;
    static inline double frameTime = 0;
    static inline double activeTime = 0;
    static inline int32_t frameCount = 0;

    static void Install()
    {
        fixedStepTime = frameTime = activeTime = 0;
        frameCount = 0;
        TimeSourceSlots& slots = GetTimeSourceSlots();
        slots.FixedStepTime = [] { return fixedStepTime; };
        slots.FrameTime = [] { return frameTime; };
        slots.ActiveTime = [] { return activeTime; };
        slots.FrameCount = [] { return frameCount; };
    }
    // The frame clock and the active clock together (no fixed step running).
    static void SetNow(double seconds) { frameTime = activeTime = seconds; }
    static void Uninstall() { GetTimeSourceSlots() = TimeSourceSlots{}; }
};

struct FakeArchiveManager {
    static inline std::vector<int32_t> held;

    static void Install()
    {
        held.clear();
        GetAssetArchiveManagerSlots().CollectHeldObjects = [](DynamicArray<int32_t>& out) {
            for (const int32_t id : held)
                out.PushBack(id);
        };
    }
    static void Uninstall() { GetAssetArchiveManagerSlots() = AssetArchiveManagerSlots{}; }
};

// ---- The fixture ------------------------------------------------------------------------------------

class LifecycleTest : public EntityTest {
protected:
    void RegisterMoreClasses() override
    {
        Recorder::RegisterClass();
        FixtureMaterial::RegisterClass();
        FixtureTexture::RegisterClass();
        FixtureArchive::RegisterClass();
        RendererClass::RegisterClass("Renderer", EnabledComponent::typeRecord);
        RegisterRecord(FixtureMeshRenderer::typeRecord, &RendererClass::typeRecord, "MeshRenderer", 23,
                       &ConstructObject<FixtureMeshRenderer>, 0, 0, sizeof(FixtureMeshRenderer));
        TextRendererClass::RegisterClass("TextRenderer", RendererClass::typeRecord);
        ColliderClass::RegisterClass("Collider", EnabledComponent::typeRecord);
        BoxColliderClass::RegisterClass("BoxCollider", ColliderClass::typeRecord);
        Rigidbody2DClass::RegisterClass("Rigidbody2D", Component::typeRecord);
        Collider2DClass::RegisterClass("Collider2D", EnabledComponent::typeRecord);
        BoxCollider2DClass::RegisterClass("BoxCollider2D", Collider2DClass::typeRecord);
        RigidbodyClass::RegisterClass("Rigidbody", Component::typeRecord);
        JointClass::RegisterClass("Joint", Component::typeRecord);
        Body2DJointClass::RegisterClass("Body2DJoint", Rigidbody2DClass::typeRecord);
        SingletonClass::RegisterClass("Singleton", EnabledComponent::typeRecord);
        PlainComponentClass::RegisterClass("PlainComponent", Component::typeRecord);
    }

    void TearDown() override
    {
        ObjectDeletionThread::Stop();
        FakeTimeSource::Uninstall();
        FakeArchiveManager::Uninstall();
        FakeReferenceVisit::Uninstall();
        Recorder::Log().clear();
        EntityTest::TearDown();
    }

    // An entity with a transform, active unless asked otherwise.
    static Entity* MakeEntityWithTransform(const char* name, bool active = true)
    {
        Entity* entity = MakeEntity(name, active);
        AddComponent<Transform>(entity);
        return entity;
    }
    static void Parent(Entity* child, Entity* parent)
    {
        Transform::SetParent(child->GetTransform(), parent->GetTransform(), 0);
    }
    // The label is moved in: copying text into the string, GCC 12 at -O3 reports an overlap
    // that cannot happen (-Wrestrict).
    static Recorder* MakeRecorder(std::string label)
    {
        Recorder* recorder = MakeComponent<Recorder>();
        recorder->label = std::move(label);
        return recorder;
    }
    static bool IsLive(int32_t instanceId) { return InstanceIdMap::Get()->Find(instanceId) != nullptr; }
    static const char* ClassOf(const Component* component)
    {
        return component != nullptr ? component->GetClassName() : "(null)";
    }
    static std::vector<std::string> ComponentClasses(const Entity* entity)
    {
        std::vector<std::string> names;
        for (uint32_t index = 0; index < entity->GetComponentCount(); ++index)
            names.emplace_back(entity->GetComponentAtIndex(index)->GetClassName());
        return names;
    }
};
