/*
 * Runs a DelayedCallScheduler against a fake clock and checks which callbacks and clean-ups it
 * calls, and in what order. The callbacks are plain functions that append the name found in their
 * user data to one static log. Most tests schedule Call records, then move the clock and run a
 * pass through RunAt, which empties the log first and returns what the pass wrote. The scheduler
 * is handed raw pointers to those records, so a record has to stay in place until its entry has
 * run, been cancelled or been cleared.
 */
#include "objects/delayed_call_scheduler.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Calls = std::vector<std::string>;

// The callbacks are plain function pointers and cannot capture a fixture, so they share this
// static log. It outlives a single test, which is why SetUp empties it.
Calls& CallLog()
{
    static Calls log;
    return log;
}

// User data: the name logged; the callback answers `result`.
struct Call {
    std::string name;
    int32_t result = 0;
    std::function<void()> action;
};

// The name is logged before the action runs, so whatever the action causes, such as the clean-up
// of an entry it cancels, appears after the caller's name.
int32_t Logged(NativeObject*, void* userData)
{
    Call& call = *static_cast<Call*>(userData);
    CallLog().push_back(call.name);
    if (call.action)
        call.action();
    return call.result;
}

// Casts to Call without a check, so it may only be paired with user data that is a Call;
// TargetedCall records have their own clean-up function.
void CleanedUp(void* userData) { CallLog().push_back("cleanup " + static_cast<Call*>(userData)->name); }

class DelayedCallSchedulerTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        CallLog().clear();
        LifecycleTest::SetUp();
        FakeTimeSource::Install();
        scheduler = static_cast<DelayedCallScheduler*>(
            ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The slot is what makes DelayedCallScheduler::Get() return this instance.
        SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);
        target = MakeEntity("Target");
    }
    // Targets the fixture's entity by instance id and hands over the address of `call`, not a
    // copy. A rate of 0 makes a one-shot entry; withCleanup set to false passes a null clean-up.
    void Schedule(Call& call, float delay, uint32_t flags, float rate = 0.0f, bool withCleanup = true)
    {
        scheduler->Schedule(&Logged, target->GetInstanceId(), delay, &call, rate, withCleanup ? &CleanedUp : nullptr,
                            flags);
    }
    // The clock stays at `now` afterwards, so entries scheduled next count their delay from there.
    // The log is returned by value and includes clean-ups as well as calls.
    Calls RunAt(double now, uint32_t mask)
    {
        CallLog().clear();
        FakeTimeSource::SetNow(now);
        scheduler->Run(mask);
        return CallLog();
    }

    // User data that outlives the scheduler, which the fixture's tear-down clears.
    Call& NewCall(const char* name, int32_t result = 0, std::function<void()> action = nullptr)
    {
        // A deque keeps references to its elements valid when it grows at the end. Tests hold
        // several Call references and the scheduler holds their addresses, which a growing vector
        // would break.
        return calls.emplace_back(Call{name, result, std::move(action)});
    }

    DelayedCallScheduler* scheduler = nullptr;
    Entity* target = nullptr;
    std::deque<Call> calls;
};

}  // namespace

TEST_F(DelayedCallSchedulerTest, EntriesRunInDueOrderTiesInSchedulingOrderAndOnlyWithAMatchingMask)
{
    Call& first = NewCall("first");
    Call& second = NewCall("second");
    Call& earlier = NewCall("earlier");
    Call& never = NewCall("never");
    Schedule(first, 1.0f, DelayedCallFrame);
    Schedule(second, 1.0f, DelayedCallFrame);
    Schedule(earlier, 0.5f, DelayedCallFrame);
    Schedule(never, 0.0f, DelayedCallNotBeforeNextFrame);  // bit 3 alone matches no pass
    EXPECT_EQ(DelayedCallScheduler::Get(), scheduler);
    EXPECT_TRUE(RunAt(2.0, DelayedCallBeforeFixedLoop).empty());
    EXPECT_EQ(RunAt(2.0, DelayedCallFrame), (Calls{"earlier", "first", "second"}));
    // 63 has bit 3 set too, so even a pass whose mask contains that bit leaves the entry alone,
    // although it has long been due.
    for (uint32_t mask : {1u, 2u, 4u, 16u, 32u, 63u})
        EXPECT_TRUE(RunAt(100.0, mask).empty());
    // With a null matcher the target id and the callback are enough to find the entry.
    EXPECT_TRUE(scheduler->HasCall(target->GetInstanceId(), &Logged, nullptr, nullptr));
    EXPECT_EQ(scheduler->EntryCount(), 1u);
}

