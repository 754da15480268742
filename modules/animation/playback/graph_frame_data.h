#pragma once
// GraphTime and GraphFrameData: a playback graph's clock, as every node of the graph receives
// it in PrepareFrame and ProcessFrame.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

// A time in seconds. A zero tick rate means the value holds seconds only; nothing here sets a
// rate, so ticks stay 0.
struct GraphTime {
    double seconds = 0.0;
    int64_t ticks = 0;
    uint32_t ticksPerSecond = 0;

    static GraphTime Add(const GraphTime& a, const GraphTime& b) { return {a.seconds + b.seconds, 0, 0}; }
};

struct GraphFrameData {
    uint32_t frameId = 0;          // moved on by every advance; 0 after an output is added
    GraphTime time;
    GraphTime previousTime;        // the time before the last advance
    float timeScale = 1.0f;        // the time manager's scale, copied at every advance
    uint8_t threadSafe = 1;        // from the last output's traversal
    uint32_t changeFlags = 0;      // ChangedTopology: a hash changed this frame; cleared by every advance
    ScriptObjectPtr userObject = nullptr;  // behind the graph's user-object handle, fetched at Start

    static constexpr uint32_t ChangedTopology = 1u << 0;
};
