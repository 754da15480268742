/*
 * Tests TimeManager against a fake platform whose clock the tests move by hand: the frame clock,
 * the fixed steps, scaling, capture, pacing, smoothing and the object model's time source. A frame
 * here means moving the clock, calling Update, then calling StepFixed until it returns false.
 * After a reset the first update is skipped and the second uses a nominal delta, so tests of
 * measured time go through RunStartFrames first. The clock cases form a table of lambdas, each run
 * on a manager of its own with the fake platform installed afresh.
 */
#include "runtime/time_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "objects/time_source_slots.h"
#include "tests/runtime/time_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Clock = FakeTimePlatform;

// A fixed delta that binary floating point holds exactly, so step counts are exact.
constexpr float FixedDelta = 1.0f / 64.0f;

// Runs the steps that are due and counts them. The final call, which returns false, also leaves
// the fixed step and makes the frame set active again, so the active getters read frame values
// afterwards.
int DrainFixedSteps(TimeManager& time)
{
    int steps = 0;
    while (time.StepFixed())
        ++steps;
    return steps;
}

// From a fresh reset through the skipped first update and the nominal second one, so that
// the next update measures real time.
void RunStartFrames(TimeManager& time)
{
    time.Update();
    DrainFixedSteps(time);
    // This half second is not measured, since the second update uses the nominal delta. Draining
    // after both updates keeps start-up steps out of later counts.
    Clock::now += 0.5;
    time.Update();
    DrainFixedSteps(time);
}

class TimeManagerTest : public TimeManagerFixture {};

// The name goes into the failure trace, which tells the cases apart although they share one test.
struct TimeCase {
    const char* name;
    std::function<void(TimeManager&)> run;
};

}  // namespace

