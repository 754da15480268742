// Collision events and trigger lists after an update: one message pair per target, sent
// with the particle callback guard; script reads of the 40-byte records and of the trigger
// lists, and writes back into them.

#include <cstring>
#include <vector>

#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Records the particle collision messages that reach its entity.
class ParticleCollisionRecorder final : public Component {
public:
    static constexpr int32_t PersistentId = 323;
    static inline TypeRecord typeRecord{};
    struct Received {
        Entity* receiver;
        Entity* argument;
        uint32_t guard;
    };
    // Shared by all recorders, so one list shows the order of messages across entities. It holds
    // plain entity pointers and outlives a test, which is why the test clears it both before
    // dispatching and at its end.
    static inline std::vector<Received> received;
    static void RegisterClass() { RegisterNativeClass<ParticleCollisionRecorder, Component>("ParticleCollisionRecorder"); }
    static void RegisterHandlers()
    {
        // The handler runs while the message is being delivered, so the flags it stores are those
        // in force during the send, not those before or after it.
        MessageTable::Get().RegisterHandler(
            typeRecord, ParticleCollisionMessage,
            [](NativeObject* receiver, int32_t, MessageData* data) {
                received.push_back({static_cast<Component*>(receiver)->GetEntity(), data->AsPointer<Entity>(),
                                    GetCallbackGuardFlags()});
            },
            nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ParticleCollisionRecorder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

class ParticleEventsTest : public ParticleSystemTest {
protected:
    // Hands the recorder's registration functions to the engine startup, since Target and
    // AddComponentsByName create the component by its class name.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = &ParticleCollisionRecorder::RegisterClass;
        options.registerHandlers = &ParticleCollisionRecorder::RegisterHandlers;
    }
    static Entity* Target(const char* name) { return Entity::CreateWithComponents(name, {"Transform", "ParticleCollisionRecorder"}); }
    // The marker goes into the point's x, the velocity's z and, times ten, the fourth value, so
    // two events for the same target still differ in their bytes.
    static ParticleCollisionEvent Event(int32_t target, float marker)
    {
        ParticleCollisionEvent event;
        const float point[3] = {marker, 1.0f, 2.0f};
        const float normal[3] = {0.0f, 1.0f, 0.0f};
        const float velocity[3] = {3.0f, 4.0f, marker};
        ParticleCollisionEvent::Make(event, point, normal, velocity, int32_t(marker * 10.0f), target);
        return event;
    }
};

TEST_F(ParticleEventsTest, EventsSendOneMessagePairPerTargetInTargetOrderUnderTheCallbackGuard)
{
    ParticleSystem* system = MakeSystem();
    Entity::AddComponentsByName(system->GetEntity(), {"ParticleCollisionRecorder"});
    Entity* first = Target("first");
    Entity* second = Target("second");
    Entity* gone = Target("gone");
    // Read before the entity is destroyed, because the pointer may not be used afterwards. The id
    // then stands for a target that went away between the collision and the dispatch.
    const int32_t goneId = gone->GetInstanceId();
    DestroyEntityHierarchy(gone);
    // The expected order follows instance ids, not creation, so the test finds out which entity
    // has the lower one.
    Entity* low = first->GetInstanceId() < second->GetInstanceId() ? first : second;
    Entity* high = low == first ? second : first;
    system->collision->enabled = 1;
    system->collision->sendCollisionEvents = 1;
    ParticleCollisionEvents& events = system->GetData().collisionEvents;
    events.Add(Event(high->GetInstanceId(), 1.0f));
    events.Add(Event(goneId, 2.0f));
    events.Add(Event(low->GetInstanceId(), 3.0f));
    events.Add(Event(high->GetInstanceId(), 4.0f));
    // Sorting by target brings the two events for the higher id together, though they were added
    // first and last. That is what lets them share one message pair.
    events.Sort();

    ParticleCollisionRecorder::received.clear();
    const uint32_t guardBefore = GetCallbackGuardFlags();
    system->DispatchEvents();
    EXPECT_EQ(GetCallbackGuardFlags(), guardBefore);
    Entity* own = system->GetEntity();
    const std::vector<ParticleCollisionRecorder::Received>& got = ParticleCollisionRecorder::received;
    // Two living targets with two messages each. The second event of the higher target adds none,
    // and neither does the event of the destroyed one.
    ASSERT_EQ(got.size(), 4u);
    // In each pair the system's own entity hears first, with the target as argument, then the
    // target hears with the system's entity as argument.
    const Entity* expected[4][2] = {{own, low}, {low, own}, {own, high}, {high, own}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].receiver, expected[i][0]) << i;
        EXPECT_EQ(got[i].argument, expected[i][1]) << i;
        // Bit 0 is set while a handler runs; the check after the dispatch shows that the flags
        // return to their earlier value.
        EXPECT_EQ(got[i].guard & 1u, 1u) << i;
    }

