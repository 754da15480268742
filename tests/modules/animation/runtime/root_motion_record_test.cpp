/*
 * Tests the arithmetic on root-motion records: clearing, masked copies, weighted sums, blends, and
 * the conversion between a delta and velocities. Most tests start from one source record whose
 * fields all hold distinct values, so a field taken from the wrong place shows. A weighted sum
 * follows a fixed order: clear the accumulator, add each source with its weight, then finish with
 * the total weight. Two flags and a part mask choose which groups of fields an operation touches.
 */
#include "modules/animation/runtime/root_motion_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace {

using namespace RotationTest;

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// The seed shapes position and rotation, so transforms of different seeds differ: seed 2 gives
// position (2, 4, -2). The scale keeps its default.
TrsTransform Moved(float seed)
{
    TrsTransform t;
    t.position = Float3Slot{seed, 2 * seed, -seed, 0};
    t.rotation = Unit(0.1f * seed, 0.3f, -0.2f, 0.9f);
    return t;
}

// Init runs first so that fields not set below still have defined values. The seven transforms use
// seeds 1 to 7.
RootMotionRecord Source()
{
    RootMotionRecord r;
    RootMotionRecord::Init(r);
    r.timeStep = 0.25f;
    r.linearVelocity = Float4Slot{1, 2, 3, 0};
    r.angularVelocity = Float4Slot{0.1f, 0.2f, 0.3f, 0};
    r.deltaTransform = Moved(1);
    r.transformB = Moved(2);
    r.transformC = Moved(3);
    r.transformD = Moved(4);
    r.goal0Transform = Moved(5);
    r.goal1Transform = Moved(6);
    r.finalTransform = Moved(7);
    r.goal0LimitA = 1.5f;
    r.goal0LimitB = 2.5f;
    r.goal1LimitA = 3.5f;
    r.goal1LimitB = 4.5f;
    r.extraValue = 0.75f;
    r.pivotBlend = 0.5f;
    return r;
}

// Sets just the listed bits. The tests use 0, 53 and 54; goal 0 comes along only when 53 is among
// them.
HumanoidPartMask Mask(std::initializer_list<uint32_t> bits)
{
    HumanoidPartMask mask;
    for (uint32_t bit : bits)
        HumanoidPartMask::SetBit(mask, bit);
    return mask;
}

// With the default tolerance of 0 the values must match exactly. Of the scale only x is compared.
bool Same(const TrsTransform& a, const TrsTransform& b, float tolerance = 0.0f)
{
    const auto near = [tolerance](float x, float y) { return std::fabs(x - y) <= tolerance; };
    return near(a.position.x, b.position.x) && near(a.position.y, b.position.y) && near(a.position.z, b.position.z) &&
           near(a.rotation.x, b.rotation.x) && near(a.rotation.y, b.rotation.y) && near(a.rotation.z, b.rotation.z) &&
           near(a.rotation.w, b.rotation.w) && near(a.scale.x, b.scale.x);
}

TEST(RootMotionRecordTest, ClearForSumZeroesRotationsAndKeepsTheTimeStep)
{
    // Starts from a filled record, so Init has to overwrite old values and cannot pass on fresh
    // ones.
    RootMotionRecord r = Source();
    RootMotionRecord::Init(r);
    EXPECT_EQ(r.timeStep, 0.0f);
    EXPECT_EQ(r.goal1Transform.rotation.w, 1.0f);
    r.timeStep = 0.5f;
    RootMotionRecord::ClearForSum(r);
    EXPECT_EQ(r.timeStep, 0.5f);
    for (const TrsTransform* t : {&r.deltaTransform, &r.transformB, &r.transformC, &r.transformD, &r.goal0Transform,
                                  &r.goal1Transform, &r.finalTransform}) {
        // Even w is zero, unlike after Init. A sum that started at the identity would carry an
        // extra 1 in w and pull each result toward no rotation.
        EXPECT_EQ(t->rotation.w, 0.0f);
        EXPECT_EQ(t->rotation.x, 0.0f);
        EXPECT_EQ(t->scale.y, 1.0f);
    }
}

