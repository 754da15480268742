// Editing the scalar curve: keys, wrap codes, tangents, loops and range extraction.

#include "math/curves/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// S does two jobs in these tests: as a slope it marks a stepped segment, and as
// evalCache.startTime it is what an invalidated cache holds.
constexpr float S = Maths::CurveStepSlope;
constexpr float E = Maths::CurveKeyTolerance;
constexpr float E3 = Maths::CurveRangeTolerance;

AnimationCurve CurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.keys)
        times.push_back(key.time);
    return times;
}

std::vector<float> Values(const AnimationCurve& curve)
{
    std::vector<float> values;
    for (const Keyframe& key : curve.keys)
        values.push_back(key.value);
    return values;
}

// Compares the four key fields bit for value, with no tolerance, so it only suits curves that
// should not have been touched at all. Wrap codes and the cache are left out on purpose of the
// result: a refused edit may still reset the cache and count as the same. A NaN in any field makes
// a curve differ even from itself.
bool SameKeys(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.keys.Size() != b.keys.Size())
        return false;
    for (uint32_t index = 0; index < a.keys.Size(); ++index) {
        const Keyframe& x = a.keys[index];
        const Keyframe& y = b.keys[index];
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}

AnimationCurve ThreeKeys()
{
    // The slopes are all different within a segment, so a mix-up of in and out slopes or of left
    // and right keys changes the evaluated values.
    return CurveOf({Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 2.0f, -1.0f, 0.5f), Keyframe(2.0f, 1.0f, 3.0f, 0.0f)});
}

}  // namespace

TEST(AnimationCurveEditing, AddKeyInsertsInOrderAndRefusesAnExistingTime)
{
    AnimationCurve curve = ThreeKeys();
    // Fills the cache first, so the edits below run on a curve that has already been evaluated.
    curve.Evaluate(0.5f);
    EXPECT_EQ(curve.AddKey(Keyframe(1.5f, 7.0f)), 2);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f, 1.5f, 2.0f}));
    EXPECT_EQ(curve.AddKey(Keyframe(-1.0f, 7.0f)), 0);
    // By now the curve holds five keys (-1, 0, 1, 1.5, 2), so a key at 9 is appended at index 5.
    EXPECT_EQ(curve.AddKey(Keyframe(9.0f, 7.0f)), 5);

    const AnimationCurve before = curve;
    // Moves the cache start to a real key time, here 0 for the segment from 0 to 1. Without this
    // the check for S below would hold even if the refused AddKey did not touch the cache.
    curve.Evaluate(0.5f);
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 99.0f)), -1);
    EXPECT_TRUE(SameKeys(curve, before));
    EXPECT_EQ(curve.evalCache.startTime, S);  // invalidated all the same
}

TEST(AnimationCurveEditing, MoveKeyKeepsOrderAndNearTimesKeepTheOldTime)
{
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f), Keyframe(2.0f, 2.0f), Keyframe(3.0f, 3.0f)});
    // Across a neighbour: the key lands in its new place.
    EXPECT_EQ(curve.MoveKey(1, Keyframe(2.5f, 10.0f)), 2);
    // The returned index counts after the key has left its old place: without key 1 the times are
    // 0, 2, 3, and 2.5 goes in at index 2.
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 2.0f, 2.5f, 3.0f}));
    EXPECT_EQ(Values(curve), (std::vector<float>{0.0f, 2.0f, 10.0f, 3.0f}));

    // Within E of a neighbour (or of the last key): the old time with the new value.
    for (const float target : {2.0f + E * 0.5f, 3.0f - E * 0.5f, 0.0f + E * 0.5f}) {
        // Each target starts from a fresh copy, because a successful move overwrites the value of
        // key 2.
        AnimationCurve moved = curve;
        EXPECT_EQ(moved.MoveKey(2, Keyframe(target, 20.0f)), 2) << target;
        // Key 2 stays at 2.5 for all three targets. The third one lies next to key 0, which is not
        // adjacent to key 2, so nearness is judged where the key would land and not around its old
        // place.
        EXPECT_EQ(Times(moved), Times(curve)) << target;
        EXPECT_EQ(moved.keys[2].value, 20.0f) << target;
    }
    // With four keys, index 4 is the first one past the end.
    EXPECT_EQ(curve.MoveKey(4, Keyframe(1.0f, 0.0f)), -1);
    EXPECT_EQ(curve.MoveKey(-1, Keyframe(1.0f, 0.0f)), -1);
}

