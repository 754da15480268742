#pragma once
// DeviceFrameStatistics: a device's two frame-statistics records, the current one that drawing
// counts into and the saved copy that SaveStats and RestoreStats exchange counters with. Each
// keeps its own render-target estimate and timer.

#include "graphics/frame_stats.h"

class DeviceFrameStatistics {
public:
    FrameStats& Current() { return current; }
    const FrameStats& Current() const { return current; }
    const FrameStats& Saved() const { return saved; }
    void BeginTiming() { current.BeginTiming(); }
    void EndTiming() { current.EndTimingInto1(); }
    // The counters and both accumulated times go into the saved record and back; the
    // render-target estimate and the timer's start and running flag stay.
    void Save() { saved.CopyCountersFrom(current); }
    void Restore() { current.CopyCountersFrom(saved); }
    void CountEvent() { ++current.counters.eventCount; }
    void Reset() { current.Reset(); }

private:
    FrameStats current;
    FrameStats saved;
};
