// The calls on a particle system as a whole and on its renderer, on the fake runtime: particles
// in and out of arrays bounded by their length, custom data and its refusals, playback, the
// current size, collision events and trigger particles in lists, the refused trigger offsets and
// kinds, the emission bound, and the renderer's meshes, streams and second material.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/vector4.h"
#include "modules/particles/particle_events.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

namespace {

// An exception raised with an empty message still prints its class and the separator, so this is
// the exact text for a missing component or object. The checks compare whole strings, so giving
// such a raise a message would fail them.
constexpr const char* WithoutMessage = "NullReferenceException: ";
constexpr const char* ListMessage = "NullReferenceException: The list is null";

// Remaining and start lifetime are equal, so the particle is newly born. The x position serves as
// a tag by which the tests recognise a particle after it has been copied.
ParticleRecord Living(float x, float lifetime = 5.0f)
{
    ParticleRecord record{};
    record.position[0] = x;
    record.size[0] = record.size[1] = record.size[2] = 1.0f;
    record.color = 0xFFFFFFFFu;
    record.remainingLifetime = lifetime;
    record.startLifetime = lifetime;
    return record;
}

// The text comes without the exception class, so compare it with Message() and not with Raised().
std::string OutOfRange(int32_t value, int32_t highest)
{
    return "Index " + std::to_string(value) + " is out of range: the highest allowed index is " + std::to_string(highest);
}

class ParticleComponentBindingsTest : public ParticleBindingTest {
protected:
    void SetUp() override
    {
        ParticleBindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the rest would go on to build a system on a runtime that failed to start.
        if (HasFatalFailure())
            return;
        system = MakeSystem();
        self = WrapperOf(system);
        ASSERT_NE(self, nullptr);
    }
    // The raised exception's message without its class, "" when none.
    std::string Message()
    {
        const std::string raised = Raised();
        // The first separator has to be the one found, because the message may hold another:
        // "IndexOutOfRangeException: Index 2 is out of range: the highest allowed index is 1" must
        // give all the text from "Index 2" on. A search from the end would leave only "the highest
        // allowed index is 1".
        const size_t colon = raised.find(": ");
        return colon == std::string::npos ? raised : raised.substr(colon + 2);
    }
    // Fills the system with particles whose x is their index, 0 to count - 1. The assertion leaves
    // only this helper when it fails, and the calling test runs on.
    void Give(uint32_t count)
    {
        std::vector<ParticleRecord> records;
        for (uint32_t index = 0; index < count; ++index)
            records.push_back(Living(float(index)));
        system->SetParticles(records.data(), count, count);
        ASSERT_EQ(system->ParticleCount(), count);
    }
    // The x positions start at 10, so a particle from a script array can't be mistaken for one of
    // the few that Give() put in the system.
    ScriptArrayPtr Particles(uint32_t count)
    {
        std::vector<ParticleRecord> records;
        for (uint32_t index = 0; index < count; ++index)
            records.push_back(Living(10.0f + float(index)));
        return ArrayOf(particleStruct, records);
    }

