#pragma once
// The fader unit: applies a group's gain, ramping from the last applied gain to the target
// over one block, meters the first eight output channels and tracks a smoothed squared peak
// of all of them so that an idle mixer can suspend itself. Its user data is a
// MixerFaderState; the process callback runs on the mixing thread.
//
// Per frame, with c the mean-square coefficient and x a channel's sample after the gain:
//   meanSquare = meanSquare x (1 - c) + x^2 c + Tiny
//   peak       = max(|x|, Tiny, peak x peakRelease)
//   held value = the value when it rises above the held value (the hold counter restarts at
//                holdLength), else the held value, which after the counter runs out decays
//                by holdRelease (+ Tiny) per frame
//   silence    = silence x (1 - c) + (the largest |x| of all channels)^2 c + Tiny
// Eight channels run in vector lanes and advance the smoothed values by several frames per
// step with rounded powers of their factors, so a long decay there drifts from the
// frame-by-frame form by about 1.5e-8 of the value per frame.

#include <cstdint>

#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/mixer/mixer_fader_state.h"

namespace MixerFaderUnit {

// The meter constants: the mean square reaches MeanSquareReach of a step in MeanSquareTime
// seconds, a released peak falls to 1 - PeakReach of itself in PeakReleaseTime seconds, a
// held value is kept HoldTime seconds and then falls by HoldReleaseDecades decades a second.
inline constexpr float MeanSquareReach = 0.99f;
inline constexpr float MeanSquareTime = 0.3f;
inline constexpr float PeakReach = 0.99f;
inline constexpr float PeakReleaseTime = 1.5f;
inline constexpr float HoldReleaseDecades = -0.5f;
inline constexpr float HoldTime = 0.5f;
// A gain this close to unity is unity: the samples pass unchanged.
inline constexpr float UnityEpsilon = 1e-6f;
// Added to every smoothed value (the peak's floor) so that none decays into denormal numbers.
inline constexpr float Tiny = 1e-20f;

// The coefficients of a state for the output sample rate.
void Init(MixerFaderState& state, int32_t sampleRate);

int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels);

// The unit's definition record (no parameters, no flags).
const AudioEffectPluginDefinition& Definition();

}  // namespace MixerFaderUnit
