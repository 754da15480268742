/*
 * Drives a touch table the way a platform layer would: raw events go in through HandleEvent,
 * AdvanceFrame steps from frame to frame, and GetTouch gives back what a script would see in the
 * present frame. Phases, tap counts and deltas depend on both event times and frame steps, so the
 * order of events and AdvanceFrame calls in a case is part of what it checks. The fixture supplies
 * a table with multi-touch unlocked and a microsecond clock; the last two cases make their own
 * tables for other settings and frequencies.
 */
#include "runtime/touch_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/report_capture.h"

namespace {

constexpr int32_t Micro = 1000000;  // a counter frequency that counts microseconds

struct TouchTableTest : ::testing::Test {
    TouchTable table{1.0f, false};

    void Event(int32_t key, float x, float y, TouchPhase phase, int64_t time)
    {
        table.HandleEvent(key, x, y, phase, time, Micro);
    }
    // The touches of this frame, in slot order.
    std::vector<ScriptTouch> Touches() const
    {
        std::vector<ScriptTouch> touches;
        ScriptTouch touch{};
        // GetTouch answers false past the last touch of the frame, which ends the loop without a
        // separate count.
        for (int32_t n = 0; table.GetTouch(n, touch); ++n)
            touches.push_back(touch);
        return touches;
    }
    TouchPhase PhaseOfOnly() const
    {
        const std::vector<ScriptTouch> touches = Touches();
        EXPECT_EQ(touches.size(), 1u);
        // A failed EXPECT does not stop the function, so the empty list needs its own answer
        // instead of reading touches[0].
        return touches.empty() ? TouchPhase::Canceled : touches[0].phase;
    }
};

TEST_F(TouchTableTest, ATouchThatBeginsAndEndsInOneFrameShowsBothPhases)
{
    Event(7, 10, 10, TouchPhase::Began, 1000);
    Event(7, 10, 10, TouchPhase::Ended, 2000);
    // The end arrived in the same frame but is held back, so a script polling once a frame sees
    // Began, then Ended, then nothing.
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Began);
    table.AdvanceFrame();
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Ended);
    table.AdvanceFrame();
    EXPECT_TRUE(Touches().empty());
    ScriptTouch touch{};
    EXPECT_FALSE(table.GetTouch(0, touch));
}

TEST_F(TouchTableTest, QuickRepeatedTapsCountUpUntilTheIntervalOrRadiusIsPassed)
{
    // The tap radius is 1 x 160 x 0.25 = 40.
    struct Case {
        int64_t gap;  // microseconds after the first touch's last event
        float dx;
        int32_t tapCount;
    };
    // Both limits are exclusive: a gap of 399999 still counts up and 400000 does not, and 39.9 is
    // inside the radius while 40 is outside. The gap of -5000 puts the second touch at time 0,
    // before the first one, and it still counts as a repeat.
    const Case cases[] = {{399999, 0, 2}, {400000, 0, 1}, {1000, 39.9f, 2}, {1000, 40, 1}, {-5000, 0, 2}};
    for (const Case& c : cases) {
        // Clears the tap history of the previous case, which would otherwise count into this one.
        table.ResetAll();
        Event(1, 100, 100, TouchPhase::Began, 1000);
        table.AdvanceFrame();
        Event(1, 100, 100, TouchPhase::Ended, 5000);
        table.AdvanceFrame();
        // The second step gives a frame with no touch, so the tap count has to outlive the touch
        // that made it.
        table.AdvanceFrame();
        Event(1, 100 + c.dx, 100, TouchPhase::Began, 5000 + c.gap);
        const std::vector<ScriptTouch> touches = Touches();
        ASSERT_EQ(touches.size(), 1u) << c.gap;
        EXPECT_EQ(touches[0].tapCount, c.tapCount) << c.gap << " " << c.dx;
        EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    }
}

