// Sound entries and their handles: sharing, clones, opening without blocking, pending channels,
// creation failures and retries, and the sample data converters.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// Drives the sound manager, its entries and the channel wrappers through the audio layer, whose
// call log counts calls and can hold opens back or answer a call with a chosen result. The usual
// path is a file written by the fixture, an entry requested through GetOrCreate, and a channel
// asked for through CreateChannel. A blocking request yields a ready entry at once. A non-blocking
// one advances in Sounds().Update(), so holdOpens has to be set before the request and cleared
// before waiting for the open.
constexpr uint32_t SampleMode = Mode::CreateSample | Mode::Software | Mode::ThreeD | Mode::LoopOff;

class SoundHandleTest : public SoundFixture {};

TEST_F(SoundHandleTest, RequestsShareAnEntryOnlyWithTheShareableBitAndTheSameKey)
{
    const std::string path = Wav("shared");
    struct Case {
        const char* name;
        uint32_t sharing;
        int32_t secondSubSound;
        uint32_t secondMode;
        bool shared;
    };
    // Each row repeats the first request, sub-sound -1 with SampleMode, and varies at most one
    // part of it. The last row only adds a loop bit, which is already enough to make a different
    // key.
    const Case cases[] = {
        {"shareable, same key", SoundSharing::Shareable, -1, SampleMode, true},
        {"not shareable", 0, -1, SampleMode, false},
        {"shareable, other sub-sound", SoundSharing::Shareable, 0, SampleMode, false},
        {"shareable, other mode", SoundSharing::Shareable, -1, SampleMode | Mode::LoopNormal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both handles stay alive until the comparison, so the second request is made while the
        // first entry is still in use.
        SoundHandle first, second;
        Sounds().GetOrCreate(first, Resource(path), -1, SampleMode, c.sharing, nullptr, false);
        Sounds().GetOrCreate(second, Resource(path), c.secondSubSound, c.secondMode, c.sharing, nullptr, false);
        ASSERT_FALSE(first.IsEmpty());
        ASSERT_FALSE(second.IsEmpty());
        EXPECT_EQ(first.Entry() == second.Entry(), c.shared);
        EXPECT_EQ(first.Entry()->loadState, SoundLoadState::Ready) << "a blocking open is ready at once";
    }
}

TEST_F(SoundHandleTest, AOneChannelSoundOpensACloneInItsRingForASecondChannel)
{
    const std::string path = Wav("clone");
    SoundHandle clip;
    Sounds().GetOrCreate(clip, Resource(path), -1, SampleMode, SoundSharing::OneChannel, nullptr, false);
    // The raw pointer is taken now because the second CreateChannel points the clip's handle at
    // the clone, after which clip.Entry() no longer gives this entry.
    SoundEntry* original = clip.Entry();
    AudioChannelHandle first, second;
    SoundHandle::CreateChannel(clip, first, true);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_NE(first->channel, nullptr);
    SoundHandle::CreateChannel(clip, second, true);
    ASSERT_FALSE(second.IsEmpty());
    SoundEntry* clone = clip.Entry();
    ASSERT_NE(clone, original);
    // The ring is circular: with two entries, each one's cloneNext is the other, so a walk from
    // either reaches both and comes back.
    EXPECT_EQ(original->cloneNext, clone);
    EXPECT_EQ(clone->cloneNext, original);
    EXPECT_NE(second->channel, nullptr);
    EXPECT_NE(second->channel, first->channel);
}

TEST_F(SoundHandleTest, ALastHandleDroppedWhileOpeningKeepsTheEntryUntilReadyAndThenLoadedForReuse)
{
    const std::string path = Wav("opening");
    log.holdOpens = true;
    // Declared outside the inner scope, since the entry has to be examined after the only handle
    // to it is gone.
    SoundEntry* entry = nullptr;
    {
        SoundHandle clip;
        Sounds().GetOrCreate(clip, Resource(path), -1, SampleMode | Mode::NonBlocking, SoundSharing::Shareable,
                             nullptr, false);
        entry = clip.Entry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->loadState, SoundLoadState::Opening);
    }
    Sounds().Update();
    // With no handle left and the open still held, an update must not drop the entry. Being first
    // in the opening list shows that it is still tracked.
    EXPECT_EQ(Sounds().openingList.head.next, &entry->managerLink);
    log.holdOpens = false;
    UpdateWhenOpened(entry);
    EXPECT_EQ(entry->loadState, SoundLoadState::Ready);
    EXPECT_EQ(entry->released, 0);
    SoundHandle again;
    Sounds().GetOrCreate(again, Resource(path), -1, SampleMode | Mode::NonBlocking, SoundSharing::Shareable, nullptr,
                         false);
    EXPECT_EQ(again.Entry(), entry);
    // The log was not cleared, so this covers the whole test: the second request found the loaded
    // entry and opened nothing.
    EXPECT_EQ(log.Count("System::CreateSound"), 1);
}

