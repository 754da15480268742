// The render-and-present protocol of the default frame hooks on the recording device, through
// the graphics library's frame steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/graphics_engine_slots.h"
#include "graphics/texture/screen_manager.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_service_slots.h"
#include "runtime/runtime_service_slots.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t BeginFrameSlot = 131;
constexpr int32_t PresentFrameSlot = 132;

// Runs frames through FrameLoop with the default hooks installed and graphics switched on, then
// judges them by the calls the recording device logged. A case steers the frame through
// device->answers, which has to be set before RunFrame.
class FramePresentTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ScreenManager::Create();
        InstallGraphicsEngineSlots();
        FrameLoop::InstallDefaultHooks();
        SetGraphicsActive(true);
    }
    void TearDown() override
    {
        // Hook slots count from 1 up to and including SlotCount. The tables and flags cleared here
        // outlive the fixture, so a hook or flag left set would reach the next test.
        FrameHookTable& table = FrameHookTable::Get();
        for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
            table.SetHook(static_cast<FrameHookSlot>(slot), nullptr);
        GetFrameServiceSlots() = FrameServiceSlots{};
        GetRenderFrameSlots() = RenderFrameSlots{};
        GetEngineSequenceSlots() = EngineSequenceSlots{};
        GetApplicationShellSlots() = ApplicationShellSlots{};
        GetRuntimeServiceSlots() = RuntimeServiceSlots{};
        SetGraphicsActive(false);
        SetFrameEnded(false);
        SetPresentPending(false);
        // Taken down before the base fixture, the reverse of SetUp.
        ScreenManager::Destroy();
        RenderTest::TearDown();
    }
    size_t Count(int32_t slot) const
    {
        // Searches the device's entire log, so a count covers everything recorded before the call,
        // not just the latest frame.
        const std::vector<int32_t> slots = device->Slots();
        return size_t(std::count(slots.begin(), slots.end(), slot));
    }
};

}  // namespace

TEST_F(FramePresentTest, StatusOnePresentsTheRenderedFrameInTheSameFrame)
{
    device->answers.deviceStatus = 1;
    FrameLoop::RunFrame();
    EXPECT_EQ(Count(BeginFrameSlot), 1u);
    EXPECT_EQ(Count(PresentFrameSlot), 1u);
    EXPECT_FALSE(IsFrameEnded());
}

TEST_F(FramePresentTest, StatusZeroPresentsAtSlot16OfTheNextFrame)
{
    device->answers.deviceStatus = 0;
    FrameLoop::RunFrame();
    EXPECT_EQ(Count(PresentFrameSlot), 0u);
    // The ended flag carries the unpresented frame over into the next one; with status 1 it is
    // already false again when RunFrame returns.
    EXPECT_TRUE(IsFrameEnded());
    // Only slot 16 runs of the next frame: it presents the ended frame.
    FrameHookTable::Get().Call(FrameHookSlot::PresentPendingFrame);
    EXPECT_EQ(Count(PresentFrameSlot), 1u);
}

TEST_F(FramePresentTest, DeviceThatCannotRecoverSkipsTheRenderPassWithOneReport)
{
    device->answers.ready = false;
    device->answers.restoreSucceeds = false;
    // Has to exist before the frame runs, since the report is raised inside RunFrame.
    ReportCapture reports;
    FrameLoop::RunFrame();
    EXPECT_EQ(Count(BeginFrameSlot), 0u);
    // Stops the test here if nothing was reported, so that the next line never indexes an empty
    // list.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);
}
