/*
 * Checks what the built-in effects do to known signals, by exact samples, decibel ratios and
 * spectra. Play puts an effect into a group's chain and starts a source whose samples depend only
 * on the frame number; Mix then pulls frames from the memory output and returns the left channel.
 * The source keeps counting between calls, so successive mixes continue one signal and expected
 * values start after the frames already mixed. The spectrum function is also tested on its own,
 * without a system.
 */
#include "platform/audio/builtin_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/output_history.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

// SetUp gives the system the same rate, so frames convert to time directly: 480 frames are 10 ms
// and Rate / 20 is 50 ms.
constexpr int32_t Rate = 48000;
constexpr double Pi = 3.14159265358979323846;

// A source unit whose every channel plays signal(frame).
using Signal = float (*)(uint64_t frame);
struct SignalState {
    Signal signal;
    uint64_t frame = 0;
};
int32_t SignalCreate(UnitState* state)
{
    // The signal function arrives as the unit's user data, which can already be read while create
    // runs. The cast back has to mirror the one in Play.
    void* data = nullptr;
    state->unit->GetUserData(&data);
    state->instance = new SignalState{reinterpret_cast<Signal>(data)};
    return Result::Ok;
}
int32_t SignalRelease(UnitState* state)
{
    delete static_cast<SignalState*>(state->instance);
    return Result::Ok;
}
int32_t SignalProcess(UnitState* state, const float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    // signal is called once per channel with the same frame, so it must depend on nothing but its
    // argument.
    auto* source = static_cast<SignalState*>(state->instance);
    for (uint32_t frame = 0; frame < length; ++frame, ++source->frame)
        for (int32_t channel = 0; channel < channels; ++channel)
            out[frame * uint32_t(channels) + uint32_t(channel)] = source->signal(source->frame);
    return Result::Ok;
}

float TwoTones(uint64_t frame)
{
    // Each tone peaks at 0.4, so the sum stays within 0.8 and below full scale. Equal levels let a
    // later difference between the tones be put down to the filter.
    const double t = double(frame) / Rate;
    return float(0.4 * std::sin(2.0 * Pi * 1000.0 * t) + 0.4 * std::sin(2.0 * Pi * 12000.0 * t));
}
// All input after frame 0 is silence, so later sound can only come from what an effect has stored.
float Impulse(uint64_t frame) { return frame == 0 ? 1.0f : 0.0f; }
// Rises from -0.5 at frame 0 through 0 at frame 500 to 0.499 at frame 999, then starts over at
// frame 1000.
float Ramp(uint64_t frame) { return float(frame % 1000) / 1000.0f - 0.5f; }

// The magnitude of one bin of a plain DFT over a Hann window, scaled like the layer's.
double DftMagnitude(const std::vector<float>& samples, uint32_t bin)
{
    const size_t size = samples.size();
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (size_t n = 0; n < size; ++n) {
        // The window divides by size - 1, so it reaches 0 at both ends, while the phase divides by
        // size, which keeps the bins rate / size apart.
        const double weight = 0.5 - 0.5 * std::cos(2.0 * Pi * double(n) / double(size - 1));
        windowSum += weight;
        sum += double(samples[n]) * weight * std::polar(1.0, -2.0 * Pi * double(bin) * double(n) / double(size));
    }
    // Dividing by the window's sum undoes its damping, and the factor 2 adds the mirrored negative
    // frequency. A full-scale sine on a bin thus reads about 1; bin 0 has no mirror and would read
    // double.
    return std::abs(sum) * 2.0 / windowSum;
}

class BuiltInUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultOutputType(OutputType::Memory);
        ASSERT_EQ(System::Create(&system), Result::Ok);
        ASSERT_EQ(system->SetDSPBufferSize(512, 4), Result::Ok);
        ASSERT_EQ(system->SetSpeakerMode(SpeakerMode::Stereo), Result::Ok);
        ASSERT_EQ(system->SetSoftwareFormat(Rate, SampleFormatFloat, 0, 8, 1), Result::Ok);
        ASSERT_EQ(system->Init(32, 0, nullptr), Result::Ok);
        ASSERT_EQ(system->CreateChannelGroup("effects", &group), Result::Ok);
    }
    void TearDown() override
    {
        system->Release();
        SetDefaultOutputType(OutputType::AutoDetect);
    }
    // Plays signal into the group, whose chain holds effect (when given).
    void Play(Signal signal, Unit* effect)
    {
        UnitDescription description;
        std::strcpy(description.name, "Signal");
        description.create = &SignalCreate;
        description.release = &SignalRelease;
        description.process = &SignalProcess;
        description.userData = reinterpret_cast<void*>(signal);
        // source is replaced on each call, so a test that plays twice has to release the earlier
        // source first.
        ASSERT_EQ(system->CreateUnit(&description, &source), Result::Ok);
        // With no effect given, the chain stays as it is. The reverb test uses this to change the
        // signal while its effect remains in the group.
        if (effect != nullptr) {
            ASSERT_EQ(group->AddUnit(effect, nullptr), Result::Ok);
        }
        ASSERT_EQ(system->PlayUnit(source, group, false, nullptr), Result::Ok);
    }
    Unit* Make(UnitType type)
    {
        Unit* unit = nullptr;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. On a
        // failure the caller gets null.
        EXPECT_EQ(system->CreateUnitByType(type, &unit), Result::Ok);
        return unit;
    }
    // The left channel of the next frames mixed.
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> stereo(size_t(frames) * 2);
        EXPECT_EQ(system->MixFrames(frames, stereo.data()), Result::Ok);
        std::vector<float> left(frames);
        for (uint32_t frame = 0; frame < frames; ++frame)
            left[frame] = stereo[size_t(frame) * 2];
        return left;
    }

    System* system = nullptr;
    ChannelGroup* group = nullptr;
    Unit* source = nullptr;
};