TEST_F(SoundHandleTest, AChannelAskedForWhileOpeningStartsPausedAtTheFirstUpdateAfterReadyUnlessStopped)
{
    const std::string path = Wav("pending");
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped meanwhile" : "left waiting");
        // Set again in every pass, because the previous pass ended with opens let through, and set
        // before the request so that the entry cannot become ready early.
        log.holdOpens = true;
        log.Clear();
        SoundHandle clip;
        // Sharing is 0 here. Without the shareable bit an entry that loses its last handle is not
        // kept for reuse, which is what lets the stopped pass expect its destruction.
        Sounds().GetOrCreate(clip, Resource(path), -1, SampleMode | Mode::NonBlocking, 0, nullptr, false);
        SoundEntry* entry = clip.Entry();
        AudioChannelHandle channel;
        SoundHandle::CreateChannel(clip, channel, true);
        ASSERT_FALSE(channel.IsEmpty());
        EXPECT_EQ(channel->channel, nullptr);
        EXPECT_TRUE(channel->pendingLink.IsLinked());
        if (stopFirst) {
            // The wrapper has no layer channel yet, so Stop has to cancel the waiting request
            // itself. Only then is the clip's handle dropped, leaving an opening entry that nobody
            // wants.
            channel->Stop();
            SoundHandle::Reset(clip);
        }
        Sounds().Update();
        EXPECT_EQ(log.Count("System::PlaySound"), 0);
        log.holdOpens = false;
        // In the stopped pass this update destroys the entry, so the checks after it read only the
        // log and the manager's lists, not the pointer.
        UpdateWhenOpened(entry);
        if (!stopFirst) {
            EXPECT_EQ(log.Count("System::PlaySound"), 1);
            ASSERT_NE(channel->channel, nullptr);
            bool paused = false;
            EXPECT_EQ(channel->channel->GetPaused(&paused), Result::Ok);
            EXPECT_TRUE(paused);
            EXPECT_FALSE(channel->pendingLink.IsLinked());
            channel->Stop();
            EXPECT_TRUE(channel.IsEmpty()) << "stopping ends the channel and its wrapper";
            SoundHandle::Reset(clip);
            // Runs before the next pass clears the log, so that a release of this pass's entry is
            // not counted there.
            Sounds().Update();
        } else {
            // Ready with nothing left to start: released and destroyed in the same update.
            EXPECT_EQ(log.Count("System::PlaySound"), 0);
            EXPECT_EQ(log.Count("Sound::Release"), 1);
            EXPECT_TRUE(Sounds().openingList.IsEmpty());
            EXPECT_TRUE(Sounds().releasedList.IsEmpty());
        }
    }
}

TEST_F(SoundHandleTest, CreationAnswersParameterWithoutOutPointerAndRetriesOnceWithoutTheTypeHint)
{
    EXPECT_EQ(SoundHandle::Create(nullptr, "any.wav", SampleMode, nullptr, 0, 0, nullptr), Result::InvalidParameter);
    EXPECT_EQ(log.Count("System::CreateSound"), 0);

    // A FLAC file does not match the WAV hint of a blocking open: asked again without it.
    const std::string flac = File("retry.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SineSweep(1000, 44100), 44100);
    SoundEntry* entry = nullptr;
    EXPECT_EQ(SoundHandle::Create(&entry, flac.c_str(), SampleMode, nullptr, 0, 0, nullptr), Result::Ok);
    EXPECT_EQ(log.Count("System::CreateSound"), 2);
    // Create hands back a bare entry that no handle holds, so the test deletes it itself.
    SoundEntry::Delete(entry);

    // A file that is not there fails once, with one error and no entry.
    ReportCapture reports;
    log.Clear();
    // A non-null value that is never dereferenced: the null check below then proves that a failing
    // Create overwrites the out pointer.
    entry = reinterpret_cast<SoundEntry*>(this);
    EXPECT_EQ(SoundHandle::Create(&entry, "missing.wav", SampleMode, nullptr, 0, 0, nullptr), Result::FileNotFound);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(log.Count("System::CreateSound"), 1);
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1);
}