// Zero-delay entries and delayed ones, on clocks that disagree, keep one order: due time, then
// scheduling order, whichever store holds them; cancelling and clearing follow the same order.
TEST_F(DelayedCallSchedulerTest, ZeroDelayAndDelayedEntriesKeepOneOrderOnEveryClock)
{
    FakeTimeSource::SetNow(1.0);
    FakeTimeSource::fixedStepTime = 0.5;
    // All entries here share one target and one callback, so only a matcher on the user data can
    // single out d.
    auto isD = [](void* userData, void*) { return static_cast<Call*>(userData)->name == "d"; };
    Call& d = NewCall("d");
    // Cancels d while the pass that would call it is already running. The action captures locals
    // by reference, so the entry for a must be gone before the test body ends; the final ClearAll
    // sees to that.
    Call& a = NewCall("a", 0, [&] { scheduler->Cancel(target->GetInstanceId(), &Logged, isD, nullptr); });
    Call& b = NewCall("b");
    Call& c = NewCall("c");
    Call& e = NewCall("e");
    Call& f = NewCall("f");
    Call& g = NewCall("g");
    Schedule(a, 0.0f, DelayedCallFrame);                          // due 1.0
    Schedule(b, 0.25f, DelayedCallFrame);                         // due 1.25
    Schedule(c, 0.0f, DelayedCallFixedStep | DelayedCallFrame);   // due 0.5, the fixed-step clock
    Schedule(d, 0.0f, DelayedCallFrame);                          // due 1.0
    Schedule(e, 0.0f, DelayedCallBeforeFixedLoop);                // due 1.0, the active clock
    Schedule(f, -0.5f, DelayedCallFrame);                         // due 0.5
    Schedule(g, 0.0f, DelayedCallFrame);                          // due 1.0
    EXPECT_EQ(scheduler->EntryCount(), 7u);
    // At 1.1 the order is c and f (due 0.5), then a, d, e and g (due 1.0), with ties in scheduling
    // order. a cancels d, so d leaves only its clean-up, and b waits for 1.25. The one-shots that
    // ran answered 0 and so log no clean-up.
    EXPECT_EQ(RunAt(1.1, DelayedCallFrame | DelayedCallFixedStep | DelayedCallBeforeFixedLoop),
              (Calls{"c", "f", "a", "cleanup d", "e", "g"}));
    EXPECT_EQ(scheduler->EntryCount(), 1u);
    EXPECT_EQ(RunAt(2.0, DelayedCallFrame), (Calls{"b"}));

    // Entries that stay behind (a mask that does not match) keep their places in the order.
    FakeTimeSource::SetNow(3.0);
    FakeTimeSource::fixedStepTime = 3.0;
    Schedule(a, 0.0f, DelayedCallFixedStep);  // no frame pass runs it
    Schedule(b, 0.5f, DelayedCallFrame);
    Schedule(c, 0.0f, DelayedCallFrame);
    Schedule(d, -1.0f, DelayedCallFrame);
    // d is due at 2.0, c at 3.0 and b at 3.5. a is also due at 3.0 but stays queued, so its
    // cancelling action does not run.
    EXPECT_EQ(RunAt(4.0, DelayedCallFrame), (Calls{"d", "c", "b"}));
    Schedule(e, 0.0f, DelayedCallFrame | DelayedCallWhenCleared);
    Schedule(f, 2.0f, DelayedCallFrame | DelayedCallWhenCleared);
    Schedule(g, -2.0f, DelayedCallFrame);
    CallLog().clear();
    scheduler->ClearAll();
    // The clock was left at 4.0, so the due times are g 2.0, a 3.0, e 4.0 and f 6.0. Only e and f
    // carry DelayedCallWhenCleared and get called; all four get their clean-up, even though e and
    // f answer 0.
    EXPECT_EQ(CallLog(), (Calls{"cleanup g", "cleanup a", "e", "cleanup e", "f", "cleanup f"}));
    EXPECT_EQ(scheduler->EntryCount(), 0u);
}

TEST_F(DelayedCallSchedulerTest, AnEntryScheduledInsideACallbackRunsInTheNextPass)
{
    Call& inner = NewCall("inner");
    // The inner entry is due at 1.0, the time of the running pass, so its due time alone would not
    // keep it out of that pass.
    Call& outer = NewCall("outer", 0, [&] { Schedule(inner, 0.0f, DelayedCallFrame); });
    Schedule(outer, 0.0f, DelayedCallFrame);
    EXPECT_EQ(RunAt(1.0, DelayedCallFrame), (Calls{"outer"}));
    // A pass with another mask in between neither runs the waiting entry nor loses it.
    EXPECT_TRUE(RunAt(1.0, DelayedCallBeforeFixedLoop).empty());
    EXPECT_EQ(RunAt(1.0, DelayedCallFrame), (Calls{"inner"}));
}

