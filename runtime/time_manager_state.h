#pragma once
// TimeManagerState: the time manager's whole live state, in declaration order. The state
// snapshot (time_state_snapshot.cpp) carries every field; the serialized settings are
// fixedSet.delta, maximumDeltaTime, timeScale and maximumParticleDeltaTime.

#include <cstdint>

#include "runtime/time_constants.h"
#include "runtime/time_set.h"

struct TimeManagerState {
    // fixedSet.delta is the fixed delta; smoothedDelta holds the same value, smoothingWeight
    // stays 0 and inverseDelta is the fixed rate.
    TimeSet fixedSet{};
    TimeSet frameSet{};
    // A copy of fixedSet during a fixed step, else of frameSet.
    TimeSet activeSet{};
    uint8_t skipNextUpdate = 0;
    uint8_t useNominalDeltaNext = 0;
    uint8_t forceFixedStep = 0;
    int32_t frameCount = 0;
    int32_t renderedFrameCount = 0;
    int32_t extraCounter = 0;  // carried by the snapshot only
    int32_t captureFramerate = 0;
    double realTimeOffset = 0.0;      // clock minus frame time after the last update
    double startClock = 0.0;          // clock at the last reset
    double sceneLoadOffset = 0.0;     // minus the frame time at the last scene load
    double realTimeSinceStart = 0.0;  // clock minus startClock at the last update
    double unscaledDelta = 0.0;       // real time between the last two updates
    uint8_t hold = 0;                 // while set, Update only counts frames
    uint8_t inFixedStep = 0;
    float timeScale = TimeConstants::DefaultTimeScale;
    float maximumDeltaTime = TimeConstants::DefaultMaximumDelta;                  // >= fixed delta
    float maximumParticleDeltaTime = TimeConstants::DefaultMaximumParticleDelta;  // >= fixed delta
    double lastFrameStart = 0.0;  // clock reading of the frame-rate pacing

    bool operator==(const TimeManagerState&) const = default;
};
