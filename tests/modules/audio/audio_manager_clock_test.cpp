// The mixing clock: the pause span, the start ticks of queued sources and the host clock unit.

#include <gtest/gtest.h>

#include <vector>

#include "modules/audio/audio_effect_plugin.h"
#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

// Mixes exact numbers of frames and checks the tick arithmetic of the manager against values that
// can be worked out by hand. Time moves on only through Mix, so pauses and queued starts fall on
// known ticks. A recording source stands in for a real one and notes which calls reach it from
// pause changes, Update and FixedUpdate. The host clock unit is tested twice, by a direct call on
// a local clock and through a running system that advances the global one.
class AudioManagerClockTest : public AudioManagerFixture {};

// A source that records what the manager asked of it.
class RecordingSource : public AudioManagedSource {
public:
    // Keeps the ticks themselves and not just a count, so an empty list means that the source was
    // never given a start tick.
    void ScheduleStart(uint64_t tick) override { scheduled.push_back(tick); }
    void BeginPlay() override { ++begun; }
    void UpdatePause() override { ++pauses; }
    void FixedUpdate() override { ++fixedUpdates; }
    void FrameUpdate() override { ++frameUpdates; }
    std::vector<uint64_t> scheduled;
    int32_t begun = 0, pauses = 0, fixedUpdates = 0, frameUpdates = 0;
};

TEST_F(AudioManagerClockTest, PausesAddTheirSpanToTheOriginAndFreezeTheAudioTime)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    Mix(1000);
    audio.SetPaused(true);
    Mix(4000);
    audio.SetPaused(false);
    // The pause ran from tick 1000 to tick 5000, and its 4000 frames are added when it ends.
    EXPECT_EQ(audio.GetClockOrigin(), 4000u);
    Mix(2000);
    audio.SetApplicationPaused(true);
    Mix(500);
    // Still 4000 although 500 more frames were mixed, because the span of a pause that is still
    // running is not in the origin yet.
    EXPECT_EQ(audio.GetClockOrigin(), 4000u);
    // The time stays at tick 7000, where the application pause began: 3000 unpaused frames, or
    // 0.0625 s. The raw clock below runs on to 7500.
    EXPECT_DOUBLE_EQ(audio.GetDSPTime(), (7000.0 - 4000.0) / 48000.0);
    EXPECT_EQ(audio.GetDSPClock(), 7500u);
    // The listener pause may be ignored, the application's never.
    EXPECT_TRUE(audio.IsPausedFor(true));
    audio.SetApplicationPaused(false);
    audio.SetPaused(true);
    EXPECT_FALSE(audio.IsPausedFor(true));
    EXPECT_TRUE(audio.IsPausedFor(false));
}

TEST_F(AudioManagerClockTest, RepeatingAPauseValueDoesNothing)
{
    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    RecordingSource source;
    audio.AddActiveSource(source);
    Mix(50);
    audio.SetPaused(true);
    Mix(100);
    // The pause began at tick 50 and now stands at 150. If this call restarted the span, the
    // origin would end at 0 instead of 100.
    audio.SetPaused(true);
    audio.SetApplicationPaused(false);
    EXPECT_EQ(source.pauses, 1);
    audio.SetPaused(false);
    EXPECT_EQ(source.pauses, 2);
    EXPECT_EQ(audio.GetClockOrigin(), 100u);
    // The source is a local, so it has to leave the manager's list before it is destroyed.
    audio.RemoveSource(source);
}

TEST_F(AudioManagerClockTest, QueuedSourcesStartAtTheirTicksInQueueOrder)
{
    // A positive time is a point on the audio clock: 2.0 * 48000 plus the origin of 4000 gives
    // 100000. The negative one below is a delay from the current tick: 10000 + 0.5 * 48000 =
    // 34000, and the origin plays no part.
    EXPECT_EQ(AudioManager::StartTickOf(2.0, 4000, 0, 48000), 100000u);
    EXPECT_EQ(AudioManager::StartTickOf(-0.5, 4000, 10000, 48000), 34000u);
    // 64-bit: ticks past four billion frames.
    EXPECT_EQ(AudioManager::StartTickOf(100000.0, 0, 0, 48000), 4800000000ull);

    AudioManager& audio = Make();
    ASSERT_TRUE(audio.StartSystem());
    // Moves the clock off zero, so that a delay counted from the current tick differs from one
    // counted from the start.
    Mix(64);
    RecordingSource now;
    RecordingSource delayed;
    RecordingSource scheduled;
    audio.QueuePlay(now, 0.0);
    audio.QueuePlay(delayed, -0.5);
    audio.QueuePlay(scheduled, 2.0);
    audio.QueuePlay(now, 0.0);  // queued again: moves to the front, once
    audio.Update();
    // A time of zero begins playing without any ScheduleStart call.
    EXPECT_TRUE(now.scheduled.empty());
    EXPECT_EQ(delayed.scheduled, std::vector<uint64_t>{64 + 24000});
    EXPECT_EQ(scheduled.scheduled, std::vector<uint64_t>{96000});
    for (const RecordingSource* source : {&now, &delayed, &scheduled}) {
        EXPECT_EQ(source->begun, 1);
        EXPECT_EQ(source->frameUpdates, 1) << "the frame update reaches every active source";
        EXPECT_FALSE(source->pendingNode.IsLinked());
    }
    audio.FixedUpdate();
    EXPECT_EQ(now.fixedUpdates, 1);
    for (RecordingSource* source : {&now, &delayed, &scheduled})
        audio.RemoveSource(*source);
}

TEST_F(AudioManagerClockTest, TheHostClockUnitCountsFramesWithCarryAndPassesTheInputThrough)
{
    AudioDspHostClock clock;
    // The highest 32-bit value: three more frames give 0x100000002, which is right only if the
    // carry reaches the upper half.
    clock.tick.store(0xFFFFFFFFull, std::memory_order_relaxed);
    AudioEffectPluginState state{};
    state.hostClock = &clock;
    const std::vector<float> input = {1, 2, 3, 4, 5, 6};
    std::vector<float> output(6, 0.0f);
    EXPECT_EQ(AudioManager::HostClockProcess(&state, input.data(), output.data(), 3, 2, 2), 0);
    EXPECT_EQ(clock.tick.load(std::memory_order_relaxed), 0x100000002ull);
    EXPECT_EQ(output, input);
}

TEST_F(AudioManagerClockTest, TheRunningSystemAdvancesTheHostClockByEachBlock)
{
    AudioManager& audio = Make();
    // Set before the system starts, which then publishes it as the clock's buffer length. 1000
    // frames are no multiple of 256, yet the tick reads 1000 and not 1024.
    audio.dspBufferSize = 256;
    ASSERT_TRUE(audio.StartSystem());
    Mix(1000);
    EXPECT_EQ(GetAudioDspHostClock().tick.load(std::memory_order_relaxed), 1000u);
    EXPECT_EQ(GetAudioDspHostClock().bufferLength.load(std::memory_order_relaxed), 256u);
    EXPECT_EQ(GetAudioDspHostClock().sampleRate.load(std::memory_order_relaxed), 48000u);
}

}  // namespace
