/*
 * Lets a test see which physics messages reached which entity, and in what order. Each recorder
 * component has one handler per message kind, which turns the message into a log entry and then
 * runs the pending action if its name fits. The log and the action are shared by all recorders, so
 * the fixture resets both before and after each test. Classes and handlers are registered through
 * the start-up options, so a test only has to add a recorder to an entity, run its steps and read
 * the log.
 */
#pragma once
// Test support of the step's messages: recorder components that log every trigger, collision
// and joint-break message their entity receives, in one log shared by the test.

#include <string>
#include <vector>

#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics_event_records.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

struct LoggedMessage {
    std::string receiver;  // the receiving entity
    std::string message;
    std::string argument;  // the other collider's entity, or the collision's other side's
    float force = 0.0f;    // joint breaks
    // Filled for collision messages only, and only in part: events, side, impulse, velocity and
    // points are copied, while the body and collider pointers keep their defaults.
    CollisionRecord record;
};

inline std::vector<LoggedMessage>& EventLog()
{
    static std::vector<LoggedMessage> log;
    return log;
}

// An action a handler runs once, on the first message it logs of the given name.
struct LoggedAction {
    std::string message;
    // Null means that no action is waiting.
    void (*run)(Component& receiver, MessageData& data) = nullptr;
};
inline LoggedAction& PendingAction()
{
    static LoggedAction action;
    return action;
}

// The derived class is passed in because handlers are registered against its own type record, and
// the base has none.
template <class Self>
class EventRecorderBase : public Component {
public:
    EventRecorderBase(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    static void RegisterHandlers()
    {
        MessageTable& table = MessageTable::Get();
        // The number given to Handle is the index of the logged name and also decides how the data
        // is read: 0 to 2 as a collider, 3 to 5 as a collision record, 6 as a float. Message and
        // number have to stay paired.
        table.RegisterHandler(Self::typeRecord, TriggerBeginMessage, &Handle<0>, nullptr);
        table.RegisterHandler(Self::typeRecord, TriggerEndMessage, &Handle<1>, nullptr);
        table.RegisterHandler(Self::typeRecord, TriggerStayMessage, &Handle<2>, nullptr);
        table.RegisterHandler(Self::typeRecord, CollisionBeginMessage, &Handle<3>, nullptr);
        table.RegisterHandler(Self::typeRecord, CollisionEndMessage, &Handle<4>, nullptr);
        table.RegisterHandler(Self::typeRecord, CollisionStayMessage, &Handle<5>, nullptr);
        table.RegisterHandler(Self::typeRecord, JointBrokenMessage, &Handle<6>, nullptr);
    }

    template <int Kind>
    static void Handle(NativeObject* receiver, int32_t, MessageData* data)
    {
        static const char* const names[] = {"TriggerEnter", "TriggerExit",  "TriggerStay", "CollisionEnter",
                                            "CollisionExit", "CollisionStay", "JointBreak"};
        Component* self = static_cast<Component*>(receiver);
        LoggedMessage logged;
        logged.receiver = self->GetEntity()->GetName();
        logged.message = names[Kind];
        if (Kind <= 2) {
            logged.argument = data->AsPointer<Collider>()->GetEntity()->GetName();
        } else if (Kind <= 5) {
            const CollisionRecord* record = data->AsPointer<const CollisionRecord>();
            // Side 0 means the receiver is A, so the other is B, and the reverse for side 1. The
            // body is preferred to the collider, so a collider on a child entity is logged under
            // its body's entity.
            const Component* other = record->side == 0 ? (record->bodyB != nullptr ? static_cast<Component*>(record->bodyB)
                                                                                    : record->colliderB)
                                                       : (record->bodyA != nullptr ? static_cast<Component*>(record->bodyA)
                                                                                    : record->colliderA);
            logged.argument = other != nullptr ? other->GetEntity()->GetName() : "";
            logged.record.events = record->events;
            logged.record.side = record->side;
            logged.record.impulse = record->impulse;
            logged.record.relativeVelocity = record->relativeVelocity;
            logged.record.points.assign(record->points.begin(), record->points.end());
        } else {
            logged.force = data->AsFloat();
        }
        // Logged before the action runs, so the entry is there even if the action destroys the
        // receiver.
        EventLog().push_back(logged);
        LoggedAction& action = PendingAction();
        if (action.run != nullptr && action.message == logged.message) {
            // The action is taken out before it is called. It may cause further messages that come
            // back into this handler, and it would otherwise run again for them.
            auto run = action.run;
            action.run = nullptr;
            run(*self, *data);
        }
    }
};

// Wants collision and trigger messages.
class EventRecorder : public EventRecorderBase<EventRecorder> {
public:
    static constexpr int32_t PersistentId = 324;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<EventRecorder, Component>("EventRecorder"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    using EventRecorderBase::EventRecorderBase;
    uint32_t GetEntityFlags() const override { return 0x3; }
};

// Wants trigger-stay messages as well.
class StayRecorder : public EventRecorderBase<StayRecorder> {
public:
    static constexpr int32_t PersistentId = 325;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<StayRecorder, Component>("StayRecorder"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    using EventRecorderBase::EventRecorderBase;
    // This is the other recorder's 0x3 plus the bit 0x200, which is what asks for the trigger-stay
    // messages.
    uint32_t GetEntityFlags() const override { return 0x203; }
};

class Physics3DEventFixture : public Physics3DFixture {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = [] {
            EventRecorder::RegisterClass();
            StayRecorder::RegisterClass();
        };
        options.registerHandlers = [] {
            EventRecorder::RegisterHandlers();
            StayRecorder::RegisterHandlers();
        };
    }
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        EventLog().clear();
        PendingAction() = LoggedAction{};
    }
    void TearDown() override
    {
        EventLog().clear();
        PendingAction() = LoggedAction{};
        Physics3DFixture::TearDown();
    }

    // The log as "receiver message argument" lines, emptied.
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> lines;
        // A joint break has no argument, so its line ends in a space, as in "Door JointBreak ",
        // and an expected line has to include it. The force is not part of the line.
        for (const LoggedMessage& m : EventLog())
            lines.push_back(m.receiver + " " + m.message + " " + m.argument);
        EventLog().clear();
        return lines;
    }
};
