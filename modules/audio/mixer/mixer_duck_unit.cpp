#include "modules/audio/mixer/mixer_duck_unit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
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

// log2 of a positive normal float: its exponent, and the logarithm of its mantissa (taken into
// [sqrt(1/2), sqrt(2))) from the series of atanh to the seventh power, within 3e-7.
inline float FastLog2(float x)
{
    int32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    int32_t exponent = ((bits >> 23) & 0xff) - 127;
    int32_t mantissaBits = (bits & 0x7fffff) | 0x3f800000;
    float mantissa = 0.0f;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const bool high = mantissa > 1.41421356f;
    mantissa = high ? mantissa * 0.5f : mantissa;
    exponent += high ? 1 : 0;
    const float t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const float t2 = t * t;
    const float series = 1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f)));
    return float(exponent) + 2.0f * 1.44269504f * t * series;
}

// 2^x for x clamped to [-126, 126]: the integer part into the exponent bits, the rest from the
// Taylor series of e^(x ln 2) on [-1/2, 1/2] to the sixth power, within 2e-7.
inline float FastExp2(float x)
{
    // Written so that NaN (from parameters no curve can use) takes the lower bound.
    x = x > -126.0f ? x : -126.0f;
    x = x < 126.0f ? x : 126.0f;
    const int32_t whole = int32_t(x + 127.5f) - 127;  // nearest integer: the sum stays positive
    const float f = (x - float(whole)) * 0.693147181f;
    float power = 1.0f / 720.0f;
    power = power * f + 1.0f / 120.0f;
    power = power * f + 1.0f / 24.0f;
    power = power * f + 1.0f / 6.0f;
    power = power * f + 0.5f;
    power = power * f + 1.0f;
    power = power * f + 1.0f;
    const int32_t scaleBits = (whole + 127) << 23;
    float scale = 0.0f;
    std::memcpy(&scale, &scaleBits, sizeof(scale));
    return power * scale;
}

constexpr float DecibelsPerOctave = 3.01029996f;  // 10 log10(2)
constexpr float OctavesPerDecade = 3.32192809f;   // log2(10)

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
    const float kneeWidth = p->kneeWidth;
    const float* sideChain = state->sideChainBuffer;
    float envelope = p->envelope;
    // The envelope is a recurrence and runs sample by sample; the gains of a chunk depend on
    // its levels only and are computed after it, all in one branch-free pass, so that the
    // compiler runs them several at a time.
    constexpr size_t Chunk = 256;
    float levels[Chunk];
    for (size_t first = 0; first < samples; first += Chunk) {
        const size_t count = std::min(Chunk, samples - first);
        const float* in = input + first;
        const float* key = sideChain != nullptr ? sideChain + first : nullptr;
        for (size_t k = 0; k < count; ++k) {
            const float keyed = key != nullptr ? in[k] + (key[k] - in[k]) * mix : in[k] - in[k] * mix;
            const float energy = keyed * keyed + Tiny;
            // Tiny goes onto the old envelope while the step is computed: the sample to sample
            // chain is one subtraction, one multiplication and one addition long.
            const float step = (energy - envelope) * (energy > envelope ? attack : release);
            envelope = (envelope + Tiny) + step;
            levels[k] = envelope * thresholdScale;
        }
        float* out = output + first;
        for (size_t k = 0; k < count; ++k) {
            const float level = levels[k];
            const float octaves = FastLog2(std::max(level, FLT_MIN));
            // Inside the knee: 10^(f v^2) with v the level in decibels plus the knee width;
            // above it: level^slope. Both as powers of 2.
            const float v = DecibelsPerOctave * octaves + kneeWidth;
            const float exponent = level < kneeTop ? kneeFactor * v * v * OctavesPerDecade : slope * octaves;
            levels[k] = makeUp * FastExp2(level >= kneeBound ? exponent : 0.0f);
            out[k] = in[k] * levels[k];
        }
        if (count != 0)
            p->currentGain = levels[count - 1];
    }
    p->envelope = envelope;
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