TEST_F(BuiltInUnitsTest, EveryTypeHasItsNameParametersAndClamps)
{
    struct Case {
        UnitType type;
        const char* name;
        int32_t parameters;
        int32_t index;
        // given lies outside the parameter's range and kept is the bound it is pulled to: an echo
        // delay of 3 becomes 10, and one of 9000 becomes 5000.
        float given, kept;
    };
    const Case cases[] = {
        {UnitType::LowPass, "Lowpass", 2, BiquadParameter::Resonance, 0.0f, 1.0f},
        {UnitType::HighPass, "Highpass", 2, BiquadParameter::Cutoff, 40000.0f, 22000.0f},
        {UnitType::Echo, "Echo", 5, EchoParameter::Delay, 3.0f, 10.0f},
        {UnitType::Echo, "Echo", 5, EchoParameter::Delay, 9000.0f, 5000.0f},
        {UnitType::Distortion, "Distortion", 1, DistortionParameter::Level, -1.0f, 0.0f},
        {UnitType::Chorus, "Chorus", 7, ChorusParameter::Rate, 25.0f, 20.0f},
        {UnitType::Reverb, "SFX Reverb", 14, ReverbParameter::ReverbLevel, 5000.0f, 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit* unit = Make(c.type);
        ASSERT_NE(unit, nullptr);
        char name[32] = {};
        unit->GetInfo(name, nullptr, nullptr);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(BuiltInUnitDescription(c.type)->parameterCount, c.parameters);
        float value = 0.0f;
        // Indices start at 0, so the count itself is the first one past the end.
        EXPECT_EQ(unit->SetParameter(c.parameters, 1.0f), Result::InvalidParameter);
        ASSERT_EQ(unit->SetParameter(c.index, c.given), Result::Ok);
        ASSERT_EQ(unit->GetParameter(c.index, &value, nullptr), Result::Ok);
        EXPECT_EQ(value, c.kept);
        // NaN is refused, not clamped, and the value set before stays. It compares false with both
        // bounds, so a plain range check would let it through.
        EXPECT_EQ(unit->SetParameter(c.index, std::nanf("")), Result::InvalidParameter);
        unit->GetParameter(c.index, &value, nullptr);
        EXPECT_EQ(value, c.kept);
        EXPECT_EQ(unit->Release(), Result::Ok);
    }
    Unit* unit = nullptr;
    EXPECT_EQ(system->CreateUnitByType(UnitType(4), &unit), Result::InvalidParameter);
    // A mixer can be created by type but has no description here, so callers must expect null for
    // it.
    EXPECT_EQ(BuiltInUnitDescription(UnitType::Mixer), nullptr);
}

TEST_F(BuiltInUnitsTest, ALowPassAtTwoKilohertzLowersTwelveKilohertzByThirtyDecibelsAndTheSpectrumAgreesWithADft)
{
    Unit* lowPass = Make(UnitType::LowPass);
    lowPass->SetParameter(BiquadParameter::Cutoff, 2000.0f);
    Play(&TwoTones, lowPass);
    Mix(Rate / 2);  // past the filter's settling
    constexpr int32_t Bins = 2048;
    std::vector<float> latest(Bins * 2);
    // Nothing is mixed between this call and GetSpectrum, so both describe the same latest 4096
    // frames. That is what allows the comparison with the DFT below.
    ASSERT_EQ(system->GetWaveData(latest.data(), Bins * 2, 0), Result::Ok);
    std::vector<float> spectrum(Bins);
    ASSERT_EQ(system->GetSpectrum(spectrum.data(), Bins, 0, SpectrumWindow::Hanning), Result::Ok);

    // Bins are rate / 4096 = 11.72 Hz wide: 1 kHz and 12 kHz sit at 85.33 and 1024.
    const uint32_t low = 85, high = 1024;
    // 1 kHz falls between bins 85 and 86, so the larger of the two is taken, while 12 kHz sits
    // exactly on bin 1024.
    const double lowLevel = std::max(spectrum[low], spectrum[low + 1]);
    const double highLevel = spectrum[high];
    // For amplitudes 30 dB is a ratio of about 31.6.
    EXPECT_GT(20.0 * std::log10(lowLevel / highLevel), 30.0);
    for (uint32_t bin : {low, low + 1, high})
        EXPECT_NEAR(spectrum[bin], DftMagnitude(latest, bin), 1e-4) << bin;

    // The same tones through a high-pass keep 12 kHz over 1 kHz.
    lowPass->Remove();
    Unit* highPass = Make(UnitType::HighPass);
    highPass->SetParameter(BiquadParameter::Cutoff, 6000.0f);
    group->AddUnit(highPass, nullptr);
    // The source plays on while the filters are swapped. Another half second lets the new one
    // settle and replaces the old filter's sound in the history that GetSpectrum reads.
    Mix(Rate / 2);
    system->GetSpectrum(spectrum.data(), Bins, 0, SpectrumWindow::Hanning);
    EXPECT_GT(20.0 * std::log10(spectrum[high] / std::max(spectrum[low], spectrum[low + 1])), 30.0);
}

TEST_F(BuiltInUnitsTest, AnEchoRepeatsAnImpulseAfterItsDelayEachTimeTimesTheDecay)
{
    Unit* echo = Make(UnitType::Echo);
    echo->SetParameter(EchoParameter::Delay, 10.0f);  // 480 frames
    echo->SetParameter(EchoParameter::DecayRatio, 0.5f);
    echo->SetParameter(EchoParameter::WetMix, 0.8f);
    echo->SetParameter(EchoParameter::DryMix, 0.25f);
    Play(&Impulse, echo);
    const std::vector<float> out = Mix(1500);
    // The dry level shows only at frame 0. The first repeat has the full wet level, 0.8, and each
    // later one is halved by the decay: 0.4 at 960 and 0.2 at 1440.
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[480], 0.8f);
    EXPECT_FLOAT_EQ(out[960], 0.4f);
    EXPECT_FLOAT_EQ(out[1440], 0.2f);
    double elsewhere = 0.0;
    // Sums absolute values so that stray samples of opposite sign cannot cancel out. The total
    // must be exactly 0: a repeat may not leak into its neighbours.
    for (uint32_t frame = 1; frame < 1500; ++frame)
        if (frame % 480 != 0)
            elsewhere += std::fabs(out[frame]);
    EXPECT_EQ(elsewhere, 0.0);
}

