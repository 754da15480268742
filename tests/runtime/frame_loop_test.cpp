#include "runtime/frame_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "tests/runtime/time_test_support.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<int32_t> calls;
// What the frame-active flag read, hook by hook, in call order.
std::vector<bool> activeSeen;

template <int32_t Slot>
void RecordHook()
{
    calls.push_back(Slot);
    activeSeen.push_back(GetFrameActiveFlag());
}

template <size_t... Index>
constexpr std::array<FrameHook, sizeof...(Index)> MakeRecordingHooks(std::index_sequence<Index...>)
{
    return {&RecordHook<int32_t(Index) + 1>...};
}
// Index slot - 1.
constexpr auto recordingHooks = MakeRecordingHooks(std::make_index_sequence<FrameHookTable::SlotCount>{});
FrameHook RecordingHook(FrameHookSlot slot) { return recordingHooks[size_t(slot) - 1]; }

std::vector<int32_t> displayCalls;
void RecordDisplay(int32_t display) { displayCalls.push_back(display); }

void Append(std::vector<int32_t>& order, int32_t first, int32_t last)
{
    for (int32_t slot = first; slot <= last; ++slot)
        order.push_back(slot);
}

// The frame's order with the given number of fixed-step passes, in slot numbers: the order
// table under test is written in names.
std::vector<int32_t> ExpectedOrder(int fixedPasses)
{
    std::vector<int32_t> order = {1, 2, 4, 3};
    Append(order, 5, 32);
    for (int pass = 0; pass < fixedPasses; ++pass)
        Append(order, 33, 43);
    Append(order, 44, 64);
    Append(order, 68, 69);
    Append(order, 65, 67);
    Append(order, 70, 87);
    order.push_back(99);
    Append(order, 89, 98);
    return order;
}

class FrameLoopTest : public TimeManagerFixture {
protected:
    void SetUp() override
    {
        TimeManagerFixture::SetUp();
        calls.clear();
        activeSeen.clear();
        displayCalls.clear();
        FrameHookTable& table = FrameHookTable::Get();
        for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
            table.SetHook(FrameHookSlot(slot), recordingHooks[slot - 1]);
        table.SetDisplayHook(FrameHookSlot::DisplayPrepare, &RecordDisplay);
        table.SetDisplayHook(FrameHookSlot::DisplayPass, &RecordDisplay);
    }

    // A time manager in slot 7, reset at the present fake time.
    TimeManager& InstallTimeManager(float fixedDelta)
    {
        TimeManager& time = Make();
        time.SetFixedDeltaTime(fixedDelta);
        time.Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, &time);
        return time;
    }

    std::vector<int32_t> RunFrame()
    {
        calls.clear();
        FrameLoop::RunFrame();
        return calls;
    }
};

void ReenterFrame()
{
    calls.push_back(-1);
    FrameLoop::RunFrame();
}

}  // namespace

TEST_F(FrameLoopTest, CallsTheMainSlotsInTheirOrderAndNeverTheSecondaryOnes)
{
    // No time manager in slot 7: no fixed pass. Every slot is filled, 88 and 100 to 108 too.
    const std::vector<int32_t> order = RunFrame();
    EXPECT_EQ(order, ExpectedOrder(0));
    EXPECT_EQ(order.size(), 98u - 11u);
    EXPECT_TRUE(displayCalls.empty());

    // Empty slots are skipped.
    FrameHookTable& table = FrameHookTable::Get();
    using enum FrameHookSlot;
    for (const FrameHookSlot slot : {FrameStart, VRPeripheralPolling, Slot33, CanvasHooksAfterLateUpdate, RunVREndOfFrame})
        ASSERT_TRUE(table.SetHook(slot, nullptr));
    std::vector<int32_t> expected = ExpectedOrder(0);
    std::erase_if(expected, [](int32_t slot) { return slot == 1 || slot == 4 || slot == 66 || slot == 99; });
    EXPECT_EQ(RunFrame(), expected);
}