TEST(AnimationCurveEditing, MoveKeyOntoTheFirstOrLastKeyTimeKeepsTheCurve)
{
    const AnimationCurve original = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f), Keyframe(2.0f, 2.0f)});
    // These times match exactly, unlike the near misses of the test above. Half of E away from a
    // key the move succeeds and stores the new value at the old time; exactly on the first or last
    // key's time it is refused with -1, and the new value 5 is dropped too.
    for (const auto& [index, time] : {std::pair{1, 0.0f}, std::pair{1, 2.0f}, std::pair{0, 2.0f}, std::pair{2, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "key " << index << " onto " << time);
        AnimationCurve curve = original;
        EXPECT_EQ(curve.MoveKey(index, Keyframe(time, 5.0f)), -1);
        EXPECT_TRUE(SameKeys(curve, original));
    }
}

TEST(AnimationCurveEditing, ScriptWrapCodesConvertBothWays)
{
    struct Case {
        int32_t script;
        CurveWrapCode stored;
        int32_t readBack;
    };
    // The conversion loses information: 0, 2, 4 and 8 read back as they were set, while 1, -3 and
    // 16 are stored as Clamp and come back as 8.
    const Case cases[] = {{2, CurveWrapCode::Repeat, 2},  {4, CurveWrapCode::PingPong, 4}, {0, CurveWrapCode::Unset, 0},
                          {1, CurveWrapCode::Clamp, 8},   {8, CurveWrapCode::Clamp, 8},    {-3, CurveWrapCode::Clamp, 8},
                          {16, CurveWrapCode::Clamp, 8}};
    for (const Case& c : cases) {
        AnimationCurve curve = ThreeKeys();
        // A filled cache can hold a segment built under the old wrap code, such as the constant
        // one past a clamped end, so a setter that kept it would go on serving old values.
        curve.Evaluate(0.5f);
        curve.SetPreWrapMode(c.script);
        EXPECT_EQ(curve.evalCache.startTime, S);
        curve.SetPostWrapMode(c.script);
        EXPECT_EQ(curve.preWrapMode, static_cast<int32_t>(c.stored)) << c.script;
        EXPECT_EQ(curve.postWrapMode, static_cast<int32_t>(c.stored)) << c.script;
        EXPECT_EQ(curve.GetPreWrapMode(), c.readBack) << c.script;
        EXPECT_EQ(curve.GetPostWrapMode(), c.readBack) << c.script;
    }
    // Unset evaluates as repeat; a stored code outside 0, 1, 3 reads back as 8.
    AnimationCurve curve = ThreeKeys();
    curve.SetPostWrapMode(0);
    // The keys span 0 to 2, so 2.5 is half a unit into the second pass and has to match 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(2.5f), curve.EvaluateUncached(0.5f));
    // Writes the field directly, since the setter would turn 11 into a known code before it was
    // stored.
    curve.postWrapMode = 11;
    EXPECT_EQ(curve.GetPostWrapMode(), 8);
}

