// Procedural draws: the refusals on devices that lack instancing or indirect arguments, and what
// they add to the frame statistics while the timer runs.

#include "graphics/draw_procedural.h"

#include <gtest/gtest.h>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// The numbers under which the recording device counts the two kinds of draw; CountOf takes them.
constexpr int32_t SlotDraw = 208;
constexpr int32_t SlotDrawIndirect = 209;

class DrawProceduralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GetGraphicsCaps gives a reference to state shared beyond this test, so the copy is put
        // back in TearDown after the capabilities were changed.
        saved = GetGraphicsCaps();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        DestroyGraphicsDevice(device);
        GetGraphicsCaps() = saved;
    }

    void Caps(bool instancing, bool indirect)
    {
        device->answers.supportsInstancing = instancing;
        device->answers.supportsIndirectArguments = indirect;
        // The answers must be set before they are reported. Tests call Caps again to switch
        // capabilities midway.
        device->ReportCapabilities();
    }

    GraphicsCaps saved;
    // Made by the member initializer, so the device exists before SetUp hands it to the thread;
    // each test gets its own.
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(DrawProceduralTest, InstancedDrawsNeedInstancing)
{
    Caps(false, false);
    ReportCapture reports;
    // One instance needs no instancing and is drawn; the next call, with two, is refused and
    // reported, so the draw count stays at 1.
    DrawProcedural(0, 3, 1);
    DrawProcedural(0, 3, 2);
    EXPECT_EQ(device->CountOf(SlotDraw), 1u);
    EXPECT_EQ(reports.CountContaining({"instanced drawing is not supported"}), 1u);
    Caps(true, false);
    DrawProcedural(0, 3, 2);
    EXPECT_EQ(device->CountOf(SlotDraw), 2u);
}

TEST_F(DrawProceduralTest, IndirectDrawsNeedBothCapabilitiesAndABuffer)
{
    const struct {
        bool instancing;
        bool indirect;
        uint32_t buffer;
        bool drawn;
        const char* report;
    } cases[] = {
        {true, true, 7, true, nullptr},
        {false, true, 7, false, "indirect drawing is not supported"},
        {true, false, 7, false, "indirect drawing is not supported"},
        {true, true, 0, false, "no argument buffer"},
    };
    for (const auto& test : cases) {
        Caps(test.instancing, test.indirect);
        ReportCapture reports;
        // All cases share one device and its recorded calls add up, so each case compares against
        // the count before its own draw.
        const size_t before = device->CountOf(SlotDrawIndirect);
        DrawProceduralIndirect(0, test.buffer, 16);
        EXPECT_EQ(device->CountOf(SlotDrawIndirect) - before, test.drawn ? 1u : 0u);
        EXPECT_EQ(reports.Count(), test.report != nullptr ? 1u : 0u);
        if (test.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({test.report}), 1u);
        }
    }
}

TEST_F(DrawProceduralTest, StatisticsCountOnlyWhileTiming)
{
    Caps(true, true);
    const FrameStatsCounters& counters = device->GetFrameStats().counters;
    DrawProcedural(0, 4, 3);
    // The draw above came before the timing began, so it left the counter at zero.
    EXPECT_EQ(counters.firstBlock[ProceduralStats::Draws], 0u);
    device->BeginFrameTiming();
    DrawProcedural(0, 4, 3);
    DrawProceduralIndirect(0, 5, 0);
    // The direct draw adds 4 vertices * 3 instances = 12, and the indirect draw adds 1.
    EXPECT_EQ(counters.firstBlock[ProceduralStats::Vertices], 12u + 1u);
    EXPECT_EQ(counters.firstBlock[ProceduralStats::DrawnVertices], 13u);
    EXPECT_EQ(counters.firstBlock[ProceduralStats::BatchedVertices], 13u);
    EXPECT_EQ(counters.firstBlock[ProceduralStats::Draws], 2u);
    EXPECT_EQ(counters.firstBlock[ProceduralStats::Batches], 2u);
    device->EndFrameTiming();
}

}  // namespace
