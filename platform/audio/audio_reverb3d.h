#pragma once
// Reverb3D: a reverb sphere at a position. Inside the minimum distance the listener hears it
// whole, beyond the maximum not at all, and between them its weight falls linearly. All of a
// system's reverbs share one reverb unit (named Reverb3DUnitName), made with the first: each
// update (System::Update) gives it the properties of the active reverb that weighs most, its
// room level lowered by that weight, and feeds it every playing sound channel at the room
// level of the channel's reverb words (word 1, hundredths of a decibel). The unit's output
// goes to the system output directly, past the master group's chain.
//
// Main thread only; the unit runs on the mixing thread under the graph lock.

#include <cstdint>

#include "platform/audio/reverb_properties.h"

namespace AudioEngine {

class System;

// Nine characters and the terminator.
constexpr char Reverb3DUnitName[10] = "Reverb 3D";

class Reverb3D {
public:
    // position: three floats, or null to keep it; maximum below minimum is raised to it.
    int32_t Set3DAttributes(const float* position, float minimumDistance, float maximumDistance);
    int32_t Get3DAttributes(float* position, float* minimumDistance, float* maximumDistance) const;
    int32_t SetProperties(const ReverbProperties* properties);
    int32_t GetProperties(ReverbProperties* properties) const;
    // An inactive reverb weighs nothing.
    int32_t SetActive(bool active);
    int32_t GetActive(bool* active) const;
    int32_t Release();

    // The listener's weight at point: 1 inside the minimum distance, 0 beyond the maximum.
    float WeightAt(const float* point) const;

private:
    friend class System;
    System* system = nullptr;
    float position[3] = {};
    float minimumDistance = 0.0f;
    float maximumDistance = 0.0f;
    ReverbProperties properties;
    bool active = true;
};

}  // namespace AudioEngine
