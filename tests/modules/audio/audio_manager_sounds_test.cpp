// The audio manager's sounds for clips without a file: the mode bits of a download's sound, a
// complete download that plays through the clip's file callbacks, a damaged one that leaves the
// layer's error behind, and the endless 16-bit stream of a clip fed by a movie decoder.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/video/movie_decoder.h"
#include "tests/modules/audio/sound_test_support.h"
#include "tests/modules/audio/video/test_movie_writer.h"

namespace {

using namespace AudioEngine;

// A download whose bytes are all present.
class CompleteDownload final : public AudioStreamSource {
public:
    explicit CompleteDownload(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    bool IsComplete() override { return true; }
    // Locking can be empty because the bytes are complete from the start and nothing appends to
    // them during the test.
    void Lock() override {}
    void Unlock() override {}
    uint32_t TotalSize() override { return uint32_t(bytes.size()); }
    // Points into the vector, so it holds only while this object lives and the bytes are not
    // resized. The total and available sizes are both the vector's size, which means that nothing
    // is still to come.
    const uint8_t* Data() override { return bytes.data(); }
    uint32_t AvailableSize() override { return uint32_t(bytes.size()); }
    std::vector<uint8_t> bytes;
};

class AudioManagerSoundsTest : public SoundFixture {
protected:
    // Each clip is recorded before it is handed out, so TearDown destroys it even when an ASSERT
    // ends the test early.
    AudioClip& NewClip()
    {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        return *clip;
    }
    // The clips go before the base fixture is taken down, so they are never destroyed after what
    // that fixture provides.
    void TearDown() override
    {
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        SoundFixture::TearDown();
    }
    // Has the fixture write a wave file of the given length and returns its raw bytes, header
    // included. A file that cannot be opened gives an empty vector and no error at this point.
    std::vector<uint8_t> WavBytes(uint32_t frames)
    {
        std::ifstream in(folder + "/" + Wav("download", frames), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<AudioClip*> clips;
};

TEST_F(AudioManagerSoundsTest, ResourceModesFollowTheTypeAndHowTheSoundIsHeld)
{
    // The expected mode is a base plus one bit for how the sound is held. Type 13 has the base
    // 0x8051 and the other types 0x2000051. Streaming adds 0x80, compressed 0x200, and neither of
    // them 0x100. The second row sets both flags and shows that streaming wins. Raw adds 0x1000 on
    // top, so a streamed raw sound is 0x2000051 | 0x80 | 0x1000 = 0x20010D1.
    struct Case {
        int32_t type;
        bool stream;
        bool compressed;
        uint32_t mode;
    } const cases[] = {
        {13, false, false, 0x8051u | 0x100u},
        {13, true, true, 0x8051u | 0x80u},
        {13, false, true, 0x8051u | 0x200u},
        {SoundType::Wav, false, false, 0x2000051u | 0x100u},
        {SoundType::Wav, true, false, 0x2000051u | 0x80u},
        {SoundType::OggVorbis, false, true, 0x2000051u | 0x200u},
        {SoundType::Raw, false, false, 0x2000051u | 0x100u | 0x1000u},
        {SoundType::Raw, true, false, 0x2000051u | 0x80u | 0x1000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " stream " << c.stream << " compressed " << c.compressed);
        EXPECT_EQ(AudioManager::ResourceSoundMode(c.type, c.stream, c.compressed), c.mode);
    }
    // In hexadecimal this is 0x20004D1: the base 0x2000051 with the streaming bit 0x80 and a
    // further 0x400 that no row above has.
    EXPECT_EQ(AudioManager::DecoderStreamMode, 33555665u);
}

TEST_F(AudioManagerSoundsTest, ACompleteDownloadBecomesAnAdoptedSoundReadThroughTheFileCallbacks)
{
    AudioClip& clip = NewClip();
    clip.channels = 1;
    clip.frequency = 44100;
    // The clip is handed a source made with new, and the test keeps no pointer to it. The data is
    // 4410 frames at 44100 Hz, a tenth of a second.
    ASSERT_TRUE(clip.LoadStream(new CompleteDownload(WavBytes(4410)), "song.wav", nullptr, false, false, 0));
    SoundHandle made;
    clip.GetSound(made);
    SoundEntry* entry = made.Entry();
    ASSERT_NE(entry, nullptr);
    // Neither streamed nor compressed, so the mode is 0x2000051 | 0x100 = 0x2000151.
    EXPECT_EQ(entry->mode, AudioManager::ResourceSoundMode(SoundType::Wav, false, false));
    EXPECT_EQ(entry->clip, &clip);
    ASSERT_NE(entry->playable, nullptr);
    uint32_t frames = 0;
    // The length is asked for in frames, so it must equal the number that was written into the
    // file.
    EXPECT_EQ(entry->playable->GetLength(&frames, TimeUnit::Pcm), Result::Ok);
    EXPECT_EQ(frames, 4410u);
    SoundHandle again;
    clip.GetSound(again);
    EXPECT_EQ(again.Entry(), entry) << "the clip keeps its one sound";
}

TEST_F(AudioManagerSoundsTest, ADamagedDownloadGivesNoSoundAndLeavesTheLayersErrorAsTheLastError)
{
    ReportCapture reports;
    AudioClip& clip = NewClip();
    // Loading 64 bytes of the same value still succeeds. The damage shows only when the sound is
    // asked for, so callers cannot take the result of LoadStream as proof that the data is
    // playable.
    ASSERT_TRUE(clip.LoadStream(new CompleteDownload(std::vector<uint8_t>(64, 0x5A)), "song.wav", nullptr, false, false, 0));
    SoundHandle made;
    clip.GetSound(made);
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_NE(manager->GetLastErrorCode(), 0);
    // The text is compared with the one for whatever code was recorded, so the test does not
    // depend on which error the layer picks for damaged data.
    EXPECT_EQ(manager->GetLastErrorText(), CoreString(AudioErrorString(manager->GetLastErrorCode())));
}

TEST_F(AudioManagerSoundsTest, AMovieFedClipGetsAnEndless16BitStreamThatReadsItsQueue)
{
    // Unlike in the download test, no channels or frequency are set on the clip by hand. The 2
    // channels and 48000 Hz checked below therefore have to come from the movie.
    AudioClip& clip = NewClip();
    TestMovieLayout layout;
    layout.channels = 2;
    layout.rate = 48000;
    layout.seconds = 0.1;
    const std::vector<uint8_t> movie = WriteTestMovie(layout);
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size())));
    // With no download and no name, the decoder is the clip's only source of samples.
    ASSERT_TRUE(clip.LoadStream(nullptr, nullptr, &decoder, true, false, 0));
    SoundHandle made;
    clip.GetSound(made);
    SoundEntry* entry = made.Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mode, AudioManager::DecoderStreamMode);
    ASSERT_NE(entry->playable, nullptr);
    int32_t format = 0, channels = 0;
    EXPECT_EQ(entry->playable->GetFormat(&format, &channels, nullptr), Result::Ok);
    EXPECT_EQ(format, SampleFormat::Pcm16);
    EXPECT_EQ(channels, 2);
    float frequency = 0;
    EXPECT_EQ(entry->playable->GetDefaults(&frequency, nullptr), Result::Ok);
    EXPECT_EQ(frequency, 48000.0f);
    // The decoder is a local that dies at the end of this test, while the clip lives until
    // TearDown. The clip has to let go of it first or it would keep a dangling pointer.
    clip.SetMovieDecoder(nullptr);
}

TEST_F(AudioManagerSoundsTest, WithoutASystemNoSoundIsMade)
{
    // Shutdown leaves the manager itself alive but without a system, and both ways of making a
    // sound must then answer null.
    manager->Shutdown();
    ASSERT_EQ(manager->GetSystem(), nullptr);
    int32_t source = 0;
    EXPECT_EQ(manager->CreateResourceSound(&source, SoundType::Wav, 0, 44100, 1, false, false, nullptr), nullptr);
    EXPECT_EQ(manager->CreateDecoderStreamSound(nullptr, 44100, 1), nullptr);
}

}  // namespace
