#pragma once
// TimeSet: one clock of the time manager, a plain record copied as a whole.

struct TimeSet {
    double time;           // seconds
    double previousTime;   // seconds, before the last advance
    float delta;           // seconds, the last step
    float smoothedDelta;   // seconds
    float smoothingWeight; // weight accumulator of the smoothing (frame set only)
    float inverseDelta;    // 1 / delta, per second

    bool operator==(const TimeSet&) const = default;
};
