// The progress of a wait for idle generated-material work: fractions of the grown total, a
// done count that never passes it, and a fixed value with nothing to wait for.

#include "graphics/generated/material_job_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(MaterialJobProgressTest, StepsWriteTheScaledFractionOfTheTotal)
{
    struct Case {
        const char* name;
        float scale, total, done;
        int32_t collected;
        std::vector<int32_t> requestsPerStep;
        std::vector<float> written;
        float finalDone;
    };
    const Case cases[] = {
        {"requests leave one by one", 1.0f, 0.0f, 0.0f, 4, {3, 1, 0}, {0.25f, 0.75f, 1.0f}, 4.0f},
        {"scaled, with a total carried in", 0.5f, 4.0f, 2.0f, 4, {2}, {0.5f * 4.0f / 8.0f}, 4.0f},
        // New requests arriving make the difference negative: done goes back, as counted.
        {"requests arriving meanwhile", 1.0f, 0.0f, 0.0f, 2, {0, 1}, {1.0f, 0.5f}, 1.0f},
        // Done is capped at the total.
        {"done past total", 1.0f, 2.0f, 3.0f, 0, {0}, {1.0f}, 2.0f},
        // Nothing asked for: the fixed value, never 0 / 0.
        {"nothing to wait for", 1.0f, 0.0f, 0.0f, 0, {0, 0}, {MaterialJobProgressWithoutTotal,
                                                            MaterialJobProgressWithoutTotal}, 0.0f},
    };
    for (const Case& c : cases) {
        float output = -1.0f;
        MaterialJobProgress progress{&output, c.scale, c.total, c.done};
        MaterialJobProgressTracker tracker(&progress, c.collected);
        for (size_t step = 0; step < c.requestsPerStep.size(); ++step) {
            tracker.Step(c.requestsPerStep[step]);
            EXPECT_FALSE(std::isnan(output)) << c.name;
            EXPECT_FLOAT_EQ(output, c.written[step]) << c.name << ", step " << step;
        }
        EXPECT_FLOAT_EQ(progress.done, c.finalDone) << c.name;
    }
}

TEST(MaterialJobProgressTest, WithoutARecordOnlyTheCountsMove)
{
    MaterialJobProgressTracker tracker(nullptr, 3);
    tracker.Step(1);
    tracker.Step(0);
    MaterialJobProgress noOutput{nullptr, 1.0f, 0.0f, 0.0f};
    MaterialJobProgressTracker withoutOutput(&noOutput, 2);
    withoutOutput.Step(0);
    EXPECT_FLOAT_EQ(noOutput.done, 2.0f);
}

}  // namespace
