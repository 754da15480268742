// The mixer's own units driven as the mixing thread drives them, one block at a time through
// their process callbacks: the fader's gain, meters and silence detector, the send's ramp into
// a side-chain slice, the receive, and the duck's compression. Also the transition curves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "modules/audio/mixer/mixer_duck_unit.h"
#include "modules/audio/mixer/mixer_effect_runtime.h"
#include "modules/audio/mixer/mixer_fader_unit.h"
#include "modules/audio/mixer/mixer_send_unit.h"
#include "modules/audio/mixer/mixer_transition.h"

namespace {

std::vector<float> Ramp(size_t samples, float scale = 1.0f)
{
    std::vector<float> values(samples);
    for (size_t k = 0; k < samples; ++k)
        values[k] = scale * std::sin(0.37f * float(k) + 0.1f);
    return values;
}

AudioEffectPluginState StateWith(void* userData, float* sideChain = nullptr, uint32_t sampleRate = 48000)
{
    AudioEffectPluginState state{};
    state.structureSize = sizeof(state);
    state.sampleRate = sampleRate;
    state.userData = userData;
    state.sideChainBuffer = sideChain;
    return state;
}

// Unity passes every sample unchanged and keeps the gain reached before; the next change
// ramps from that gain, frame by frame, the same gain on every channel of a frame.
TEST(MixerFaderUnitTest, UnityPassesExactlyAndLaterChangesRampFromTheLastGain)
{
    // Two channels take the frame-by-frame path, eight the vector lanes (here also metering).
    for (const int32_t channels : {2, 8}) {
        SCOPED_TRACE(channels);
        MixerFaderState fader;
        MixerFaderUnit::Init(fader, 48000);
        fader.SetFlag(MixerFaderState::ApplyGainFlag);
        if (channels == 8)
            fader.SetFlag(MixerFaderState::MeteringFlag);
        fader.currentGain = 0.5f;
        fader.targetGain = 1.0f;
        AudioEffectPluginState state = StateWith(&fader);
        constexpr uint32_t Frames = 67;  // not a whole number of vector groups
        const std::vector<float> input = Ramp(Frames * uint32_t(channels));
        std::vector<float> output(input.size(), 7.0f);
        MixerFaderUnit::Process(&state, input.data(), output.data(), Frames, channels, channels);
        EXPECT_EQ(std::memcmp(input.data(), output.data(), input.size() * sizeof(float)), 0);
        std::vector<float> inPlace = input;
        MixerFaderUnit::Process(&state, inPlace.data(), inPlace.data(), Frames, channels, channels);
        EXPECT_EQ(std::memcmp(input.data(), inPlace.data(), input.size() * sizeof(float)), 0);
        EXPECT_EQ(fader.currentGain, 0.5f);

        fader.targetGain = 0.25f;
        MixerFaderUnit::Process(&state, input.data(), output.data(), Frames, channels, channels);
        for (uint32_t frame = 0; frame < Frames; ++frame) {
            const float gain = 0.5f + (0.25f - 0.5f) / float(Frames) * float(frame);
            for (int32_t channel = 0; channel < channels; ++channel) {
                const size_t k = size_t(frame) * size_t(channels) + size_t(channel);
                ASSERT_EQ(output[k], input[k] * gain) << frame << " " << channel;
            }
        }
        EXPECT_EQ(fader.currentGain, 0.25f);
    }
}

// The meters see the first eight of ten channels; the silence detector sees all ten.
TEST(MixerFaderUnitTest, MetersEightChannelsAndDetectsSilenceOverAll)
{
    MixerFaderState fader;
    MixerFaderUnit::Init(fader, 48000);
    fader.SetFlag(MixerFaderState::MeteringFlag);
    fader.SetFlag(MixerFaderState::SilenceDetectionFlag);
    fader.silenceCountdown = 100;
    AudioEffectPluginState state = StateWith(&fader);
    constexpr uint32_t Frames = 256;
    constexpr int32_t Channels = 10;
    std::vector<float> block(Frames * Channels, 0.0f);
    for (uint32_t frame = 0; frame < Frames; ++frame)
        block[frame * Channels + 9] = 0.8f;
    MixerFaderUnit::Process(&state, block.data(), block.data(), Frames, Channels, Channels);
    EXPECT_LT(fader.maximumPeak.load(), 1e-6f);
    EXPECT_LT(fader.maximumMeanSquare.load(), 1e-6f);
    EXPECT_GT(fader.silenceLevel, 0.01f);
    EXPECT_EQ(fader.silenceCountdown.load(), 0) << "the countdown stops at 0";

    block.assign(block.size(), 0.0f);
    for (uint32_t frame = 0; frame < Frames; ++frame)
        block[frame * Channels + 7] = -0.5f;
    MixerFaderUnit::Process(&state, block.data(), block.data(), Frames, Channels, Channels);
    EXPECT_FLOAT_EQ(fader.maximumPeak.load(), 0.5f);
    EXPECT_FLOAT_EQ(fader.maximumHeldPeak.load(), 0.5f);
    EXPECT_GT(fader.maximumMeanSquare.load(), 0.0f);
    fader.silenceCountdown = MixerFaderState::Suspended;
    MixerFaderUnit::Process(&state, block.data(), block.data(), Frames, Channels, Channels);
    EXPECT_EQ(fader.silenceCountdown.load(), MixerFaderState::Suspended);
}

// The meters and the silence detector, block by block, against the frame-by-frame recurrences
// in double. Each channel is a square wave (constant magnitude) that is loud, falls silent for
// longer than the hold, then comes back louder: the mean square rises, is held, decays and
// rises again, and the peak jumps and decays, at different frames in every channel. Blocks of
// many lengths (odd ones, shorter than eight frames, longer than a vector span) take every path
// through eight channels (vector lanes) and through two and ten (one lane per channel).
TEST(MixerFaderUnitTest, MetersAndSilenceFollowTheirRecurrencesOverBlocksOfEveryLength)
{
    constexpr uint32_t Total = 64000;
    const uint32_t blockLengths[] = {1024, 1000, 37, 8, 5, 1, 512, 2048, 3};
    struct Reference {
        double meanSquare = 0.0, heldMeanSquare = 0.0, peak = 0.0, heldPeak = 0.0;
        int32_t meanSquareCounter = 0, peakCounter = 0;
    };
    for (const int32_t channels : {8, 2, 10}) {
        SCOPED_TRACE(channels);
        MixerFaderState fader;
        MixerFaderUnit::Init(fader, 48000);
        fader.SetFlag(MixerFaderState::MeteringFlag | MixerFaderState::SilenceDetectionFlag);
        AudioEffectPluginState state = StateWith(&fader);
        const double c = fader.meanSquareCoefficient;
        const double keep = double(1.0f - fader.meanSquareCoefficient);
        const double release = fader.peakReleaseCoefficient;
        const double holdRelease = fader.holdReleaseCoefficient;
        const double tiny = MixerFaderUnit::Tiny;
        const auto amplitude = [](int32_t channel, uint32_t frame) {
            const uint32_t shift = uint32_t(channel) * 700;
            if (frame < 2000 + shift)
                return 0.3f + 0.05f * float(channel);
            if (frame >= 36000 + shift && frame < 37500 + shift)
                return 0.6f + 0.03f * float(channel);
            return 0.0f;
        };
        const auto hold = [&](double value, double& held, int32_t& counter) {
            const int32_t next = counter > -1 ? counter - 1 : -1;
            if (value > held) {
                held = value;
                counter = fader.holdLength;
            } else {
                counter = next;
                if (next < 0)
                    held = held * holdRelease + tiny;
            }
        };
        Reference reference[MixerFaderState::MeteredChannels];
        double silence = 0.0;
        std::vector<float> block;
        uint32_t frame = 0;
        for (size_t b = 0; frame < Total; ++b) {
            const uint32_t length = std::min(blockLengths[b % std::size(blockLengths)], Total - frame);
            block.assign(size_t(length) * size_t(channels), 0.0f);
            for (uint32_t f = 0; f < length; ++f) {
                double loudest = 0.0;
                for (int32_t channel = 0; channel < channels; ++channel) {
                    const float x = (frame + f) % 2 == 0 ? amplitude(channel, frame + f) : -amplitude(channel, frame + f);
                    block[size_t(f) * size_t(channels) + size_t(channel)] = x;
                    loudest = std::max(loudest, double(std::fabs(x)));
                    if (channel >= int32_t(MixerFaderState::MeteredChannels))
                        continue;
                    Reference& r = reference[channel];
                    r.meanSquare = r.meanSquare * keep + double(x) * double(x) * c + tiny;
                    hold(r.meanSquare, r.heldMeanSquare, r.meanSquareCounter);
                    r.peak = std::max(std::max(double(std::fabs(x)), tiny), r.peak * release);
                    hold(r.peak, r.heldPeak, r.peakCounter);
                }
                silence = silence * keep + loudest * loudest * c + tiny;
            }
            MixerFaderUnit::Process(&state, block.data(), block.data(), length, channels, channels);
            frame += length;
            SCOPED_TRACE(frame);
            // The vector lanes step the smoothed values two or eight frames at a time with
            // rounded powers of their factors: over this run's longest decay that drifts by a few
            // 1e-4.
            // The held peak decays frame by frame everywhere, so it stays within rounding: close
            // enough to see a decay that starts a frame early or late.
            const auto near = [](double expected, float actual, double relative = 1e-3) {
                return std::fabs(double(actual) - expected) <= relative * expected + 1e-15;
            };
            double maxima[4] = {};
            for (int32_t lane = 0; lane < std::min(channels, int32_t(MixerFaderState::MeteredChannels)); ++lane) {
                const Reference& r = reference[lane];
                const MixerChannelMeter& meter = fader.meters[lane];
                ASSERT_TRUE(near(r.meanSquare, meter.meanSquare)) << lane << ": " << r.meanSquare << " " << meter.meanSquare;
                ASSERT_TRUE(near(r.heldMeanSquare, meter.heldMeanSquare))
                    << lane << ": " << r.heldMeanSquare << " " << meter.heldMeanSquare;
                ASSERT_TRUE(near(r.peak, meter.peak)) << lane << ": " << r.peak << " " << meter.peak;
                ASSERT_TRUE(near(r.heldPeak, meter.heldPeak, 5e-6)) << lane << ": " << r.heldPeak << " " << meter.heldPeak;
                ASSERT_EQ(meter.meanSquareHoldCounter, r.meanSquareCounter) << lane;
                ASSERT_EQ(meter.peakHoldCounter, r.peakCounter) << lane;
                maxima[0] = std::max(maxima[0], r.peak);
                maxima[1] = std::max(maxima[1], r.heldPeak);
                maxima[2] = std::max(maxima[2], r.meanSquare);
                maxima[3] = std::max(maxima[3], r.heldMeanSquare);
            }
            ASSERT_TRUE(near(maxima[0], fader.maximumPeak.load()));
            ASSERT_TRUE(near(maxima[1], fader.maximumHeldPeak.load()));
            ASSERT_TRUE(near(maxima[2], fader.maximumMeanSquare.load()));
            ASSERT_TRUE(near(maxima[3], fader.maximumHeldMeanSquare.load()));
            ASSERT_TRUE(near(silence, fader.silenceLevel)) << silence << " " << fader.silenceLevel;
        }
        // The loud phases' ends and the decays in between were all crossed.
        EXPECT_EQ(fader.meters[0].meanSquareHoldCounter, -1);
        EXPECT_LT(fader.meters[0].heldPeak, 0.6f);
    }
}

TEST(MixerFaderUnitTest, InitComputesTheMeterCoefficients)
{
    MixerFaderState fader;
    MixerFaderUnit::Init(fader, 48000);
    // 1 - 0.01^(1 / 14400), 0.01^(1 / 72000), 10^(-0.5 / 48000), 24000.
    EXPECT_NEAR(fader.meanSquareCoefficient, 3.1975235e-4, 2e-9);
    EXPECT_NEAR(fader.peakReleaseCoefficient, 0.999936041, 1e-7);
    EXPECT_NEAR(fader.holdReleaseCoefficient, 0.999976015, 1e-7);
    EXPECT_EQ(fader.holdLength, 24000);
    MixerFaderUnit::Init(fader, 0);
    EXPECT_EQ(fader.meanSquareCoefficient, 1.0f);
    EXPECT_EQ(fader.peakReleaseCoefficient, 0.0f);
}

// A send from level 0 to 1 scales sample k by k / (frames x channels) into the slice, passes
// its input on, and the receive adds the slice to its own input.
TEST(MixerSendUnitTest, SendRampsSampleBySampleAndReceiveAddsTheSlice)
{
    constexpr uint32_t Frames = 32;
    constexpr int32_t Channels = 2;
    const std::vector<float> input = Ramp(Frames * Channels);
    std::vector<float> slice(input.size(), 0.25f);
    MixerEffectRuntime effect;
    effect.wetLevel = 1.0f;
    AudioEffectPluginState send = StateWith(&effect, slice.data());
    std::vector<float> output(input.size());
    MixerSendUnit::Process(&send, input.data(), output.data(), Frames, Channels, Channels);
    EXPECT_EQ(output, input);
    const float samples = float(input.size());
    for (size_t k = 0; k < input.size(); ++k)
        EXPECT_FLOAT_EQ(slice[k], 0.25f + input[k] * (float(k) / samples)) << k;
    EXPECT_NEAR(effect.previousSendLevel, 1.0f, 1e-6f);

    AudioEffectPluginState receive = StateWith(nullptr, slice.data());
    std::vector<float> received(input.size());
    MixerReceiveUnit::Process(&receive, input.data(), received.data(), Frames, Channels, Channels);
    for (size_t k = 0; k < input.size(); ++k)
        EXPECT_FLOAT_EQ(received[k], input[k] + slice[k]);
    EXPECT_EQ(MixerReceiveUnit::Definition().flags & 1u, 1u);
    EXPECT_EQ(MixerSendUnit::Definition().flags & 1u, 0u);
}

class MixerDuckUnitTest : public ::testing::Test {
protected:
    void SetUp() override { MixerDuckUnit::Create(&state); }
    void TearDown() override { MixerDuckUnit::Release(&state); }
    MixerDuckParameters& Parameters() { return *static_cast<MixerDuckParameters*>(state.userData); }

