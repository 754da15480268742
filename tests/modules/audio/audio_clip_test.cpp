// Audio clips: the sound mode from the clip's settings, generated clips, the stream source's
// file callbacks, the movie byte queue, the stream type checks, clips made for downloads through
// the module's interface, and a file-backed clip that plays.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_module_interface.h"
#include "tests/modules/audio/sound_test_support.h"
#include "tests/support/memory_stream_source.h"

namespace {

using namespace AudioEngine;

// A download with some of its bytes present.
class FakeDownload final : public AudioStreamSource {
public:
    // The present count may be smaller than the buffer. With 100 bytes and 40 present, the total
    // size is 100, the available size is 40 and the download is incomplete until both numbers
    // agree.
    FakeDownload(std::vector<uint8_t> bytes, uint32_t present) : bytes(std::move(bytes)), present(present) {}
    bool IsComplete() override { return present == bytes.size(); }
    // Locking only counts. Each Lock must be matched by an Unlock on failing paths too, so a test
    // can ask at the end whether the count is back at 0.
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    uint32_t TotalSize() override { return uint32_t(bytes.size()); }
    const uint8_t* Data() override { return bytes.data(); }
    uint32_t AvailableSize() override { return present; }

    // The whole buffer exists from the start, including the part that has not arrived, so only the
    // present count tells a reader where to stop.
    std::vector<uint8_t> bytes;
    uint32_t present;
    int32_t locks = 0;
};

class AudioClipTest : public SoundFixture {
protected:
    // Makes a clip and remembers it for TearDown. The vector holds pointers, so a returned
    // reference stays good when later calls make the vector grow.
    AudioClip& NewClip()
    {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        return *clip;
    }
    // Clips are destroyed before the base fixture is torn down, since they were made under it and
    // may still hold sounds that belong to it.
    void TearDown() override
    {
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        SoundFixture::TearDown();
    }
    std::vector<AudioClip*> clips;
};

TEST_F(AudioClipTest, TheSoundModeFollowsChannelsCompressionLoadTypeAndLengthWithBackgroundChecks)
{
    // One row gives the clip's settings and the mode expected from them: how the sound is created,
    // whether opening blocks, and how many errors the choice reports.
    struct Case {
        const char* name;
        int32_t channels, compression, loadType;
        float length;
        uint8_t accurate, background;
        uint32_t kind;  // CreateSample, CreateCompressedSample or CreateStream
        bool nonBlocking;
        size_t errors;
    };
    // The rows pair up. Load type 2 with stereo stays a stream at 60 seconds but becomes a
    // compressed sample at 5 seconds. Background loading gives a non-blocking open, unless an
    // accurate length is also asked for: then the open blocks and one error is reported.
    const Case cases[] = {
        {"many channels, compressed in memory: streamed", 6, 1, 1, 60.0f, 0, 0, Mode::CreateStream, false, 0},
        {"short stereo stream: compressed in memory", 2, 1, 2, 5.0f, 0, 0, Mode::CreateCompressedSample, false, 0},
        {"long stereo stream", 2, 1, 2, 60.0f, 0, 0, Mode::CreateStream, false, 0},
        {"decompressed in the background", 1, 0, 0, 1.0f, 0, 1, Mode::CreateSample, true, 0},
        {"accurate length in the background", 1, 0, 0, 1.0f, 1, 1, Mode::CreateSample, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClip& clip = NewClip();
        clip.channels = c.channels;
        clip.compressionFormat = c.compression;
        clip.loadType = c.loadType;
        clip.length = c.length;
        clip.accurateLength = c.accurate;
        clip.loadInBackground = c.background;
        // The capture starts after the settings are written and is new for each row, so the error
        // count belongs to this one mode computation.
        ReportCapture reports;
        const uint32_t mode = clip.ComputeSoundMode();
        // The mask keeps all three creation flags, so the comparison also fails when a second one
        // is set beside the expected one.
        EXPECT_EQ(mode & (Mode::CreateSample | Mode::CreateCompressedSample | Mode::CreateStream), c.kind);
        EXPECT_EQ((mode & Mode::NonBlocking) != 0, c.nonBlocking);
        EXPECT_EQ((mode & Mode::AccurateTime) != 0, c.accurate != 0);
        // These three flags do not depend on the settings: every row must have all of them.
        EXPECT_EQ(mode & (Mode::ThreeD | Mode::LoopNormal | Mode::Software), Mode::ThreeD | Mode::LoopNormal | Mode::Software);
        EXPECT_EQ(CountMode(reports, ReportMode::Error), c.errors);
    }
}

// Two channels are asked for while the first handle is still held. The clip must open its file for
// the first request and reuse that sound for the second, which the log shows as a single
// CreateSound call.
TEST_F(AudioClipTest, AFileBackedClipMakesItsSoundOnceAndHandsOutChannels)
{
    AudioClip& clip = NewClip();
    clip.resource.path = Wav("backed").c_str();
    clip.channels = 1;
    // The clip's channels, frequency and length are set by hand, as no import has filled them in.
    clip.frequency = 44100;
    clip.length = 0.1f;
    AudioChannelHandle first = clip.CreateChannel(true);
    AudioChannelHandle second = clip.CreateChannel(true);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(first->channel, nullptr);
    EXPECT_EQ(clip.GetLoadState(), SoundLoadState::Ready);
    EXPECT_EQ(log.Count("System::CreateSound"), 1) << "both channels play the clip's one sound";
}

// The same settings are run once as a stream and once as a sample. Only the creation mode may
// differ; format, channel count, length and name have to agree.
TEST_F(AudioClipTest, AGeneratedStreamIsAUserSoundOfFloatSamplesWithTheGeneratedLength)
{
    for (const bool streams : {true, false}) {
        SCOPED_TRACE(streams ? "stream" : "sample");
        AudioClip& clip = NewClip();
        // The arguments are name, frames per channel, channels, frequency and the stream switch.
        // Failure ends the test here, because the entry read next would not exist.
        ASSERT_TRUE(clip.CreateGenerated("tone", 4800, 2, 48000, streams));
        SoundEntry* entry = clip.sound.Entry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mode, streams ? AudioClip::GeneratedStreamMode : AudioClip::GeneratedSampleMode);
        int32_t format = 0, channels = 0;
        EXPECT_EQ(entry->playable->GetFormat(&format, &channels, nullptr), Result::Ok);
        EXPECT_EQ(format, SampleFormat::Float);
        EXPECT_EQ(channels, 2);
        uint32_t bytes = 0;
        EXPECT_EQ(entry->playable->GetLength(&bytes, TimeUnit::PcmBytes), Result::Ok);
        // Length in bytes counts all channels: 2 channels times 4800 frames times 4 bytes for a
        // float is 38400.
        EXPECT_EQ(bytes, 2u * 4800u * 4u);
        EXPECT_STREQ(clip.GetName(), "tone");
    }
}

// Walks one cursor through a download of 100 bytes of which 40 are present. Open reports the full
// 100, while reads are bounded by the 40, so a decoder knows the final size before the data is
// there.
TEST_F(AudioClipTest, TheStreamSourceReadsWhatIsPresentAndAsksAgainBeyondIt)
{
    FakeDownload download(std::vector<uint8_t>(100, 7), 40);
    uint32_t size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    ASSERT_EQ(AudioFile::Open(&download, &size, &handle, &cursor), Result::Ok);
    EXPECT_EQ(size, 100u);
    uint8_t buffer[64] = {};
    uint32_t read = 0;
    EXPECT_EQ(AudioFile::Read(handle, buffer, 30, &read, cursor), Result::Ok);
    EXPECT_EQ(read, 30u);
    // The first read moved the cursor to 30, so a request for 30 more finds only 10. Those 10 are
    // delivered together with the end-of-file result, and the caller has to use the count and not
    // the result alone.
    EXPECT_EQ(AudioFile::Read(handle, buffer, 30, &read, cursor), Result::FileEndOfFile) << "across the end";
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(AudioFile::Seek(handle, 60, cursor), Result::FileCannotSeek);
    // Seek has just refused 60 because it lies past the 40 bytes present, so the cursor is moved
    // by hand. At 50 there is nothing to deliver yet, and the answer is to try again later instead
    // of end of file.
    static_cast<AudioFileCursor*>(cursor)->position = 50;
    EXPECT_EQ(AudioFile::Read(handle, buffer, 4, &read, cursor), Result::NotReady) << "beyond what is present";
    // Checked after good, short and refused calls alike, so a callback that returned early without
    // unlocking would show here.
    EXPECT_EQ(download.locks, 0);
    EXPECT_EQ(AudioFile::Close(handle, cursor), Result::Ok);
    // With none of the 10 bytes present even opening has to wait. A missing source is a different
    // case: it is an error of the caller, and asking again cannot help.
    FakeDownload empty(std::vector<uint8_t>(10, 0), 0);
    EXPECT_EQ(AudioFile::Open(&empty, &size, &handle, &cursor), Result::NotReady);
    EXPECT_EQ(AudioFile::Open(nullptr, &size, &handle, &cursor), Result::InvalidParameter);
}

// The queue takes a block whole or not at all, and its content must stay below 65536 bytes. The
// byte counts below are chosen to land exactly on both sides of that limit.
TEST_F(AudioClipTest, TheMovieQueueRefusesABlockThatWouldReachItsLimitAndKeepsItsContent)
{
    AudioClip& clip = NewClip();
    ReportCapture reports;
    EXPECT_FALSE(clip.QueueMovieAudio("x", 1)) << "no stream record";
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1);
    // Setting a decoder creates the stream record that the queue needs. A null decoder is enough
    // for that, so no movie is required.
    clip.SetMovieDecoder(nullptr);
    std::vector<uint8_t> block(65000, 3);
    EXPECT_TRUE(clip.QueueMovieAudio(block.data(), uint32_t(block.size())));
    // 65000 plus 536 is 65536, which is refused; 65000 plus 535 is 65535, which fits. The second
    // block would not bring the count to 65535 if the refused one had left anything behind.
    EXPECT_FALSE(clip.QueueMovieAudio(block.data(), 536)) << "65536 bytes would be queued";
    EXPECT_TRUE(clip.QueueMovieAudio(block.data(), 535));
    EXPECT_EQ(clip.QueuedBytes(), 65535u);
    uint8_t out[16] = {};
    // Reading consumes: 65535 less 16 leaves 65519. The last byte of the output is checked because
    // it shows that the full 16 were copied.
    EXPECT_TRUE(clip.ReadQueued(out, 16));
    EXPECT_EQ(out[15], 3);
    EXPECT_EQ(clip.QueuedBytes(), 65519u);
    EXPECT_FALSE(clip.ReadQueued(block.data(), 65520));
    clip.ClearQueuedAudio();
    EXPECT_EQ(clip.QueuedBytes(), 0u);
}

