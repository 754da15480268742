/*
 * Checks the motion a clip gives its root between two playback times. A test sets up a
 * ClipPlayback, the Clip helper samples the fixture's curves at the previous and current time, and
 * ClipRootMotion::Compute turns the two value sets into a RootMotionRecord. The expected
 * transforms are composed by hand from the same samples, so both sides rest on the same curve
 * values. Further tests follow curve values into a HumanoidPose, and the last ones cover the
 * clip's offsets, start-relative options, accumulated cycles and loop blending.
 */
#include "modules/animation/runtime/clip_root_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace {

using namespace RotationTest;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

void ExpectNear(const TrsTransform& a, const TrsTransform& b, float tolerance, const std::string& what)
{
    // A quaternion and its negative are the same rotation, so b's is flipped when the dot product
    // is negative. Without this, equal rotations could fail on sign alone. Scale is not compared.
    const float sign = (a.rotation.x * b.rotation.x + a.rotation.y * b.rotation.y + a.rotation.z * b.rotation.z +
                        a.rotation.w * b.rotation.w) < 0
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(a.position.x, b.position.x, tolerance) << what;
    EXPECT_NEAR(a.position.y, b.position.y, tolerance) << what;
    EXPECT_NEAR(a.position.z, b.position.z, tolerance) << what;
    EXPECT_NEAR(a.rotation.x, sign * b.rotation.x, tolerance) << what;
    EXPECT_NEAR(a.rotation.y, sign * b.rotation.y, tolerance) << what;
    EXPECT_NEAR(a.rotation.z, sign * b.rotation.z, tolerance) << what;
    EXPECT_NEAR(a.rotation.w, sign * b.rotation.w, tolerance) << what;
}

TrsTransform Translation(float x, float y, float z)
{
    TrsTransform t;
    // The rotation and scale keep the values of a default TrsTransform, which these tests use as
    // the identity.
    t.position = Float3Slot{x, y, z, 0};
    return t;
}

// The humanoid clip fixture with its sampler.
struct Clip {
    // The arena must be declared before definition: members are initialised in order of
    // declaration, and Build allocates from it.
    BlobArena arena;
    ClipRuntimeDefinition* definition = HumanoidClipFixture::Build(arena);

    // The values at normalised time a, as the controller samples them.
    std::vector<float> ValuesAt(const ClipPlayback& playback, float a)
    {
        // ClipTime also returns the cycle fraction and the loop count. Sampling needs just the
        // time, so both are dropped.
        float fraction;
        int32_t loops;
        const float time = ClipTime(a, definition->startTime, definition->stopTime,
                                    definition->parameterC + playback.cycleOffset, definition->runtimeFlags[1] != 0,
                                    playback.speed, fraction, loops, playback.currentTime < 0.0f);
        // A new cache and buffer are made for each call, so a sample does not depend on the times
        // sampled before it.
        ClipSampleCache* cache = ClipSampleCache::Create(*definition->clipData, arena);
        ClipSampleBuffer* buffer = ClipSampleBuffer::CreateForClip(*definition->clipData, arena);
        ClipData::Sample(*definition->clipData, time, *cache, *buffer);
        // The values are copied out, so the result of one call stays valid however many samples
        // follow.
        return std::vector<float>(buffer->values, buffer->values + buffer->count);
    }

    RootMotionRecord Compute(const ClipPlayback& playback, bool humanoid = false)
    {
        // Both samples use the same playback, so speed and cycle offset act on the two times
        // alike. The order of the arguments matters below: previous values first, then current.
        const std::vector<float> previous = ValuesAt(playback, playback.previousTime);
        const std::vector<float> current = ValuesAt(playback, playback.currentTime);
        RootMotionRecord record;
        ClipRootMotion::Compute(*definition, playback, previous.data(), current.data(), record, humanoid);
        return record;
    }

    // The root (which is also the motion: it turns only about the vertical) of the fixture's
    // values, composed by hand.
    static TrsTransform Root(const std::vector<float>& v)
    {
        // Values 0, 5 and 1 are the position's x, y and z; values 2 and 3 are the y and w of the
        // rotation, which Unit normalises. Value 4 is not part of the root.
        TrsTransform t = Translation(v[0], v[5], v[1]);
        t.rotation = Unit(0, v[2], 0, v[3]);
        return t;
    }
};

