/*
 * Checks how a normalised time becomes a clip time, and how a clip is then sampled, counted and
 * validated. The sampling tests share ClipFixture, a clip of three streamed, two dense and two
 * constant curves whose values land in the output in that order. A ClipSampleCache keeps a cursor
 * into the stream between calls, so results from a reused cache are compared with those from a new
 * one and with a search through the original keys. The validation test damages the stream words or
 * the dense counts one at a time and expects a single report that names the field.
 */
#include "modules/animation/runtime/clip_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "tests/modules/animation/runtime/clip_data_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace ClipDataFixture;

TEST(ClipTimeTest, MapsNormalisedTimeByLoopClampAndDirection)
{
    struct Case {
        bool loop;
        float a;
        float offset;
        // Set in the one case with a negative time, where -0.25 has to come out as fraction 0.75
        // with a loop count of 0.
        bool wrap;
        float direction;
        float fraction;
        int32_t loops;
    };
    // With start 2 and stop 6, the first case splits 2.25 into 2 loops and fraction 0.25, which is
    // time 2 + 0.25 x 4 = 3. The clip that does not loop clamps 1.7 to 1, and playing backward
    // turns that into 0. An offset of 1.25 moves 0.5 to 1.75, so fraction 0.75 after 1 loop.
    const Case cases[] = {
        {true, 2.25f, 0.0f, false, 1.0f, 0.25f, 2},
        {true, -0.25f, 0.0f, true, 1.0f, 0.75f, 0},
        {false, 1.7f, 0.0f, false, 1.0f, 1.0f, 0},
        {false, 1.7f, 0.0f, false, -1.0f, 0.0f, 0},
        // The cycle offset moves a looping clip only.
        {true, 0.5f, 1.25f, false, 1.0f, 0.75f, 1},
        {false, 0.5f, 1.25f, false, 1.0f, 0.5f, 0},
        // A negative zero speed plays backward too.
        {true, 0.25f, 0.0f, false, -0.0f, 0.75f, 0},
    };
    const float start = 2.0f;
    const float stop = 6.0f;
    for (const Case& c : cases) {
        // No case expects a negative fraction or count, so a call that leaves either output
        // unwritten fails.
        float fraction = -1.0f;
        int32_t loops = -1;
        const float time = ClipTime(c.a, start, stop, c.offset, c.loop, c.direction, fraction, loops, c.wrap);
        EXPECT_NEAR(fraction, c.fraction, 1e-6f) << c.a;
        EXPECT_EQ(loops, c.loops) << c.a;
        EXPECT_NEAR(time, start + c.fraction * (stop - start), 1e-5f) << c.a;
    }
    float fraction;
    int32_t loops;
    // The clamped backward end has to be exactly the start, without the tolerance used above.
    EXPECT_EQ(ClipTime(1.7f, start, stop, 0.0f, false, -1.0f, fraction, loops, false), start);
    // Times beyond any whole number of cycles saturate instead of overflowing the count.
    ClipTime(1.0e30f, start, stop, 0.0f, true, 1.0f, fraction, loops, false);
    // 1e30 is far beyond the int32_t range, and converting such a float directly is undefined. A
    // positive count shows that it did not turn negative.
    EXPECT_GT(loops, 0);
    // NaN reads as 0 and infinities saturate: the fraction stays a number.
    for (float a : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        // Both paths need the check: taking the whole part off an infinity gives NaN when looping,
        // and NaN makes ordered comparisons false when clamping.
        for (bool loop : {true, false}) {
            const float time = ClipTime(a, start, stop, 0.0f, loop, 1.0f, fraction, loops, false);
            EXPECT_FALSE(std::isnan(time)) << a << " " << loop;
            // This also catches a NaN fraction, since any ordered comparison with NaN is false.
            EXPECT_GE(fraction, 0.0f);
            EXPECT_LE(fraction, 1.0f);
        }
    }
    EXPECT_EQ(ClipTime(std::nanf(""), start, stop, 0.0f, true, 1.0f, fraction, loops, false), start);
    EXPECT_EQ(loops, 0);
}

// Three streamed curves with keys at different times (curve 2 starts late), two dense curves
// over 3 frames and two constants.
struct ClipFixture {
    // Owns the clip data, and also the caches and buffers that the tests create for it.
    BlobArena arena;
    StreamedCurves streamed;
    ClipData* data = nullptr;

