#pragma once
// The transition curves by which a mixer moves a value from where a transition started (a)
// to its target (b) as the progress t runs from 0 to 1.

#include <cstdint>

enum class MixerTransitionType : uint32_t {
    Linear = 0,
    SmoothStep = 1,
    Squared = 2,
    SquareRoot = 3,
    StepAtStart = 4,
    StepAtEnd = 5,
};

namespace MixerTransition {

// Progress above which a step-at-start value has switched: the first advance of any length.
inline constexpr float StepAtStartThreshold = 0.0f;

// The value at progress t; b whenever a equals b, 0 for a type outside the table.
float Interpolate(uint32_t type, float a, float b, float t);

}  // namespace MixerTransition
