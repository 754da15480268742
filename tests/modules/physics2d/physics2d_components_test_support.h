/*
 * Starts an engine for each test and gives the test classes to observe it with. SetUp hands the
 * class and handler registration to the startup as callbacks, then makes the settings and installs
 * them; after that a test builds entities with Make, moves time with Step and looks at the
 * results. The contact recorder and the test joint get their messages through static handlers and
 * note them in static lists, which belong to the process and not to one test. The fixture empties
 * the recorder's log and action around each test, while the joint's list and switch are left to
 * the tests that use them.
 */
#pragma once
// The fixture of the 2D physics component tests: the engine started up to its message matrix
// with the serialize and runtime libraries and the 2D module (its classes, its world and its
// holder), settings made fresh in slot 16, the engine tuning put back afterwards, and helpers
// that build entities with transforms, rigid bodies and colliders.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/contact_tracker2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/sprite_query_slots.h"
#include "objects/transform/transform.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

// Every Physics2DTuning value, saved and put back.
struct TuningSnapshot2D {
    // Has to equal the number of pointers below. With fewer entries the rest of the array would be
    // null, and the constructor reads through each one.
    static constexpr int32_t Count = 13;
    // The squared limits are variables of their own, so they are saved beside the plain ones and
    // not worked out again.
    static inline float* const fields[Count] = {
        &Physics2DTuning::contactOffset,          &Physics2DTuning::bounceSpeedThreshold,
        &Physics2DTuning::linearCorrectionLimit,  &Physics2DTuning::angularCorrectionLimit,
        &Physics2DTuning::stepTranslationLimit,   &Physics2DTuning::stepTranslationLimitSquared,
        &Physics2DTuning::stepRotationLimit,      &Physics2DTuning::stepRotationLimitSquared,
        &Physics2DTuning::positionCorrectionRate, &Physics2DTuning::impactCorrectionRate,
        &Physics2DTuning::restDelay,              &Physics2DTuning::linearRestSpeed,
        &Physics2DTuning::angularRestSpeed};
    float values[Count];
    TuningSnapshot2D()
    {
        for (int32_t i = 0; i < Count; ++i)
            values[i] = *fields[i];
    }
    // Runs when the fixture is destroyed, which GoogleTest does after a failed assertion too, so
    // one test's tuning does not reach the next.
    ~TuningSnapshot2D()
    {
        for (int32_t i = 0; i < Count; ++i)
            *fields[i] = values[i];
    }
};

