/*
 * Schedules named script calls on a behaviour with ScriptDelayedInvoke, steps frames and checks
 * what ran, what is still queued and which name strings are still held. Calls that ran show up in
 * `calls`, and queued ones in the scheduler's entry count. Scheduling goes through the native-call
 * boundary, so a refused rate ends as a pending exception in the fake runtime instead of leaving
 * the test. The count of outstanding string copies ties the two sides together: a pending entry
 * holds one name, and running out, cancelling or losing the target must give it back.
 */
#include "scripting/script_delayed_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/object_destruction.h"
#include "platform/script_runtime/script_native_call.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

class ScriptDelayedInvokeTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        mover = ScriptClassNamed("Mover");
        CountingMethod(mover, "Ping");
        CountingMethod(mover, "Pong");
        entity = MakeEntity("Holder");
        behaviour = AddBehaviour(entity, mover);
        ASSERT_NE(behaviour->Instance(), nullptr);
        // Drops whatever was recorded while the behaviour was being added, so that the tests count
        // from zero.
        calls.clear();
    }
    // Makes a new string on every call, so a name that matches an earlier one does so by its text
    // and not by being the same object.
    ScriptStringPtr Name(const char* text) { return ScriptString::NewFromUtf8(text); }
    // Through the native-call boundary, where the raise of an invalid rate ends.
    static void ScheduleAsScript(Behaviour* target, ScriptStringPtr name, float delay, float rate)
    {
        ScriptNativeCall<&ScriptDelayedInvoke::Schedule>::Call(target, name, delay, rate);
    }
    uint32_t OutstandingNames() const { return static_cast<uint32_t>(fake.OutstandingCopies()); }

    ScriptClassPtr mover = nullptr;
    Entity* entity = nullptr;
    Behaviour* behaviour = nullptr;
};

}  // namespace

TEST_F(ScriptDelayedInvokeTest, ARepeatRateOfZeroGivesOneCallAndAPositiveRateRepeats)
{
    ScheduleAsScript(behaviour, Name("Ping"), 0.25f, 0.0f);
    ScheduleAsScript(behaviour, Name("Pong"), 0.0f, 0.5f);
    EXPECT_EQ(fake.TakePendingException(), nullptr);
    // Twelve steps of 0.1 reach about 1.2: past the single call due at 0.25, and over two periods
    // of the 0.5 repeat.
    for (int frame = 0; frame < 12; ++frame)
        Frame(0.1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Mover.Ping"), 1);
    EXPECT_GE(std::count(calls.begin(), calls.end(), "Mover.Pong"), 2);
    EXPECT_EQ(OutstandingNames(), 1u) << "the one-shot name is released, the repeating one held";
    ScriptDelayedInvoke::CancelAll(behaviour);
    EXPECT_EQ(OutstandingNames(), 0u);
}

TEST_F(ScriptDelayedInvokeTest, AnInvalidRepeatRateRaisesAndSchedulesNothing)
{
    // The minimum itself is refused, so a valid repeat rate lies strictly above it. NaN has its
    // own entry because it compares false with everything, and a plain "too small" test would let
    // it through. Zero is absent because it asks for a single call.
    const float rates[] = {ScriptDelayedInvoke::MinimumRepeatRate, ScriptDelayedInvoke::MinimumRepeatRate / 2, 1e-30f,
                           -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float rate : rates) {
        ScheduleAsScript(behaviour, Name("Ping"), 0.0f, rate);
        ScriptExceptionPtr exception = fake.TakePendingException();
        ASSERT_NE(exception, nullptr) << "rate " << rate;
        EXPECT_EQ(fake.ClassNameOf(exception), "InvalidOperationException") << "the engine's kind before its class";
        EXPECT_EQ(scheduler->EntryCount(), 0u) << "rate " << rate;
    }
    EXPECT_EQ(OutstandingNames(), 0u);
}

TEST_F(ScriptDelayedInvokeTest, CancelAndPendingMatchNamesByteForByte)
{
    ScheduleAsScript(behaviour, Name("Ping"), 5.0f, 0.0f);
    ScheduleAsScript(behaviour, Name("Ping"), 6.0f, 0.0f);
    ScheduleAsScript(behaviour, Name("Pong"), 5.0f, 1.0f);
    EXPECT_TRUE(ScriptDelayedInvoke::IsPending(behaviour, Name("Ping")));
    EXPECT_FALSE(ScriptDelayedInvoke::IsPending(behaviour, Name("ping")));
    EXPECT_FALSE(ScriptDelayedInvoke::IsPending(behaviour, Name("Pin")));
    EXPECT_FALSE(ScriptDelayedInvoke::IsPending(behaviour, Name("Ping ")));
    EXPECT_TRUE(ScriptDelayedInvoke::IsAnyPending(behaviour));

    ScriptDelayedInvoke::Cancel(behaviour, Name("ping"));
    EXPECT_EQ(scheduler->EntryCount(), 3u);
    ScriptDelayedInvoke::Cancel(behaviour, Name("Ping"));
    EXPECT_EQ(scheduler->EntryCount(), 1u) << "both calls of the name";
    // Only the entry for "Pong" still holds a name; the strings made for the queries and cancels
    // above leave no copy behind.
    EXPECT_EQ(OutstandingNames(), 1u);
    EXPECT_FALSE(ScriptDelayedInvoke::IsPending(behaviour, Name("Ping")));
    EXPECT_TRUE(ScriptDelayedInvoke::IsPending(behaviour, Name("Pong")));

    // Another behaviour's calls are its own.
    Behaviour* other = AddBehaviour(MakeEntity("Other"), mover);
    ScheduleAsScript(other, Name("Ping"), 5.0f, 0.0f);
    ScriptDelayedInvoke::CancelAll(behaviour);
    EXPECT_FALSE(ScriptDelayedInvoke::IsAnyPending(behaviour));
    EXPECT_TRUE(ScriptDelayedInvoke::IsAnyPending(other));
    EXPECT_EQ(OutstandingNames(), 1u);
    ScriptDelayedInvoke::CancelAll(other);
    EXPECT_EQ(OutstandingNames(), 0u) << "each name released exactly once";
}

TEST_F(ScriptDelayedInvokeTest, ANanDelayRunsInTheNextPassAndADestroyedBehaviourOnlyReleasesTheName)
{
    ScheduleAsScript(behaviour, Name("Ping"), std::numeric_limits<float>::quiet_NaN(), 0.0f);
    ScheduleAsScript(behaviour, Name("Pong"), 0.05f, 0.0f);
    // One step of 0.1 makes both calls due. "Ping" comes first although its delay is NaN, so it is
    // ordered ahead of the 0.05 of "Pong".
    Frame(0.1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Mover.Ping", "Mover.Pong"})) << "in due-time order";

    calls.clear();
    ScheduleAsScript(behaviour, Name("Ping"), 0.0f, 0.5f);
    // The pending call is a repeating one, so it would hold its name indefinitely if the pass did
    // not drop entries whose target is gone.
    DestroyObjectChecked(entity, true);
    Frame(1.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(OutstandingNames(), 0u);

    // A null behaviour schedules for target 0, which never runs.
    ScheduleAsScript(nullptr, Name("Ping"), 0.0f, 0.0f);
    Frame(0.1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(OutstandingNames(), 0u);
}