TEST_F(TimeManagerTest, ClockCases)
{
    const TimeCase cases[] = {
        {"the first update after a reset skips; one forced step at fixed time 0",
         [](TimeManager& time) {
             Clock::now += 1.0;
             time.Update();
             // A full second has passed on the clock, yet the skipped update leaves frame time at
             // 0 while still counting the frame.
             EXPECT_EQ(time.GetFrameTime(), 0.0);
             EXPECT_EQ(time.GetFrameCount(), 1);
             ASSERT_TRUE(time.StepFixed());
             EXPECT_EQ(time.GetFixedTime(), 0.0);
             EXPECT_TRUE(time.IsInFixedStep());
             EXPECT_EQ(time.GetActiveSet(), time.GetFixedSet());
             EXPECT_FALSE(time.StepFixed());
             EXPECT_FALSE(time.IsInFixedStep());
             EXPECT_EQ(time.GetActiveSet(), time.GetFrameSet());
         }},
        {"a long frame is clamped to the maximum delta and runs that many fixed steps",
         [](TimeManager& time) {
             // The fixed delta comes first because SetMaximumDelta does not go below it.
             time.SetFixedDeltaTime(FixedDelta);
             time.SetMaximumDelta(3 * FixedDelta);
             RunStartFrames(time);
             // The start frames have already moved both clocks, so the checks compare differences
             // and not absolute times.
             const double before = time.GetFrameTime();
             const double fixedBefore = time.GetFixedTime();
             // Ten deltas are 0.15625 s. The maximum cuts that to 3/64, or 0.046875 s, which holds
             // exactly three fixed steps.
             Clock::now += 10 * FixedDelta;
             time.Update();
             EXPECT_DOUBLE_EQ(time.GetFrameTime() - before, 3.0 * FixedDelta);
             EXPECT_FLOAT_EQ(time.GetActiveDelta(), 3 * FixedDelta);
             EXPECT_EQ(DrainFixedSteps(time), 3);
             EXPECT_DOUBLE_EQ(time.GetFixedTime() - fixedBefore, 3.0 * FixedDelta);
             EXPECT_LE(time.GetFixedTime(), time.GetFrameTime());  // never ahead of the frame clock
         }},
        {"a frame shorter than the fixed delta runs no fixed step; the unscaled clock is exact",
         [](TimeManager& time) {
             time.SetFixedDeltaTime(FixedDelta);
             RunStartFrames(time);
             const double before = time.GetFrameTime();
             Clock::now += 0.001;
             time.Update();
             EXPECT_DOUBLE_EQ(time.GetFrameTime() - before, 0.001);
             EXPECT_NEAR(time.GetUnscaledDelta(), 0.001, 1e-12);
             EXPECT_EQ(DrainFixedSteps(time), 0);
             Clock::now += 0.001;
             time.Update();
             EXPECT_EQ(DrainFixedSteps(time), 0);
             // One more step would put fixed time ahead of the frame clock, which is why none ran.
             EXPECT_GT(time.GetFixedTime() + FixedDelta, time.GetFrameTime());
         }},
        {"time scale 0 stops the frame clock and, after catching up, the fixed steps",
         [](TimeManager& time) {
             time.SetFixedDeltaTime(FixedDelta);
             RunStartFrames(time);
             Clock::now += 3 * FixedDelta;
             time.Update();  // three fixed steps now lag behind the frame clock
             // Set after the update and before any drain, so the three steps already owed stay
             // owed while the frame clock stands still.
             time.SetTimeScale(0.0f);
             const double frozen = time.GetFrameTime();
             const double realBefore = time.GetRealTimeSinceStart();
             for (int frame = 0; frame < 4; ++frame) {
                 Clock::now += 0.1;
                 time.Update();
                 EXPECT_EQ(time.GetFrameTime(), frozen);
                 // The first frozen frame works off the three owed steps; after that nothing is
                 // due, since frame time no longer grows.
                 EXPECT_EQ(DrainFixedSteps(time), frame == 0 ? 3 : 0);
             }
             // Four frames of 0.1 s: real time ignores the scale.
             EXPECT_NEAR(time.GetRealTimeSinceStart() - realBefore, 0.4, 1e-9);
             EXPECT_DOUBLE_EQ(time.GetRealTime(), Clock::now);
         }},
        {"a capture rate steps exactly, whatever the clock, and ignores the skip flag",
         [](TimeManager& time) {
             time.SetCaptureFramerate(25);
             // Waits of 0 and of 5 seconds both advance the frame clock by 1/25, or 0.04 s. No
             // start frames are needed, as the very first update is already exact.
             for (const double wait : {0.0, 5.0, 0.001, 0.3}) {
                 Clock::now += wait;
                 const double before = time.GetFrameTime();
                 EXPECT_EQ(time.Update(), 25);
                 EXPECT_DOUBLE_EQ(time.GetFrameTime() - before, 1.0 / 25.0);
             }
             time.ResetSceneLoadTime();  // sets the skip flag
             // Without a capture rate this update would leave the frame clock where it was.
             const double before = time.GetFrameTime();
             time.Update();
             EXPECT_DOUBLE_EQ(time.GetFrameTime() - before, 1.0 / 25.0);
         }},
        {"the setters keep the maxima at or above the fixed delta and clamp the fixed delta",
         [](TimeManager& time) {
             time.SetMaximumDelta(0.1f);
             // Raising the fixed delta to 0.5 pulls the maximum up from 0.1, and the inverse
             // becomes 1 / 0.5 = 2. Asking for 0.1 again then ends at 0.5, while 0.75 is accepted
             // as it is.
             time.SetFixedDeltaTime(0.5f);
             EXPECT_EQ(time.GetMaximumDeltaTime(), 0.5f);
             EXPECT_EQ(time.GetFixedSet().smoothedDelta, 0.5f);
             EXPECT_EQ(time.GetFixedSet().inverseDelta, 2.0f);
             time.SetMaximumDelta(0.1f);
             EXPECT_EQ(time.GetMaximumDeltaTime(), 0.5f);
             time.SetMaximumParticleDelta(0.2f);
             EXPECT_EQ(time.GetMaximumParticleDeltaTime(), 0.5f);
             time.SetMaximumDelta(0.75f);
             EXPECT_EQ(time.GetMaximumDeltaTime(), 0.75f);
             ReportCapture reports;
             time.SetFixedDeltaTime(0.0f);
             EXPECT_EQ(time.GetFixedDeltaTime(), TimeConstants::MinimumFixedDelta);
             // NaN compares false with every number, so the order of the comparisons in the clamp
             // decides where it lands; here it must be the minimum.
             time.SetFixedDeltaTime(std::numeric_limits<float>::quiet_NaN());
             EXPECT_EQ(time.GetFixedDeltaTime(), TimeConstants::MinimumFixedDelta);
             time.SetFixedDeltaTime(1.0e6f);
             EXPECT_EQ(time.GetFixedDeltaTime(), TimeConstants::MaximumFixedDelta);
             EXPECT_EQ(reports.Count(), 0u);  // clamped silently
         }},
        {"a time scale that is NaN or out of range is refused with one error",
         [](TimeManager& time) {
             // Sets a known scale first, so the check in the loop can tell a refused value from
             // one that was replaced.
             time.SetTimeScale(2.0f);
             for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -0.5f,
                                     TimeConstants::MaximumTimeScale * 2.0f,
                                     std::numeric_limits<float>::infinity()}) {
                 // A new capture on each pass keeps the count of one report separate for each bad
                 // value.
                 ReportCapture reports;
                 time.SetTimeScale(bad);
                 EXPECT_EQ(reports.CountContaining({"Time scale", "out of range"}), 1u) << bad;
                 EXPECT_EQ(reports.Count(), 1u);
                 EXPECT_EQ(time.GetTimeScale(), 2.0f);
             }
         }},
        {"frame-rate pacing: no rate never waits; a slow frame restarts the cadence",
         [](TimeManager& time) {
             Clock::now = 3.0;
             // A rate of zero or below does not wait but still records the frame start, which the
             // later waits are measured from.
             for (const float rate : {0.0f, -30.0f}) {
                 time.LimitFrameRate(rate);
                 EXPECT_EQ(time.GetState().lastFrameStart, Clock::now);
             }
             Clock::interactive = true;
             time.LimitFrameRate(100.0f);  // interactive, and the clock reads as the last frame's start
             EXPECT_TRUE(Clock::sleeps.empty());
             EXPECT_EQ(time.GetState().lastFrameStart, Clock::now);
             Clock::interactive = false;
             Clock::now += 0.0001;
             const double start = time.GetState().lastFrameStart;
             time.LimitFrameRate(100.0f);  // the frame took 0.1 ms; it waits out the period
             ASSERT_EQ(Clock::sleeps.size(), 1u);
             const double period = 1.0 / 100.0f - TimeConstants::PacingMargin;
             // A rate of 100 gives 0.01 s less the pacing margin, and the 0.0001 s already spent
             // is taken off the sleep.
             EXPECT_NEAR(Clock::sleeps[0], period - 0.0001, 1e-9);
             EXPECT_EQ(time.GetState().lastFrameStart, start + period);  // the cadence, not the wake-up
             Clock::now += 0.05;  // frame work longer than the period
             time.LimitFrameRate(100.0f);
             EXPECT_EQ(Clock::sleeps.size(), 1u);
             // The 0.05 s of work overran the period, so there is no sleep and the cadence starts
             // again from now instead of trying to catch up.
             EXPECT_EQ(time.GetState().lastFrameStart, Clock::now);
         }},
        {"a clock that stops ends the frame-rate wait after 1000 readings",
         [](TimeManager& time) {
             Clock::now = 2.0;
             // Used only to record 2.0 as the last frame's start.
             time.LimitFrameRate(0.0f);
             Clock::now = 2.001;
             Clock::sleepAdvancesClock = false;
             // Zeroed here so that only the readings of the next call are counted.
             Clock::readings = 0;
             time.LimitFrameRate(60.0f);
             EXPECT_EQ(Clock::sleeps.size(), 1u);
             EXPECT_GE(Clock::readings, TimeConstants::StalledClockReadings);
             // Leaves room for two readings outside the counted ones.
             EXPECT_LE(Clock::readings, TimeConstants::StalledClockReadings + 2);
             // The frame start becomes the stalled reading, not 2.0 plus the period.
             EXPECT_EQ(time.GetState().lastFrameStart, 2.001);
         }},
    };
    for (const TimeCase& timeCase : cases) {
        SCOPED_TRACE(timeCase.name);
        // Cases leave the clock, the sleep list and the flags changed. The last one expects a
        // single sleep although the case before it also left one, so the platform must start
        // afresh each time.
        FakeTimePlatform::Install();
        TimeManager& time = Make();
        timeCase.run(time);
    }
}

