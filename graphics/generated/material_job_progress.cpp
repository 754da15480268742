/*
 * Turns the falling count of collected requests into a scaled fraction, with the constructor
 * growing the total and Step the done part.
 */
#include "graphics/generated/material_job_progress.h"

#include <algorithm>

MaterialJobProgressTracker::MaterialJobProgressTracker(MaterialJobProgress* progress, int32_t collectedRequests)
    : progress(progress), lastRequests(collectedRequests)
{
    // Added, not assigned, so a record reused for several waits keeps its earlier total.
    if (progress != nullptr)
        progress->total += float(collectedRequests);
}

void MaterialJobProgressTracker::Step(int32_t requestsNow)
{
    if (progress != nullptr) {
        // With total 8, done 2 and the count falling from 6 to 3, done becomes 5.
        progress->done = std::min(progress->total, float(lastRequests - requestsNow) + progress->done);
        const float value =
            progress->total == 0.0f ? MaterialJobProgressWithoutTotal : progress->scale * progress->done / progress->total;
        if (progress->output != nullptr)
            *progress->output = value;
    }
    lastRequests = requestsNow;
}