TEST_F(TouchTableTest, MovesChangeThePhaseOnlyOfStationaryTouchesPastTheThreshold)
{
    Event(1, 10, 10, TouchPhase::Began, 1000);
    Event(1, 20, 10, TouchPhase::Moved, 2000);
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Began);
    // The movement is recorded although the phase stays Began: 20 - 10 = 10. The next AdvanceFrame
    // sets the delta back to zero.
    EXPECT_EQ(Touches()[0].deltaPosition, Vector2f(10, 0));
    table.AdvanceFrame();
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Stationary);
    EXPECT_EQ(Touches()[0].deltaPosition, Vector2f(0, 0));
    // 0.4 away from the resting position of 20 is too little to leave Stationary; the next event
    // brings the distance to 0.9 and the phase changes.
    Event(1, 20.4f, 10, TouchPhase::Moved, 3000);
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Stationary);
    Event(1, 20.9f, 10, TouchPhase::Moved, 4000);
    EXPECT_EQ(PhaseOfOnly(), TouchPhase::Moved);
    // Measured from the previous event at 3000, although that one did not change the phase: 1000
    // microseconds are 0.001 s.
    EXPECT_FLOAT_EQ(Touches()[0].deltaTime, 0.001f);
    EXPECT_EQ(Touches()[0].startPosition, Vector2f(10, 10));
}

TEST_F(TouchTableTest, CancelMarksEveryOtherUnfinishedTouchForTheNextFrame)
{
    Event(1, 10, 10, TouchPhase::Began, 1000);
    Event(2, 50, 50, TouchPhase::Began, 1000);
    Event(3, 90, 90, TouchPhase::Began, 1000);
    table.AdvanceFrame();
    Event(1, 10, 10, TouchPhase::Canceled, 2000);
    std::vector<ScriptTouch> touches = Touches();
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Canceled);
    // Only the key named by the event is cancelled at once. The others show Canceled one frame
    // later, when the first has already gone.
    EXPECT_EQ(touches[1].phase, TouchPhase::Stationary);
    EXPECT_EQ(touches[2].phase, TouchPhase::Stationary);
    table.AdvanceFrame();
    touches = Touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Canceled);
    EXPECT_EQ(touches[1].phase, TouchPhase::Canceled);
    // Cancelled touches are still listed for their frame but no longer count as active.
    EXPECT_EQ(table.CountActive(), 0u);
}

TEST_F(TouchTableTest, ANewTouchTakesTheLowestFreeId)
{
    Event(1, 10, 10, TouchPhase::Began, 1000);
    Event(2, 300, 300, TouchPhase::Began, 1000);
    table.AdvanceFrame();
    Event(1, 10, 10, TouchPhase::Ended, 2000);
    table.AdvanceFrame();
    // Touch 0 expires (released) when an event comes more than the tap interval later.
    Event(3, 600, 600, TouchPhase::Began, 2000 + 400001);
    const std::vector<ScriptTouch> touches = Touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].touchId, 0);
    EXPECT_EQ(touches[0].position, Vector2f(600, 600));
    EXPECT_EQ(touches[1].touchId, 1);
    // The used ids are a bit mask: ids 0 and 1 give binary 11, which is 3.
    EXPECT_EQ(table.UsedIds(), 3u);
}

TEST_F(TouchTableTest, ATapBeganAndEndedInOneFrameFoldsIntoTheRepeatThatFollowed)
{
    Event(1, 10, 10, TouchPhase::Began, 1000);
    Event(1, 10, 10, TouchPhase::Ended, 2000);
    Event(1, 12, 10, TouchPhase::Began, 3000);
    // The repeat got a slot of its own, since the ended tap still holds id 0. Merging leaves one
    // touch with the lower id, the repeat's Began phase and a tap count of 2.
    ASSERT_EQ(Touches().size(), 2u);
    table.MergeSameFrameTaps();
    const std::vector<ScriptTouch> touches = Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].touchId, 0);
    EXPECT_EQ(touches[0].tapCount, 2);
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(table.UsedIds(), 1u);
}

