// Heard end to end on the memory output at 48000 Hz stereo: a looping clip of a 1 kHz and a
// 12 kHz tone plays from a source with a low-pass filter at 2 kHz into mixer group "Music",
// while a linear half-second snapshot transition takes the group from 0 dB to -6.0206 dB.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_runtime.h"
#include "platform/audio/builtin_units.h"
#include "platform/audio/output_history.h"
#include "tests/modules/audio/mixer/mixer_test_support.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

constexpr int32_t Rate = 48000;
constexpr double Pi = 3.14159265358979323846;
constexpr int32_t Bins = 2048;  // 11.72 Hz each: 1 kHz lies between bins 85 and 86, 12 kHz on 1024

std::vector<float> TwoTones(uint32_t frames)
{
    std::vector<float> samples(frames);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double t = double(frame) / Rate;
        samples[frame] = float(0.4 * std::sin(2.0 * Pi * 1000.0 * t) + 0.4 * std::sin(2.0 * Pi * 12000.0 * t));
    }
    return samples;
}

// A plain DFT bin over a Hann window, scaled as the layer scales its spectrum.
double DftMagnitude(const std::vector<float>& samples, uint32_t bin)
{
    const size_t size = samples.size();
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (size_t n = 0; n < size; ++n) {
        const double weight = 0.5 - 0.5 * std::cos(2.0 * Pi * double(n) / double(size - 1));
        windowSum += weight;
        sum += double(samples[n]) * weight * std::polar(1.0, -2.0 * Pi * double(bin) * double(n) / double(size));
    }
    return std::abs(sum) * 2.0 / windowSum;
}

class MixerLowPassHeardTest : public SoundFixture {
protected:
    void TearDown() override
    {
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        SoundFixture::TearDown();
    }
    template <class T>
    T& MakeObject()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return *object;
    }

    std::vector<NativeObject*> made;
};

TEST_F(MixerLowPassHeardTest, TheLowPassAndTheTransitionAreHeardThroughMusic)
{
    ASSERT_EQ(manager->GetSystem()->MixingRate(), Rate);
    ASSERT_EQ(manager->GetSystem()->OutputChannels(), 2);

    // Group 0 "Master" with group 1 "Music"; slots 0 and 1 their volumes, 2 the pitch.
    MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 2}, {"Music", 0, 1, 2}};
    layout.snapshots = {{"Snapshot", {0.0f, 0.0f, 1.0f}, {}}, {"Quiet", {0.0f, -6.0206f, 1.0f}, {}}};
    MixerAsset& mixer = MakeObject<MixerAsset>();
    mixer.Reset();
    ReadMixer(mixer, layout);
    mixer.OnLoaded(LoadMode::AfterRead);
    MixerSnapshot& quiet = MakeObject<MixerSnapshot>();
    quiet.SetName("Quiet");
    MixerGroup& music = MakeObject<MixerGroup>();
    music.mixer = ObjectRef{mixer.GetInstanceId()};
    music.guid = LayoutGroupGuid(1);
    ASSERT_TRUE(mixer.EnsureRuntime());

    auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    made.insert(made.begin(), clip);
    clip->Reset();
    clip->resource.path = File("tones.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, TwoTones(Rate), Rate).c_str();
    clip->channels = 1;
    clip->frequency = Rate;
    clip->length = 1.0f;
    clip->loadType = 0;

    Entity* entity = MakeEntity("music", {0.0f, 0.0f, 0.0f}, {"AudioSource", "LowPassFilter"});
    AudioSource& source = *Get<AudioSource>(entity);
    LowPassFilter& lowPass = *Get<LowPassFilter>(entity);
    lowPass.SetCutoffFrequency(2000.0f);
    source.outputMixerGroup = ObjectRef{music.GetInstanceId()};
    source.SetClip(clip);
    source.SetLoop(true);
    source.Play();
    manager->Update();
    ASSERT_NE(lowPass.GetUnit(), nullptr);
    float cutoff = 0.0f;
    lowPass.GetUnit()->GetParameter(BiquadParameter::Cutoff, &cutoff, nullptr);
    EXPECT_NEAR(cutoff, 2000.0f, 0.05f);

    MixerFaderState& fader = mixer.GetRuntime()->headFaderStates[1];
    mixer.Update(0.0f);
    Mix(1600);
    const float startGain = fader.currentGain;
    EXPECT_NEAR(startGain, 1.0f, 1e-6f);

    mixer.TransitionToSnapshot(ObjectRef{quiet.GetInstanceId()}, 0.5f);
    float previous = startGain;
    for (int32_t frame = 0; frame < 30; ++frame) {  // one second of 1600-frame frames
        mixer.Update(1600.0f / float(Rate));
        Mix(1600);
        ASSERT_LE(fader.currentGain, previous + 1e-7f) << frame;
        previous = fader.currentGain;
    }
    EXPECT_NEAR(previous / startGain, 0.5f, 1e-4f);

    // At one second: the 12 kHz band lies at least 30 dB under the 1 kHz band, and the
    // layer's spectrum agrees with a plain transform of the same frames.
    std::vector<float> spectrum(Bins);
    ASSERT_EQ(manager->GetSystem()->GetSpectrum(spectrum.data(), Bins, 0, SpectrumWindow::Hanning), Result::Ok);
    std::vector<float> latest(Bins * 2);
    ASSERT_EQ(manager->GetSystem()->GetWaveData(latest.data(), Bins * 2, 0), Result::Ok);
    const double low = std::max(spectrum[85], spectrum[86]);
    const double high = spectrum[1024];
    EXPECT_GT(low, 0.05) << "the 1 kHz tone is heard";
    EXPECT_GT(20.0 * std::log10(low / high), 30.0);
    for (uint32_t bin : {85u, 86u, 1024u})
        EXPECT_NEAR(spectrum[bin], DftMagnitude(latest, bin), 1e-4) << bin;
}

}  // namespace
