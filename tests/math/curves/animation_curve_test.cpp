// Evaluation, wrapping and the key searches of the scalar curve.

#include "math/curves/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "math/curves/hermite.h"

namespace {

// Besides marking a stepped slope, S is the start time of an invalidated cache, the end time of
// the constant segment after a clamped last key, and the first bound of an empty curve's range.
constexpr float S = Maths::CurveStepSlope;
// These are stored codes, as the wrap fields hold them, and not the script codes that the setters
// take.
constexpr int32_t PingPong = static_cast<int32_t>(CurveWrapCode::PingPong);
constexpr int32_t Repeat = static_cast<int32_t>(CurveWrapCode::Repeat);
constexpr int32_t Clamp = static_cast<int32_t>(CurveWrapCode::Clamp);
constexpr int32_t Unset = static_cast<int32_t>(CurveWrapCode::Unset);

AnimationCurve CurveOf(std::initializer_list<Keyframe> keys, int32_t pre = Clamp, int32_t post = Clamp)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    curve.preWrapMode = pre;
    curve.postWrapMode = post;
    // The wrap codes were written straight into the fields, past the setters, so the cache has to
    // be reset by hand. Direct writes also let tests store codes such as 7 or 9 that have no name.
    curve.InvalidateCache();
    return curve;
}

// Keys at 0, 1, 3 and 4 with slopes, so segments are neither flat nor symmetric.
AnimationCurve FourKeys(int32_t pre = Clamp, int32_t post = Clamp)
{
    // The range is 4 long, which keeps wrapped times easy to follow: 9.25 is two passes and 1.25.
    // The spans of 1, 2 and 1 also make a slope that is not scaled by its span visible in the
    // middle segment.
    return CurveOf({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(1.0f, 1.0f, -1.0f, 0.5f), Keyframe(3.0f, -2.0f, 0.0f, 0.0f),
                    Keyframe(4.0f, 3.0f, 4.0f, 1.0f)},
                   pre, post);
}

// The Hermite segment of two keys at a time inside it, straight from the basis.
float SegmentValue(const Keyframe& a, const Keyframe& b, float time)
{
    const float span = b.time - a.time;
    // The basis runs over a fraction from 0 to 1, so slopes per unit of time are multiplied by the
    // span. Between the keys at 1 and 3, the out-slope 0.5 becomes 0.5 * 2 = 1.
    return HermiteInterpolate((time - a.time) / span, a.value, a.outSlope * span, b.inSlope * span, b.value);
}

}  // namespace

TEST(AnimationCurveEvaluate, EmptyCurveIsZeroInvalidAndHasTheInvertedRange)
{
    AnimationCurve curve;
    for (const float time : {-1.0f, 0.0f, 3.5f}) {
        EXPECT_EQ(curve.Evaluate(time), 0.0f);
        EXPECT_EQ(curve.EvaluateClamp(time), 0.0f);
        EXPECT_EQ(curve.EvaluateUncached(time), 0.0f);
        EXPECT_EQ(curve.FindSegmentIndex(time), -1);
        EXPECT_EQ(curve.FindClosestKey(time), -1);
        // There is no range to wrap into, so the time comes back unchanged.
        EXPECT_EQ(curve.WrapTime(time), time);
    }
    EXPECT_FALSE(curve.IsValid());
    // The bounds are the wrong way round, so no time can lie between them.
    EXPECT_EQ(curve.GetRange().first, S);
    EXPECT_EQ(curve.GetRange().last, -S);
    EXPECT_EQ(curve.preWrapMode, Clamp);
    EXPECT_EQ(curve.postWrapMode, Clamp);
    EXPECT_EQ(curve.auxMode, 4);
    EXPECT_EQ(curve.keys.Label(), Label68);
}