// A component that records the 2D contact messages reaching its entity (class 321), with an
// action a test may run inside each.
class ContactRecorder2D : public Component {
public:
    static constexpr int32_t PersistentId = 321;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<ContactRecorder2D, Component>("ContactRecorder2D"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ContactRecorder2D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    // One received message. Either record and copy are filled or other is, depending on the kind
    // of message.
    struct Event {
        std::string message;
        const ContactPair2D* record = nullptr;  // valid only inside the send
        // Taken during the send, so a test can look at the contact after record has stopped being
        // valid.
        ContactPair2D copy;                     // collisions
        Collider2D* other = nullptr;            // triggers
    };
    // Pairs of entity name and event in order of arrival, one list for all recorders, so the order
    // between entities can be checked too.
    static std::vector<std::pair<std::string, Event>>& Log()
    {
        static std::vector<std::pair<std::string, Event>> log;
        return log;
    }
    // One hook for all recorders. It runs after its event is logged and may send further messages
    // or empty the log.
    static inline void (*action)(ContactRecorder2D& receiver, const Event& event) = nullptr;

    static void Handle(NativeObject* receiver, int32_t messageId, MessageData* data)
    {
        auto& self = *static_cast<ContactRecorder2D*>(receiver);
        // A local event and not a reference into the log: an action that causes another message
        // makes the log grow, which can move its elements.
        Event event;
        // Messages carry an id, so the name is looked up in the same list that registers the
        // handlers. An id outside that list would leave the name empty.
        for (const MessageDescriptor* descriptor : Messages()) {
            if (descriptor->id == messageId)
                event.message = descriptor->name;
        }
        // The data's type tells the two kinds apart: a collider means a trigger message, and
        // anything else is taken as a contact pair. The handler may therefore be registered only
        // for messages with one of these two payloads.
        if (data->type == &Collider2D::typeRecord) {
            event.other = data->AsPointer<Collider2D>();
        } else {
            event.record = data->AsPointer<const ContactPair2D>();
            event.copy = *event.record;
        }
        // Logged before the action runs, so messages caused by the action come after this one.
        Log().emplace_back(self.GetName(), event);
        if (action != nullptr)
            action(self, event);
    }
    static std::vector<const MessageDescriptor*> Messages()
    {
        return {&CollisionBegin2DMessage, &CollisionStay2DMessage, &CollisionEnd2DMessage,
                &TriggerBegin2DMessage,   &TriggerStay2DMessage,   &TriggerEnd2DMessage};
    }
    static void RegisterHandlers()
    {
        // All six messages share one handler, so a message added to Messages is both received and
        // named without further changes.
        for (const MessageDescriptor* descriptor : Messages())
            MessageTable::Get().RegisterHandler(typeRecord, *descriptor, &Handle, nullptr);
    }
    // "entity message" lines of the log, then the log is emptied.
    static std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        for (const auto& [name, event] : Log())
            lines.push_back(name + " " + event.message);
        // Emptied here so that the next Take reports only what came in between.
        Log().clear();
        return lines;
    }
};