TEST(ClipRootMotionTest, AccumulateLoopsMovesByWholeCycles)
{
    const TrsTransform x = Translation(1, 0, 0);
    const TrsTransform start;
    const TrsTransform stop = Translation(0, 0, 3);
    struct Case {
        int64_t n;
        float direction;
        float z;
    };
    for (const Case& c : {Case{2, 1.0f, 6.0f}, Case{0, 1.0f, 0.0f}, Case{-1, 1.0f, -3.0f}, Case{1, -1.0f, -3.0f},
                          Case{-2, -1.0f, 6.0f}, Case{1000000, 1.0f, 3.0e6f}}) {
        // One cycle moves 3 along z, so the result is n * direction * 3: two forward cycles give
        // 6, and -2 cycles with direction -1 give 6 as well. For n = 0 the tolerance is zero and
        // the match must be exact.
        const TrsTransform moved = ClipRootMotion::AccumulateLoops(x, start, stop, c.n, c.direction);
        EXPECT_NEAR(moved.position.z, c.z, std::fabs(c.z) * 1e-6f) << c.n;
        EXPECT_EQ(moved.position.x, 1.0f) << c.n;
    }
    // A turning cycle composes its turns.
    TrsTransform turn;
    // Four turns of 0.25 radians about one axis must add up to a single turn of 1 radian.
    turn.rotation = AxisAngle(0, 1, 0, 0.25f);
    ExpectNear(TrsTransform::Power(turn, 4), [] {
        TrsTransform t;
        t.rotation = AxisAngle(0, 1, 0, 1.0f);
        return t;
    }(), 1e-6f, "power");
}

TEST(ClipRootMotionTest, LoopingAcrossABoundaryAddsTheCycleForwardAndItsInverseBackward)
{
    Clip clip;
    // The list follows the order of the curve values so that Root can read it. The slot of value
    // 4, which Root skips, is filled with 0.
    const TrsTransform start = Clip::Root(std::vector<float>(
        {clip.definition->valuePairs[0].firstValue, clip.definition->valuePairs[1].firstValue,
         clip.definition->valuePairs[2].firstValue, clip.definition->valuePairs[3].firstValue, 0,
         clip.definition->valuePairs[5].firstValue}));
    const TrsTransform stop = Clip::Root(std::vector<float>(
        {clip.definition->valuePairs[0].secondValue, clip.definition->valuePairs[1].secondValue,
         clip.definition->valuePairs[2].secondValue, clip.definition->valuePairs[3].secondValue, 0,
         clip.definition->valuePairs[5].secondValue}));
    for (const float speed : {1.0f, -1.0f}) {
        ClipPlayback playback;
        // The step from 0.9 to 1.2 crosses the cycle boundary at 1 once, so exactly one cycle has
        // to be added. The times are the same for both directions; the sign of speed alone
        // changes.
        playback.previousTime = 0.9f;
        playback.currentTime = 1.2f;
        playback.speed = speed;
        const RootMotionRecord record = clip.Compute(playback);
        const TrsTransform previous = Clip::Root(clip.ValuesAt(playback, playback.previousTime));
        const TrsTransform current = Clip::Root(clip.ValuesAt(playback, playback.currentTime));
        // Forward the cycle start to stop, backward its inverse.
        const TrsTransform cycle = speed > 0 ? Compose(stop, Inverse(start)) : Compose(start, Inverse(stop));
        // Read from the right: the wrapped current root is carried over the boundary by the cycle,
        // then expressed relative to the previous root. Without the cycle, the wrap itself would
        // show up as a jump back across the clip.
        const TrsTransform expected = Compose(Inverse(previous), Compose(cycle, current));
        // The step is 1.2 - 0.9 = 0.3 for both directions; a negative speed does not make it
        // negative.
        EXPECT_NEAR(record.timeStep, 0.3f, 1e-6f);
        // The record holds velocities, so the delta is rebuilt from them before it is compared
        // with a transform.
        ExpectNear(RootMotionRecord::DeltaFromVelocities(record), expected, 1e-4f, speed > 0 ? "forward" : "backward");
        // The root is the motion itself here: relative to it, the identity.
        ExpectNear(record.deltaTransform, TrsTransform{}, 1e-5f, "root relative to the motion");
        EXPECT_EQ(record.pivotBlend, 1.0f);
    }
    // Within one cycle the delta is the plain relative motion.
    ClipPlayback playback;
    // Both times lie in the first cycle, so no cycle transform enters the expected value.
    playback.previousTime = 0.2f;
    playback.currentTime = 0.3f;
    const RootMotionRecord record = clip.Compute(playback);
    ExpectNear(RootMotionRecord::DeltaFromVelocities(record),
               Compose(Inverse(Clip::Root(clip.ValuesAt(playback, 0.2f))), Clip::Root(clip.ValuesAt(playback, 0.3f))),
               1e-4f, "within a cycle");
}