TEST_F(TimeManagerTest, SmoothingStartsAtTheDeltaAndSettlesTowardsIt)
{
    TimeManager& time = Make();
    RunStartFrames(time);  // the nominal update restarts the smoothing
    Clock::now += 0.01;
    time.Update();
    // The first measured frame has no history to blend with, so the smoothed value equals the
    // delta.
    EXPECT_FLOAT_EQ(time.GetActiveSmoothedDelta(), time.GetActiveDelta());
    for (int frame = 0; frame < 50; ++frame) {
        Clock::now += 0.03;
        time.Update();
    }
    EXPECT_NEAR(time.GetActiveSmoothedDelta(), 0.03f, 1e-4f);
    // The weight tends to the sum 1 + d + d*d + ..., which is 1 / (1 - d) for a decay of d; 50
    // frames bring it within the tolerance.
    EXPECT_NEAR(time.GetFrameSet().smoothingWeight, 1.0f / (1.0f - TimeConstants::SmoothingDecay), 1e-3f);
    EXPECT_FLOAT_EQ(time.GetFrameSet().inverseDelta, 1.0f / time.GetActiveDelta());
}

TEST_F(TimeManagerTest, SceneLoadTimeCountsFromTheLoad)
{
    TimeManager& time = Make();
    RunStartFrames(time);
    const double loadedAt = time.GetFrameTime();
    time.ResetSceneLoadTime();
    EXPECT_DOUBLE_EQ(time.GetTimeSinceSceneLoad(), 0.0);
    Clock::now += 0.2;
    time.Update();  // skipped
    EXPECT_EQ(time.GetFrameTime(), loadedAt);
    // The clock has not moved since the last update, yet time advances by the nominal delta, so
    // this step is not a measurement.
    time.Update();  // nominal
    EXPECT_FLOAT_EQ(static_cast<float>(time.GetTimeSinceSceneLoad()), TimeConstants::NominalDelta);
}