// The sprite renderer's class id on a bare component, for the fits to a sprite.
class SpriteRendererStandIn2D : public Component {
public:
    static constexpr int32_t PersistentId = SpriteRendererClassId;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<SpriteRendererStandIn2D, Component>("SpriteRendererStandIn2D"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    SpriteRendererStandIn2D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// Kinds of the effector and joint bases (classes 322 and 323) that the tests steer: an
// effector with a settable record count and mask that logs its steps, and a joint with a
// settable reaction that logs the break messages reaching it.
class TestEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 322;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestEffector2D, Effector2D>("TestEffector2D"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    uint32_t ContactRecordCount() const override { return records; }
    // One entry per call, so the list shows both how often the effector was stepped and with what
    // step.
    void ApplyStep(float fixedStep) override { steps.push_back(fixedStep); }
    bool RejectsAllContacts() const override { return rejectAll; }
    // Writes the base's fields directly and calls nothing else, so a test that needs contacts
    // already made to notice the change has to bring that about itself.
    void SetMask(bool use, uint32_t mask)
    {
        useColliderMask = use ? 1 : 0;
        colliderMask = LayerMask(mask);
    }

    uint32_t records = 0;
    bool rejectAll = false;
    std::vector<float> steps;
};

class TestJoint2D final : public JointComponent2D {
public:
    static constexpr int32_t PersistentId = 323;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestJoint2D, JointComponent2D>("TestJoint2D"); }
    static void RegisterHandlers() { MessageTable::Get().RegisterHandler(typeRecord, JointBroken2DMessage, &OnBroken, nullptr); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestJoint2D(MemoryLabel label, CreateMode mode) : JointComponent2D(label, mode) {}

    // Keeps the step it was asked with, so a test can check what the caller passed; askedStep is
    // mutable because this method is const.
    Vector2f GetReactionForce(float timeStep) const override
    {
        askedStep = timeStep;
        return force;
    }
    float GetReactionTorque(float) const override { return torque; }

    // What one break message carried, and the callback guard flags in force while it was handled.
    // After a run with destroyInHandler the receiver points to a destroyed joint: compare it, but
    // do not read through it.
    struct Break {
        const TestJoint2D* receiver;
        const void* data;
        uint32_t guard;
    };
    // Static, so it outlasts the joints and the test. A test that uses it or destroyInHandler sets
    // both to a known state first.
    static inline std::vector<Break> breaks;
    static inline bool destroyInHandler = false;
    static void OnBroken(NativeObject* receiver, int32_t, MessageData* data)
    {
        // Recorded before the destruction below, while the receiver still exists.
        breaks.push_back({static_cast<TestJoint2D*>(receiver), data->AsPointer<void>(), GetCallbackGuardFlags()});
        if (destroyInHandler)
            DestroyObjectChecked(receiver, false);
    }

    // Its reaction is the test's; it needs no engine joint.
    void CreateJoint() override {}

    Vector2f force;
    float torque = 0.0f;
    mutable float askedStep = 0.0f;
};

inline void RegisterTestClasses2D()
{
    ContactRecorder2D::RegisterClass();
    SpriteRendererStandIn2D::RegisterClass();
    TestEffector2D::RegisterClass();
    TestJoint2D::RegisterClass();
}

inline void RegisterTestHandlers2D()
{
    ContactRecorder2D::RegisterHandlers();
    TestJoint2D::RegisterHandlers();
}

// Holds only the closing half of the world's life: shutdown destroys it here, while the fixture
// passes CreateModuleWorld separately as beforeClassInitialise.
inline EngineTestLibrary Physics2DTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &Physics2D::RegisterClasses;
    library.shutdown = &Physics2D::DestroyModuleWorld;
    return library;
}

class Physics2DComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), Physics2DTestLibrary()};
        options.beforeClassInitialise = &Physics2D::CreateModuleWorld;
        options.registerClasses = &RegisterTestClasses2D;
        options.registerHandlers = &RegisterTestHandlers2D;
        // Static state from an earlier test is dropped before the engine starts, so startup cannot
        // call an old action.
        ContactRecorder2D::Log().clear();
        ContactRecorder2D::action = nullptr;
        // The options are moved from here, so every callback has to be set above this line.
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        settings = static_cast<Physics2DSettings*>(
            ProduceObject(&Physics2DSettings::typeRecord, 0, Label50, CreateMode::Normal));
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_NE(settings, nullptr);
        settings->Reset();
        // The settings take their slot before OnLoaded, so code run by that call can already find
        // them there.
        SetGlobalManager(Physics2DSettings::GlobalManagerSlot, settings);
        settings->OnLoaded(LoadMode::MadeByCode);
        // Engine and World dereference these pointers without a check of their own and rely on the
        // two assertions.
        ASSERT_NE(Physics2DWorld::Get(), nullptr);
        ASSERT_NE(Physics2DWorld::GetEngineWorld(), nullptr);
    }
    void TearDown() override
    {
        startup.Stop();
        // Cleared after Stop, so messages logged while the engine shuts down are dropped as well.
        ContactRecorder2D::Log().clear();
        ContactRecorder2D::action = nullptr;
    }

    static World2D& Engine() { return *Physics2DWorld::GetEngineWorld(); }
    static Physics2DWorld& World() { return *Physics2DWorld::Get(); }

    // An active entity with a transform, placed, then the named components.
    static Entity* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        // The position is set before the components are added, so a collider or body starts at its
        // place and is not moved there afterwards.
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, components);
        return entity;
    }
    template <class T>
    static T* Get(Entity* entity)
    {
        // The look-up takes derived classes too: Get<Collider2D> finds a BoxCollider2D. A cast
        // from that result to the exact class is up to the caller.
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    // Steps the module as the fixed-step hook does.
    static void Step(int32_t count = 1)
    {
        for (int32_t i = 0; i < count; ++i)
            World().FixedStep();
    }

    // Declared before startup, so it is built first and destroyed last: the tuning is saved before
    // the engine starts and put back after startup is gone.
    TuningSnapshot2D tuning;
    EngineTestStartup startup;
    Physics2DSettings* settings = nullptr;
};