TEST_F(FrameLoopTest, TheFixedStepLoopRunsAsOftenAsTheTimeManagerSaysAStepIsDue)
{
    constexpr float FixedDelta = 1.0f / 64.0f;
    TimeManager& time = InstallTimeManager(FixedDelta);
    time.Update();  // skipped: frame time 0
    EXPECT_EQ(RunFrame(), ExpectedOrder(1)) << "the forced pass after a reset";
    time.Update();  // the nominal delta, 0.02 s: one fixed delta fits
    EXPECT_EQ(RunFrame(), ExpectedOrder(1));

    FakeTimePlatform::now += 0.001;  // far less than a fixed delta
    time.Update();
    EXPECT_EQ(RunFrame(), ExpectedOrder(0));

    FakeTimePlatform::now += 5 * FixedDelta;
    time.Update();
    EXPECT_EQ(RunFrame(), ExpectedOrder(5));
    EXPECT_FALSE(time.IsInFixedStep());
    EXPECT_EQ(time.GetActiveSet(), time.GetFrameSet());  // frame values again after the loop
}

TEST_F(FrameLoopTest, AHookThatRunsAFrameGetsOneErrorAndTheOuterFrameCompletes)
{
    FrameHookTable::Get().SetHook(FrameHookSlot::Wind, &ReenterFrame);
    std::vector<int32_t> expected = ExpectedOrder(0);
    for (int32_t& slot : expected)
        if (slot == 50)
            slot = -1;
    {
        ReportCapture reports;
        EXPECT_EQ(RunFrame(), expected);
        EXPECT_EQ(reports.CountContaining({"frame loop was entered again"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
    }
    FrameHookTable::Get().SetHook(FrameHookSlot::Wind, RecordingHook(FrameHookSlot::Wind));
    ReportCapture reports;
    EXPECT_EQ(RunFrame(), ExpectedOrder(0));
    EXPECT_EQ(reports.Count(), 0u);
}

// Slot 1 flips the process flag; every later hook, fixed passes included, still sees the
// value taken at the start of the frame.
void FlipGlobalFlag()
{
    RecordHook<1>();
    SetGlobalFlag(!GetGlobalFlag());
}

TEST_F(FrameLoopTest, TheFrameActiveFlagIsTakenOnceAndHoldsForTheWholeFrame)
{
    const bool formerFlag = GetGlobalFlag();
    TimeManager& time = InstallTimeManager(1.0f / 64.0f);
    FrameHookTable::Get().SetHook(FrameHookSlot::FrameStart, &FlipGlobalFlag);
    SetGlobalFlag(true);
    time.Update();
    activeSeen.clear();
    EXPECT_EQ(RunFrame(), ExpectedOrder(1));
    EXPECT_EQ(activeSeen, std::vector<bool>(activeSeen.size(), true));
    EXPECT_FALSE(GetGlobalFlag());
    activeSeen.clear();
    RunFrame();  // the next frame takes the flipped value
    EXPECT_EQ(activeSeen, std::vector<bool>(activeSeen.size(), false));
    SetGlobalFlag(formerFlag);
}

TEST_F(FrameLoopTest, SlotsOutsideTheTableOrOfTheWrongKindAreRefused)
{
    FrameHookTable& table = FrameHookTable::Get();
    // Values outside the table reach it only through a cast; they are refused all the same.
    using enum FrameHookSlot;
    for (const FrameHookSlot slot : {FrameHookSlot(0), FrameHookSlot(-3), FrameHookSlot(109), DisplayPrepare, DisplayPass}) {
        EXPECT_FALSE(table.SetHook(slot, &RecordHook<7>)) << int32_t(slot);
        EXPECT_EQ(table.GetHook(slot), nullptr) << int32_t(slot);
    }
    for (const FrameHookSlot slot : {CanvasHook103, VRAfterLateUpdate, FrameHookSlot(0)})
        EXPECT_FALSE(table.SetDisplayHook(slot, &RecordDisplay)) << int32_t(slot);
    EXPECT_EQ(table.GetHook(VREndOfFrame), RecordingHook(VREndOfFrame));

    CallDisplayPrepareHook(3);
    CallDisplayPassHook(4);
    EXPECT_EQ(displayCalls, (std::vector<int32_t>{3, 4}));
    table.SetDisplayHook(DisplayPass, nullptr);
    CallDisplayPassHook(5);  // empty: nothing
    EXPECT_EQ(displayCalls.size(), 2u);
}