TEST_F(DelayedCallSchedulerTest, ALateRepeatingEntryCatchesUpOneIntervalPerPass)
{
    Call& tick = NewCall("tick");
    Schedule(tick, 0.5f, DelayedCallFrame, 0.5f);
    // Due at 0.5, 1.0, 1.5 and 2.0: the pass at 2.1 (1.6 s late) calls it once, and each
    // following pass once more until it has caught up.
    EXPECT_EQ(RunAt(2.1, DelayedCallFrame), (Calls{"tick"}));
    EXPECT_EQ(RunAt(2.1, DelayedCallFrame), (Calls{"tick"}));
    EXPECT_EQ(RunAt(2.1, DelayedCallFrame), (Calls{"tick"}));
    EXPECT_EQ(RunAt(2.1, DelayedCallFrame), (Calls{"tick"}));
    // After four calls the next due time is 2.5, which lies ahead of 2.1.
    EXPECT_TRUE(RunAt(2.1, DelayedCallFrame).empty());

    // With bit 3, further passes of the same frame skip it.
    Call& framed = NewCall("framed");
    // Removes the tick entry, still queued for 2.5, which would otherwise join the passes at 5.0.
    scheduler->Cancel(target->GetInstanceId(), &Logged, nullptr, nullptr);
    Schedule(framed, 0.5f, DelayedCallFrame | DelayedCallNotBeforeNextFrame, 0.5f, false);
    FakeTimeSource::frameCount = 1;
    EXPECT_EQ(RunAt(5.0, DelayedCallFrame), (Calls{"framed"}));
    // Scheduled at 2.1, the entry was first due at 2.6 and next at 3.1. Both are past at 5.0, so
    // it is the unchanged frameCount that holds the second call back.
    EXPECT_TRUE(RunAt(5.0, DelayedCallFrame).empty());
    FakeTimeSource::frameCount = 2;
    EXPECT_EQ(RunAt(5.0, DelayedCallFrame), (Calls{"framed"}));
}

TEST_F(DelayedCallSchedulerTest, CleanUpRunsForDeadTargetsAndOneShotsThatAnswerOne)
{
    Call& answersZero = NewCall("zero", 0);
    Call& answersOne = NewCall("one", 1);
    Call& orphan = NewCall("orphan");
    Schedule(answersZero, 0.0f, DelayedCallFrame);
    Schedule(answersOne, 0.0f, DelayedCallFrame);
    Entity* doomed = MakeEntity("Doomed");
    // Calls the scheduler directly because the Schedule helper uses the fixture's target, and this
    // entry needs one that can be destroyed before the pass.
    scheduler->Schedule(&Logged, doomed->GetInstanceId(), 0.0f, &orphan, 0.0f, &CleanedUp, DelayedCallFrame);
    NativeObject::Destroy(doomed);
    // Both one-shots have a clean-up function, but only the answer 1 makes the pass call it. The
    // orphan's callback is skipped because its target is gone, yet its clean-up still runs.
    EXPECT_EQ(RunAt(1.0, DelayedCallFrame), (Calls{"zero", "one", "cleanup one", "cleanup orphan"}));
    EXPECT_EQ(scheduler->EntryCount(), 0u);
}

TEST_F(DelayedCallSchedulerTest, CancelAndClearAllCallTheCleanUps)
{
    Call& kept = NewCall("kept");
    Call& cancelled = NewCall("cancelled");
    Call& whenCleared = NewCall("whenCleared");
    Call& deadWhenCleared = NewCall("dead");
    Schedule(kept, 5.0f, DelayedCallFrame);
    Schedule(cancelled, 1.0f, DelayedCallFrame);
    Schedule(whenCleared, 2.0f, DelayedCallFrame | DelayedCallWhenCleared);
    Entity* doomed = MakeEntity("Doomed");
    scheduler->Schedule(&Logged, doomed->GetInstanceId(), 3.0f, &deadWhenCleared, 0.0f, &CleanedUp,
                        DelayedCallWhenCleared);
    NativeObject::Destroy(doomed);

    auto isCancelled = [](void* userData, void*) { return static_cast<Call*>(userData)->name == "cancelled"; };
    // kept and whenCleared share the target and the callback with the cancelled entry, so only the
    // matcher spares them.
    scheduler->Cancel(target->GetInstanceId(), &Logged, isCancelled, nullptr);
    EXPECT_EQ(CallLog(), (Calls{"cleanup cancelled"}));
    EXPECT_FALSE(scheduler->HasCall(target->GetInstanceId(), &Logged, isCancelled, nullptr));

    CallLog().clear();
    scheduler->ClearAll();
    // Clearing follows the due times 2.0, 3.0 and 5.0. The entry with the dead target carries
    // DelayedCallWhenCleared as well, but gets only its clean-up.
    EXPECT_EQ(CallLog(), (Calls{"whenCleared", "cleanup whenCleared", "cleanup dead", "cleanup kept"}));
    EXPECT_EQ(scheduler->EntryCount(), 0u);
}