TEST(AnimationCurveEvaluate, OneKeyGivesItsValueForEveryTimeAndWrapCode)
{
    // One key makes a range of no length, into which no time can be wrapped, so its value must
    // come back whatever the code, including 7, which has no name. The slopes 3 and -4 would show
    // if the curve were extrapolated.
    for (const int32_t code : {PingPong, Repeat, Clamp, Unset, 7}) {
        AnimationCurve curve = CurveOf({Keyframe(2.0f, 5.0f, 3.0f, -4.0f)}, code, code);
        for (const float time : {-100.0f, 1.99f, 2.0f, 2.01f, 1e6f}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " time " << time);
            EXPECT_EQ(curve.Evaluate(time), 5.0f);
            EXPECT_EQ(curve.EvaluateClamp(time), 5.0f);
            EXPECT_EQ(curve.EvaluateUncached(time), 5.0f);
        }
    }
}

TEST(AnimationCurveEvaluate, CachedUncachedAndClampedAgreeInsideTheRangeInAnyOrder)
{
    // One curve serves all times, so its cache carries over from one to the next. The forward,
    // backward and jumping orders make the search start from segments before, after and far from
    // the right one.
    AnimationCurve curve = FourKeys();
    std::vector<float> times;
    for (int step = 0; step <= 80; ++step)
        times.push_back(step * 0.05f);  // forward
    for (int step = 80; step >= 0; --step)
        times.push_back(step * 0.05f);  // backward
    for (const float time : {3.9f, 0.1f, 2.2f, 0.0f, 4.0f, 1.0f, 3.0f, 0.7f})
        times.push_back(time);  // jumps

    // A second cache owned by the caller sees the same sequence and has to give the same values as
    // the curve's own.
    CurveSegmentCache ownCache;
    for (const float time : times) {
        SCOPED_TRACE(time);
        const float expected = curve.EvaluateUncached(time);
        // The cached path evaluates a cubic from stored coefficients and the uncached one the
        // Hermite basis, so their rounding differs and a small tolerance is needed.
        EXPECT_NEAR(curve.Evaluate(time), expected, 2e-5f);
        EXPECT_NEAR(curve.EvaluateClamp(time), expected, 2e-5f);
        EXPECT_NEAR(curve.Evaluate(time, &ownCache), expected, 2e-5f);
    }
    // The uncached path is the Hermite segment itself.
    EXPECT_FLOAT_EQ(curve.EvaluateUncached(2.0f), SegmentValue(curve.keys[1], curve.keys[2], 2.0f));
    EXPECT_FLOAT_EQ(curve.EvaluateUncached(0.25f), SegmentValue(curve.keys[0], curve.keys[1], 0.25f));
    EXPECT_EQ(curve.EvaluateUncached(3.0f), -2.0f);
}

