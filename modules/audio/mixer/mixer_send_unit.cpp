/*
 * Two block callbacks that carry signal from one effect chain to another through a shared buffer:
 * the send accumulates its scaled output there and the receive mixes what has gathered into its
 * own signal. Sends add and never assign, so several can feed one slice, which therefore has to be
 * cleared between blocks. The only state kept from block to block is the send level reached at the
 * end of the last ramp.
 */
#include "modules/audio/mixer/mixer_send_unit.h"

#include <cstring>

#include "modules/audio/mixer/mixer_effect_runtime.h"
#include "modules/audio/mixer/mixer_unit_definitions.h"

namespace MixerSendUnit {

int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels)
{
    (void)outChannels;
    auto* effect = static_cast<MixerEffectRuntime*>(state->userData);
    const size_t samples = inChannels > 0 ? size_t(length) * size_t(inChannels) : 0;
    // The output holds the input from here on, also when the two are one buffer.
    if (input != output && samples != 0)
        std::memmove(output, input, samples * sizeof(float));
    float* sideChain = state->sideChainBuffer;
    // Leaving here keeps previousSendLevel, so the next mixed block ramps from the last level
    // used; zero samples must leave because the step divides by them.
    if (effect == nullptr || sideChain == nullptr || samples == 0)
        return 0;
    const float start = effect->previousSendLevel;
    const float target = effect->wetLevel.load(std::memory_order_relaxed);
    // The ramp advances per interleaved sample: from 0 to 1 over 256 stereo frames the step is
    // 1/512, the last sample gets 511/512 and the next block starts at 1.
    const float step = (target - start) / float(samples);
    for (size_t k = 0; k < samples; ++k)
        sideChain[k] += output[k] * (start + float(k) * step);
    effect->previousSendLevel = start + float(samples) * step;
    return 0;
}

const AudioEffectPluginDefinition& Definition()
{
    static const AudioEffectPluginDefinition definition = MixerUnitDefinitions::Make("Mixer send", &Process, 0);
    return definition;
}

}  // namespace MixerSendUnit

namespace MixerReceiveUnit {

int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels)
{
    (void)outChannels;
    const size_t samples = inChannels > 0 ? size_t(length) * size_t(inChannels) : 0;
    const float* sideChain = state->sideChainBuffer;
    // Without a slice the input passes through unchanged.
    for (size_t k = 0; k < samples; ++k)
        output[k] = input[k] + (sideChain != nullptr ? sideChain[k] : 0.0f);
    return 0;
}

const AudioEffectPluginDefinition& Definition()
{
    static const AudioEffectPluginDefinition definition =
        MixerUnitDefinitions::Make("Mixer receive", &Process, MixerUnitDefinitions::SideChainFlag);
    return definition;
}

}  // namespace MixerReceiveUnit
