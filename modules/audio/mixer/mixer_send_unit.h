#pragma once
// The send and receive units, which meet only in side-chain slices. A send passes its input
// on unchanged and adds it, scaled by its effect's wet level ramped over the block, into its
// target's slice; a receive adds its own slice to its input. Their user data is the effect's
// MixerEffectRuntime and the bridge state's side-chain pointer the slice; the callbacks run
// on the mixing thread, and a receive hears what the sends processed before it in the pass.

#include <cstdint>

#include "modules/audio/audio_effect_plugin.h"

namespace MixerSendUnit {
int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels);
const AudioEffectPluginDefinition& Definition();
}  // namespace MixerSendUnit

namespace MixerReceiveUnit {
int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels);
// With the side-chain flag: the bridge clears the slice around each block.
const AudioEffectPluginDefinition& Definition();
}  // namespace MixerReceiveUnit