TEST_F(BuiltInUnitsTest, DistortionAtLevelZeroPassesTheSignalAndHigherLevelsBendItWithinFullScale)
{
    Unit* distortion = Make(UnitType::Distortion);
    distortion->SetParameter(DistortionParameter::Level, 0.0f);
    Play(&Ramp, distortion);
    std::vector<float> out = Mix(1000);
    for (uint32_t frame = 0; frame < 1000; ++frame)
        ASSERT_EQ(out[frame], Ramp(frame)) << frame;
    distortion->SetParameter(DistortionParameter::Level, 0.9f);
    out = Mix(1000);
    for (uint32_t frame = 0; frame < 1000; ++frame) {
        // The second mix continues at source frame 1000. The ramp repeats every 1000 frames, so
        // the values are those of the first mix.
        const float x = Ramp(1000 + frame);
        ASSERT_LE(std::fabs(out[frame]), 1.0f);
        // At the ramp's zero crossing input and output can both be 0, and the strict comparison
        // would fail, so the smallest inputs are left out.
        if (std::fabs(x) > 0.01f) {
            ASSERT_GT(std::fabs(out[frame]), std::fabs(x)) << frame;
        }
    }
}

TEST_F(BuiltInUnitsTest, AChorusWithoutDepthPlaysItsTapsAtTheDelay)
{
    Unit* chorus = Make(UnitType::Chorus);
    chorus->SetParameter(ChorusParameter::DryMix, 1.0f);
    chorus->SetParameter(ChorusParameter::WetMix1, 0.5f);
    chorus->SetParameter(ChorusParameter::WetMix2, 0.25f);
    chorus->SetParameter(ChorusParameter::WetMix3, 0.0f);
    chorus->SetParameter(ChorusParameter::Delay, 5.0f);  // 240 frames
    chorus->SetParameter(ChorusParameter::Depth, 0.0f);
    Play(&Impulse, chorus);
    const std::vector<float> out = Mix(600);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    // Without depth the taps do not spread, so all three land on frame 240 and add up: 0.5 + 0.25
    // + 0 = 0.75.
    EXPECT_NEAR(out[240], 0.75f, 1e-6);
    double elsewhere = 0.0;
    for (uint32_t frame = 1; frame < 600; ++frame)
        if (frame != 240)
            elsewhere += std::fabs(out[frame]);
    EXPECT_LT(elsewhere, 1e-6);
}