TEST(AnimationCurveEditing, TangentTools)
{
    // Interior keys: bias-weighted mean of the slopes to both neighbours; ends: one slope.
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f), Keyframe(3.0f, 0.0f)});
    // The slopes around key 1 are (2 - 0) / 1 = 2 and (0 - 2) / 2 = -1. Bias 0 weighs them equally
    // and gives 0.5; bias 1, used next, takes the left slope alone and gives 2.
    curve.SmoothTangent(1, 0.0f);
    EXPECT_FLOAT_EQ(curve.keys[1].inSlope, 0.5f * 2.0f + 0.5f * -1.0f);
    EXPECT_FLOAT_EQ(curve.keys[1].outSlope, curve.keys[1].inSlope);
    curve.SmoothTangent(1, 1.0f);
    EXPECT_FLOAT_EQ(curve.keys[1].outSlope, 2.0f);
    curve.SmoothTangent(0, 0.0f);
    EXPECT_FLOAT_EQ(curve.keys[0].outSlope, 2.0f);
    curve.SmoothTangent(2, 0.0f);
    EXPECT_FLOAT_EQ(curve.keys[2].inSlope, -1.0f);

    // A neighbour within E counts as flat.
    AnimationCurve close = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f), Keyframe(1.0f + E * 0.5f, 9.0f)});
    // Dividing the rise of 7 by half of E would give a huge slope. The right side counts as 0
    // instead, which leaves 0.5 * 2 + 0.5 * 0 = 1.
    close.SmoothTangent(1, 0.0f);
    EXPECT_FLOAT_EQ(close.keys[1].outSlope, 1.0f);

    // Looped: key 0's left neighbour is key n - 2 at its stored time (a negative span).
    AnimationCurve loop = CurveOf({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f), Keyframe(2.0f, 4.0f), Keyframe(4.0f, 0.0f)});
    loop.SmoothTangentLooped(0, 0.0f);
    // The last key closes the loop and stands for the same point as key 0, so the neighbour before
    // key 0 is key 2. Both slopes are 2 here: -4 / -2 to the left and 2 / 1 to the right.
    EXPECT_FLOAT_EQ(loop.keys[0].outSlope, 0.5f * ((0.0f - 4.0f) / (0.0f - 2.0f)) + 0.5f * 2.0f);
    loop.SmoothTangentLooped(3, 0.0f);
    // The mirror case: after the last key comes key 1, again at its stored time. The slopes are -4
    // / 2 = -2 and 2 / -3, with a mean of about -1.33.
    EXPECT_FLOAT_EQ(loop.keys[3].inSlope, 0.5f * ((0.0f - 4.0f) / 2.0f) + 0.5f * ((2.0f - 0.0f) / (1.0f - 4.0f)));

    // Linear: each pair's straight slope; the outer slopes stay.
    AnimationCurve linear = CurveOf({Keyframe(0.0f, 0.0f, 7.0f, 0.0f), Keyframe(1.0f, 2.0f), Keyframe(3.0f, 0.0f, 0.0f, 9.0f)});
    linear.SetLinearTangents();
    EXPECT_EQ(linear.keys[0].inSlope, 7.0f);
    EXPECT_EQ(linear.keys[0].outSlope, 2.0f);
    EXPECT_EQ(linear.keys[1].inSlope, 2.0f);
    EXPECT_EQ(linear.keys[1].outSlope, -1.0f);
    EXPECT_EQ(linear.keys[2].inSlope, -1.0f);
    EXPECT_EQ(linear.keys[2].outSlope, 9.0f);
    // When both slopes of a segment equal the straight slope between its keys, the cubic becomes
    // that line, so halfway from 0 to 2 gives 1.
    EXPECT_FLOAT_EQ(linear.Evaluate(0.5f), 1.0f);

    // Fewer than two keys, or an index outside the keys: nothing happens.
    AnimationCurve single = CurveOf({Keyframe(0.0f, 1.0f, 3.0f, 4.0f)});
    single.SmoothTangent(0, 0.0f);
    single.SmoothTangentLooped(0, 0.0f);
    single.SetLinearTangents();
    EXPECT_EQ(single.keys[0].outSlope, 4.0f);
    // The curve has three keys, so 3 is just past the end and -1 just before the start.
    curve.SmoothTangent(3, 0.0f);
    curve.SmoothTangentLooped(-1, 0.0f);
}