    ParticleSystem* system = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(ParticleComponentBindingsTest, ParticlesGoOutAndInBoundedByTheArraysLength)
{
    Give(4);
    EXPECT_EQ(CallParticle<int32_t>("GetParticles", self, Particles(10)), 4);
    // The shorter array bounds the copy. Its element 1 held x 11 before the call and must hold 1
    // afterwards, which is the system's own second particle.
    const ScriptArrayPtr two = Particles(2);
    EXPECT_EQ(CallParticle<int32_t>("GetParticles", self, two), 2);
    EXPECT_EQ(Element<ParticleRecord>(two, 1).position[0], 1.0f);
    EXPECT_EQ(CallParticle<int32_t>("GetParticles", self, ScriptArrayPtr(nullptr)), 0);

    struct Case {
        int32_t size;
        uint32_t kept;
    };
    // A size of -1 takes the whole array of ten, 3 takes the first three, 20 is cut to the array's
    // ten, and 0 leaves the system empty. Each case replaces what the one before it stored.
    for (const Case& entry : {Case{-1, 10}, Case{3, 3}, Case{20, 10}, Case{0, 0}}) {
        CallParticle<void>("SetParticles", self, Particles(10), entry.size);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(system->ParticleCount(), entry.kept) << "size " << entry.size;
    }
    EXPECT_TRUE(SettingsChanged(*system));
}

TEST_F(ParticleComponentBindingsTest, CustomDataRefusesANullListFirstThenAStreamOtherThanZeroOrOne)
{
    // The value size must equal that of the native vector, four floats of 4 bytes, because the
    // list's array is read and filled as Vector4f elements.
    const ScriptClassPtr vectorClass = EngineClass("Vector4f", nullptr,
                                                   ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 16});
    const ScriptClassPtr listClass = ListClassOf(vectorClass);
    Give(3);
    // Both arguments are wrong here, the list and stream 2, so the message shows which check comes
    // first.
    CallParticle<int32_t>("GetCustomData", self, ScriptObjectPtr(nullptr), int32_t(2));
    EXPECT_EQ(Raised(), ListMessage);
    // A null component alone would raise the empty message. Getting the list's message shows that
    // the list is checked before the component is looked up.
    CallParticle<void>("SetCustomData", ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr), int32_t(0));
    EXPECT_EQ(Raised(), ListMessage) << "before the component";
    const ScriptObjectPtr list = NewList(listClass, nullptr, 0);
    CallParticle<int32_t>("GetCustomData", self, list, int32_t(2));
    EXPECT_EQ(Message(), OutOfRange(2, 1));
    CallParticle<int32_t>("GetCustomData", self, list, int32_t(-1));
    EXPECT_EQ(Message(), OutOfRange(-1, 1));

    // A list whose count claims more than its array holds is read only as far as the array.
    const ScriptObjectPtr written = NewList(listClass, ArrayOf(vectorClass, std::vector<Vector4f>{{1, 2, 3, 4}}), 1000);
    // One vector is written for three particles, so the second and third have no value of their
    // own in the array.
    CallParticle<void>("SetCustomData", self, written, int32_t(1));
    EXPECT_EQ(Raised(), "");
    // The empty list had no array at all. The read must give it one with room for every living
    // particle and set its count to 3.
    EXPECT_EQ(CallParticle<int32_t>("GetCustomData", self, list, int32_t(1)), 3);
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(ListCount(list), 3);
    ASSERT_EQ(ScriptArray::Length(ListItems(list)), 3u);
    EXPECT_EQ(Element<Vector4f>(ListItems(list), 0).w, 4.0f);
    // The third particle reads zero, so nothing past the end of the one-element array was taken in
    // by the write, although the list claimed 1000 elements.
    EXPECT_EQ(Element<Vector4f>(ListItems(list), 2).x, 0.0f);
}

TEST_F(ParticleComponentBindingsTest, PlaybackCallsAnswerFalseAndStopKeepsOrRemovesTheLivingParticles)
{
    system->Play();
    Give(4);
    // The false answer is no sign of failure: the particle count and IsEmitting show that the stop
    // took effect. Behaviour 1 ends emission and keeps the four particles, and behaviour 0 then
    // removes them.
    EXPECT_FALSE(CallParticle<bool>("Stop", self, int32_t(1)));
    EXPECT_EQ(system->ParticleCount(), 4u);
    EXPECT_FALSE(CallParticle<bool>("IsEmitting", self));
    EXPECT_FALSE(CallParticle<bool>("Stop", self, int32_t(0)));
    EXPECT_EQ(system->ParticleCount(), 0u);
    EXPECT_TRUE(CallParticle<bool>("IsStopped", self));

    EXPECT_FALSE(CallParticle<bool>("Play", self));
    EXPECT_TRUE(CallParticle<bool>("IsPlaying", self));
    // Simulating leaves the system paused, so the playing state set by the Play call above is gone
    // afterwards.
    EXPECT_FALSE(CallParticle<bool>("Simulate", self, 0.5f, int32_t(1), int32_t(1)));
    EXPECT_TRUE(CallParticle<bool>("IsPaused", self));
    EXPECT_FALSE(CallParticle<bool>("IsPlaying", self));
    EXPECT_FALSE(CallParticle<bool>("Pause", self));
    EXPECT_FALSE(CallParticle<bool>("Clear", self));
    EXPECT_EQ(Raised(), "");
    // Every call is made as if it returned an int32, whatever it really returns. That is enough
    // here because the result is dropped and only the raise is looked at.
    for (const char* call : {"Play", "Pause", "Clear", "IsPlaying", "IsSystemAlive", "GetParticleCount"}) {
        CallParticle<int32_t>(call, ScriptObjectPtr(nullptr));
        EXPECT_EQ(Raised(), WithoutMessage) << call;
    }
}