TEST(ClipRootMotionTest, KeptMotionSpeedZeroAndClipsWithoutMotion)
{
    Clip clip;
    ClipPlayback playback;
    playback.previousTime = 0.2f;
    playback.currentTime = 0.6f;
    // With flags 3, 4 and 5 all set, the clip gives no motion: the delta is the identity, the
    // velocities checked are zero and pivotBlend drops from 1 to 0.
    clip.definition->runtimeFlags[3] = 1;
    clip.definition->runtimeFlags[4] = 1;
    clip.definition->runtimeFlags[5] = 1;
    RootMotionRecord record = clip.Compute(playback, true);
    ExpectNear(RootMotionRecord::DeltaFromVelocities(record), TrsTransform{}, 1e-6f, "kept motion");
    EXPECT_EQ(record.linearVelocity.x, 0.0f);
    EXPECT_EQ(record.linearVelocity.z, 0.0f);
    EXPECT_NEAR(record.angularVelocity.y, 0.0f, 1e-6f);
    EXPECT_EQ(record.pivotBlend, 0.0f);
    // The parts of this test share one definition, so the flags are cleared again; otherwise the
    // zeroes expected below could come from the kept motion.
    for (uint8_t flag : {3, 4, 5})
        clip.definition->runtimeFlags[flag] = 0;

    playback.speed = 0.0f;
    record = clip.Compute(playback, true);
    // Speed zero gives a time step of zero. The velocities must then be plain zeroes: dividing by
    // that step would give infinity or NaN, and both fail these comparisons.
    EXPECT_EQ(record.timeStep, 0.0f);
    EXPECT_EQ(record.linearVelocity.z, 0.0f);
    EXPECT_EQ(record.angularVelocity.y, 0.0f);
    EXPECT_EQ(record.goal0LimitA, 0.0f);

    // Without motion and root curves and without the humanoid flag: the record as Init left it.
    for (int32_t human = 0; human < 14; ++human)
        clip.definition->humanoidCurveIndex.indices[human] = -1;
    // Speed returns to 1 so that the untouched record below is due to the absent curves and not to
    // an empty time step.
    playback.speed = 1.0f;
    record = clip.Compute(playback, false);
    RootMotionRecord initial;
    RootMotionRecord::Init(initial);
    // The whole record is compared as bytes, so a single field written without curves would be
    // noticed.
    EXPECT_EQ(std::memcmp(&record, &initial, sizeof(record)), 0);
    // An index past the clip's curves counts as absent too.
    clip.definition->humanoidCurveIndex.indices[9] = int32_t(HumanoidClipFixture::CurveCount);
    // Entry 9 is the z of the root's position. Valid curve indices end at CurveCount - 1, so
    // CurveCount is the first one past them.
    record = clip.Compute(playback, false);
    EXPECT_EQ(std::memcmp(&record, &initial, sizeof(record)), 0);
}

TEST(ClipRootMotionTest, MirroredHumanoidMotionReflectsTheDeltaAndSwapsTheFeet)
{
    Clip clip;
    ClipPlayback playback;
    playback.previousTime = 0.1f;
    playback.currentTime = 0.4f;
    const RootMotionRecord plain = clip.Compute(playback, true);
    playback.mirror = true;
    const RootMotionRecord mirrored = clip.Compute(playback, true);
    // Mirroring reflects across the x axis: sideways motion and the turn about the vertical change
    // sign, while forward motion stays as it was.
    EXPECT_NEAR(mirrored.linearVelocity.x, -plain.linearVelocity.x, 1e-5f);
    EXPECT_NEAR(mirrored.linearVelocity.z, plain.linearVelocity.z, 1e-5f);
    EXPECT_NEAR(mirrored.angularVelocity.y, -plain.angularVelocity.y, 1e-5f);
    EXPECT_NEAR(mirrored.goal1LimitA, plain.goal0LimitA, 1e-4f);
    EXPECT_NEAR(mirrored.goal0LimitA, plain.goal1LimitA, 1e-4f);
    // A positive limit shows that the swap compared real values and not two zeroes.
    EXPECT_GT(plain.goal0LimitA, 0.0f);
    // Without the humanoid flag the motion is not mirrored.
    const RootMotionRecord generic = clip.Compute(playback, false);
    // Mirror is still set in playback here, yet the result must match the plain run.
    EXPECT_NEAR(generic.linearVelocity.x, plain.linearVelocity.x, 1e-6f);
}

