#pragma once
// AnalyticsUploadSettings: how a store's uploader shapes and paces its requests. Given by
// the analytics session and copied into the store. The addresses are settings so that no
// outside host is built in.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"

struct AnalyticsUploadSettings {
    // Form of a body when the batch has no key.
    static constexpr int32_t DocumentForm = 1;
    static constexpr int32_t SingleEventForm = 3;
    static constexpr uint32_t DefaultRetrySeconds = 60;

    int32_t bodyForm = DocumentForm;       // 1 JSON document, other values event lines
    uint32_t maxEventsPerRequest = 0;      // 0: no limit
    uint32_t maxBatchAgeSeconds = 0;       // 0: no limit; older batches are deleted unsent
    uint32_t burstSize = 0;                // 0: no limit
    uint32_t burstPauseSeconds = 0;        // pause after a burst; 0: none
    CoreString documentHeaderName = "common";
    CoreString lineHeaderName = "common";
    CoreString documentEventsName = "events";
    CoreString documentAddress;            // JSON-document posts and failure reports
    CoreString linesAddress;               // event-lines posts
    std::vector<uint32_t> retryDelays;     // empty: DefaultRetrySeconds always
};