TEST_F(ParticleComponentBindingsTest, TheCurrentSizeIn3DWithoutPerAxisSizesRepeatsTheFirstAxis)
{
    // The case depends on per-axis sizes being off. If a new system had them on, the expected
    // repetition of the first axis would not apply.
    ASSERT_FALSE(system->GetData().hasSize3D);
    ParticleRecord particle = Living(0.0f);
    // Three different sizes make the source of each result visible: (2, 5, 7) must come back as
    // (2, 2, 2), with no trace of the 5 or the 7.
    particle.size[0] = 2.0f;
    particle.size[1] = 5.0f;
    particle.size[2] = 7.0f;
    Vector3f size;
    CallParticle<void>("GetCurrentSize3D", self, &particle, &size);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(size, Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(CallParticle<float>("GetCurrentSize", self, &particle), 2.0f);
}

TEST_F(ParticleComponentBindingsTest, CollisionEventsIntoAListCountAllStoredEventsAndAnswerTheOthersOwn)
{
    Entity* wall = Entity::CreateWithComponents("wall", {"Transform"});
    Entity* floor = Entity::CreateWithComponents("floor", {"Transform"});
    const float zero[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0};
    // Two events belong to the wall and one to the floor, so the total of three differs from
    // either object's own count.
    for (Entity* target : {wall, wall, floor}) {
        ParticleCollisionEvent event;
        ParticleCollisionEvent::Make(event, zero, up, zero, 77, target->GetTransform()->GetInstanceId());
        system->GetData().collisionEvents.Add(event);
    }
    // The events are put in order after the last Add and before the first call that asks for those
    // of one object. Keep that order when adding events here.
    system->GetData().collisionEvents.Sort();
    const ScriptClassPtr listClass = ListClassOf(collisionEventStruct);
    const ScriptObjectPtr list = NewList(listClass, nullptr, 0);
    // The answer and the list's count differ on purpose: one event is the floor's own, while the
    // list is sized for all three stored events. A caller must go by the returned number and not
    // by the list's count.
    EXPECT_EQ(CallParticle<int32_t>("GetCollisionEventsIntoList", self, WrapperOf(floor), list), 1);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ListCount(list), 3);
    EXPECT_EQ(Element<ScriptCollisionEvent>(ListItems(list), 0).colliderId, 77);
    EXPECT_EQ(CallParticle<int32_t>("GetCollisionEventCount", self), 3);
    // The wall has two events but the array has room for one, so the call must stop at one.
    const ScriptArrayPtr array = ArrayOf(collisionEventStruct, std::vector<ScriptCollisionEvent>(1));
    EXPECT_EQ(CallParticle<int32_t>("GetCollisionEvents", self, WrapperOf(wall), array), 1) << "bounded by the array";

    CallParticle<int32_t>("GetCollisionEventsIntoList", self, WrapperOf(floor), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), ListMessage);
    CallParticle<int32_t>("GetCollisionEvents", self, ScriptObjectPtr(nullptr), array);
    EXPECT_EQ(Raised(), WithoutMessage);
}

