// The movie decoder on Ogg files written by the test: which streams open, how damaged or cut
// data fails, the PCM buffer sizes, the clocks with and without a source, looping and the end,
// and movies fed by a download that is still arriving.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_source.h"
#include "tests/modules/audio/video/movie_test_support.h"

namespace {

using MovieDecoderTest = MovieFixture;

// The length of the movie's first pages: every beginning-of-stream page, and then as many more.
size_t LeadingPagesLength(const std::vector<uint8_t>& movie, int32_t morePages)
{
    // Measures by parsing rather than by fixed offsets, so the cuts made with the result fall
    // exactly on page boundaries.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    ogg_page page;
    size_t length = 0;
    // The beginning-of-stream test comes first, so morePages is used up only by other pages. With
    // 1, the first such page is counted and the second ends the loop; with 0, the first one ends
    // it.
    while (ogg_sync_pageout(&sync, &page) > 0 && (ogg_page_bos(&page) != 0 || morePages-- > 0))
        length += size_t(page.header_len + page.body_len);
    // This frees the buffer that the page points into, so the lengths have to be added up before
    // it.
    ogg_sync_clear(&sync);
    return length;
}

TEST_F(MovieDecoderTest, StreamsAreRecognisedAndCutOrDamagedDataFailsToOpen)
{
    const std::vector<uint8_t> movie = WriteTestMovie(FlatMovie());
    TestMovieLayout twoVorbis = FlatMovie(2);
    twoVorbis.audioStreams = 2;
    const std::vector<uint8_t> twoAudio = WriteTestMovie(twoVorbis);
    const size_t beginning = LeadingPagesLength(movie, 0);
    const size_t firstHeaderPage = LeadingPagesLength(movie, 1);
    ASSERT_GT(beginning, 0u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens, video, audio;
        bool standardErrorLine;
    };
    // A run of identical bytes cannot contain the "OggS" pattern that starts a page.
    std::vector<uint8_t> garbage(5000, 0x4F);
    // The two cut movies fail at different points. With only the beginning pages there is no
    // message, while 20 bytes into the page after the first header page the decoder has started on
    // the headers and reports them on standard error.
    const Case cases[] = {
        {"theora and vorbis", movie, true, true, true, false},
        {"a second vorbis stream", twoAudio, true, true, true, false},
        {"ends after the first pages", {movie.begin(), movie.begin() + long(beginning)}, false, false, false, false},
        {"ends inside the headers", {movie.begin(), movie.begin() + long(firstHeaderPage) + 20}, false, false, false, true},
        {"no Ogg pages", garbage, false, false, false, false},
    };
    for (const Case& entry : cases) {
        MovieDecoder decoder;
        ::testing::internal::CaptureStderr();
        const bool opened = decoder.Open(entry.bytes.data(), uint32_t(entry.bytes.size()));
        // Capturing has to end before the expectations, so that only what Open wrote is examined.
        const std::string standardError = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, entry.opens) << entry.name;
        EXPECT_EQ(decoder.IsVideoReady(), entry.video) << entry.name;
        EXPECT_EQ(decoder.IsAudioReady(), entry.audio) << entry.name;
        EXPECT_EQ(standardError.find("codec headers") != std::string::npos, entry.standardErrorLine)
            << entry.name << ": " << standardError;
    }

    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(twoAudio.data(), uint32_t(twoAudio.size())));
    EXPECT_EQ(decoder.GetAudioChannels(), 2);
    EXPECT_EQ(decoder.GetWidth(), 64);
    EXPECT_EQ(decoder.GetHeight(), 48);

    ReportCapture reports;
    // The decoder still has the previous movie open, so this also shows that a failed Open leaves
    // it closed instead of keeping the old movie.
    EXPECT_FALSE(decoder.Open(nullptr, 10));
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
    EXPECT_FALSE(decoder.IsOpened());
}

TEST_F(MovieDecoderTest, ThePcmBufferHoldsWholeFramesOfTheChannelCount)
{
    struct Case {
        int32_t channels;
        int32_t bytes;
    };
    // The size is the largest multiple of a frame within 16384 bytes. Three channels of two-byte
    // samples make 6-byte frames: 2730 of them take 16380 bytes and one more would not fit. Five
    // channels make 10-byte frames, 1638 of which also take 16380.
    for (const Case entry : {Case{1, 16384}, Case{2, 16384}, Case{3, 16380}, Case{4, 16384}, Case{5, 16380}}) {
        TestMovieLayout layout = FlatMovie(entry.channels);
        layout.seconds = 0.2;
        const std::vector<uint8_t> movie = WriteTestMovie(layout);
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size()))) << entry.channels;
        EXPECT_EQ(decoder.GetPcmBufferSize(), entry.bytes) << entry.channels;
        EXPECT_EQ(decoder.GetAudioPosition(), -1) << entry.channels;
    }
}

