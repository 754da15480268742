#include "modules/audio/mixer/mixer_fader_unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/audio/mixer/mixer_unit_definitions.h"

namespace MixerFaderUnit {

void Init(MixerFaderState& state, int32_t sampleRate)
{
    // In double: the per-sample coefficients sit within 1e-3 of 0 or 1.
    const double rate = double(sampleRate);
    const double meanSquareTime = rate * double(MeanSquareTime);
    const double peakTime = rate * double(PeakReleaseTime);
    state.meanSquareCoefficient =
        meanSquareTime > 0.0 ? float(1.0 - std::pow(1.0 - double(MeanSquareReach), 1.0 / meanSquareTime)) : 1.0f;
    state.peakReleaseCoefficient = peakTime > 0.0 ? float(std::pow(1.0 - double(PeakReach), 1.0 / peakTime)) : 0.0f;
    state.holdReleaseCoefficient = rate > 0.0 ? float(std::pow(10.0, double(HoldReleaseDecades) / rate)) : 0.0f;
    state.holdLength = int32_t(rate * double(HoldTime));
}

namespace {

// The held value follows the value up at once and, after the hold length, decays.
inline void Hold(float value, float& held, int32_t& counter, const MixerFaderState& state)
{
    if (value > held) {
        held = value;
        counter = state.holdLength;
    } else if (--counter < 0) {
        held = held * state.holdReleaseCoefficient + Tiny;
    }
}

void ApplyGain(MixerFaderState& fader, const float* input, float* output, uint32_t length, int32_t channels)
{
    const float target = fader.targetGain.load(std::memory_order_relaxed);
    const size_t samples = size_t(length) * size_t(channels);
    if (fader.HasFlag(MixerFaderState::ApplyGainFlag) && std::fabs(target - 1.0f) >= UnityEpsilon) {
        const float start = fader.currentGain;
        const float step = length != 0 ? (target - start) / float(length) : 0.0f;
        for (uint32_t frame = 0; frame < length; ++frame) {
            const float gain = start + step * float(frame);
            const size_t base = size_t(frame) * size_t(channels);
            for (int32_t channel = 0; channel < channels; ++channel)
                output[base + size_t(channel)] = input[base + size_t(channel)] * gain;
        }
        fader.currentGain = target;
    } else if (input != output && samples != 0) {
        std::memcpy(output, input, samples * sizeof(float));
    }
}

void Meter(MixerFaderState& fader, const float* output, uint32_t length, int32_t channels)
{
    const uint32_t metered = std::min<uint32_t>(uint32_t(channels), MixerFaderState::MeteredChannels);
    const float coefficient = fader.meanSquareCoefficient;
    float maximumMeanSquare = 0.0f;
    float maximumHeldMeanSquare = 0.0f;
    for (uint32_t frame = 0; frame < length; ++frame) {
        maximumMeanSquare = 0.0f;
        maximumHeldMeanSquare = 0.0f;
        const float* samples = output + size_t(frame) * size_t(channels);
        for (uint32_t channel = 0; channel < metered; ++channel) {
            MixerChannelMeter& meter = fader.meters[channel];
            const float x = samples[channel];
            meter.meanSquare = (x * x - meter.meanSquare) * coefficient + Tiny + meter.meanSquare;
            Hold(meter.meanSquare, meter.heldMeanSquare, meter.meanSquareHoldCounter, fader);
            maximumMeanSquare = std::max(maximumMeanSquare, meter.meanSquare);
            maximumHeldMeanSquare = std::max(maximumHeldMeanSquare, meter.heldMeanSquare);
        }
    }
    float maximumPeak = 0.0f;
    float maximumHeldPeak = 0.0f;
    for (uint32_t frame = 0; frame < length; ++frame) {
        maximumPeak = 0.0f;
        maximumHeldPeak = 0.0f;
        const float* samples = output + size_t(frame) * size_t(channels);
        for (uint32_t channel = 0; channel < metered; ++channel) {
            MixerChannelMeter& meter = fader.meters[channel];
            const float magnitude = std::fabs(samples[channel]);
            meter.peak = magnitude >= meter.peak ? magnitude : meter.peak * fader.peakReleaseCoefficient + Tiny;
            Hold(meter.peak, meter.heldPeak, meter.peakHoldCounter, fader);
            maximumPeak = std::max(maximumPeak, meter.peak);
            maximumHeldPeak = std::max(maximumHeldPeak, meter.heldPeak);
        }
    }
    fader.maximumMeanSquare.store(maximumMeanSquare, std::memory_order_relaxed);
    fader.maximumHeldMeanSquare.store(maximumHeldMeanSquare, std::memory_order_relaxed);
    fader.maximumPeak.store(maximumPeak, std::memory_order_relaxed);
    fader.maximumHeldPeak.store(maximumHeldPeak, std::memory_order_relaxed);
}

void DetectSilence(MixerFaderState& fader, const float* output, uint32_t length, int32_t channels)
{
    const float coefficient = fader.meanSquareCoefficient;
    float level = fader.silenceLevel;
    for (uint32_t frame = 0; frame < length; ++frame) {
        const float* samples = output + size_t(frame) * size_t(channels);
        float largest = 0.0f;
        for (int32_t channel = 0; channel < channels; ++channel)
            largest = std::max(largest, std::fabs(samples[channel]));
        level = (largest * largest - level) * coefficient + Tiny + level;
    }
    fader.silenceLevel = level;
    const int32_t countdown = fader.silenceCountdown.load(std::memory_order_relaxed);
    if (countdown > 0) {
        const int32_t left = countdown > int32_t(length) ? countdown - int32_t(length) : 0;
        // The main thread may have set a new countdown meanwhile; that one wins.
        int32_t expected = countdown;
        fader.silenceCountdown.compare_exchange_strong(expected, left, std::memory_order_relaxed);
    }
}

}  // namespace

int32_t Process(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                int32_t inChannels, int32_t outChannels)
{
    (void)inChannels;
    auto* fader = static_cast<MixerFaderState*>(state->userData);
    if (fader == nullptr || outChannels <= 0)
        return 0;
    ApplyGain(*fader, input, output, length, outChannels);
    if (fader->HasFlag(MixerFaderState::MeteringFlag))
        Meter(*fader, output, length, outChannels);
    if (fader->HasFlag(MixerFaderState::SilenceDetectionFlag))
        DetectSilence(*fader, output, length, outChannels);
    return 0;
}

const AudioEffectPluginDefinition& Definition()
{
    static const AudioEffectPluginDefinition definition = MixerUnitDefinitions::Make("Mixer fader", &Process, 0);
    return definition;
}

}  // namespace MixerFaderUnit