TEST(ClipRootMotionTest, FromClipValuesReadsEveryGroupAndAbsentCurvesAsNeutral)
{
    BlobArena arena;
    auto* clip = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    ClipData* data = ClipDataFixture::NewClipData(arena);
    std::vector<float> constants(40);
    // Each value is distinct, so a result tells which curve it came from: value 4, for example, is
    // 0.5.
    for (size_t i = 0; i < constants.size(); ++i)
        constants[i] = 0.1f * float(i + 1);
    ClipDataFixture::SetConstants(*data, arena, constants);
    clip->clipData.Set(data);
    // Value i for human index: root position x (7) and rotation y (11), goal 2's position z
    // (14 + 14 + 2), body DoF 5 (47), hand 0 DoF 3 (97), hand 1 DoF 19 (133), translation DoF 6
    // y (134 + 18 + 1), and one index past the values.
    const int32_t mapping[][2] = {{7, 0}, {11, 1}, {30, 2}, {47, 3}, {97, 4}, {133, 5}, {153, 6}, {42, 40}};
    // The root's group starts at 7 with three position and four rotation entries. Goals follow
    // from 14 with seven each, the body from 42, the hands from 94 and 114 with twenty each, and
    // the translations from 134 with three each. Entry 42 is thus body DoF 0, and its index 40 is
    // one past the last of the 40 values.
    for (const auto& entry : mapping)
        clip->humanoidCurveIndex.indices[entry[0]] = entry[1];
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    // A scale of 2 differs from what a reset would leave, so the check below can tell whether
    // FromClipValues wrote to it.
    pose.goals[2].target.scale = Float3Slot{2, 2, 2, 0};
    HumanoidPose::FromClipValues(*clip, constants.data(), ClipData::CurveCount(*clip), pose);
    EXPECT_FLOAT_EQ(pose.root.position.x, 0.1f);
    // The rotation has a curve for y alone. The absent w counts as 1, and the quaternion (0, 0.2,
    // 0, 1) is then normalised to about y = 0.196 and w = 0.981.
    const Float4Slot rootRotation = Unit(0, 0.2f, 0, 1);
    EXPECT_NEAR(pose.root.rotation.y, rootRotation.y, 1e-6f);
    EXPECT_NEAR(pose.root.rotation.w, rootRotation.w, 1e-6f);
    EXPECT_FLOAT_EQ(pose.goals[2].target.position.z, 0.3f);
    EXPECT_EQ(pose.goals[2].target.rotation.w, 1.0f);
    EXPECT_EQ(pose.goals[2].target.scale.x, 2.0f) << "the goal scale is left alone";
    EXPECT_FLOAT_EQ(pose.bodyValues[5], 0.4f);
    EXPECT_EQ(pose.bodyValues[0], 0.0f) << "an index past the values counts as absent";
    EXPECT_FLOAT_EQ(pose.hands[0].fingerValues[3], 0.5f);
    EXPECT_FLOAT_EQ(pose.hands[1].fingerValues[19], 0.6f);
    EXPECT_FLOAT_EQ(pose.boneOffsets[6].y, 0.7f);
    EXPECT_EQ(pose.boneOffsets[6].w, 0.0f);
}