TEST_F(MovieDecoderTest, WithoutASourceTheMovieRunsOnTheGameClockAndDecodesNoAudio)
{
    const std::vector<uint8_t> movie = WriteTestMovie(FlatMovie());
    MovieDecoder decoder;
    TestPictureTarget target(64, 48);
    decoder.SetTarget(&target);
    ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size())));
    decoder.Play();
    // The first pass decodes the first frame and starts the clock with it.
    EXPECT_FALSE(decoder.IsClockStarted());
    decoder.Update();
    EXPECT_TRUE(decoder.IsClockStarted());
    // Forty steps of 0.05 give two seconds of game time, enough for the four frames to be shown
    // and the movie to end.
    for (int32_t frame = 0; frame < 40; ++frame) {
        Advance(0.05);
        decoder.Update();
    }
    EXPECT_EQ(target.shown, 4);
    EXPECT_EQ(target.converted, 4);
    // The movie does have a sound track, but without a source its position stays at -1, and the
    // end is reached all the same.
    EXPECT_EQ(decoder.GetAudioPosition(), -1);
    EXPECT_FALSE(decoder.IsPlaying());
}

TEST_F(MovieDecoderTest, AJumpOfTheGameClockAdvancesTheMovieByAtMostOneStep)
{
    const std::vector<uint8_t> movie = WriteTestMovie(FlatMovie(0));
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size())));
    decoder.Play();
    // The first update starts the clock; before that there is no running time for a jump to act
    // on.
    decoder.Update();
    ASSERT_TRUE(decoder.IsClockStarted());
    const double before = decoder.GetPlaybackTime(false);
    Advance(5.0);
    // No Update runs between the two readings, so GetPlaybackTime itself applies the limit and
    // moves the clock's start. Reading the time therefore changes state, and the order of these
    // calls matters.
    const double after = decoder.GetPlaybackTime(false);
    EXPECT_GT(after, before);
    EXPECT_LE(after - before, MovieDecoder::MaximumClockStep + 1e-9);
    // The jump moved the start instead: the next small step is followed as it is.
    Advance(0.04);
    EXPECT_NEAR(decoder.GetPlaybackTime(false) - after, 0.04, 1e-9);
    // A game clock behind the last value still advances the movie by one step.
    Advance(-1.0);
    // Measured from the same earlier reading, so the expected value is the sum of the small step
    // and one full limited step.
    EXPECT_NEAR(decoder.GetPlaybackTime(false) - after, 0.04 + MovieDecoder::MaximumClockStep, 1e-9);
}

TEST_F(MovieDecoderTest, AtTheEndALoopingMovieRewindsAndOtherwiseStops)
{
    const std::vector<uint8_t> movie = WriteTestMovie(FlatMovie(0));
    for (const bool loop : {true, false}) {
        MovieDecoder decoder;
        TestPictureTarget target(64, 48);
        decoder.SetTarget(&target);
        decoder.SetLoop(loop);
        ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size())));
        decoder.Play();
        for (int32_t frame = 0; frame < 100; ++frame) {
            Advance(0.05);
            decoder.Update();
        }
        if (loop) {
            EXPECT_TRUE(decoder.IsPlaying());
            // One pass shows 4 frames, so a ninth picture can only come from a third pass, after
            // at least two rewinds.
            EXPECT_GT(target.shown, 8);
        } else {
            EXPECT_FALSE(decoder.IsPlaying());
            EXPECT_EQ(target.shown, 4);
        }
    }
}

TEST_F(MovieDecoderTest, AfterStopPlayStartsFromTheFirstFrame)
{
    TestMovieLayout layout = FlatMovie(0);
    const std::vector<uint8_t> movie = WriteTestMovie(layout);
    MovieDecoder decoder;
    TestPictureTarget target(64, 48);
    decoder.SetTarget(&target);
    ASSERT_TRUE(decoder.Open(movie.data(), uint32_t(movie.size())));
    decoder.Play();
    // Stops as soon as the third picture appears, so that Stop below falls in the middle of the
    // movie.
    for (int32_t frame = 0; frame < 40 && target.shown < 3; ++frame) {
        Advance(0.05);
        decoder.Update();
    }
    ASSERT_EQ(target.shown, 3);
    EXPECT_GT(target.Pixel(10, 10)[3], 200);  // the third colour is blue
    decoder.Stop();
    EXPECT_FALSE(decoder.IsPlaying());
    decoder.Play();
    for (int32_t frame = 0; frame < 40 && target.shown < 4; ++frame) {
        decoder.Update();
        Advance(0.05);
    }
    // The target's count goes on across Stop, so 4 means three earlier pictures plus the first one
    // after the restart. Its colour then tells the first frame from the fourth, which would follow
    // if playback had merely resumed.
    ASSERT_EQ(target.shown, 4);
    // (81, 90, 240) is red.
    EXPECT_EQ(target.Pixel(10, 10)[1], 254);
    EXPECT_EQ(target.Pixel(10, 10)[3], 0);
}

