/*
 * Blends two values by a progress and a curve number, keeping no state.
 */
#include "modules/audio/mixer/mixer_transition.h"

#include <algorithm>
#include <cmath>

namespace MixerTransition {

float Interpolate(uint32_t type, float a, float b, float t)
{
    if (a == b)
        return b;
    switch (MixerTransitionType(type)) {
    case MixerTransitionType::Linear: return a + (b - a) * t;
    case MixerTransitionType::SmoothStep: {
        const float c = std::clamp(t, 0.0f, 1.0f);
        // With a = 0, b = 10 and t = 0.25 the weight is 0.1875 - 0.03125 = 0.15625, so the result
        // is 1.5625.
        return a + (b - a) * (3.0f * c * c - 2.0f * c * c * c);
    }
    case MixerTransitionType::Squared: return a + (b - a) * t * t;
    // A negative t would make the root NaN.
    case MixerTransitionType::SquareRoot: return a + (b - a) * std::sqrt(std::max(t, 0.0f));
    case MixerTransitionType::StepAtStart: return t > StepAtStartThreshold ? b : a;
    case MixerTransitionType::StepAtEnd: return t < 1.0f ? a : b;
    }
    return 0.0f;
}

}  // namespace MixerTransition