TEST(ClipRootMotionTest, EvaluateClipAddsTheLoopMismatchByTheFractionAndCarriesTheGoals)
{
    Clip clip;
    clip.definition->runtimeFlags[2] = 1;
    // This is the amount by which body DoF 0 misses its start at the end of a cycle. At time 1.25
    // a quarter of it, 0.25, is added to the sampled value.
    clip.definition->humanoidPose.bodyValues[0] = 1.0f;
    ClipPlayback playback;
    playback.previousTime = 0.0f;
    playback.currentTime = 1.25f;
    const std::vector<float> previous = clip.ValuesAt(playback, playback.previousTime);
    const std::vector<float> values = clip.ValuesAt(playback, playback.currentTime);
    RootMotionRecord record;
    // Compute has to run before EvaluateClip, which takes the root from the record's
    // deltaTransform.
    ClipRootMotion::Compute(*clip.definition, playback, previous.data(), values.data(), record, true);
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    HumanoidPose::EvaluateClip(*clip.definition, playback, values.data(), record, pose);
    // Body DoF 0 is value 6; the fraction is 0.25.
    EXPECT_NEAR(pose.bodyValues[0], values[6] + 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(pose.bodyValues[1], values[7]);
    ExpectNear(pose.root, record.deltaTransform, 0.0f, "root");
    // Goal 0 carried by the root.
    TrsTransform goal;
    // Value 4 is the height of goal 0. EvaluateClip returns the goal carried by the root, so the
    // expected target is composed with the same transform.
    goal.position = Float3Slot{0, values[4], 0, 0};
    ExpectNear(pose.goals[0].target, Compose(record.deltaTransform, goal), 1e-6f, "goal 0");
    // Mirrored, the pose's sides exchange.
    playback.mirror = true;
    HumanoidPose mirrored;
    HumanoidPose::Init(mirrored);
    HumanoidPose::EvaluateClip(*clip.definition, playback, values.data(), record, mirrored);
    // The same unmirrored record is passed in again, so the exchange of sides seen here is done by
    // EvaluateClip itself.
    EXPECT_NEAR(mirrored.goals[1].target.position.y, pose.goals[0].target.position.y, 1e-5f);
}

}  // namespace

