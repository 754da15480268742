// The frame hook table's fills under a filler's name: a slot another filler holds is refused
// with one report, the default hooks' overwrite stays, and a filler clears only its own slots.

#include "runtime/frame_hook_table.h"

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

void FirstHook() {}
void SecondHook() {}
void DefaultHook() {}
void FirstDisplay(int32_t) {}
void SecondDisplay(int32_t) {}

constexpr const char* Physics = "the 2D physics module";
constexpr const char* Navigation = "the navigation module";

// The process-wide table as the test found it, restored after.
class FrameHookTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = table;
        for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
            if (!table.SetHook(FrameHookSlot(slot), nullptr))
                table.SetDisplayHook(FrameHookSlot(slot), nullptr);
    }
    void TearDown() override { table = saved; }

    FrameHookTable& table = FrameHookTable::Get();
    FrameHookTable saved;
};

}  // namespace

TEST_F(FrameHookTableTest, AFillOfASlotAnotherFillerHoldsIsRefusedWithOneReportNamingBoth)
{
    using enum FrameHookSlot;
    ASSERT_TRUE(table.FillHook(Physics2DStep, &FirstHook, Physics));
    EXPECT_STREQ(table.GetFiller(Physics2DStep), Physics);
    {
        ReportCapture reports;
        EXPECT_FALSE(table.FillHook(Physics2DStep, &SecondHook, Navigation));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"slot 41", Physics, Navigation}), 1u);
        // Emptying it under another name is a fill too.
        EXPECT_FALSE(table.FillHook(Physics2DStep, nullptr, Navigation));
        EXPECT_EQ(reports.Count(), 2u);
    }
    EXPECT_EQ(table.GetHook(Physics2DStep), &FirstHook);
    // The filler itself may fill its slot again.
    ReportCapture reports;
    EXPECT_TRUE(table.FillHook(Physics2DStep, &SecondHook, Physics));
    EXPECT_EQ(table.GetHook(Physics2DStep), &SecondHook);
    // The per-display slots keep their fillers the same way.
    EXPECT_TRUE(table.FillDisplayHook(DisplayPass, &FirstDisplay, Physics));
    EXPECT_FALSE(table.FillDisplayHook(DisplayPass, &SecondDisplay, Navigation));
    EXPECT_EQ(table.GetDisplayHook(DisplayPass), &FirstDisplay);
    EXPECT_EQ(reports.Count(), 1u);
    // Slots of the wrong kind are refused as the plain fills refuse them, without a report.
    EXPECT_FALSE(table.FillHook(DisplayPrepare, &FirstHook, Navigation));
    EXPECT_FALSE(table.FillHook(FrameHookSlot(109), &FirstHook, Navigation));
    EXPECT_FALSE(table.FillDisplayHook(Wind, &FirstDisplay, Navigation));
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(FrameHookTableTest, TheDefaultHooksOverwriteAndAFilledSlotOfADefaultHookIsTaken)
{
    using enum FrameHookSlot;
    ASSERT_TRUE(table.FillHook(Wind, &FirstHook, Physics));
    // The core's own fill overwrites a filler's hook; the slot then has no filler.
    EXPECT_TRUE(table.SetHook(Wind, &DefaultHook));
    EXPECT_EQ(table.GetHook(Wind), &DefaultHook);
    EXPECT_EQ(table.GetFiller(Wind), nullptr);
    ReportCapture reports;
    EXPECT_TRUE(table.FillHook(Wind, &SecondHook, Navigation));
    EXPECT_EQ(table.GetHook(Wind), &SecondHook);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(FrameHookTableTest, AFillerClearsOnlyTheSlotsItHolds)
{
    using enum FrameHookSlot;
    table.FillHook(Physics2DStep, &FirstHook, Physics);
    table.FillHook(Physics2DPoses, &FirstHook, Physics);
    table.FillDisplayHook(DisplayPrepare, &FirstDisplay, Physics);
    table.FillHook(NavigationUpdate, &SecondHook, Navigation);
    table.SetHook(FrameStart, &DefaultHook);
    table.ClearHooksOf(Physics);
    EXPECT_EQ(table.GetHook(Physics2DStep), nullptr);
    EXPECT_EQ(table.GetHook(Physics2DPoses), nullptr);
    EXPECT_EQ(table.GetDisplayHook(DisplayPrepare), nullptr);
    EXPECT_EQ(table.GetFiller(Physics2DStep), nullptr);
    EXPECT_EQ(table.GetHook(NavigationUpdate), &SecondHook);
    EXPECT_EQ(table.GetHook(FrameStart), &DefaultHook);
    // Once cleared, another filler may take the slot.
    EXPECT_TRUE(table.FillHook(Physics2DStep, &SecondHook, Navigation));
}