TEST_F(ParticleComponentBindingsTest, TriggerParticlesRefuseAKindOrOffsetOutsideTheListBeforeWriting)
{
    Give(4);
    system->trigger->actions[ParticleTrigger::Enter] = ParticleTrigger::Callback;
    // The Enter list holds indices into the system's particles, here 1 and 3. Entry 1 of the list
    // is therefore particle 3, whose x is 3.
    system->GetData().triggerLists.Add(ParticleTrigger::Enter, 1);
    system->GetData().triggerLists.Add(ParticleTrigger::Enter, 3);
    const ScriptClassPtr listClass = ListClassOf(particleStruct);
    const ScriptObjectPtr read = NewList(listClass, nullptr, 0);
    EXPECT_EQ(CallParticle<int32_t>("GetTriggerParticles", self, int32_t(ParticleTrigger::Enter), read), 2);
    ASSERT_EQ(ListCount(read), 2);
    EXPECT_EQ(Element<ParticleRecord>(ListItems(read), 1).position[0], 3.0f);

    const ScriptObjectPtr written = NewList(listClass, Particles(1), 1);
    struct Case {
        int32_t kind;
        int32_t offset;
        std::string raised;
    };
    // Kinds run from 0 to 3. The highest offset is 2, the length of the Enter list and not its
    // last index, so an offset just past the last entry is not refused as out of range, while 3
    // is.
    const Case refused[] = {
        {4, 0, OutOfRange(4, 3)},
        {-1, 0, OutOfRange(-1, 3)},
        {ParticleTrigger::Enter, -1, OutOfRange(-1, 2)},
        {ParticleTrigger::Enter, 3, OutOfRange(3, 2)},
        {ParticleTrigger::Enter, std::numeric_limits<int32_t>::min(), OutOfRange(std::numeric_limits<int32_t>::min(), 2)},
    };
    for (const Case& entry : refused) {
        CallParticle<void>("SetTriggerParticles", self, entry.kind, written, entry.offset, int32_t(1));
        EXPECT_EQ(Message(), entry.raised) << entry.kind << " " << entry.offset;
    }
    // None of the refused calls may have stored the particle with x 10, so the four positions must
    // still be 0, 1, 2 and 3.
    std::vector<ParticleRecord> after(4);
    system->GetParticles(after.data(), 4, 4);
    for (uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(after[index].position[0], float(index)) << "particle " << index << " is unchanged";

    // Offset 1 with a count of 5 asks for more than the one particle in the list and the one entry
    // left in the trigger list. Only that entry is written, which replaces particle 3.
    CallParticle<void>("SetTriggerParticles", self, int32_t(ParticleTrigger::Enter), written, int32_t(1), int32_t(5));
    EXPECT_EQ(Raised(), "");
    system->GetParticles(after.data(), 4, 4);
    EXPECT_EQ(after[3].position[0], 10.0f);
    CallParticle<void>("SetTriggerParticles", self, int32_t(ParticleTrigger::Enter), ScriptObjectPtr(nullptr), 0, 1);
    EXPECT_EQ(Raised(), ListMessage);
    CallParticle<int32_t>("GetTriggerParticles", self, int32_t(ParticleTrigger::Enter), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), ListMessage);
}

TEST_F(ParticleComponentBindingsTest, EmittingWithParametersIsBoundedByTheMaximumCountAndNothingBelowOne)
{
    system->SetMaxParticles(50);
    ParticleEmitParameters parameters{};
    parameters.particle = Living(0.0f);
    parameters.lifetimeSupplied = 1;
    // Zero and negative counts emit nothing. The smallest int32 would become 2147483648 if it were
    // read as unsigned, and would then fill the system up to its limit.
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
        CallParticle<void>("EmitWithParams", self, &parameters, count);
        EXPECT_EQ(system->ParticleCount(), 0u) << count;
    }
    // The largest count must end at the limit of 50 without a raise, so the request is cut down
    // before any particles are made.
    CallParticle<void>("EmitWithParams", self, &parameters, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(system->ParticleCount(), 50u);
}

TEST_F(ParticleComponentBindingsTest, EmittingOneClampsTheCallersLifetimeAndGivesItTheEmitterVelocity)
{
    system->GetState().emitterVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    // The start lifetime is 2 and the remaining one is raised to 9, so the clamp has something to
    // cut: 9 becomes 2.
    ParticleRecord particle = Living(0.0f, 2.0f);
    particle.remainingLifetime = 9.0f;
    CallParticle<void>("EmitOne", self, &particle);
    EXPECT_EQ(Raised(), "");
    // These checks read the caller's own record, because the call writes the clamped lifetime and
    // the emitter velocity back through the pointer it was given.
    EXPECT_EQ(particle.remainingLifetime, 2.0f);
    EXPECT_EQ(particle.birthEmitterVelocity[1], 2.0f);
    EXPECT_EQ(system->ParticleCount(), 1u);
}

}  // namespace