TEST_F(TimeManagerTest, ConsistencyRaisesBothMaximaToTheFixedDelta)
{
    TimeManager& time = Make();
    time.SetFixedDeltaTime(0.25f);
    time.SetMaximumDelta(0.25f);
    time.SetMaximumParticleDelta(0.25f);
    time.SetFixedDeltaTime(TimeConstants::MaximumFixedDelta);  // raises maximumDeltaTime only
    // Until this call the particle maximum is still 0.25, below the new fixed delta.
    time.CheckConsistency();
    EXPECT_EQ(time.GetMaximumParticleDeltaTime(), TimeConstants::MaximumFixedDelta);
    // Zero gives 1 instead of infinity, so callers can multiply by the result without a check.
    EXPECT_EQ(SafeReciprocal(0.0f), 1.0f);
    EXPECT_EQ(SafeReciprocal(4.0f), 0.25f);
}

TEST_F(TimeManagerTest, TheObjectModelTimeSourceReadsTheManagerInSlotSeven)
{
    InstallTimeSource();
    EXPECT_EQ(ReadFrameCount(), 0);  // no manager yet
    TimeManager& time = Make();
    SetGlobalManager(TimeManager::GlobalManagerSlot, &time);
    EXPECT_EQ(TimeManager::Get(), &time);
    RunStartFrames(time);
    // The count is two because the skipped update is counted as well as the nominal one.
    EXPECT_EQ(ReadFrameCount(), 2);
    EXPECT_EQ(ReadFrameTime(), time.GetFrameTime());
    EXPECT_EQ(ReadFixedStepTime(), time.GetFixedTime());
    EXPECT_EQ(ReadActiveTime(), time.GetActiveTime());
    NativeObject::Destroy(&time);
    // The manager has just been destroyed by hand, so the fixture's list must not go on naming it.
    made.clear();
    EXPECT_EQ(GetGlobalManager(TimeManager::GlobalManagerSlot), nullptr);  // a destroyed manager leaves its slot
    // With the slot empty again, the source falls back to 0 as it did at the start.
    EXPECT_EQ(ReadFrameCount(), 0);
}