    ClipFixture()
    {
        // A key is its time followed by four coefficients. The key times 0.4, 0.6, 0.75 and 0.9
        // belong to different curves, so moving through the stream updates one curve at a time.
        streamed = {
            {{0.0f, 1.0f, -2.0f, 0.5f, 1.0f}, {0.4f, 0.0f, 1.0f, 0.0f, 2.0f}, {0.9f, 0.5f, 0.0f, -1.0f, 3.0f}},
            {{0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {0.6f, 2.0f, 0.0f, 0.0f, -1.0f}},
            {{0.75f, 0.0f, 0.0f, 4.0f, 0.5f}},
        };
        data = NewClipData(arena);
        SetStreamed(*data, arena, StreamWords(streamed), 3);
        // At 2 frames per second from time 0, the three frames lie at 0, 0.5 and 1.
        SetDense(*data, arena, {{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 40.0f}}, 2.0f, 0.0f);
        SetConstants(*data, arena, {7.0f, -7.0f});
    }
};

std::vector<float> SampleFresh(ClipFixture& clip, float t)
{
    // A new cache has no position from an earlier sample, so the result depends on t alone. Cache
    // and buffer stay in the fixture's arena, while the values are copied out.
    ClipSampleCache* cache = ClipSampleCache::Create(*clip.data, clip.arena);
    ClipSampleBuffer* buffer = ClipSampleBuffer::CreateForClip(*clip.data, clip.arena);
    ClipData::Sample(*clip.data, t, *cache, *buffer);
    return std::vector<float>(buffer->values, buffer->values + buffer->count);
}

TEST(ClipSamplingTest, StreamedCacheMatchesFreshCachesForwardAndBackward)
{
    ClipFixture clip;
    ClipSampleCache* cache = ClipSampleCache::Create(*clip.data, clip.arena);
    ClipSampleBuffer* buffer = ClipSampleBuffer::CreateForClip(*clip.data, clip.arena);
    // The loop below reads seven values, so another count has to stop the test.
    ASSERT_EQ(buffer->count, 7u);
    // The order matters, because the cache carries its position from one time to the next. 0.5 to
    // 1.0 passes the keys at 0.6, 0.75 and 0.9, and 0.2 goes back over them. 0.75 is exactly the
    // first key of curve 2, and 0.74 has to take that curve back to before its start.
    for (const float t : {0.5f, 1.0f, 0.2f, 0.75f, 0.74f}) {
        ClipData::Sample(*clip.data, t, *cache, *buffer);
        const std::vector<float> fresh = SampleFresh(clip, t);
        std::vector<float> expected(7);
        // The search works from the key lists and not from the packed words, so its result does
        // not depend on the stream cursor.
        SampleBySearch(clip.streamed, *clip.data, t, expected.data());
        for (size_t i = 0; i < fresh.size(); ++i) {
            // Equality is exact here, since the reused cache has to arrive at the same keys as the
            // new one. The search may round differently and gets a tolerance.
            EXPECT_EQ(buffer->values[i], fresh[i]) << "t " << t << " curve " << i;
            EXPECT_NEAR(buffer->values[i], expected[i], 1e-5f) << "t " << t << " curve " << i;
        }
    }
    // A curve before its first key reads 0.
    ClipData::Sample(*clip.data, 0.5f, *cache, *buffer);
    EXPECT_EQ(buffer->values[2], 0.0f);
    // The same time again leaves the cursor where it was.
    const size_t cursor = cache->cursor;
    ClipData::Sample(*clip.data, 0.5f, *cache, *buffer);
    EXPECT_EQ(cache->cursor, cursor);
    // A cursor still at 0 would make the equality above hold without showing anything.
    EXPECT_NE(cursor, 0u);
}

TEST(ClipSamplingTest, DenseFramesClampAfterTheLastAndExtrapolateBeforeTheFirst)
{
    ClipFixture clip;
    // x = t x 2: t 2.7 is x 5.4, past the 3 frames.
    std::vector<float> values = SampleFresh(clip, 2.7f);
    // The last frame is {3, 40}, and clamping returns it unchanged.
    EXPECT_EQ(values[3], 3.0f);
    EXPECT_EQ(values[4], 40.0f);
    // x = -0.5: from frames 0 and 1 with f = -0.5.
    values = SampleFresh(clip, -0.25f);
    // Curve 3 goes from 0 to 1 over the first two frames, so f = -0.5 gives -0.5; curve 4 goes
    // from 10 to 20 and gives 10 - 5 = 5.
    EXPECT_NEAR(values[3], -0.5f, 1e-6f);
    EXPECT_NEAR(values[4], 5.0f, 1e-5f);
    // Between frames 1 and 2.
    values = SampleFresh(clip, 0.75f);
    // x = 1.5 lies halfway between 20 and 40.
    EXPECT_NEAR(values[4], 30.0f, 1e-5f);
    // The output: three streamed, two dense, then the constants.
    EXPECT_EQ(values[5], 7.0f);
    EXPECT_EQ(values[6], -7.0f);
}

TEST(ClipSamplingTest, CurveCountIsTheSumOfTheThreeParts)
{
    ClipFixture clip;
    // The definition comes from the same arena as the clip data because clipData stores an offset
    // to it.
    ClipRuntimeDefinition& definition = *new (clip.arena.Allocate(sizeof(ClipRuntimeDefinition), 16))
                                             ClipRuntimeDefinition();
    // Without clip data the count is 0, and the null pointer is not followed.
    EXPECT_EQ(ClipData::CurveCount(definition), 0u);
    ASSERT_TRUE(definition.clipData.Set(clip.data));
    EXPECT_EQ(ClipData::CurveCount(definition), 7u);
}

TEST(ClipSamplingTest, CacheForATotalFillsConstantsAndRefusesTooSmallATotal)
{
    ClipFixture clip;
    ReportCapture reports;
    // A total of 4 is already less than the 3 streamed and 2 dense curves.
    EXPECT_EQ(ClipSampleCache::CreateForTotal(*clip.data, 4, clip.arena), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    ClipSampleCache* wide = ClipSampleCache::CreateForTotal(*clip.data, 9, clip.arena);
    ASSERT_NE(wide, nullptr);
    // The constants take what the total leaves over: 9 - 3 - 2 = 4, two more than the clip stores.
    EXPECT_EQ(wide->constantCount, 4u);
    ClipSampleBuffer* buffer = ClipSampleBuffer::Create(9, clip.arena);
    ClipData::Sample(*clip.data, 0.1f, *wide, *buffer);
    // The two stored constants, then zeros where the clip has none.
    EXPECT_EQ(buffer->values[5], 7.0f);
    EXPECT_EQ(buffer->values[7], 0.0f);
    EXPECT_EQ(buffer->values[8], 0.0f);
    // A buffer too short for the cache is left alone.
    ClipSampleBuffer* shortBuffer = ClipSampleBuffer::Create(3, clip.arena);
    ClipData::Sample(*clip.data, 0.1f, *wide, *shortBuffer);
    // Curve 0 has a key at time 0 and is not 0 at t 0.1, so a 0 here means that nothing was
    // written.
    EXPECT_EQ(shortBuffer->values[0], 0.0f);
    ClipSampleCache::Release(nullptr, clip.arena);
    ClipSampleBuffer::Release(nullptr, clip.arena);
}

// Each case differs from valid data in one respect, so the field in the report can be tied to that
// change.
TEST(ClipSamplingTest, ValidateRefusesDataTheWalkCouldNotTrust)
{
    const StreamedCurves curves = {{{0.0f, 0, 0, 0, 1.0f}, {0.5f, 0, 0, 0, 2.0f}}};
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t streamedCurves;
        int32_t frameCount;
        uint32_t denseCurves;
        uint32_t samples;
        const char* field;
    };
    std::vector<uint32_t> unterminated = StreamWords(curves, false);
    std::vector<uint32_t> badCurve = StreamWords(curves);
    // A frame with one key takes seven words: time, key count, curve index and four coefficients.
    // Word 2 is thus the first key's curve index, and with one curve 0 is the only valid value.
    badCurve[2] = 1;
    std::vector<uint32_t> truncated = StreamWords(curves);
    truncated.resize(truncated.size() - 3);
    std::vector<uint32_t> tooManyKeys = StreamWords(curves);
    tooManyKeys[1] = 1000;
    std::vector<uint32_t> disordered = StreamWords(curves);
    // Word 7 is the time of the second frame, which now lies before the first frame's 0.
    disordered[7] = Bits(-1.0f);
    const std::vector<uint32_t> good = StreamWords(curves);
    // The last three cases leave the stream intact and change the counts. Five streamed curves
    // leave curves 1 to 4 without a key, and 3 frames of 2 dense curves need 6 samples where 5 are
    // given.
    const Case cases[] = {
        {"no terminating frame", unterminated, 1, 0, 0, 0, "streamed.data"},
        {"curve index at the key count", badCurve, 1, 0, 0, 0, "streamed.data"},
        {"keys past the end", tooManyKeys, 1, 0, 0, 0, "streamed.data"},
        {"frame cut short", truncated, 1, 0, 0, 0, "streamed.data"},
        {"times out of order", disordered, 1, 0, 0, 0, "streamed.data"},
        {"curves without keys", good, 5, 0, 0, 0, "streamed.curveCount"},
        {"no dense frames", good, 1, 0, 2, 0, "dense.frameCount"},
        {"too few samples", good, 1, 3, 2, 5, "dense.samples"},
    };
    for (const Case& c : cases) {
        BlobArena arena;
        ClipData* data = NewClipData(arena);
        SetStreamed(*data, arena, c.words, c.streamedCurves);
        // The counts are set by hand so that they can disagree with the number of samples.
        data->dense.frameCount = c.frameCount;
        data->dense.curveCount = c.denseCurves;
        OffsetPtrArray::AllocateFloats(RefOf(data->dense.samples, &arena), c.samples);
        ReportCapture reports;
        EXPECT_FALSE(ClipData::Validate(*data, "clip 'walk'")) << c.name;
        EXPECT_EQ(reports.CountContaining({"clip 'walk'", c.field}), 1u) << c.name;
    }
    BlobArena arena;
    ClipData* data = NewClipData(arena);
    SetStreamed(*data, arena, good, 1);
    SetDense(*data, arena, {{1.0f, 2.0f}}, 30.0f, 0.0f);
    EXPECT_TRUE(ClipData::Validate(*data, "clip"));
    // A clip without any curves is valid.
    EXPECT_TRUE(ClipData::Validate(ClipData{}, "empty clip"));
}

}  // namespace
