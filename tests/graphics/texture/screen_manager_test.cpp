// The screen manager base: pending resolutions applied in one step, the full-screen switch and
// the closest-resolution search.

#include "graphics/texture/screen_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A platform that records what the base asks of it.
class RecordingScreen final : public ScreenManager {
public:
    // The defaulted comparison lets a test check all four arguments of a call in one expectation.
    struct Applied {
        int32_t width, height;
        bool fullScreen;
        int32_t refreshRate;
        bool operator==(const Applied&) const = default;
    };
    // Sets the current size that the base fills in for values left out. The recorder never changes
    // it, so it stays 1024 x 768 even after a resolution has been applied.
    RecordingScreen()
    {
        width = 1024;
        height = 768;
    }
    bool RequestResolution(int32_t w, int32_t h, bool full, int32_t rate) override
    {
        requested.push_back({w, h, full, rate});
        return true;
    }
    void ApplyResolution(int32_t w, int32_t h, bool full, int32_t rate) override { applied.push_back({w, h, full, rate}); }
    // The rate of 75 is used where no refresh rate is pending.
    DisplayMode GetCurrentDisplayMode() const override { return DisplayMode{width, height, 75}; }

    std::vector<Applied> requested;
    std::vector<Applied> applied;
};

TEST(ScreenManagerTest, PendingValuesApplyOnceWithTheCurrentOnesForTheRest)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyPending());
    EXPECT_TRUE(screen.applied.empty()) << "nothing pending calls nothing";

    // Only the width is pending; -1 keeps the current height of 768 and rate of 75, and 0 means
    // windowed.
    screen.SetPendingResolution(1280, -1, 0, -1);
    EXPECT_EQ(screen.GetPendingRefreshRate(), 75);
    EXPECT_TRUE(screen.ApplyPending());
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0], (RecordingScreen::Applied{1280, 768, false, 75}));
    EXPECT_FALSE(screen.ApplyPending()) << "nothing stays pending";

    // -1 as the full-screen argument means full screen, not keep.
    screen.SetPendingResolution(-1, -1, -1, 60);
    // Goes through RequestResolution and not ApplyResolution. The width is 1024 again, since the
    // 1280 applied earlier is no longer pending.
    screen.RequestPendingOrCurrent();
    ASSERT_EQ(screen.requested.size(), 1u);
    EXPECT_EQ(screen.requested[0], (RecordingScreen::Applied{1024, 768, true, 60}));
}

TEST(ScreenManagerTest, FullScreenChangesOnlyWhenItDiffers)
{
    RecordingScreen screen;
    // The screen starts windowed, so asking for windowed again must not reach the platform.
    screen.SetFullScreen(false);
    EXPECT_TRUE(screen.applied.empty());
    screen.SetFullScreen(true);
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0], (RecordingScreen::Applied{1024, 768, true, 75}));
}

TEST(ScreenManagerTest, TheClosestResolutionIsTheSmallestSumOfDifferences)
{
    const DisplayMode modes[] = {{640, 480, 60}, {1024, 768, 60}, {800, 600, 60}};
    int32_t width = -1;
    int32_t height = -1;
    // Only the first two modes are searched: 640 x 480 is off by 160 + 120 = 280 and 1024 x 768 by
    // 224 + 168 = 392. With the third mode included, the exact match wins with 0.
    EXPECT_EQ(FindClosestResolution(modes, 2, 800, 600, width, height), 0) << "280 against 392";
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(FindClosestResolution(modes, 3, 800, 600, width, height), 2);
    // Both are off by 100, so only a strictly smaller sum may replace the best so far.
    const DisplayMode ties[] = {{700, 600, 60}, {900, 600, 60}};
    EXPECT_EQ(FindClosestResolution(ties, 2, 800, 600, width, height), 0) << "a tie keeps the earlier";
    // With no modes the index is -1 and both outputs are set to 0, so the size found by the
    // previous search does not remain.
    EXPECT_EQ(FindClosestResolution(modes, 0, 800, 600, width, height), -1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

}  // namespace