TEST(AnimationCurveEvaluate, WrapCodesOnEachSide)
{
    // Ping-pong mirrors, repeat and unset restart, clamp holds; each side by its own code.
    // The uncached path wraps only times strictly outside the range.
    struct Case {
        int32_t pre;
        int32_t post;
        float time;
        float sameAs;  // the time inside the range with the same value
        // Defaults to sameAs; only the first row sets it, because there the two paths differ. At
        // exactly 4 under repeat, Evaluate gives the first key's value 0, while the uncached path
        // does not wrap and gives the last key's value 3.
        float uncachedSameAs = sameAs;
    };
    // With a range of 4, repeat takes off whole passes: 9.25 - 8 = 1.25, and -0.5 + 4 = 3.5.
    // Ping-pong has a period of 8 and runs backwards in its second half: 4.5 gives 8 - 4.5 = 3.5,
    // and 9.5 gives 9.5 - 8 = 1.5.
    const Case cases[] = {
        {Clamp, Repeat, 4.0f, 0.0f, 4.0f},  // repeat at exactly the last key: the first key's value
        {Clamp, Unset, 4.0f, 4.0f},         // unset and ping-pong at the last key: its own value
        {Clamp, PingPong, 4.0f, 4.0f},
        {Clamp, Repeat, 4.5f, 0.5f},
        {Clamp, Repeat, 9.25f, 1.25f},
        {Clamp, Unset, 4.5f, 0.5f},
        {Clamp, 9, 6.5f, 2.5f},           // any other code repeats too
        {Clamp, PingPong, 4.5f, 3.5f},
        {Clamp, PingPong, 8.5f, 0.5f},
        {Clamp, PingPong, 9.5f, 1.5f},
        {Clamp, Clamp, 50.0f, 4.0f},
        {Repeat, Clamp, -0.5f, 3.5f},
        {Repeat, Clamp, -4.0f, 0.0f},
        {PingPong, Clamp, -0.5f, 0.5f},
        {Unset, Clamp, -1.5f, 2.5f},
        {Clamp, Repeat, -3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pre " << c.pre << " post " << c.post << " time " << c.time);
        AnimationCurve curve = FourKeys(c.pre, c.post);
        // The reference time lies inside the range, where the uncached path does no wrapping, so
        // it does not depend on the codes under test.
        const float expected = curve.EvaluateUncached(c.sameAs);
        EXPECT_NEAR(curve.EvaluateUncached(c.time), curve.EvaluateUncached(c.uncachedSameAs), 1e-5f);
        EXPECT_NEAR(curve.Evaluate(c.time), expected, 1e-4f);
        // Asks again slightly later, so whatever the call before left in the cache has to hold
        // here too. In the first row 4.01 is past the last key, so both paths wrap and agree
        // again.
        EXPECT_NEAR(curve.Evaluate(c.time + 0.01f), curve.EvaluateUncached(c.time + 0.01f), 1e-4f);
        // Clamped evaluation ignores the wrap codes.
        const float clampedTime = c.time < 0.0f ? 0.0f : (c.time > 4.0f ? 4.0f : c.time);
        EXPECT_NEAR(curve.EvaluateClamp(c.time), curve.EvaluateUncached(clampedTime), 1e-5f);
    }
}

TEST(AnimationCurveEvaluate, RepeatCachesTheSegmentOfTheCurrentRepetition)
{
    AnimationCurve curve = FourKeys(Clamp, Repeat);
    // Two passes of 4 are taken off, leaving 0.5 in the first segment. The cache keeps that
    // segment shifted by 8, so later times such as 8.9 can be compared with it directly, without
    // wrapping first.
    curve.Evaluate(8.5f);  // second repetition, segment [0, 1) placed at [8, 9)
    EXPECT_EQ(curve.evalCache.segmentIndex, 0);
    EXPECT_FLOAT_EQ(curve.evalCache.startTime, 8.0f);
    EXPECT_FLOAT_EQ(curve.evalCache.endTime, 9.0f);
    EXPECT_TRUE(curve.evalCache.Contains(8.9f));

    // Clamped sides cache constant segments: [last, S) and a margin before the first key.
    AnimationCurve clamped = FourKeys();
    clamped.Evaluate(7.0f);
    EXPECT_EQ(clamped.evalCache.startTime, 4.0f);
    EXPECT_EQ(clamped.evalCache.endTime, S);
    // The constant term is the last key's value, 3.
    EXPECT_EQ(clamped.evalCache.coeff0, 3.0f);
    clamped.Evaluate(-2.0f);
    // The window before the first key starts a margin before the requested time, not at a fixed
    // point, so a time earlier than that falls outside it and needs a new segment.
    EXPECT_EQ(clamped.evalCache.startTime, -2.0f - Maths::CurvePreClampMargin);
    EXPECT_EQ(clamped.evalCache.endTime, 0.0f);
    EXPECT_EQ(clamped.evalCache.coeff0, 0.0f);

    // Ping-pong goes through the uncached path and leaves the cache alone.
    AnimationCurve mirrored = FourKeys(Clamp, PingPong);
    mirrored.Evaluate(4.5f);
    // S is still there from the reset in CurveOf, so the evaluation wrote nothing to the cache.
    EXPECT_EQ(mirrored.evalCache.startTime, S);
}

TEST(AnimationCurveEvaluate, SteppedSegmentsHoldTheLeftValueUntilTheNextKey)
{
    for (const bool stepOut : {true, false}) {
        SCOPED_TRACE(stepOut ? "left out-slope" : "right in-slope");
        // One stepped slope on either side is enough to hold the segment. The other slope is 3, so
        // treating the segment as a normal one would give values other than 1.
        AnimationCurve curve = CurveOf({Keyframe(0.0f, 1.0f, 0.0f, stepOut ? S : 3.0f),
                                        Keyframe(2.0f, 5.0f, stepOut ? 3.0f : S, 0.0f), Keyframe(3.0f, 0.0f)});
        for (const float time : {0.0f, 0.5f, 1.999f}) {
            EXPECT_EQ(curve.Evaluate(time), 1.0f) << time;
            EXPECT_EQ(curve.EvaluateUncached(time), 1.0f) << time;
            EXPECT_EQ(curve.EvaluateClamp(time), 1.0f) << time;
        }
        // The step ends exactly at the key's time, which already belongs to the next segment.
        EXPECT_EQ(curve.Evaluate(2.0f), 5.0f);
        EXPECT_EQ(curve.EvaluateUncached(2.0f), 5.0f);
        EXPECT_NE(curve.Evaluate(2.5f), 5.0f);  // the next segment is not stepped
    }
}

TEST(AnimationCurveEvaluate, EqualKeyTimesUseTheMinimumSpanCachedAndTheLeftKeyUncached)
{
    // Only bulk assignment makes two keys of one time.
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.5f),
                                    Keyframe(1.0f, 2.0f, 0.25f, 0.0f), Keyframe(2.0f, 3.0f)});
    CurveSegmentCache cache;
    curve.BuildSegmentCache(cache, 1, 2, 0.0f);
    // Stands in for the real span of 0 in the divisions below, which keeps the coefficients
    // finite.
    const float span = Maths::CurveMinimumSegmentSpan;
    const float m0 = 0.5f * span;
    const float m1 = 0.25f * span;
    // The cached bounds are the real key times and not the widened span, so the interval is empty.
    EXPECT_EQ(cache.startTime, 1.0f);
    EXPECT_EQ(cache.endTime, 1.0f);
    // The coefficients belong to a cubic in the time since the left key. The values rise by 2 - 1
    // = 1, which gives the constants -2 here and 3 in the next coefficient; the linear and
    // constant terms are simply the left out-slope 0.5 and the left value 1.
    EXPECT_FLOAT_EQ(cache.coeff3, (m0 + m1 - 2.0f) / (span * span * span));
    EXPECT_FLOAT_EQ(cache.coeff2, (3.0f - 2.0f * m0 - m1) / (span * span));
    EXPECT_EQ(cache.coeff1, 0.5f);
    EXPECT_EQ(cache.coeff0, 1.0f);
    EXPECT_TRUE(std::isfinite(cache.coeff3));

    // Searching back from key 1 finds the pair (1, 2) of no length: fraction 0, the left key.
    curve.evalCache.segmentIndex = 1;
    int32_t lhs = -1;
    int32_t rhs = -1;
    curve.FindSegment(curve.evalCache, 1.0f, lhs, rhs);
    EXPECT_EQ(lhs, 1);
    EXPECT_EQ(rhs, 2);
    EXPECT_EQ(curve.EvaluateUncached(1.0f), 1.0f);
}