TEST(RootMotionRecordTest, CopyMaskedCopiesTheSelectedGroupsOnly)
{
    const RootMotionRecord source = Source();
    RootMotionRecord r;
    RootMotionRecord::Init(r);
    // With the second flag and an empty mask only the pivot blend comes across; goals, delta and
    // extra value keep their Init state.
    RootMotionRecord::CopyMasked(r, source, false, true, HumanoidPartMask{});
    EXPECT_EQ(r.pivotBlend, 0.5f);
    EXPECT_EQ(r.extraValue, 0.0f);
    EXPECT_TRUE(Same(r.goal0Transform, TrsTransform{}));
    EXPECT_TRUE(Same(r.deltaTransform, TrsTransform{}));

    RootMotionRecord::Init(r);
    // The first flag brings the motion fields, such as velocity and transformD, but neither goals
    // nor final transform nor pivot blend.
    RootMotionRecord::CopyMasked(r, source, true, false, HumanoidPartMask{});
    EXPECT_TRUE(Same(r.transformD, source.transformD));
    EXPECT_EQ(r.linearVelocity.z, 3.0f);
    EXPECT_TRUE(Same(r.goal0Transform, TrsTransform{}));
    EXPECT_TRUE(Same(r.finalTransform, TrsTransform{}));
    EXPECT_EQ(r.pivotBlend, 0.0f);
    // The source has 0.25 here, so the time step is not part of the copied group.
    EXPECT_EQ(r.timeStep, 0.0f);

    RootMotionRecord::Init(r);
    // The first flag is off, yet the delta is copied: these mask bits select it as well. Bit 53 is
    // missing, so goal 0 and its limits stay at their defaults.
    RootMotionRecord::CopyMasked(r, source, false, true, Mask({0, 54}));
    EXPECT_TRUE(Same(r.finalTransform, source.finalTransform));
    EXPECT_TRUE(Same(r.deltaTransform, source.deltaTransform));
    EXPECT_TRUE(Same(r.goal1Transform, source.goal1Transform));
    EXPECT_EQ(r.goal1LimitB, 4.5f);
    EXPECT_TRUE(Same(r.goal0Transform, TrsTransform{}));
    EXPECT_EQ(r.goal0LimitA, 0.0f);
}

TEST(RootMotionRecordTest, WeightedSumsAndBlends)
{
    const RootMotionRecord source = Source();
    const HumanoidPartMask all = Mask({0, 53, 54});
    struct Case {
        const char* name;
        float weight;
        float total;
    };
    // One source into a cleared accumulator: total 1 reproduces it; total 0.5 after weight 0.5
    // fills each rotation halfway toward identity and doubles extraValue.
    for (const Case& c : {Case{"whole", 1.0f, 1.0f}, Case{"half", 0.5f, 0.5f}}) {
        RootMotionRecord sum = source;
        RootMotionRecord::ClearForSum(sum);
        RootMotionRecord::AccumulateWeighted(sum, source, c.weight, true, true, all);
        RootMotionRecord::FinishWeightedSum(sum, true, true, all, c.total);
        // The weighted quaternion is topped up with the missing weight in w and normalised. For
        // the half case that is (0.5x, 0.5y, 0.5z, 0.5w + 0.5).
        const auto expectedRotation = [&](const TrsTransform& t) {
            const Float4Slot& q = t.rotation;
            return Unit(c.weight * q.x, c.weight * q.y, c.weight * q.z, c.weight * q.w + (1.0f - c.total));
        };
        for (auto member : {&RootMotionRecord::deltaTransform, &RootMotionRecord::transformD,
                            &RootMotionRecord::goal0Transform, &RootMotionRecord::finalTransform}) {
            const Float4Slot expected = expectedRotation(source.*member);
            EXPECT_NEAR((sum.*member).rotation.y, expected.y, 1e-6f) << c.name;
            EXPECT_NEAR((sum.*member).rotation.w, expected.w, 1e-6f) << c.name;
            // Positions are not divided by the total: goal 0 has x = 5 and ends at 2.5 in the half
            // case.
            EXPECT_NEAR((sum.*member).position.x, c.weight * (source.*member).position.x, 1e-6f) << c.name;
            EXPECT_EQ((sum.*member).scale.x, 1.0f) << c.name;
        }
        // This value is divided by the total, so half the weight still gives 0.75 * 0.5 / 0.5 =
        // 0.75.
        EXPECT_NEAR(sum.extraValue, source.extraValue * c.weight / c.total, 1e-6f) << c.name;
        // Velocities behave like positions: in the half case y is 0.5 * 2 = 1.
        EXPECT_NEAR(sum.linearVelocity.y, c.weight * 2.0f, 1e-6f) << c.name;
        EXPECT_NEAR(sum.pivotBlend, source.pivotBlend * c.weight / c.total, 1e-6f) << c.name;
        // The goal speed is not scaled by the weight and stays 3.5 in both cases.
        EXPECT_EQ(sum.goal1LimitA, source.goal1LimitA) << c.name;
    }
    // A source opposite in sign to the sum adds with the sign that agrees.
    RootMotionRecord sum = source;
    RootMotionRecord::ClearForSum(sum);
    RootMotionRecord::AccumulateWeighted(sum, source, 0.5f, true, false, all);
    RootMotionRecord negated = source;
    Float4Slot& q = negated.deltaTransform.rotation;
    // A quaternion and its negative are the same rotation, but adding the two halves without a
    // sign check would cancel them to zero.
    q = Float4Slot{-q.x, -q.y, -q.z, -q.w};
    RootMotionRecord::AccumulateWeighted(sum, negated, 0.5f, true, false, all);
    EXPECT_NEAR(sum.deltaTransform.rotation.w, source.deltaTransform.rotation.w, 1e-6f);

    // Blend: w >= 1 is the masked copy; w = 0 normalises and takes the larger goal speeds.
    RootMotionRecord blended;
    // Both records start from Init, so fields the mask leaves out are equal as well and the byte
    // comparison can cover the whole record.
    RootMotionRecord::Init(blended);
    RootMotionRecord::Blend(blended, source, 1.5f, false, true, Mask({53}));
    RootMotionRecord copied;
    RootMotionRecord::Init(copied);
    RootMotionRecord::CopyMasked(copied, source, false, true, Mask({53}));
    EXPECT_EQ(std::memcmp(&blended, &copied, sizeof(blended)), 0);

    RootMotionRecord record;
    RootMotionRecord::Init(record);
    // Deliberately not of unit length, so that a weight of 0 still has something to normalise.
    record.goal0Transform.rotation = Float4Slot{0, 0, 0, 2};
    record.goal0LimitA = 0.5f;
    RootMotionRecord::Blend(record, source, 0.0f, false, true, all);
    EXPECT_FLOAT_EQ(record.goal0Transform.rotation.w, 1.0f);
    // The larger of 0.5 and 1.5 wins although the source has no weight, while the position below
    // stays at 0.
    EXPECT_EQ(record.goal0LimitA, 1.5f);
    EXPECT_EQ(record.goal0Transform.position.x, 0.0f);
    // Halfway: positions and scales interpolate, rotations along the shorter side.
    RootMotionRecord::Init(record);
    RootMotionRecord::Blend(record, negated, 0.5f, true, false, all);
    // Halfway from 0 to the source's 2.
    EXPECT_NEAR(record.deltaTransform.position.y, 1.0f, 1e-6f);
    // The negated source has a negative w. Without the choice of the shorter side it would nearly
    // cancel the identity, and w would fall far below 0.9.
    EXPECT_GT(record.deltaTransform.rotation.w, 0.9f);
    EXPECT_NEAR(record.extraValue, 0.375f, 1e-6f);
}

