#pragma once
// The duck-volume unit: a compressor whose level detector listens to a mix of its own input
// and its side-chain slice, so that one group's signal (a voice) lowers another's (music).
// Its parameter block replaces the bridge state's user data at create; the callbacks run on
// the mixing thread, SetFloat on the main thread between blocks.

#include <cstdint>

#include "modules/audio/audio_effect_plugin.h"

struct MixerDuckParameters {
    float envelope = 0.0f;     // a smoothed squared level
    float currentGain = 0.0f;  // linear
    float threshold = 0.0f;    // decibels
    float ratio = 0.0f;
    float attackTime = 0.0f;   // seconds
    float releaseTime = 0.0f;  // seconds
    float makeUpGain = 0.0f;   // decibels
    float kneeWidth = 0.0f;    // decibels
    float sideChainMix = 0.0f; // 0 the unit's own input, 1 the side-chain signal
};

namespace MixerDuckUnit {

inline constexpr int32_t ParameterCount = 7;
// The envelope covers all but Settle of a step within the attack or release time.
inline constexpr float Settle = 0.01f;
// Decibels to the exponent of ten that the level comparisons use (a power ratio).
inline constexpr float DecibelExponent = -0.1f;
// The soft knee's curvature: 20 x D x v^2 decibels meets the ratio's line at both knee ends.
inline constexpr float KneeCurvature = 1.0f / 40.0f;
inline constexpr float KneeEpsilon = 1e-5f;
inline constexpr float Tiny = 1e-20f;

int32_t Create(AudioEffectPluginState* state);
int32_t Release(AudioEffectPluginState* state);
int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels);
// 0 threshold, 1 ratio, 2 attack time, 3 release time, 4 make-up gain, 5 knee width, 6
// side-chain mix; any other index changes nothing. Always 0.
int32_t SetFloat(AudioEffectPluginState* state, int32_t index, float value);
// The level (10 log10 envelope) and the gain (20 log10 gain) in decibels.
void GetData(const AudioEffectPluginState* state, float out[2]);

// The definition (side-chain flag, seven parameters with their defaults).
const AudioEffectPluginDefinition& Definition();

}  // namespace MixerDuckUnit