TEST(AnimationCurveEvaluate, InvalidCurvesAndStaleCallerCaches)
{
    AnimationCurve infinite;
    infinite.keys.PushBack(Keyframe(0.0f, 1.0f));
    infinite.keys.PushBack(Keyframe(std::numeric_limits<float>::infinity(), 2.0f));
    EXPECT_FALSE(infinite.IsValid());
    // The range has no finite end, so the curve counts as invalid and gives 0, although its first
    // key has the value 1.
    EXPECT_EQ(infinite.Evaluate(0.5f), 0.0f);

    // A caller's cache filled from a longer curve starts its search afresh.
    AnimationCurve curve = FourKeys();
    CurveSegmentCache stale;
    // The curve has only four keys, so a hint of 40 must not be used as an index. The search still
    // finds segment 0 and writes it back to the caller's cache.
    stale.segmentIndex = 40;
    EXPECT_NEAR(curve.Evaluate(0.5f, &stale), curve.EvaluateUncached(0.5f), 1e-5f);
    EXPECT_EQ(stale.segmentIndex, 0);
    EXPECT_EQ(curve.evalCache.startTime, S);  // the curve's own cache was not used
}

TEST(AnimationCurveSearch, FindSegmentFromEveryHint)
{
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f), Keyframe(2.0f, 0.0f),
                                    Keyframe(3.0f, 0.0f), Keyframe(4.0f, 0.0f), Keyframe(5.0f, 0.0f),
                                    Keyframe(6.0f, 0.0f)});
    struct Case {
        float time;
        int32_t lhs;
        int32_t rhs;
    };
    // A key's time belongs to the segment that starts there, so 1 gives the pair 1 and 2. Both
    // indices are the same when there is no segment: 6 and 6 from the last key on, 0 and 0 before
    // the first.
    const Case cases[] = {{0.0f, 0, 1}, {0.5f, 0, 1}, {1.0f, 1, 2},  {2.5f, 2, 3},
                          {5.9f, 5, 6}, {6.0f, 6, 6}, {9.0f, 6, 6}, {-1.0f, 0, 0}};
    // Covers no hint (-1), hints on both sides of the wanted segment, the last key, which starts
    // no segment, and an index past the end. The result must not depend on any of them.
    for (const int32_t hint : {-1, 0, 1, 3, 5, 6, 99}) {
        CurveSegmentCache cache;
        cache.segmentIndex = hint;
        for (const Case& c : cases) {
            // -2 is neither an index nor the usual -1 for nothing found, so an output left
            // unwritten would be noticed.
            int32_t lhs = -2;
            int32_t rhs = -2;
            curve.FindSegment(cache, c.time, lhs, rhs);
            EXPECT_EQ(lhs, c.lhs) << "hint " << hint << " time " << c.time;
            EXPECT_EQ(rhs, c.rhs) << "hint " << hint << " time " << c.time;
        }
    }
}

