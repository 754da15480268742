// Heard end to end: a generator played in the main group through the whole group tree, mixed
// on the memory output, before and after a reload.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

// Plays a sine through the main group of a running audio system and compares the mixed output,
// sample by sample, with the same sine computed directly at half volume. The generator and the
// checks share one function of the absolute frame number, so a lost, repeated or late frame shows
// up as a mismatch. The generator's frame counter lives in the checking method and reaches the
// unit through its user data. The test runs the check once after loading and again after a reload,
// and follows the host clock and the configuration event alongside.
constexpr double Frequency = 1000.0;
constexpr double Rate = 48000.0;

// One period is 48000 / 1000 = 48 frames, so frame 0 gives 0 and frame 12 gives the peak of 1.
float Sample(uint64_t frame) { return float(std::sin(2.0 * 3.141592653589793 * Frequency * double(frame) / Rate)); }

int32_t Generate(UnitState* state, const float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    // The counter is advanced through the reference, so the phase carries on from one block to the
    // next whatever the block length.
    auto& frame = *static_cast<uint64_t*>(state->instance);
    for (uint32_t index = 0; index < length; ++index, ++frame)
        for (int32_t channel = 0; channel < channels; ++channel)
            out[index * uint32_t(channels) + uint32_t(channel)] = Sample(frame);
    return Result::Ok;
}

class AudioHeardTest : public AudioManagerFixture {
protected:
    static void Count(void* user, bool) { ++*static_cast<int32_t*>(user); }

    // Plays a fresh generator in the main group and checks 4800 mixed frames.
    void ExpectHeard(AudioManager& audio)
    {
        // Starts at zero on each call, so the first mixed frame has to equal Sample(0) after the
        // reload too.
        uint64_t frame = 0;
        UnitDescription description;
        std::strcpy(description.name, "Sine");
        description.process = &Generate;
        // Runs when the unit is made and hands the user data pointer on as the instance, which is
        // where Generate looks for its counter.
        description.create = [](UnitState* state) {
            void* data = nullptr;
            state->unit->GetUserData(&data);
            state->instance = data;
            return int32_t(0);
        };
        description.userData = &frame;
        Unit* unit = nullptr;
        ASSERT_EQ(audio.GetSystem()->CreateUnit(&description, &unit), Result::Ok);
        ASSERT_EQ(audio.GetSystem()->PlayUnit(unit, audio.GetMainGroup(), false, nullptr), Result::Ok);
        audio.SetListenerVolume(0.5f);
        // Taken as a starting point so that only the growth during this mix is compared, whatever
        // the clock read before.
        const uint64_t tickBefore = GetAudioDspHostClock().tick.load(std::memory_order_relaxed);
        const std::vector<float> mixed = Mix(4800);
        ASSERT_EQ(mixed.size(), 2u * 4800u);
        for (uint32_t index = 0; index < 4800; ++index) {
            ASSERT_NEAR(mixed[2 * index], Sample(index) * 0.5f, 1e-6) << index;
            ASSERT_NEAR(mixed[2 * index + 1], Sample(index) * 0.5f, 1e-6) << index;
        }
        EXPECT_EQ(GetAudioDspHostClock().tick.load(std::memory_order_relaxed) - tickBefore, 4800u);
        unit->Release();
    }
};

TEST_F(AudioHeardTest, AGeneratorInTheMainGroupIsHeardAtTheListenerVolumeBeforeAndAfterAReload)
{
    AudioManager& audio = Make();
    audio.OnLoaded(LoadMode::AfterRead);
    ASSERT_NE(audio.GetSystem(), nullptr);
    int32_t events = 0;
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::AudioConfigurationChanged>(&Count, &events);
    ExpectHeard(audio);
    // An absolute value, unlike the difference inside ExpectHeard: loading and starting the system
    // mixed no frames of their own.
    EXPECT_EQ(GetAudioDspHostClock().tick.load(std::memory_order_relaxed), 4800u);

    audio.Reload();
    // Checked before any Update, so the reload itself has to deliver the event.
    EXPECT_EQ(events, 1);
    ExpectHeard(audio);
    audio.Update();
    EXPECT_EQ(events, 1) << "the reload's event is sent once";
}

}  // namespace
