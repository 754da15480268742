#include "modules/audio/mixer/mixer_fader_unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/audio/mixer/mixer_fader_lanes.h"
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

// The held value follows the value up at once and, after the hold length, decays. The
// counter stops at -1, so that a long silence never runs it past the range of its word.
inline void Hold(float value, float& held, int32_t& counter, int32_t holdLength, float release)
{
    const bool rises = value > held;
    const int32_t next = counter > -1 ? counter - 1 : -1;
    counter = rises ? holdLength : next;
    held = rises ? value : (next < 0 ? held * release + Tiny : held);
}

// The gain at frame f of the block is start + step x f; the target is reached at the next
// block's start. Unity (or no gain applied) passes the samples unchanged.
struct GainRamp {
    bool applies = false;
    float start = 1.0f;
    float step = 0.0f;
};

GainRamp Ramp(MixerFaderState& fader, uint32_t length)
{
    const float target = fader.targetGain.load(std::memory_order_relaxed);
    GainRamp ramp;
    if (!fader.HasFlag(MixerFaderState::ApplyGainFlag) || std::fabs(target - 1.0f) < UnityEpsilon)
        return ramp;
    ramp.applies = true;
    ramp.start = fader.currentGain;
    ramp.step = length != 0 ? (target - ramp.start) / float(length) : 0.0f;
    fader.currentGain = target;
    return ramp;
}

void ApplyGain(const GainRamp& ramp, const float* input, float* output, uint32_t length, int32_t channels)
{
    const size_t samples = size_t(length) * size_t(channels);
    if (ramp.applies) {
        for (uint32_t frame = 0; frame < length; ++frame) {
            const float gain = ramp.start + ramp.step * float(frame);
            const size_t base = size_t(frame) * size_t(channels);
            for (int32_t channel = 0; channel < channels; ++channel)
                output[base + size_t(channel)] = input[base + size_t(channel)] * gain;
        }
    } else if (input != output && samples != 0) {
        std::memcpy(output, input, samples * sizeof(float));
    }
}

// The meters of the first metered channels over a block of any channel count but exactly
// eight (those blocks run in vector lanes), each channel's state in locals so that the frames
// run as one pass over independent lanes. The mean-square and the peak passes touch separate
// state, so one pass gives what two would; the block outputs are the maxima after the last
// frame.
template <uint32_t Fixed>
void MeterLanes(MixerFaderState& fader, const float* output, uint32_t length, int32_t channels, uint32_t lanes)
{
    constexpr uint32_t Most = MixerFaderState::MeteredChannels;
    // A fixed lane count lets the compiler unroll and vectorise the lanes.
    const uint32_t metered = Fixed != 0 ? Fixed : lanes;
    float meanSquare[Most], heldMeanSquare[Most], peak[Most], heldPeak[Most];
    int32_t meanSquareCounter[Most], peakCounter[Most];
    for (uint32_t lane = 0; lane < metered; ++lane) {
        const MixerChannelMeter& meter = fader.meters[lane];
        meanSquare[lane] = meter.meanSquare;
        heldMeanSquare[lane] = meter.heldMeanSquare;
        peak[lane] = meter.peak;
        heldPeak[lane] = meter.heldPeak;
        meanSquareCounter[lane] = meter.meanSquareHoldCounter;
        peakCounter[lane] = meter.peakHoldCounter;
    }
    const float coefficient = fader.meanSquareCoefficient;
    const float keep = 1.0f - coefficient;
    const float peakRelease = fader.peakReleaseCoefficient;
    const float holdRelease = fader.holdReleaseCoefficient;
    const int32_t holdLength = fader.holdLength;
    for (uint32_t frame = 0; frame < length; ++frame) {
        const float* samples = output + size_t(frame) * size_t(channels);
        for (uint32_t lane = 0; lane < metered; ++lane) {
            const float x = samples[lane];
            meanSquare[lane] = meanSquare[lane] * keep + (x * x * coefficient + Tiny);
            Hold(meanSquare[lane], heldMeanSquare[lane], meanSquareCounter[lane], holdLength, holdRelease);
            const float magnitude = std::fabs(x);
            peak[lane] = std::max(std::max(magnitude, Tiny), peak[lane] * peakRelease);
            Hold(peak[lane], heldPeak[lane], peakCounter[lane], holdLength, holdRelease);
        }
    }
    float maxima[4] = {};
    for (uint32_t lane = 0; lane < metered; ++lane) {
        MixerChannelMeter& meter = fader.meters[lane];
        meter.meanSquare = meanSquare[lane];
        meter.heldMeanSquare = heldMeanSquare[lane];
        meter.peak = peak[lane];
        meter.heldPeak = heldPeak[lane];
        meter.meanSquareHoldCounter = meanSquareCounter[lane];
        meter.peakHoldCounter = peakCounter[lane];
        maxima[0] = std::max(maxima[0], peak[lane]);
        maxima[1] = std::max(maxima[1], heldPeak[lane]);
        maxima[2] = std::max(maxima[2], meanSquare[lane]);
        maxima[3] = std::max(maxima[3], heldMeanSquare[lane]);
    }
    if (length == 0)
        return;
    fader.maximumPeak.store(maxima[0], std::memory_order_relaxed);
    fader.maximumHeldPeak.store(maxima[1], std::memory_order_relaxed);
    fader.maximumMeanSquare.store(maxima[2], std::memory_order_relaxed);
    fader.maximumHeldMeanSquare.store(maxima[3], std::memory_order_relaxed);
}