TEST_F(BuiltInUnitsTest, AReverbTailFallsSixtyDecibelsNearItsDecayTimeAndASilentRoomPassesTheDry)
{
    Unit* reverb = Make(UnitType::Reverb);
    reverb->SetParameter(ReverbParameter::Room, 0.0f);
    // The dry sound is turned down to the bottom so that the energy measured is the tail's alone.
    reverb->SetParameter(ReverbParameter::DryLevel, -10000.0f);
    reverb->SetParameter(ReverbParameter::DecayTime, 0.5f);
    // A ratio of 1 lets high frequencies fade as slowly as the rest, so the whole signal follows
    // the one decay time.
    reverb->SetParameter(ReverbParameter::DecayHFRatio, 1.0f);
    Play(&Impulse, reverb);
    const std::vector<float> out = Mix(Rate);
    // The energy of 50 ms windows: the tail's start against the window at the decay time.
    const auto energy = [&](uint32_t from) {
        double sum = 0.0;
        for (uint32_t frame = from; frame < from + Rate / 20; ++frame)
            sum += double(out[frame]) * out[frame];
        return sum;
    };
    const double start = energy(Rate / 10);       // 100 to 150 ms
    const double atDecay = energy(Rate * 6 / 10);  // 600 to 650 ms: 0.5 s later
    ASSERT_GT(start, 0.0);
    // Energies take 10 log10, not 20. The windows lie one decay time apart, so 60 dB is the ideal,
    // and 45 to 80 allows for an uneven tail. The lower limit avoids a division by 0 if the tail
    // has died out completely.
    const double fall = 10.0 * std::log10(start / std::max(atDecay, 1e-30));
    EXPECT_GT(fall, 45.0);
    EXPECT_LT(fall, 80.0);

    reverb->SetParameter(ReverbParameter::Room, -10000.0f);
    reverb->SetParameter(ReverbParameter::DryLevel, 0.0f);
    // Reset and another second of mixing leave nothing of the old tail, which would otherwise
    // spoil the exact comparison below.
    reverb->Reset();
    Mix(Rate);
    // A new source is needed so that the ramp starts at frame 0. The reverb is still in the group,
    // hence the null effect in the next call.
    source->Release();
    Play(&Ramp, nullptr);
    const std::vector<float> dry = Mix(1000);
    for (uint32_t frame = 0; frame < 1000; ++frame)
        ASSERT_EQ(dry[frame], Ramp(frame)) << frame;
}

TEST_F(BuiltInUnitsTest, ARemovedUnitLeavesTheChainWhoseSoundGoesOn)
{
    Unit* distortion = Make(UnitType::Distortion);
    distortion->SetParameter(DistortionParameter::Level, 0.9f);
    Play(&Ramp, distortion);
    Mix(100);
    ASSERT_EQ(distortion->Remove(), Result::Ok);
    int32_t count = -1;
    distortion->GetNumInputs(&count);
    EXPECT_EQ(count, 0);
    // The source has already played 100 frames, so the plain ramp goes on at frame 100 with no
    // frame lost or repeated by the removal.
    const std::vector<float> out = Mix(100);
    for (uint32_t frame = 0; frame < 100; ++frame)
        ASSERT_EQ(out[frame], Ramp(100 + frame)) << frame;
    // It may join another chain, and a played unit cannot leave its channel this way.
    EXPECT_EQ(group->AddUnit(distortion, nullptr), Result::Ok);
    EXPECT_EQ(source->Remove(), Result::BadCommand);
}

TEST(OutputSpectrumTest, RefusesSizesAndWindowsItDoesNotKnow)
{
    // 100 is no power of two, 64 is too small and 32768 too large. The last is longer than this
    // buffer, so the size has to be refused before a sample is read.
    std::vector<float> samples(16384, 0.0f), bins(8192);
    EXPECT_EQ(ComputeSpectrum(samples.data(), 100, SpectrumWindow::Hanning, bins.data()), Result::InvalidParameter);
    EXPECT_EQ(ComputeSpectrum(samples.data(), 64, SpectrumWindow::Hanning, bins.data()), Result::InvalidParameter);
    EXPECT_EQ(ComputeSpectrum(samples.data(), 32768, SpectrumWindow::Hanning, bins.data()), Result::InvalidParameter);
    EXPECT_EQ(ComputeSpectrum(samples.data(), 256, 6, bins.data()), Result::InvalidParameter);
    // A full-scale sine on a bin reads 1 under a rectangle.
    for (size_t n = 0; n < 1024; ++n)
        samples[n] = float(std::sin(2.0 * Pi * 16.0 * double(n) / 1024.0));
    ASSERT_EQ(ComputeSpectrum(samples.data(), 1024, SpectrumWindow::Rectangle, bins.data()), Result::Ok);
    // The loop puts 16 whole periods into 1024 samples, so the sine falls exactly on bin 16 and
    // nothing spills into bin 17.
    EXPECT_NEAR(bins[16], 1.0f, 1e-4);
    EXPECT_NEAR(bins[17], 0.0f, 1e-4);
}

}  // namespace