// Two kinds of damage are tried with three ways of loading, six runs in all. Whichever stage
// notices the damage, the user must get one error that names the file and points at the clip, not
// one error per stage.
TEST_F(AudioClipTest, ADamagedFileEndsItsClipsOpenWithOneErrorNamingTheClipAndNoSound)
{
    // Bytes written as they stand, beside the test's WAV whose header is cut short.
    const std::string noise = "noise.wav";
    {
        std::FILE* file = std::fopen((folder + "/" + noise).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> bytes(4000, 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        files.push_back(noise);
    }
    // A proper WAV is made first, so the cut copy starts with a believable header and fails later
    // in parsing than the noise does.
    const std::string wav = Wav("cut", 44100);
    const std::string cut = "cut_header.wav";
    {
        std::FILE* in = std::fopen((folder + "/" + wav).c_str(), "rb");
        std::FILE* out = std::fopen((folder + "/" + cut).c_str(), "wb");
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        // In a WAV, 20 bytes hold the 12-byte RIFF header and the 8-byte header of the first
        // chunk. The chunk's contents are missing, so the format cannot be read.
        char header[20];
        ASSERT_EQ(std::fread(header, 1, sizeof(header), in), sizeof(header));
        std::fwrite(header, 1, sizeof(header), out);
        std::fclose(in);
        std::fclose(out);
        files.push_back(cut);
    }
    struct Case {
        const char* name;
        int32_t loadType;
        bool background;
    };
    const Case kinds[] = {
        {"decompressed on load", 0, false},
        {"in the background", 0, true},
        {"streamed", 2, false},
    };
    // The loops hold pointers to the two file names above, which stay alive and unchanged for the
    // whole test.
    for (const std::string* path : {&noise, &cut})
        for (const Case& c : kinds) {
            SCOPED_TRACE(*path + ", " + c.name);
            AudioClip& clip = NewClip();
            clip.resource.path = path->c_str();
            clip.channels = 1;
            clip.frequency = 44100;
            // A long length matters for the streamed case: a short clip with load type 2 would be
            // turned into a compressed sample and would not test streaming.
            clip.length = 60.0f;
            clip.loadType = c.loadType;
            clip.loadInBackground = c.background ? 1 : 0;
            ReportCapture reports;
            AudioChannelHandle channel = clip.CreateChannel(true);
            // A background open reports its failure later, so the test waits for the open to end
            // and lets the sound manager handle it. The entry is checked for null because the clip
            // may hold no sound by then.
            if (SoundEntry* entry = clip.sound.Entry(); entry != nullptr && c.background) {
                UpdateWhenOpened(entry);
                Sounds().Update();
            }
            // Both outcomes are accepted: no handle at all, or a handle that never got a channel,
            // since in the background the failure can come after the handle was given out.
            EXPECT_TRUE(channel.IsEmpty() || channel->channel == nullptr) << "nothing plays";
            EXPECT_NE(clip.GetLoadState(), SoundLoadState::Ready);
            EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
            // Stops before front() is called, which is undefined on an empty list.
            ASSERT_FALSE(reports.Reports().empty());
            EXPECT_EQ(reports.Reports().front().context, clip.GetInstanceId());
            EXPECT_EQ(reports.CountContaining({path->c_str()}), 1u);
        }
}

TEST_F(AudioClipTest, StreamTypesAreCheckedBeforeTheSourceIsTaken)
{
    struct Case {
        const char* text;
        bool streamMode;
        bool accepted;
        const char* reported;
    };
    // Tracker types are refused only when streaming, so song.it appears twice with opposite
    // results. MIDI types are refused in either mode, the upper-case XM shows that case is
    // ignored, and a URL is judged by its ending like a plain name.
    const Case cases[] = {
        {"http://host/song.mod", true, false, "cannot be streamed"},
        {"song.XM", true, false, "cannot be streamed"},
        {"song.s3m", true, false, "cannot be streamed"},
        {"song.it", true, false, "cannot be streamed"},
        {"song.it", false, true, nullptr},
        {"song.mid", false, false, "'mid' is not supported"},
        {"song.midi", true, false, "not supported"},
        {"song.unknown", false, false, "song.unknown"},
        {"song.wav", true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioClip& clip = NewClip();
        // Allocated on the heap because an accepted source passes to the clip. After a refusal it
        // still belongs to the test, which must delete it; deleting it after acceptance would
        // leave the clip with a dangling pointer.
        auto* download = new FakeDownload(std::vector<uint8_t>(16, 0), 0);
        ReportCapture reports;
        EXPECT_EQ(clip.LoadStream(download, c.text, nullptr, c.streamMode, false, 0), c.accepted);
        if (c.reported != nullptr) {
            EXPECT_EQ(reports.CountContaining({c.reported}), 1u);
        }
        if (!c.accepted)
            delete download;
        else
            EXPECT_EQ(clip.GetStreamRecord()->streamSource, download);
    }
    // Takes the bare type without a dot, in either case.
    EXPECT_TRUE(AudioClip::IsSupportedType("OGG"));
    EXPECT_FALSE(AudioClip::IsSupportedType("midi"));
    EXPECT_FALSE(AudioClip::IsSupportedType("flac"));
}

TEST_F(AudioClipTest, TheModuleInterfaceMakesAClipThatReadsADownloadOrLeavesTheSourceToTheCaller)
{
    AudioModuleOperations operations;
    // Six bytes are announced and only four appended, so the clip is made while the download is
    // still running.
    auto* download = new MemoryStreamSource(6);
    download->Append("RIFF", 4);
    NativeObject* made = operations.CreateClipFromStream(download, "http://127.0.0.1/a/song.wav", false, false, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsDerivedFrom(AudioClip::typeRecord));
    auto* clip = static_cast<AudioClip*>(made);
    // Handed to TearDown at once, so the clip is destroyed even when a later assertion leaves the
    // test early.
    clips.push_back(clip);
    ASSERT_NE(clip->GetStreamRecord(), nullptr);
    EXPECT_EQ(clip->GetStreamRecord()->audioType, AudioType::Wave);
    // The clip reads the download through its own source: what is present, then what follows.
    AudioStreamSource* source = clip->GetStreamRecord()->streamSource;
    ASSERT_NE(source, nullptr);
    // Sizes and data are read between Lock and Unlock, the way a reader on another thread has to
    // do it while bytes are still being appended.
    source->Lock();
    EXPECT_EQ(source->TotalSize(), 6u);
    EXPECT_EQ(source->AvailableSize(), 4u);
    // The length is given explicitly because the downloaded bytes have no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source->Data()), 4), "RIFF");
    source->Unlock();
    EXPECT_FALSE(source->IsComplete());
    // The test writes to the download it made and looks through the clip's source, which must show
    // the new bytes and the end without any call on the clip.
    download->Append("xy", 2);
    download->Finish();
    EXPECT_TRUE(source->IsComplete());
    EXPECT_EQ(source->AvailableSize(), 6u);

    // A type the clip cannot play: no clip, and the source is still the caller's to delete.
    auto* refused = new MemoryStreamSource();
    ReportCapture reports;
    EXPECT_EQ(operations.CreateClipFromStream(refused, "song.mid", false, false, 0), nullptr);
    EXPECT_EQ(reports.CountContaining({"not supported"}), 1u);
    delete refused;
    // A null source gives no clip either, even though the type in the name could be played.
    EXPECT_EQ(operations.CreateClipFromStream(nullptr, "song.wav", false, false, 0), nullptr);
}

}  // namespace