void Meter(MixerFaderState& fader, const float* output, uint32_t length, int32_t channels)
{
    const uint32_t metered = std::min<uint32_t>(uint32_t(channels), MixerFaderState::MeteredChannels);
    if (metered == MixerFaderState::MeteredChannels)
        MeterLanes<MixerFaderState::MeteredChannels>(fader, output, length, channels, metered);
    else if (metered == 2)
        MeterLanes<2>(fader, output, length, channels, metered);
    else
        MeterLanes<0>(fader, output, length, channels, metered);
}

void DetectSilence(MixerFaderState& fader, const float* output, uint32_t length, int32_t channels)
{
    const float coefficient = fader.meanSquareCoefficient;
    const float keep = 1.0f - coefficient;
    float level = fader.silenceLevel;
    for (uint32_t frame = 0; frame < length; ++frame) {
        const float* samples = output + size_t(frame) * size_t(channels);
        float largest = 0.0f;
        for (int32_t channel = 0; channel < channels; ++channel)
            largest = std::max(largest, std::fabs(samples[channel]));
        level = level * keep + (largest * largest * coefficient + Tiny);
    }
    fader.silenceLevel = level;
}

void CountDownSilence(MixerFaderState& fader, uint32_t length)
{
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
    const GainRamp ramp = Ramp(*fader, length);
    const bool metering = fader->HasFlag(MixerFaderState::MeteringFlag);
    const bool silenceDetection = fader->HasFlag(MixerFaderState::SilenceDetectionFlag);
    // The lanes keep the mean square in units of its coefficient: a state without one (never
    // initialised) takes the per-channel loops.
    if (outChannels == MixerFaderLanes::Channels && length != 0 && fader->meanSquareCoefficient > 0.0f &&
        (ramp.applies || metering || silenceDetection)) {
        MixerFaderLanes::ProcessEightChannels(*fader, input, output, length, ramp.start, ramp.step, metering,
                                              silenceDetection);
    } else {
        ApplyGain(ramp, input, output, length, outChannels);
        if (metering)
            Meter(*fader, output, length, outChannels);
        if (silenceDetection)
            DetectSilence(*fader, output, length, outChannels);
    }
    if (silenceDetection)
        CountDownSilence(*fader, length);
    return 0;
}

const AudioEffectPluginDefinition& Definition()
{
    static const AudioEffectPluginDefinition definition = MixerUnitDefinitions::Make("Mixer fader", &Process, 0);
    return definition;
}

}  // namespace MixerFaderUnit
