// Frame statistics: the render-target estimate, resets, the timer, and saving and restoring the
// counters on a device.

#include <gtest/gtest.h>

#include "graphics/frame_stats.h"
#include "graphics/graphics_device.h"
#include "graphics/recording_graphics_device.h"

namespace {

// Checks the statistics record alone first, then through a recording device that owns one. The
// render-target estimate, the counters, the accumulated times and the running timer share that
// record but have separate lifetimes. Each reset clears its own part, and a restore brings back
// counters and times while leaving the estimate and timer alone.
TEST(FrameStats, AFreshRecordHasTheDefaultEstimate)
{
    FrameStats stats;
    EXPECT_EQ(stats.renderTarget.width, 64);
    EXPECT_EQ(stats.renderTarget.samples, 0);
    EXPECT_EQ(stats.renderTarget.bytes, 0xC000u);
}

TEST(FrameStats, RenderTargetInfoCountsSamplesAndKeepsNegativeSizes)
{
    // The expected size is width * height * ((a + b) * samples + c), so c is not multiplied by
    // samples. Row three gives 100 * 10 * (12 * 4 + 2) = 50000.
    struct Case {
        int32_t width, height, a, c, b, samples;
        uint64_t expected;
    };
    const Case cases[] = {
        {100, 10, 4, 4, 4, 0, 100 * 10 * (8 + 4)},       // samples 0 count as one
        {100, 10, 4, 4, 4, 1, 100 * 10 * (8 + 4)},
        {100, 10, 4, 2, 8, 4, 100 * 10 * (12 * 4 + 2)},  // argument order A, C, B
        {100, 10, -1, -5, -2, -3, 100 * 10 * (12 * 4 + 2)},  // negatives keep the previous sizes
        // Wide 8192 x 8192 targets pass 32 bits.
        {8192, 8192, 16, 16, 16, 8, 8192ull * 8192ull * (32 * 8 + 16)},
        {-5, 10, 4, 4, 4, 1, 0},
    };
    // One record serves all rows, so their order matters: the row of negatives expects the sizes
    // and the 4 samples left by the row before it.
    FrameStats stats;
    for (const Case& c : cases) {
        stats.SetRenderTargetInfo(c.width, c.height, c.a, c.c, c.b, c.samples);
        EXPECT_EQ(stats.renderTarget.bytes, c.expected) << c.width << "x" << c.height << " samples " << c.samples;
        // The width is stored as given, even the -5 that makes the estimate 0.
        EXPECT_EQ(stats.renderTarget.width, c.width);
    }
    // The largest sizes saturate instead of wrapping.
    stats.SetRenderTargetInfo(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_EQ(stats.renderTarget.bytes, UINT64_MAX);
}

TEST(FrameStats, ResetsClearTheirOwnParts)
{
    FrameStats stats;
    stats.counters.dynamicBatches = 3;
    stats.counters.firstBlock[0] = 1;
    stats.counters.counterBytes[63] = 9;
    stats.counters.skinnedVertices[0] = 5;
    stats.counters.skinnedVertices[1] = 6;
    stats.counters.skinnedMeshes[1] = 7;
    stats.accumulatedTime1 = 2.0f;
    // Reset clears skinnedVertices[1] but leaves skinnedVertices[0] and the accumulated time,
    // which wait for ResetFrameTimes.
    stats.Reset();
    EXPECT_EQ(stats.counters.dynamicBatches, 0u);
    EXPECT_EQ(stats.counters.firstBlock[0], 0u);
    EXPECT_EQ(stats.counters.counterBytes[63], 0u);
    EXPECT_EQ(stats.counters.skinnedVertices[1], 0u);
    EXPECT_EQ(stats.counters.skinnedVertices[0], 5u);
    EXPECT_EQ(stats.accumulatedTime1, 2.0f);
    stats.ResetFrameTimes();
    EXPECT_EQ(stats.counters.skinnedVertices[0], 0u);
    EXPECT_EQ(stats.counters.skinnedMeshes[1], 0u);
    EXPECT_EQ(stats.accumulatedTime1, 0.0f);
    EXPECT_EQ(stats.renderTarget.bytes, 0xC000u);
}

TEST(FrameStats, TimingAccumulatesIntoTheChosenTime)
{
    FrameStats stats;
    stats.BeginTiming();
    EXPECT_TRUE(stats.IsTiming());
    stats.EndTimingInto2();
    EXPECT_FALSE(stats.IsTiming());
    // Zero is allowed because the clock may not advance between two such close calls.
    EXPECT_GE(stats.accumulatedTime2, 0.0f);
    EXPECT_EQ(stats.accumulatedTime1, 0.0f);
}

TEST(FrameStats, RestoreAfterSaveLeavesTheEstimateAndTimer)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    device->CountEvent();
    device->GetFrameStats().accumulatedTime2 = 1.5f;
    device->SaveStats();
    // This second event comes after the save, so the restore must bring the count back from 2 to
    // 1.
    device->CountEvent();
    device->GetFrameStats().SetRenderTargetInfo(200, 100, 4, 4, 4, 2);
    // Taken after the save: 200 * 100 * (8 * 2 + 4) = 400000, which the restore must not replace
    // with the saved record's estimate.
    const uint64_t estimate = device->GetFrameStats().renderTarget.bytes;
    device->BeginFrameTiming();
    device->RestoreStats();
    EXPECT_EQ(device->GetFrameStats().counters.eventCount, 1u);
    EXPECT_EQ(device->GetFrameStats().accumulatedTime2, 1.5f);
    EXPECT_EQ(device->GetFrameStats().renderTarget.bytes, estimate);
    EXPECT_TRUE(device->GetFrameStats().IsTiming());
    device->EndFrameTiming();
    device->ResetStats();
    EXPECT_EQ(device->GetFrameStats().counters.eventCount, 0u);
    DestroyGraphicsDevice(device);
}

}  // namespace