namespace {

TrsTransform StartOf(const ClipRuntimeDefinition& clip)
{
    // The 7 is where the root's entries begin in the humanoid curve index, so this is the root at
    // the start of the clip.
    return ClipTransformFromStartValues(clip, 7);
}

TEST(ClipRootMotionTest, OffsetsAndStartRelativeOptionsOfRootDerivedMotion)
{
    // Playback from 0.25 to 0.5 of the fixture; M is the root itself before the options.
    struct Case {
        const char* name;
        float parameterA;
        float parameterB;
        // These are the positions in runtimeFlags to be set to 1 for the case.
        std::vector<uint8_t> flags;
        bool relativeToStart;
    };
    const Case cases[] = {
        {"plain", 0.0f, 0.0f, {}, false},
        {"height offset", 0.0f, 0.5f, {}, false},
        {"quarter turn", 90.0f, 0.0f, {}, false},
        {"height from the start", 0.0f, 0.5f, {8}, false},
        {"horizontal from the start", 0.0f, 0.0f, {9}, false},
        {"turn removes the start rotation", 90.0f, 0.0f, {7}, false},
        {"relative to the start", 0.0f, 0.0f, {}, true},
    };
    for (const Case& c : cases) {
        // A new Clip for each case keeps the parameters and flags of one from reaching the next.
        Clip clip;
        clip.definition->parameterA = c.parameterA;
        clip.definition->parameterB = c.parameterB;
        for (uint8_t flag : c.flags)
            clip.definition->runtimeFlags[flag] = 1;
        ClipPlayback playback;
        playback.previousTime = 0.25f;
        playback.currentTime = 0.5f;
        playback.relativeToStart = c.relativeToStart;
        const RootMotionRecord record = clip.Compute(playback);

        // The expected motion transforms, composed by hand.
        const TrsTransform startRoot = StartOf(*clip.definition);
        const TrsTransform root = Clip::Root(clip.ValuesAt(playback, 0.5f));
        // parameterA is in degrees: 90 becomes about 1.5708 radians about the vertical.
        Float4Slot turn = AxisAngle(0, 1, 0, c.parameterA * 3.14159265f / 180.0f);
        Float3Slot offset{0, c.parameterB, 0, 0};
        const auto has = [&](uint8_t flag) { return std::find(c.flags.begin(), c.flags.end(), flag) != c.flags.end(); };
        if (has(8))
            offset.y -= startRoot.position.y;
        // Taking away the start's x and z puts the motion at the horizontal origin when the clip
        // starts. Flag 8 above does the same for height, where parameterB is then what remains.
        if (has(9)) {
            offset.x -= startRoot.position.x;
            offset.z -= startRoot.position.z;
        }
        // The order of the product matters: at the start the motion's rotation is turn *
        // conj(start) * start, which leaves just the turn.
        if (has(7))
            turn = Product(turn, Conj(startRoot.rotation));
        const auto motion = [&](const TrsTransform& t) {
            TrsTransform m;
            // The offset is added without being turned, and the position is not rotated by turn
            // either; the turn acts on the rotation alone.
            m.position = Float3Slot{t.position.x + offset.x, t.position.y + offset.y, t.position.z + offset.z, 0};
            m.rotation = Product(turn, t.rotation);
            return m;
        };
        const TrsTransform start = motion(startRoot);
        const TrsTransform current = motion(root);
        // With the option on, the start is already divided out of transformB, so transformC must
        // be exactly the identity. Otherwise transformB holds the current motion and transformC
        // the start.
        if (c.relativeToStart) {
            ExpectNear(record.transformB, Compose(Inverse(start), current), 1e-5f, c.name);
            ExpectNear(record.transformC, TrsTransform{}, 0.0f, c.name);
        } else {
            ExpectNear(record.transformB, current, 1e-5f, c.name);
            ExpectNear(record.transformC, start, 1e-5f, c.name);
        }
        // The root relative to the motion.
        ExpectNear(record.deltaTransform, Compose(Inverse(current), root), 1e-5f, c.name);
    }
}

TEST(ClipRootMotionTest, AccumulatedCyclesAndLoopBlending)
{
    Clip clip;
    const TrsTransform start = StartOf(*clip.definition);
    const TrsTransform stop = ClipTransformFromStopValues(*clip.definition, 7);
    // Applied to start this gives stop, so it places the next cycle where the last one ended.
    const TrsTransform cycle = Compose(stop, Inverse(start));
    ClipPlayback playback;
    playback.previousTime = 2.1f;
    playback.currentTime = 2.3f;
    playback.accumulateCycles = true;
    RootMotionRecord record = clip.Compute(playback);
    const TrsTransform current = Clip::Root(clip.ValuesAt(playback, 2.3f));
    // At 2.3 two full cycles are complete, so the cycle is applied twice to the sample taken at
    // fraction 0.3.
    ExpectNear(record.transformB, Compose(cycle, Compose(cycle, current)), 1e-4f, "two cycles accumulated");

    // Loop blending: the root at the cycle end misses its start by a shift; the root relative
    // to the motion takes that shift by the cycle fraction.
    clip.definition->runtimeFlags[2] = 1;
    // Moving transform1 creates a gap between the end and the start of the loop, which gives the
    // blending something to correct.
    clip.definition->transform1.position.x += 0.4f;
    // A fresh playback drops accumulateCycles, so the first part does not affect the second.
    playback = ClipPlayback{};
    playback.previousTime = 0.1f;
    playback.currentTime = 0.75f;
    record = clip.Compute(playback);
    // A = transform0 against the start motion, B = transform1 against the stop motion.
    const TrsTransform a = Compose(Inverse(start), clip.definition->transform0);
    const TrsTransform b = Compose(Inverse(stop), clip.definition->transform1);
    // The gap between the two positions is turned into b's own frame before it is scaled.
    const Float3Slot d = Rotate(Conj(b.rotation),
                                Float3Slot{a.position.x - b.position.x, a.position.y - b.position.y,
                                           a.position.z - b.position.z, 0});
    const TrsTransform root = Clip::Root(clip.ValuesAt(playback, 0.75f));
    TrsTransform correction;
    // At 0.75 three quarters of the gap are applied. The correction's rotation stays the identity,
    // as only the position was shifted.
    correction.position = Float3Slot{0.75f * d.x, 0.75f * d.y, 0.75f * d.z, 0};
    // Here the motion equals the root, so the inverse of root times root is the identity and the
    // correction is all that remains.
    ExpectNear(record.deltaTransform, Compose(Compose(Inverse(root), root), correction), 1e-5f, "loop blend");
    // A zero correction would let the check above pass without any blending taking place.
    EXPECT_NE(correction.position.x, 0.0f);
}

}  // namespace