TEST(TouchTable, WithMultiTouchOffOtherKeysAreDroppedOnceATouchIsActive)
{
    for (bool locked : {false, true}) {
        // With the second argument true, multi-touch cannot be switched on again later, which the
        // end of the loop checks.
        TouchTable table(1.0f, locked);
        table.SetMultiTouchEnabled(false);
        EXPECT_FALSE(table.IsMultiTouchEnabled());
        table.HandleEvent(1, 10, 10, TouchPhase::Began, 1000, Micro);
        table.HandleEvent(2, 90, 90, TouchPhase::Began, 1000, Micro);
        EXPECT_EQ(table.CountUpdatedThisFrame(), 1);
        table.AdvanceFrame();
        table.HandleEvent(2, 90, 90, TouchPhase::Began, 2000, Micro);
        // The held touch of key 1 still counts in the new frame, and the second Began of key 2 is
        // dropped again.
        EXPECT_EQ(table.CountUpdatedThisFrame(), 1);
        table.SetMultiTouchEnabled(true);
        EXPECT_EQ(table.IsMultiTouchEnabled(), !locked);
        table.HandleEvent(2, 90, 90, TouchPhase::Began, 3000, Micro);
        EXPECT_EQ(table.CountUpdatedThisFrame(), locked ? 1 : 2);
    }
}

TEST(TouchTable, CounterFrequenciesConvertToMicrosecondsAndBadEventsAreDropped)
{
    struct Case {
        int32_t frequency;
        int64_t first;
        int64_t second;
        float deltaTime;  // seconds
    };
    // Counts become whole microseconds by integer division. At 3000000 a second, 6000000 and
    // 9000000 turn into 2000000 and 3000000, one second apart; at 10000000 the 5000000 counts
    // between the events are 500000 microseconds.
    const Case cases[] = {
        {1000, 1, 3, 0.002f},                   // 1000 us per count
        {3000000, 6000000, 9000000, 1.0f},      // 3 counts per us
        {999999, 1000, 2000, 0.001f},           // 1000000 / 999999 = 1 us per count
        {10000000, 10000000, 15000000, 0.5f},
    };
    for (const Case& c : cases) {
        TouchTable table(1.0f, false);
        table.HandleEvent(1, 10, 10, TouchPhase::Began, c.first, c.frequency);
        table.HandleEvent(1, 10, 10, TouchPhase::Moved, c.second, c.frequency);
        ScriptTouch touch{};
        ASSERT_TRUE(table.GetTouch(0, touch));
        EXPECT_FLOAT_EQ(touch.deltaTime, c.deltaTime) << c.frequency;
    }

    TouchTable table(1.0f, false);
    ReportCapture reports;
    // A frequency of zero, a negative frequency and a negative key each cost one report and leave
    // the table empty.
    table.HandleEvent(1, 10, 10, TouchPhase::Began, 1000, 0);
    table.HandleEvent(1, 10, 10, TouchPhase::Began, 1000, -1000);
    table.HandleEvent(-1, 10, 10, TouchPhase::Began, 1000, Micro);
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(table.CountUpdatedThisFrame(), 0);
    EXPECT_EQ(table.UsedIds(), 0u);

    // Releasing a free slot: one error, nothing changes.
    reports.Clear();
    table.HandleEvent(1, 10, 10, TouchPhase::Began, 1000, Micro);
    // The one touch just begun took id 0, so slot 5 is free and holds the touch id -1.
    TouchRecord& freeSlot = table.Slot(5);
    table.ReleaseSlot(freeSlot);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(table.UsedIds(), 1u);
    EXPECT_EQ(freeSlot.touch.touchId, -1);
    EXPECT_EQ(table.CountUpdatedThisFrame(), 1);
    ScriptTouch touch{};
    EXPECT_FALSE(table.GetTouch(1, touch));
}

}  // namespace
