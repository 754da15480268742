#pragma once
// The progress a wait for idle generated-material work reports: the caller's record
// {output, scale, total, done} grows its total by the requests collected when the wait begins
// and its done count by the requests that have left the collection since the last step; each
// step writes scale x done / total to the output. done never passes total.
//
// Main thread only (the wait loop).

#include <cstdint>

struct MaterialJobProgress {
    float* output = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
};

// Written instead of a fraction while the total is 0: nothing was asked for, and an outer bar
// that scaled this wait must not be pushed past its own part.
constexpr float MaterialJobProgressWithoutTotal = 0.0f;

class MaterialJobProgressTracker {
public:
    // progress may be null: the tracker then only follows the counts.
    MaterialJobProgressTracker(MaterialJobProgress* progress, int32_t collectedRequests);
    // One step of the wait loop with the number of requests still collected.
    void Step(int32_t requestsNow);

private:
    MaterialJobProgress* progress;
    int32_t lastRequests;
};
