/*
 * Runs projector settings through ProjectorChecks::Correct, which edits them in place, and
 * compares the outcome with exact values. One table covers the clip planes of perspective and
 * orthographic projectors, and a second test covers the angle, aspect and size. Inputs are built
 * from the same minimum constants as the expected results, so changing a constant moves both
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/lighting/projector_checks.h"

namespace {

constexpr float Near = ProjectorChecks::MinimumNearClip;
constexpr float Depth = ProjectorChecks::MinimumDepthRange;
constexpr float Magnitude = ProjectorChecks::MinimumMagnitude;

ProjectorSettings Corrected(float nearClip, float farClip, bool orthographic)
{
    ProjectorSettings settings;
    settings.nearClip = nearClip;
    settings.farClip = farClip;
    settings.orthographic = orthographic ? 1 : 0;
    ProjectorChecks::Correct(settings);
    return settings;
}

}  // namespace

TEST(ProjectorChecksTest, ClipPlanesEndWithARangeToProjectInto)
{
    // A perspective near plane is raised first and the far plane is then measured from the raised
    // value, so 0 and 0 end as Near and Near + Depth. An orthographic projector may look backwards
    // or be reversed, so only a range that is too thin is widened, on the side where far already
    // lies: 5 - Near / 2 becomes 5 - Depth, not 5 + Depth.
    const struct {
        const char* what;
        float nearClip, farClip;
        bool orthographic;
        float nearAfter, farAfter;
    } cases[] = {
        {"perspective at zero", 0.0f, 0.0f, false, Near, Near + Depth},
        {"perspective behind", -3.0f, 10.0f, false, Near, 10.0f},
        {"perspective far too close", 1.0f, 1.0f + Depth / 2, false, 1.0f, 1.0f + Depth},
        {"perspective kept", 0.5f, 50.0f, false, 0.5f, 50.0f},
        {"orthographic equal", 5.0f, 5.0f, true, 5.0f, 5.0f + Depth},
        {"orthographic just below", 5.0f, 5.0f - Near / 2, true, 5.0f, 5.0f - Depth},
        {"orthographic behind, kept", -4.0f, -2.0f, true, -4.0f, -2.0f},
        {"orthographic reversed, kept", 3.0f, -3.0f, true, 3.0f, -3.0f},
    };
    for (const auto& c : cases) {
        const ProjectorSettings settings = Corrected(c.nearClip, c.farClip, c.orthographic);
        EXPECT_EQ(settings.nearClip, c.nearAfter) << c.what;
        EXPECT_EQ(settings.farClip, c.farAfter) << c.what;
    }
}

TEST(ProjectorChecksTest, TinyAnglesAspectsAndSizesKeepTheirSide)
{
    ProjectorSettings settings;
    // Negative zero counts as zero, not as a negative angle, and so becomes the positive minimum.
    // The signbit check below confirms the side.
    settings.fieldOfView = -0.0f;
    settings.aspectRatio = -Magnitude / 10;
    settings.orthographicSize = Magnitude / 10;
    ProjectorChecks::Correct(settings);
    EXPECT_EQ(settings.fieldOfView, Magnitude);
    EXPECT_FALSE(std::signbit(settings.fieldOfView));
    EXPECT_EQ(settings.aspectRatio, -Magnitude);
    EXPECT_EQ(settings.orthographicSize, Magnitude);

    // Values whose size exceeds the minimum pass through unchanged, negative ones included.
    settings.fieldOfView = -30.0f;
    settings.aspectRatio = 1.5f;
    settings.orthographicSize = 0.5f;
    ProjectorChecks::Correct(settings);
    EXPECT_EQ(settings.fieldOfView, -30.0f);
    EXPECT_EQ(settings.aspectRatio, 1.5f);
    EXPECT_EQ(settings.orthographicSize, 0.5f);
}