TEST_F(DelayedCallSchedulerTest, DestroyObjectDelayedDestroysThroughTheCheckedPath)
{
    ObjectDeletionThread::Start();
    Entity* doomed = MakeEntityWithTransform("Doomed");
    // The ids are read up front because the pointers must not be used once the entities are
    // destroyed.
    const int32_t doomedId = doomed->GetInstanceId();
    Entity* guarded = MakeEntityWithTransform("Guarded");
    const int32_t guardedId = guarded->GetInstanceId();
    DestroyObjectDelayed(doomed, 1.0f);
    DestroyObjectDelayed(guarded, 1.0f);
    EXPECT_TRUE(RunAt(0.5, DelayedCallFrame).empty());
    // Delayed destruction writes nothing to CallLog, so liveness by id is what shows that the due
    // time of 1.0 was respected.
    EXPECT_TRUE(IsLive(doomedId));

    // The checked path refuses inside physics callbacks; the entry is spent all the same.
    FakeTimeSource::SetNow(1.5);
    {
        ReportCapture capture;
        SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks);
        scheduler->Run(DelayedCallFixedStep);
        // Reset before the scheduler is destroyed below, so that the refusal does not carry over
        // to the later deletions.
        SetCallbackGuardFlags(0);
        EXPECT_EQ(capture.CountContaining({"inside physics"}), 2u);
    }
    EXPECT_TRUE(IsLive(doomedId));
    EXPECT_EQ(scheduler->EntryCount(), 0u);

    // Bit 6: the scheduler's own destruction still destroys the target.
    DestroyObjectDelayed(doomed, 10.0f);
    NativeObject::Destroy(scheduler);
    EXPECT_FALSE(IsLive(doomedId));
    // The entry for this entity was spent by the refused attempt, so the scheduler had nothing
    // left that would destroy it.
    EXPECT_TRUE(IsLive(guardedId));
    EXPECT_EQ(DelayedCallScheduler::Get(), nullptr);
}

namespace {

// A call record that names its own target, as a coroutine's wait names its owner.
struct TargetedCall {
    Call call;
    NativeObject* target = nullptr;
    // Written only by the callback, so it stays null when the entry is dropped without a call.
    NativeObject* reached = nullptr;
};

NativeObject* TargetOfCall(void* userData)
{
    return static_cast<TargetedCall*>(userData)->target;
}

// Answers 1, so a one-shot that runs in a pass also gets its clean-up.
int32_t LoggedTargeted(NativeObject* target, void* userData)
{
    auto& targeted = *static_cast<TargetedCall*>(userData);
    targeted.reached = target;
    CallLog().push_back(targeted.call.name);
    return 1;
}

void CleanedUpTargeted(void* userData) { CallLog().push_back("cleanup " + static_cast<TargetedCall*>(userData)->call.name); }

}  // namespace

// An entry that finds its target from its user data is called with what it finds, whatever the
// id names, dropped with only its clean-up once it finds none, and cleared the same way.
TEST_F(DelayedCallSchedulerTest, AnEntryThatFindsItsOwnTargetIsCalledOnlyWhileItFindsOne)
{
    Entity* other = MakeEntity("Other");
    // These records live on the stack, so all three entries must be gone before the test returns:
    // the pass spends two and ClearAll takes the third.
    TargetedCall kept{Call{"kept"}, other};
    TargetedCall gone{Call{"gone"}, nullptr};
    TargetedCall cleared{Call{"cleared"}, other};
    // The ids are the fixture's target, or none at all: neither is what the call reaches.
    scheduler->Schedule(&LoggedTargeted, target->GetInstanceId(), 0.0f, &kept, 0.0f, &CleanedUpTargeted,
                        DelayedCallFrame, &TargetOfCall);
    scheduler->Schedule(&LoggedTargeted, 0, 0.0f, &gone, 0.0f, &CleanedUpTargeted, DelayedCallFrame, &TargetOfCall);
    scheduler->Schedule(&LoggedTargeted, 0, 5.0f, &cleared, 0.0f, &CleanedUpTargeted,
                        DelayedCallFrame | DelayedCallWhenCleared, &TargetOfCall);
    EXPECT_EQ(RunAt(1.0, DelayedCallFrame), (Calls{"kept", "cleanup kept", "cleanup gone"}));
    // The id passed for this entry names the fixture's target, so reaching `other` proves that the
    // lookup function decides.
    EXPECT_EQ(kept.reached, other);
    EXPECT_EQ(gone.reached, nullptr);
    CallLog().clear();
    scheduler->ClearAll();
    EXPECT_EQ(CallLog(), (Calls{"cleared", "cleanup cleared"}));
    EXPECT_EQ(cleared.reached, other);
}