TEST_F(SoundHandleTest, NoFreeChannelDropsTheRequestAndNotReadyQueuesItForTheNextUpdate)
{
    const std::string path = Wav("busy");
    SoundHandle clip;
    Sounds().GetOrCreate(clip, Resource(path), -1, SampleMode, 0, nullptr, false);
    ReportCapture reports;
    // The entry is ready after its blocking open, so CreateChannel reaches PlaySound straight away
    // and gets this answer.
    log.answers = {{"System::PlaySound", Result::NoChannelForSound}};
    AudioChannelHandle dropped;
    SoundHandle::CreateChannel(clip, dropped, true);
    EXPECT_TRUE(dropped.IsEmpty());
    EXPECT_EQ(CountMode(reports, ReportMode::Warning), 1);

    log.answers = {{"System::PlaySound", Result::NotReady}};
    AudioChannelHandle queued;
    SoundHandle::CreateChannel(clip, queued, true);
    ASSERT_FALSE(queued.IsEmpty());
    EXPECT_EQ(queued->channel, nullptr);
    // The capture is not restarted between the two halves, so this total is the earlier warning
    // plus one for the queued request.
    EXPECT_EQ(CountMode(reports, ReportMode::Warning), 2);
    // The entry is ready, so it is not in the opening list: the wrapper waits in its pending
    // list until the entry is asked again.
    EXPECT_TRUE(queued->pendingLink.IsLinked());
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 0);
}

TEST_F(SoundHandleTest, SampleDataRoundTripsInEveryWritableFormatAndClampsACountBeyondTheSound)
{
    struct Case {
        const char* name;
        int32_t format;
        float tolerance;
    };
    // The tolerance is one quantisation step of the format. For 8-bit, -0.123456 lies between
    // -16/128 = -0.125 and -15/128 = -0.1171875, both less than 1/128 away; floats must come back
    // exactly.
    const Case cases[] = {
        {"8-bit", SampleFormat::Pcm8, 1.0f / 128.0f},
        {"16-bit", SampleFormat::Pcm16, 1.0f / 32768.0f},
        {"24-bit", SampleFormat::Pcm24, 1.0f / 8388608.0f},
        {"float", SampleFormat::Float, 0.0f},
    };
    const std::vector<float> written = {-1.0f, -0.5f, -0.123456f, 0.0f, 0.25f, 0.654321f, 0.999f, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCreateInfo info;
        info.size = sizeof(SoundCreateInfo);
        info.channels = 2;
        info.defaultFrequency = 8000;
        info.format = c.format;
        // The length is in bytes: 4 frames of 2 channels, so 16 bytes for 16-bit, 24 for 24-bit
        // and 32 for float samples.
        info.length = 4 * 2 * uint32_t(BytesOfSampleFormat(c.format));
        // The callback supplies silence, so the non-zero values read back later can only come from
        // SetData.
        info.pcmRead = [](Sound*, void* data, uint32_t length) {
            std::memset(data, 0, length);
            return int32_t(0);
        };
        SoundHandle user;
        ASSERT_EQ(Sounds().CreateUserSound(user, "generated", Mode::OpenUser | Mode::CreateSample, info, 0, nullptr),
                  Result::Ok);
        EXPECT_TRUE(SoundHandle::SetData(user.Entry(), written.data(), 4, 0));
        // 9.0 lies outside every tolerance, so a sample that GetData leaves untouched fails. The
        // vector holds 4 stereo frames while 6 are requested; without the clamp, 12 floats would
        // be written into room for 8.
        std::vector<float> read(8, 9.0f);
        ReportCapture reports;
        EXPECT_TRUE(SoundHandle::GetData(user.Entry(), read.data(), 6, 0));
        EXPECT_EQ(CountMode(reports, ReportMode::Warning), 1) << "two frames beyond the sound";
        for (size_t index = 0; index < written.size(); ++index)
            EXPECT_NEAR(read[index], written[index], c.tolerance) << index;
        // Shared sounds are not written.
        user.Entry()->sharing = SoundSharing::Shareable;
        // The same call succeeded above, so the sharing bit alone makes it fail.
        EXPECT_FALSE(SoundHandle::SetData(user.Entry(), written.data(), 4, 0));
    }
}

}  // namespace