TEST(RootMotionRecordTest, VelocitiesAndTheExponentialMaps)
{
    // Covers an ordinary turn, one close to half a turn, one with negative w, and the identity,
    // whose angle is zero.
    const Float4Slot rotations[] = {Unit(0.1f, 0.2f, 0.3f, 0.9f), Unit(0, 1, 0, 0.01f), Unit(-0.5f, 0.1f, 0, -0.8f),
                                    Float4Slot{0, 0, 0, 1}};
    for (const Float4Slot& q : rotations) {
        for (const float t : {1.0f, 0.1f}) {
            const Float4Slot back = QuaternionExpScaled(QuaternionLogScaled(q, t), t);
            // The round trip may return the negated quaternion, which is the same rotation, so the
            // expected values take the sign that agrees.
            const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(back.x, sign * q.x, 1e-5f);
            EXPECT_NEAR(back.y, sign * q.y, 1e-5f);
            EXPECT_NEAR(back.w, sign * q.w, 1e-5f);
        }
    }
    // A time of 0 must give a zero vector and not a division by zero.
    const Float4Slot zero = QuaternionLogScaled(Unit(0, 1, 0, 1), 0.0f);
    EXPECT_EQ(zero.y, 0.0f);

    RootMotionRecord record;
    RootMotionRecord::Init(record);
    TrsTransform delta;
    delta.position = Float3Slot{1, 0, -2, 0};
    delta.rotation = Unit(0, 0.2f, 0, 1);
    RootMotionRecord::VelocitiesFromDelta(record, delta);
    // The time step is still 0 after Init, so the velocities must come out as zero although the
    // delta is not.
    EXPECT_EQ(record.linearVelocity.x, 0.0f);
    EXPECT_EQ(record.angularVelocity.y, 0.0f);
    record.timeStep = 0.5f;
    RootMotionRecord::VelocitiesFromDelta(record, delta);
    // A move of -2 in half a second is -4 per second.
    EXPECT_FLOAT_EQ(record.linearVelocity.z, -4.0f);
    // Going back multiplies by the same time step, so the record needs the time step its
    // velocities were made with. The tolerance allows for rounding in the logarithm and
    // exponential.
    EXPECT_TRUE(Same(RootMotionRecord::DeltaFromVelocities(record), delta, 1e-5f));
}

}  // namespace
