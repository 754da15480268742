// Video textures on the recording device: the size follows the movie's picture (with the
// power-of-two warning only where the device needs one), each shown frame is one upload,
// stop rewinds, pixel reads before a picture and copies into short buffers are refused,
// oversized buffers are refused, the list's broadcasts reach listed textures only, and the
// stored form carries the loop flag.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/audio/video/video_texture.h"
#include "modules/audio/video/video_texture_list.h"
#include "objects/native_object.h"
#include "serialize/object_copy.h"
#include "tests/modules/audio/video/movie_test_support.h"

namespace {

// Plays movies encoded in memory through textures and counts the uploads that reach the device.
// Make loads a movie into a new texture and records it for TearDown; PlayFrames then alternates
// the list's broadcast with steps of the clock, since pictures are uploaded by the broadcast and
// not by Play itself. The tests call MakeDevice before Make. The upload counter runs on through a
// test, so expected counts add up over several playbacks, and the flat colour of a frame tells
// which picture is on show.
class VideoTextureTest : public MovieFixture {
protected:
    void TearDown() override
    {
        // Textures are destroyed before the base class takes down the surroundings they were made
        // in.
        for (VideoTexture* texture : textures)
            NativeObject::Destroy(texture);
        textures.clear();
        MovieFixture::TearDown();
    }
    VideoTexture& Make(const std::vector<uint8_t>& movie)
    {
        auto* texture =
            static_cast<VideoTexture*>(ProduceObject(&VideoTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // Reset, data, then the load callback: the same order as for an object read from storage.
        // The texture returned already has its picture size and pixel buffer, but no picture yet.
        texture->Reset();
        texture->SetMovieData(movie.data(), uint32_t(movie.size()));
        texture->OnLoaded(LoadMode::AfterRead);
        textures.push_back(texture);
        return *texture;
    }
    // Runs the per-frame broadcast until the texture has shown count pictures or stopped.
    void PlayFrames(VideoTexture& texture, int32_t uploads)
    {
        // Taken on entry, so uploads means new ones: after two earlier uploads, a call with 1
        // waits for the third.
        const size_t before = CallCount(SlotUploadTextureRegion);
        // The bound of 200 steps of 0.05 seconds gives ten seconds of clock time, so a texture
        // that neither uploads nor stops fails the later checks instead of hanging the test.
        for (int32_t frame = 0;
             frame < 200 && texture.IsPlaying() && CallCount(SlotUploadTextureRegion) < before + size_t(uploads);
             ++frame) {
            VideoTextureList::UpdateAll();
            Advance(0.05);
        }
    }

    // Owned by the fixture in order of creation. A test that destroys a texture itself must also
    // take it out of here.
    std::vector<VideoTexture*> textures;
};

TEST_F(VideoTextureTest, TheTextureTakesThePictureSizeWarningOnlyWithoutNonPowerOfTwoSupport)
{
    TestMovieLayout layout = FlatMovie(0);
    layout.width = 320;
    layout.height = 240;
    layout.frames.resize(2);
    const std::vector<uint8_t> movie = WriteTestMovie(layout);
    // The texture of the first pass stays alive while the second device is made; both go in
    // TearDown.
    for (const bool nonPowerOfTwo : {true, false}) {
        MakeDevice(nonPowerOfTwo);
        ReportCapture reports;
        VideoTexture& texture = Make(movie);
        EXPECT_EQ(texture.GetWidth(), 320);
        EXPECT_EQ(texture.GetHeight(), 240);
        EXPECT_EQ(texture.GetDataSize(), 320u * 240u * 4u);
        EXPECT_NE(texture.GetPixelBuffer(), nullptr);
        // Neither 320 nor 240 is a power of two, so the device without support gives one warning,
        // yet the texture keeps the picture's exact size.
        EXPECT_EQ(CountMode(reports, ReportMode::Warning | ReportMode::NoStackTrace), nonPowerOfTwo ? 0u : 1u);
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 0u);
        EXPECT_EQ(Texture::FindById(texture.GetTextureId()), &texture);
    }
}

TEST_F(VideoTextureTest, EachShownFrameIsOneUploadAndStopPlaysAgainFromTheFirstFrame)
{
    MakeDevice(true);
    VideoTexture& texture = Make(WriteTestMovie(FlatMovie(0)));
    texture.Play();
    EXPECT_TRUE(texture.IsPlaying());
    PlayFrames(texture, 2);
    EXPECT_EQ(CallCount(SlotUploadTextureRegion), 2u);
    // The second colour (145, 54, 34) is green.
    EXPECT_GT(texture.GetPixel(3, 3).g, 0.9f);
    // Two pictures have been shown, so going on without a rewind would bring the third one next;
    // red after Play proves the return to the first.
    texture.Stop();
    EXPECT_FALSE(texture.IsPlaying());
    texture.Play();
    PlayFrames(texture, 1);
    EXPECT_EQ(CallCount(SlotUploadTextureRegion), 3u);
    // The first colour (81, 90, 240) is red.
    EXPECT_GT(texture.GetPixel(3, 3).r, 0.9f);
    EXPECT_LT(texture.GetPixel(3, 3).g, 0.1f);
    // Played to its end without loop, the movie stops.
    PlayFrames(texture, 10);
    EXPECT_FALSE(texture.IsPlaying());
    // Two uploads before the stop, one after it, then the three pictures left of a movie of four:
    // 2 + 1 + 3 = 6.
    EXPECT_EQ(CallCount(SlotUploadTextureRegion), 6u);
}

TEST_F(VideoTextureTest, PixelReadsNeedAPictureAndCopiesNeedTheWholeSize)
{
    MakeDevice(true);
    VideoTexture& texture = Make(WriteTestMovie(FlatMovie(0)));
    {
        // The inner block ends this capture before the next one starts, so the two refusals here
        // are not mixed with the copy's error below.
        ReportCapture reports;
        const ColorRGBAf colour = texture.GetPixel(0, 0);
        EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 0.0f);
        ColorRGBAf block[4];
        EXPECT_FALSE(texture.GetPixels(0, 0, 2, 2, block));
        EXPECT_EQ(CountMode(reports, ReportMode::Error), 2u);
    }
    texture.Play();
    PlayFrames(texture, 1);
    ReportCapture reports;
    // 64 x 48 x 4 is 12288 bytes; one byte fewer must be refused whole, not filled in part.
    std::vector<uint8_t> copy(size_t(64) * 48 * 4);
    EXPECT_FALSE(texture.CopyPixels(4, copy.data(), uint32_t(copy.size() - 1)));
    EXPECT_EQ(CountMode(reports, ReportMode::Error), 1u);
    ASSERT_TRUE(texture.CopyPixels(4, copy.data(), uint32_t(copy.size())));
    // Format 4 holds bytes R, G, B, A: the red picture with alpha 255.
    EXPECT_GT(copy[0], 240);
    EXPECT_LT(copy[1], 16);
    EXPECT_EQ(copy[3], 255);
}

TEST_F(VideoTextureTest, SizesWhoseBufferPassesThirtyTwoBitsAreRefused)
{
    MakeDevice(true);
    VideoTexture& texture = Make(WriteTestMovie(FlatMovie(0)));
    // The buffer has a guard row, hence height + 1. 65536 x 65536 x 4 is 2^34, which would wrap to
    // 0 in 32 bits, while 1024 x 1024 x 4 is 4 MiB and passes. A width of 0 needs no bytes and is
    // accepted.
    struct Case {
        int32_t width, height;
        bool accepted;
    };
    // 32768 x 32767: (height + 1) x width x 4 is exactly 2^32.
    for (const Case size : {Case{32768, 32767, false}, Case{65536, 65535, false}, Case{1024, 1023, true},
                            Case{std::numeric_limits<int32_t>::max(), 1, false}, Case{0, 4, true}}) {
        // Frees the buffer of the load or of the case before, so that a null pointer after a
        // refusal is the refusal's own result.
        texture.FreePixels();
        ReportCapture reports;
        EXPECT_EQ(texture.SetSize(size.width, size.height), size.accepted) << size.width << "x" << size.height;
        EXPECT_EQ(CountMode(reports, ReportMode::Error), size.accepted ? 0u : 1u) << size.width;
        if (!size.accepted) {
            EXPECT_EQ(texture.GetPixelBuffer(), nullptr) << size.width;
        }
    }
}

TEST_F(VideoTextureTest, BroadcastsReachListedTexturesAndADestroyedTextureLeavesTheList)
{
    MakeDevice(true);
    const std::vector<uint8_t> movie = WriteTestMovie(FlatMovie(0));
    VideoTexture& first = Make(movie);
    VideoTexture& second = Make(movie);
    ASSERT_TRUE(VideoTextureList::Contains(&first));
    first.Play();
    second.Play();
    VideoTextureList::PauseAll();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_FALSE(second.IsPlaying());
    NativeObject::Destroy(&second);
    // The second texture was recorded last, so this drops its entry and TearDown does not destroy
    // it twice.
    textures.pop_back();
    EXPECT_FALSE(VideoTextureList::Contains(&second));
    first.Play();
    PlayFrames(first, 1);
    EXPECT_TRUE(first.DidUpdateThisFrame());
    VideoTextureList::StopAndRefreshAll();
    EXPECT_FALSE(first.IsPlaying());
    // The broadcast stops the movie but leaves a pixel buffer in place.
    EXPECT_NE(first.GetPixelBuffer(), nullptr);
}

TEST_F(VideoTextureTest, AStoredMovieWithLoopSetPlaysAgainFromTheStartAtItsEnd)
{
    MakeDevice(true);
    VideoTexture& stored = Make(WriteTestMovie(FlatMovie(0)));
    stored.SetLoop(true);
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, stored, 0));
    auto* read =
        static_cast<VideoTexture*>(ProduceObject(&VideoTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // Recorded before the first assertion on it, so that TearDown destroys it even if reading
    // fails.
    textures.push_back(read);
    read->Reset();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, 0));
    read->OnLoaded(LoadMode::AfterRead);
    EXPECT_TRUE(read->GetLoop());
    EXPECT_EQ(read->GetMovieData().Size(), stored.GetMovieData().Size());
    EXPECT_EQ(read->GetWidth(), 64);
    read->Play();
    // The movie has four pictures, so a fifth upload can only come from a second round.
    PlayFrames(*read, 5);
    EXPECT_TRUE(read->IsPlaying());
    EXPECT_EQ(CallCount(SlotUploadTextureRegion), 5u);
    // The fifth picture shown is the first frame again: red.
    EXPECT_GT(read->GetPixel(3, 3).r, 0.9f);
}

}  // namespace
