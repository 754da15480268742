#include "modules/audio/mixer/mixer_duck_unit.h"

#include <cmath>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/mixer/mixer_unit_definitions.h"

namespace MixerDuckUnit {

namespace {

AudioEffectPluginParameter Parameter(const char* name, const char* unit, float minimum, float maximum,
                                     float defaultValue, const char* description)
{
    AudioEffectPluginParameter parameter{};
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    return parameter;
}

AudioEffectPluginParameter Parameters[ParameterCount] = {
    Parameter("Threshold", "dB", -80.0f, 0.0f, -10.0f, "Level above which the volume is lowered"),
    Parameter("Ratio", "", 1.0f, 10.0f, 2.0f, "How strongly the volume is lowered"),
    Parameter("Attack Time", "s", 0.0f, 5.0f, 0.1f, "Time to follow a rising level"),
    Parameter("Release Time", "s", 0.0f, 5.0f, 0.5f, "Time to follow a falling level"),
    Parameter("Make-up Gain", "dB", -20.0f, 20.0f, 0.0f, "Gain applied after the ducking"),
    Parameter("Knee", "dB", 0.0f, 50.0f, 10.0f, "Width of the soft knee"),
    Parameter("Sidechain Mix", "", 0.0f, 1.0f, 1.0f, "0 listens to the input, 1 to the side-chain"),
};

MixerDuckParameters* ParametersOf(const AudioEffectPluginState* state)
{
    return state != nullptr ? static_cast<MixerDuckParameters*>(state->userData) : nullptr;
}

float Coefficient(float time, float rate, int32_t channels)
{
    const float samples = time * rate * float(channels);
    return samples > 0.0f ? 1.0f - std::pow(Settle, 1.0f / samples) : 1.0f;
}

}  // namespace

int32_t Create(AudioEffectPluginState* state)
{
    auto* parameters = NewLabelled<MixerDuckParameters>(AudioLabels::Module);
    parameters->currentGain = 1.0f;
    float* fields[ParameterCount] = {&parameters->threshold,  &parameters->ratio,      &parameters->attackTime,
                                     &parameters->releaseTime, &parameters->makeUpGain, &parameters->kneeWidth,
                                     &parameters->sideChainMix};
    for (int32_t index = 0; index < ParameterCount; ++index)
        *fields[index] = Parameters[index].defaultValue;
    state->userData = parameters;
    return 0;
}

int32_t Release(AudioEffectPluginState* state)
{
    DeleteLabelled(ParametersOf(state), AudioLabels::Module);
    state->userData = nullptr;
    return 0;
}

int32_t SetFloat(AudioEffectPluginState* state, int32_t index, float value)
{
    MixerDuckParameters* parameters = ParametersOf(state);
    if (parameters == nullptr)
        return 0;
    switch (index) {
    case 0: parameters->threshold = value; break;
    case 1: parameters->ratio = value; break;
    case 2: parameters->attackTime = value; break;
    case 3: parameters->releaseTime = value; break;
    case 4: parameters->makeUpGain = value; break;
    case 5: parameters->kneeWidth = value; break;
    case 6: parameters->sideChainMix = value; break;
    default: break;
    }
    return 0;
}

void GetData(const AudioEffectPluginState* state, float out[2])
{
    const MixerDuckParameters* parameters = ParametersOf(state);
    out[0] = parameters != nullptr ? 10.0f * std::log10(parameters->envelope) : 0.0f;
    out[1] = parameters != nullptr ? 20.0f * std::log10(parameters->currentGain) : 0.0f;
}

int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels)
{
    (void)outChannels;
    MixerDuckParameters* p = ParametersOf(state);
    const size_t samples = inChannels > 0 ? size_t(length) * size_t(inChannels) : 0;
    if (p == nullptr) {
        for (size_t k = 0; k < samples; ++k)
            output[k] = input[k];
        return 0;
    }
    const float rate = float(state->sampleRate);
    const float attack = Coefficient(p->attackTime, rate, inChannels);
    const float release = Coefficient(p->releaseTime, rate, inChannels);
    const float makeUp = std::pow(10.0f, p->makeUpGain / 20.0f);
    const float slope = (1.0f / p->ratio - 1.0f) * 0.5f;
    const float width = p->kneeWidth > KneeEpsilon ? p->kneeWidth : 1.0f;
    const float kneeFactor = slope * KneeCurvature / width;
    const float thresholdScale = std::pow(10.0f, p->threshold * DecibelExponent);
    const float kneeBound = std::pow(10.0f, p->kneeWidth * DecibelExponent);
    const float kneeTop = 1.0f / kneeBound;
    const float mix = p->sideChainMix;
    const float* sideChain = state->sideChainBuffer;
    float envelope = p->envelope;
    float gain = p->currentGain;
    for (size_t k = 0; k < samples; ++k) {
        const float in = input[k];
        const float key = sideChain != nullptr ? in + (sideChain[k] - in) * mix : in - in * mix;
        const float energy = key * key + Tiny;
        envelope += (energy - envelope) * (energy > envelope ? attack : release) + Tiny;
        const float level = envelope * thresholdScale;
        gain = makeUp;
        if (level >= kneeBound) {
            if (level < kneeTop) {
                const float v = 10.0f * std::log10(level) + p->kneeWidth;
                gain *= std::pow(10.0f, kneeFactor * v * v);
            } else {
                gain *= std::pow(level, slope);
            }
        }
        output[k] = in * gain;
    }
    p->envelope = envelope;
    p->currentGain = gain;
    return 0;
}

const AudioEffectPluginDefinition& Definition()
{
    static const AudioEffectPluginDefinition definition = [] {
        AudioEffectPluginDefinition made =
            MixerUnitDefinitions::Make("Duck Volume", &Process, MixerUnitDefinitions::SideChainFlag);
        made.create = &Create;
        made.release = &Release;
        made.setFloatParameter = &SetFloat;
        made.parameterCount = ParameterCount;
        made.parameters = Parameters;
        return made;
    }();
    return definition;
}

}  // namespace MixerDuckUnit