    AudioEffectPluginState state = StateWith(nullptr);
};

// With side-chain mix 0 the unit keys on its own input: a loud input is lowered by the
// ratio's line, a quiet one below the knee passes at the make-up gain.
TEST_F(MixerDuckUnitTest, SideChainMixZeroCompressesItsOwnInput)
{
    MixerDuckUnit::SetFloat(&state, 0, -20.0f);  // threshold
    MixerDuckUnit::SetFloat(&state, 1, 4.0f);    // ratio
    MixerDuckUnit::SetFloat(&state, 2, 0.0f);    // attack
    MixerDuckUnit::SetFloat(&state, 3, 0.0f);    // release
    MixerDuckUnit::SetFloat(&state, 5, 0.0f);    // hard knee
    MixerDuckUnit::SetFloat(&state, 6, 0.0f);    // own input
    std::vector<float> slice(64, 1.0f);
    state.sideChainBuffer = slice.data();
    const std::vector<float> loud(64, 0.5f);  // about -6 dB, 14 dB over the threshold
    std::vector<float> output(64);
    MixerDuckUnit::Process(&state, loud.data(), output.data(), 32, 2, 2);
    // Hard knee: 14 dB over becomes 3.5 dB over, a gain of -10.5 dB.
    const float overDb = 10.0f * std::log10(0.25f) + 20.0f;
    const float expected = std::pow(10.0f, (overDb / 4.0f - overDb) / 20.0f);
    EXPECT_NEAR(output[63] / 0.5f, expected, 1e-4f);
    float data[2];
    MixerDuckUnit::GetData(&state, data);
    EXPECT_NEAR(data[0], 10.0f * std::log10(0.25f), 1e-3f);
    EXPECT_NEAR(data[1], 20.0f * std::log10(expected), 1e-3f);

    const std::vector<float> quiet(64, 0.01f);  // -40 dB
    MixerDuckUnit::Process(&state, quiet.data(), output.data(), 32, 2, 2);
    EXPECT_FLOAT_EQ(output[63], 0.01f);
}

// Over a block longer than the unit's working chunk, each sample of a rising input (attack
// and release 0, so each sample keys itself) gets the gain of the exact formulas: the make-up
// gain below the soft knee, 10^(f v^2) inside it and the ratio's line above it.
TEST_F(MixerDuckUnitTest, EveryLevelGetsTheGainOfTheExactCurveBelowInsideAndAboveTheKnee)
{
    const double threshold = -20.0, ratio = 4.0, knee = 10.0, makeUp = 3.0;
    MixerDuckUnit::SetFloat(&state, 0, float(threshold));
    MixerDuckUnit::SetFloat(&state, 1, float(ratio));
    MixerDuckUnit::SetFloat(&state, 2, 0.0f);
    MixerDuckUnit::SetFloat(&state, 3, 0.0f);
    MixerDuckUnit::SetFloat(&state, 4, float(makeUp));
    MixerDuckUnit::SetFloat(&state, 5, float(knee));
    MixerDuckUnit::SetFloat(&state, 6, 0.0f);
    constexpr size_t Count = 1200;  // 600 frames of stereo
    std::vector<float> input(Count);
    for (size_t k = 0; k < Count; ++k)
        input[k] = float(std::pow(10.0, -3.0 + 3.0 * double(k) / double(Count - 1)));  // -60 dB to 0 dB
    std::vector<float> output(Count);
    MixerDuckUnit::Process(&state, input.data(), output.data(), uint32_t(Count / 2), 2, 2);

    const double slope = (1.0 / ratio - 1.0) * 0.5;
    const double kneeFactor = slope * (1.0 / 40.0) / knee;
    const double kneeBound = std::pow(10.0, -0.1 * knee);
    size_t below = 0, inside = 0, above = 0;
    for (size_t k = 0; k < Count; ++k) {
        const double x = input[k];
        const double level = (x * x + 2e-20) * std::pow(10.0, -0.1 * threshold);
        double gain = std::pow(10.0, makeUp / 20.0);
        if (level < kneeBound) {
            ++below;
        } else if (level < 1.0 / kneeBound) {
            const double v = 10.0 * std::log10(level) + knee;
            gain *= std::pow(10.0, kneeFactor * v * v);
            ++inside;
        } else {
            gain *= std::pow(level, slope);
            ++above;
        }
        ASSERT_NEAR(double(output[k]) / x, gain, gain * 2e-5) << k;
    }
    EXPECT_GT(below, 100u);
    EXPECT_GT(inside, 100u);
    EXPECT_GT(above, 100u);
}

// Attack and release 0 jump the envelope to each new level; a soft knee lowers less than the
// hard knee at the threshold; the side-chain at mix 1 keys the ducking of a quiet input.
TEST_F(MixerDuckUnitTest, ZeroTimesJumpAndTheSideChainKeysTheDuck)
{
    MixerDuckUnit::SetFloat(&state, 2, 0.0f);
    MixerDuckUnit::SetFloat(&state, 3, 0.0f);
    MixerDuckUnit::SetFloat(&state, 6, 0.0f);
    std::vector<float> output(8);
    const std::vector<float> high(8, 0.5f);
    MixerDuckUnit::Process(&state, high.data(), output.data(), 4, 2, 2);
    EXPECT_NEAR(Parameters().envelope, 0.25f, 1e-6f);
    const std::vector<float> low(8, 0.1f);
    MixerDuckUnit::Process(&state, low.data(), output.data(), 4, 2, 2);
    EXPECT_NEAR(Parameters().envelope, 0.01f, 1e-6f);

    MixerDuckUnit::SetFloat(&state, 6, 1.0f);
    std::vector<float> slice(8, 0.9f);
    state.sideChainBuffer = slice.data();
    MixerDuckUnit::Process(&state, low.data(), output.data(), 4, 2, 2);
    EXPECT_LT(output[7], 0.1f * 0.7f) << "the loud side-chain lowers the quiet input";
}

TEST_F(MixerDuckUnitTest, IndicesOutsideTheSevenParametersChangeNothing)
{
    const MixerDuckParameters before = Parameters();
    for (int32_t index : {-1, 7, 100})
        EXPECT_EQ(MixerDuckUnit::SetFloat(&state, index, 123.0f), 0);
    EXPECT_EQ(std::memcmp(&before, &Parameters(), sizeof(before)), 0);
    AudioEffectPluginState empty = StateWith(nullptr);
    EXPECT_EQ(MixerDuckUnit::SetFloat(&empty, 0, 1.0f), 0) << "no parameter block";
    MixerDuckUnit::SetFloat(&state, 6, 0.25f);
    EXPECT_EQ(Parameters().sideChainMix, 0.25f);
    EXPECT_EQ(MixerDuckUnit::Definition().parameterCount, uint32_t(MixerDuckUnit::ParameterCount));
}

// From a = 0 to b = 1 at t = 0.5, and where the steps switch.
TEST(MixerTransitionTest, CurvesAtHalfwayAndTheirSteps)
{
    struct Case {
        MixerTransitionType type;
        float half;
    };
    const Case cases[] = {
        {MixerTransitionType::Linear, 0.5f},      {MixerTransitionType::SmoothStep, 0.5f},
        {MixerTransitionType::Squared, 0.25f},    {MixerTransitionType::SquareRoot, 0.70710678f},
        {MixerTransitionType::StepAtStart, 1.0f}, {MixerTransitionType::StepAtEnd, 0.0f},
    };
    for (const Case& c : cases) {
        const uint32_t type = uint32_t(c.type);
        EXPECT_NEAR(MixerTransition::Interpolate(type, 0.0f, 1.0f, 0.5f), c.half, 1e-6f) << type;
        EXPECT_EQ(MixerTransition::Interpolate(type, 0.0f, 1.0f, 1.0f), 1.0f) << type;
        EXPECT_EQ(MixerTransition::Interpolate(type, 3.0f, 3.0f, 0.25f), 3.0f) << "equal ends never move";
    }
    EXPECT_EQ(MixerTransition::Interpolate(4, 0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(MixerTransition::Interpolate(4, 0.0f, 1.0f, 1e-6f), 1.0f) << "switches at the start";
    EXPECT_EQ(MixerTransition::Interpolate(5, 0.0f, 1.0f, 0.999f), 0.0f) << "switches at the end";
    EXPECT_EQ(MixerTransition::Interpolate(1, 2.0f, 4.0f, 1.5f), 4.0f) << "smooth step clamps t";
    EXPECT_EQ(MixerTransition::Interpolate(9, 2.0f, 4.0f, 0.5f), 0.0f);
}

}  // namespace