TEST(AnimationCurveEditing, AddKeySmoothSmoothsTheKeyAndItsNeighbours)
{
    // The slopes of 5 differ from every smoothed result, so a neighbour that was not smoothed
    // would show up.
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f, 5.0f, 5.0f), Keyframe(2.0f, 0.0f, 5.0f, 5.0f)});
    EXPECT_EQ(curve.AddKeySmooth(1.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(curve.keys[0].outSlope, 1.0f);
    // The new key rises by 1 from the left and falls by 1 to the right, and the mean of the slopes
    // 1 and -1 is 0. The end keys each see only one of those slopes.
    EXPECT_FLOAT_EQ(curve.keys[1].outSlope, 0.0f);
    EXPECT_FLOAT_EQ(curve.keys[2].inSlope, -1.0f);
    EXPECT_EQ(curve.AddKeySmooth(1.0f, 3.0f), -1);
}

TEST(AnimationCurveEditing, RemovingScalingAndDroppingInvalidKeys)
{
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f, 1.0f, S), Keyframe(1.0f, 1.0f, 2.0f, 4.0f), Keyframe(2.0f, 2.0f),
                                    Keyframe(3.0f, 3.0f)});
    curve.ScaleTime(2.0f);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 2.0f, 4.0f, 6.0f}));
    // Stretching time by 2 divides ordinary slopes by 2, since a slope is value per time: 2
    // becomes 1 and 4 becomes 2. The shape over the longer span stays the same.
    EXPECT_EQ(curve.keys[1].inSlope, 1.0f);
    EXPECT_EQ(curve.keys[1].outSlope, 2.0f);
    EXPECT_EQ(curve.keys[0].outSlope, S);  // a stepped slope stays stepped

    curve.Evaluate(1.0f);
    // The range is half open: indices 1 and 2 go, and the key at index 3 stays.
    curve.RemoveKeys(1, 3);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 6.0f}));
    EXPECT_EQ(curve.evalCache.startTime, S);
    // A negative begin is cut to 0, so just the first key is removed.
    curve.RemoveKeys(-5, 1);
    EXPECT_EQ(Times(curve), (std::vector<float>{6.0f}));
    // One key is left, so a range from index 1 is empty, however far its end reaches; the reversed
    // range after it removes nothing either.
    curve.RemoveKeys(1, 9);
    curve.RemoveKeys(1, 0);
    EXPECT_EQ(Times(curve), (std::vector<float>{6.0f}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    AnimationCurve mixed;
    // Keys are pushed straight into the array here, without going through Assign or AddKey.
    mixed.keys.PushBack(Keyframe(nan, 0.0f));
    mixed.keys.PushBack(Keyframe(1.0f, 1.0f, S, S));  // stepped slopes are not invalid
    mixed.keys.PushBack(Keyframe(2.0f, infinity));
    mixed.keys.PushBack(Keyframe(3.0f, 3.0f));
    mixed.RemoveInvalidKeys();
    EXPECT_EQ(Times(mixed), (std::vector<float>{1.0f, 3.0f}));
}

TEST(AnimationCurveEditing, KeyAtTimeLiesOnTheSegment)
{
    const AnimationCurve curve = ThreeKeys();
    const Keyframe& left = curve.keys[0];
    const Keyframe& right = curve.keys[1];
    const Keyframe middle = AnimationCurve::KeyAtTime(left, right, 0.25f);
    EXPECT_EQ(middle.time, 0.25f);
    // With out-slope 1 and in-slope -1, the segment from 0 to 2 gives 0.5 at time 0.25.
    EXPECT_FLOAT_EQ(middle.value, curve.EvaluateUncached(0.25f));
    const float h = 1e-3f;
    // The slope is checked against a central difference of the curve itself; both should be close
    // to 2.75 here. The wide tolerance leaves room for float rounding, which the division by 2h
    // magnifies.
    EXPECT_NEAR(middle.inSlope, (curve.EvaluateUncached(0.25f + h) - curve.EvaluateUncached(0.25f - h)) / (2 * h), 1e-2f);
    EXPECT_EQ(middle.outSlope, middle.inSlope);

    // Times outside the segment take the nearer key's value with slope 0, so nothing is
    // extrapolated: the left value 0 before it and the right value 2 after it.
    const Keyframe before = AnimationCurve::KeyAtTime(left, right, -1.0f);
    EXPECT_EQ(before.value, 0.0f);
    EXPECT_EQ(before.inSlope, 0.0f);
    const Keyframe after = AnimationCurve::KeyAtTime(left, right, 3.0f);
    EXPECT_EQ(after.value, 2.0f);
    EXPECT_EQ(after.outSlope, 0.0f);

    const Keyframe stepped = AnimationCurve::KeyAtTime(Keyframe(0.0f, 4.0f, 0.0f, S), Keyframe(1.0f, 8.0f), 0.5f);
    EXPECT_EQ(stepped.value, 4.0f);
    // The step marker is passed on to the new key, so a segment split there goes on holding its
    // left value.
    EXPECT_EQ(stepped.inSlope, S);

    // A segment of no length gives the left key's value, not 0 / 0.
    const Keyframe degenerate = AnimationCurve::KeyAtTime(Keyframe(1.0f, 4.0f), Keyframe(1.0f, 8.0f), 1.0f);
    EXPECT_EQ(degenerate.value, 4.0f);
    EXPECT_EQ(degenerate.inSlope, Maths::CurveDegenerateSlope);
}

TEST(AnimationCurveEditing, CloseLoopRepeatsTheFirstKeyAndSmoothsAroundTheLoop)
{
    AnimationCurve curve = CurveOf({Keyframe(0.0f, 1.0f, 0.0f, 2.0f), Keyframe(1.0f, 3.0f), Keyframe(2.0f, 0.0f)});
    curve.CloseLoop(3.0f);
    // Stops the test here if no key was appended, since keys[3] is read next.
    ASSERT_EQ(curve.keys.Size(), 4u);
    EXPECT_EQ(curve.keys[3].value, 1.0f);
    // Key 0 and the closing key share the slope through the loop (n - 2 and 1 around them).
    EXPECT_FLOAT_EQ(curve.keys[0].outSlope, 0.5f * ((1.0f - 0.0f) / (0.0f - 2.0f)) + 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(curve.keys[3].inSlope, 0.5f * (1.0f / 1.0f) + 0.5f * ((3.0f - 1.0f) / (1.0f - 3.0f)));

    AnimationCurve empty;
    // An empty curve has no first key to repeat, so none is added.
    empty.CloseLoop(1.0f);
    EXPECT_TRUE(empty.keys.Empty());
}

TEST(AnimationCurveExtractRange, InsideTheRangeMakesBoundaryKeysOnTheCurve)
{
    const AnimationCurve curve = CurveOf({Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 2.0f, -1.0f, 0.5f),
                                          Keyframe(2.0f, 1.0f, 3.0f, 0.0f), Keyframe(3.0f, 4.0f)});
    struct Case {
        float start;
        float end;
        std::vector<float> times;  // before the shift
    };
    // Bounds between keys get new keys, while a bound on a key, or within E3 of it as in the
    // fourth row, reuses that key instead of putting a second one beside it. Each range must
    // contain 1.2, because the loop below probes every extracted curve there.
    const Case cases[] = {
        {0.5f, 2.5f, {0.5f, 1.0f, 2.0f, 2.5f}},
        {0.7f, 2.3f, {0.7f, 1.0f, 2.0f, 2.3f}},
        {1.0f, 2.0f, {1.0f, 2.0f}},
        {1.0f + E3 * 0.5f, 3.0f, {1.0f, 2.0f, 3.0f}},
        {0.0f, 1.5f, {0.0f, 1.0f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        AnimationCurve part;
        EXPECT_TRUE(curve.ExtractRange(part, c.start, c.end));
        ASSERT_EQ(part.keys.Size(), c.times.size());
        for (uint32_t index = 0; index < part.keys.Size(); ++index) {
            // The result starts at time 0: every key moves back by the start of the range, so for
            // 0.5 to 2.5 the key at 1 lands on 0.5.
            EXPECT_NEAR(part.keys[index].time, c.times[index] - c.start, 1e-6f);
            EXPECT_NEAR(part.keys[index].value, curve.EvaluateUncached(c.times[index]), 1e-5f);
        }
        // The extracted curve follows the source between its keys.
        EXPECT_NEAR(part.EvaluateUncached(1.2f - c.start), curve.EvaluateUncached(1.2f), 1e-4f);
    }
}

TEST(AnimationCurveExtractRange, BoundsOutsideTheRangeAndRefusals)
{
    const AnimationCurve curve = CurveOf({Keyframe(1.0f, 1.0f), Keyframe(2.0f, 2.0f), Keyframe(3.0f, 3.0f)});
    // A start before the first key shifts by -start: the keys begin at first - start.
    AnimationCurve part;
    EXPECT_TRUE(curve.ExtractRange(part, 0.5f, 9.0f));
    // No keys are made at 0.5 or 9, since both lie outside the curve. The shift still uses the
    // requested start, so the first key ends up at 1 - 0.5 = 0.5 and not at 0.
    EXPECT_EQ(Times(part), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(Values(part), (std::vector<float>{1.0f, 2.0f, 3.0f}));

    // Refusals leave the destination exactly as it was.
    AnimationCurve destination = CurveOf({Keyframe(7.0f, 7.0f)});
    // A range shorter than E3 is refused, as it would give two boundary keys at practically one
    // time.
    EXPECT_FALSE(curve.ExtractRange(destination, 1.5f, 1.5f + E3 * 0.5f));
    EXPECT_FALSE(curve.ExtractRange(destination, 5.0f, 6.0f));  // both clamp to the last key
    EXPECT_FALSE(curve.ExtractRange(destination, 2.5f, 1.5f));  // reversed
    EXPECT_FALSE(AnimationCurve().ExtractRange(destination, 0.0f, 1.0f));
    // One check covers all four refusals above, because the same destination went through each of
    // them.
    EXPECT_EQ(Times(destination), (std::vector<float>{7.0f}));

    // The destination may be the source itself.
    AnimationCurve self = curve;
    // Source and destination share one key array here, so the source keys must be read before the
    // result overwrites them.
    EXPECT_TRUE(self.ExtractRange(self, 1.5f, 3.0f));
    EXPECT_EQ(Times(self), (std::vector<float>{0.0f, 0.5f, 1.5f}));
    // The key array still carries the label that a newly made curve has.
    EXPECT_EQ(self.keys.Label(), Label68);
}