TEST_F(MovieDecoderTest, ADownloadOpensAtSixteenKilobytesAndItsMovieWaitsForMoreData)
{
    // Three seconds of sound whose pages no source asks for make up most of the bytes.
    TestMovieLayout layout = FlatMovie(1);
    layout.seconds = 10.0;
    // 24 equal frames at 8 per second make three seconds of picture.
    layout.frames.resize(24, layout.frames[0]);
    layout.fps = 8;
    TestDownload download(WriteTestMovie(layout));
    // Makes sure that a good part of the file is still missing once enough has arrived for
    // opening.
    ASSERT_GT(download.bytes.size(), 20000u);
    MovieDecoder decoder;
    TestPictureTarget target(64, 48);
    decoder.SetTarget(&target);
    // One byte short of the limit the open is refused, and the next byte lets it through. The
    // refused attempt must leave the decoder usable for the second one.
    download.Arrive(MovieDecoder::RequestOpenBytes - 1);
    EXPECT_FALSE(decoder.OpenFromRequest(&download));
    download.Arrive(1);
    ASSERT_TRUE(decoder.OpenFromRequest(&download));
    decoder.Play();
    // Sixty steps of 0.05 cover the full three seconds of picture, so showing fewer than 24 frames
    // afterwards is due to missing data and not to the clock.
    for (int32_t frame = 0; frame < 60; ++frame) {
        Advance(0.05);
        decoder.Update();
    }
    // Everything that arrived has been shown, and the movie waits instead of ending.
    EXPECT_TRUE(decoder.IsPlaying());
    const int32_t shownBefore = target.shown;
    EXPECT_LT(shownBefore, 24);
    download.Arrive(download.bytes.size());
    // The step limit keeps the test from hanging if the movie never reaches its end.
    for (int32_t frame = 0; frame < 100 && decoder.IsPlaying(); ++frame) {
        Advance(0.05);
        decoder.Update();
    }
    EXPECT_GT(target.shown, shownBefore);
    EXPECT_FALSE(decoder.IsPlaying());
}

}  // namespace

namespace {

// An audio-only movie played by a source: the decoder's clip on an entity's source, started
// by the manager's next update.
class MovieWithSourceTest : public MovieFixture {
protected:
    void TearDown() override
    {
        // The decoder was given the clip's pointer, so it goes first. The clip is still null if a
        // test ended before Start produced it.
        decoder.reset();
        if (clip != nullptr)
            NativeObject::Destroy(clip);
        MovieFixture::TearDown();
    }
    void Start(const std::vector<uint8_t>& movie, bool loop)
    {
        clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clip->Reset();
        decoder = std::make_unique<MovieDecoder>();
        decoder->SetLoop(loop);
        decoder->SetAudioClip(clip);
        ASSERT_TRUE(decoder->Open(movie.data(), uint32_t(movie.size())));
        Entity* entity = MakeEntity("speaker", {0.0f, 0.0f, 0.0f}, {"AudioSource"});
        source = Get<AudioSource>(entity);
        source->SetClip(clip);
        source->Play();
        // Play on the source only takes effect in the manager's update, so this has to come before
        // the decoder starts and looks for a playing source.
        manager->Update();
        decoder->Play();
    }

    std::unique_ptr<MovieDecoder> decoder;
    // Produced in Start and destroyed by TearDown, whereas the source belongs to its entity and
    // goes with it.
    AudioClip* clip = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(MovieWithSourceTest, TheAudioClockStartsWhenThePcmBufferIsFirstFullAndTheEndStopsTheChannel)
{
    TestMovieLayout layout = FlatMovie(1);
    // Without frames the movie has no picture stream, so the sound alone drives the clock and
    // decides the end.
    layout.frames.clear();
    layout.seconds = 0.5;
    Start(WriteTestMovie(layout), false);
    EXPECT_EQ(decoder->GetAudioPosition(), -1);
    EXPECT_EQ(decoder->GetPlaybackTime(true), 0.0);
    decoder->Update();
    // Initial buffering ends with the first full buffer: the clock runs and the position counts
    // the converted frames.
    EXPECT_TRUE(decoder->IsClockStarted());
    // A mono frame is two bytes, so half the buffer's byte size is the number of frames in one
    // full buffer.
    EXPECT_GE(decoder->GetAudioPosition(), int64_t(MovieDecoder::PcmBufferBytes / 2));
    EXPECT_GE(decoder->GetPlaybackTime(true), 0.0);
    for (int32_t update = 0; update < 200 && decoder->IsPlaying(); ++update) {
        Advance(0.02);
        // Mixing makes the channel consume the clip's queued data; the game clock alone would not
        // drain it. The 200 rounds of 0.02 allow four seconds for half a second of sound.
        Mix(960);
        decoder->Update();
    }
    EXPECT_FALSE(decoder->IsPlaying());
    EXPECT_EQ(clip->QueuedBytes(), 0u);
    EXPECT_FALSE(source->IsPlaying());
}

}  // namespace