TEST(AnimationCurveSearch, SegmentIndexHintedSearchAndClosestKey)
{
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f), Keyframe(2.0f, 0.0f),
                                    Keyframe(4.0f, 0.0f), Keyframe(5.0f, 0.0f), Keyframe(8.0f, 0.0f)});
    // Here a key's time belongs to the segment that ends there, so 1 gives 0 and 4 gives 2.
    // FindSegment above does the opposite and gives the pair 1 and 2 for time 1.
    const std::pair<float, int32_t> strictlyInside[] = {{0.5f, 0}, {1.0f, 0}, {1.5f, 1}, {3.0f, 2},
                                                        {4.0f, 2}, {4.5f, 3}, {7.9f, 4}};
    for (const auto& [time, segment] : strictlyInside) {
        EXPECT_EQ(curve.FindSegmentIndex(time), segment) << time;
        for (const int32_t start : {-1, 0, 2, 4, 5, 50}) {
            int32_t hint = start;
            const int32_t found = curve.FindSegmentIndexHinted(hint, time);
            // The hint is both input and output: the search starts from it and leaves the found
            // segment in it for the next call.
            EXPECT_EQ(hint, found);
            // Between keys the hinted search agrees; at a key time it may name either side.
            const float left = curve.keys[uint32_t(found)].time;
            const float right = curve.keys[uint32_t(found) + 1].time;
            EXPECT_TRUE(left <= time && time <= right) << time << " from " << start;
            // 1 and 4 are the only key times in the list; there the answer may depend on which
            // side the search comes from.
            if (time != 1.0f && time != 4.0f) {
                EXPECT_EQ(found, segment) << time << " from " << start;
            }
        }
    }
    // The times of the first and last key count as outside too, since this search accepts only
    // times strictly between them.
    for (const float outside : {0.0f, 8.0f, -1.0f, 9.0f})
        EXPECT_EQ(curve.FindSegmentIndex(outside), -1) << outside;
    int32_t hint = 3;
    // Unlike the plain search, the hinted one never answers -1 here: times outside the keys give
    // the nearest segment, 0 or 4.
    EXPECT_EQ(curve.FindSegmentIndexHinted(hint, -1.0f), 0);
    EXPECT_EQ(curve.FindSegmentIndexHinted(hint, 20.0f), 4);

    // Ties go to the earlier key: 0.5 gives key 0, 3 lies midway between 2 and 4 and gives key 2,
    // and 6.5 lies midway between 5 and 8 and gives key 4.
    const std::pair<float, int32_t> closest[] = {{-3.0f, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 1},
                                                 {3.0f, 2},  {3.1f, 3}, {6.5f, 4}, {20.0f, 5}};
    for (const auto& [time, key] : closest)
        EXPECT_EQ(curve.FindClosestKey(time), key) << time;
}