    // Scripts get the first 40 bytes of each event of the entity's target.
    ScriptCollisionEvent records[4];
    ASSERT_EQ(events.GetForEntity(high->GetInstanceId(), records, 4), 2u);
    // The higher target's events are the last two after sorting, which relies on the destroyed
    // entity's id sorting before it.
    const ParticleCollisionEvent* highEvents = &events[events.Count() - 2];
    EXPECT_EQ(std::memcmp(&records[0], &highEvents[0], sizeof(ScriptCollisionEvent)), 0);
    EXPECT_EQ(std::memcmp(&records[1], &highEvents[1], sizeof(ScriptCollisionEvent)), 0);
    // The last argument is the room in the caller's array: two events match, but one is written
    // and counted.
    EXPECT_EQ(events.GetForEntity(high->GetInstanceId(), records, 1), 1u);
    // The event of the destroyed target was added, yet asking by its id gives no records.
    EXPECT_EQ(events.GetForEntity(goneId, records, 4), 0u);
    ParticleCollisionRecorder::received.clear();
}

TEST_F(ParticleEventsTest, TriggerListsAreReadableOnlyForACallbackKind)
{
    ParticleSystem* system = MakeSystem();
    WriteParticles(*system, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}, std::vector<Vector3f>(3),
                   {10.0f, 10.0f, 10.0f});
    ParticleData& data = system->GetData();
    // The arguments are the list's kind and a particle index. List 1 becomes 2, 7, 0, in the order
    // of the calls, and the store holds particles 0 to 2.
    data.triggerLists.Add(1, 2);
    data.triggerLists.Add(1, 7);  // no longer in the store
    data.triggerLists.Add(1, 0);
    system->trigger->actions[1] = ParticleTrigger::CallbackAction;
    // Kind 0 gets an entry but another action, so its list must look empty to readers even though
    // it is not.
    system->trigger->actions[0] = 1;
    data.triggerLists.Add(0, 1);
    ParticleRecord records[4];
    struct Case {
        uint32_t kind;
        uint32_t count;
        uint32_t read;
    };
    // Kind 4 is outside the lists and counts as empty. Kind 1 counts three because the count
    // includes index 7, which reading skips.
    for (const Case& c : {Case{4, 0, 0}, Case{0, 0, 0}, Case{1, 3, 2}})
        EXPECT_EQ(system->GetTriggerParticleCount(c.kind), c.count) << c.kind;
    EXPECT_EQ(system->GetTriggerParticles(4, records, 4), 0u);
    EXPECT_EQ(system->GetTriggerParticles(0, records, 4), 0u);
    // Records are packed in list order without a hole for the skipped entry: particle 2 comes
    // first, then particle 0.
    ASSERT_EQ(system->GetTriggerParticles(1, records, 4), 2u);
    EXPECT_EQ(records[0].position[0], 2.0f);
    EXPECT_EQ(records[1].position[0], 0.0f);
    EXPECT_EQ(system->GetTriggerParticles(1, records, 1), 1u);

    // Written back past the list's end: reported, the earlier records kept.
    records[0].position[0] = 20.0f;
    records[1].position[0] = 21.0f;
    records[2].position[0] = 22.0f;
    {
        ReportCapture reports;
        // Starts at list entry 2 with three records. Entry 2 is particle 0, which takes 20; the
        // other two records lie past the end of the three-entry list, give one report between them
        // and make the call return false.
        EXPECT_FALSE(system->SetTriggerParticles(1, records, 2, 3));
        EXPECT_EQ(reports.CountContaining({"trigger list"}), 1u);
    }
    EXPECT_EQ(data.position[0].Floats()[0], 20.0f);
    EXPECT_EQ(data.position[0].Floats()[2], 2.0f);
    // Entry 0 is particle 2, so the single record passed here, with x = 21, lands there. Writing
    // goes by list entry, not by particle index.
    EXPECT_TRUE(system->SetTriggerParticles(1, records + 1, 0, 1));
    EXPECT_EQ(data.position[0].Floats()[2], 21.0f);

    // The update's dispatch empties the lists.
    system->DispatchEvents();
    EXPECT_EQ(data.triggerLists.Count(1), 0u);
}

}  // namespace
