/*
 * Checks the arithmetic on whole humanoid poses: composing, subtracting, scaling, mirroring,
 * weighted summing and masked blending. The tests either take the densely filled pose from Varied
 * or set a few fields on a pose from Init, run an operation that writes into its first argument,
 * and compare the result with a pose or numbers worked out separately. ExpectNearPose does the
 * wide comparisons, while direct checks cover fields it does not read, such as scales and goal
 * weights. One test looks at the DoF name tables instead, because mirroring relies on the left and
 * right blocks having the same layout.
 */
#include "modules/animation/runtime/humanoid_pose_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "modules/animation/runtime/human_tables.h"

#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace {

using namespace RotationTest;

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// Gives neighbouring slots and opposite sides different values, so that an operation reading the
// wrong index or the wrong hand changes a comparison. The result is the same on each call, which
// lets a test build a second copy instead of saving the first.
HumanoidPose Varied()
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    pose.root.position = Float3Slot{1, 2, 3, 0};
    pose.root.rotation = Unit(0.1f, 0.2f, 0.3f, 0.9f);
    for (int goal = 0; goal < 4; ++goal) {
        pose.goals[goal].target.position = Float3Slot{float(goal), -1, 0.5f * float(goal), 0};
        pose.goals[goal].target.rotation = Unit(0.2f * float(goal), 0.1f, -0.3f, 0.8f);
        pose.goals[goal].positionWeight = 0.25f * float(goal);
    }
    // Runs from 0.01 to 0.52 without a zero, so a lost sign change or a skipped copy shows in each
    // slot.
    for (int dof = 0; dof < 52; ++dof)
        pose.bodyValues[dof] = 0.01f * float(dof + 1);
    for (int dof = 0; dof < 20; ++dof) {
        pose.hands[0].fingerValues[dof] = float(dof);
        // The half offset keeps the two hands apart: hand 0 holds 0 to 19, hand 1 holds -0.5 to
        // -19.5, and no value occurs in both.
        pose.hands[1].fingerValues[dof] = -float(dof) - 0.5f;
    }
    for (int k = 0; k < 7; ++k)
        pose.boneOffsets[k] = Float3Slot{float(k), 0.5f, -float(k), 0};
    return pose;
}

// Compares rotations component by component, so q and -q count as different although they turn the
// same way. Scale is not compared; tests that care about it check it themselves.
void ExpectNearTransform(const TrsTransform& a, const TrsTransform& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.position.x, b.position.x, tolerance) << what;
    EXPECT_NEAR(a.position.y, b.position.y, tolerance) << what;
    EXPECT_NEAR(a.position.z, b.position.z, tolerance) << what;
    EXPECT_NEAR(a.rotation.x, b.rotation.x, tolerance) << what;
    EXPECT_NEAR(a.rotation.y, b.rotation.y, tolerance) << what;
    EXPECT_NEAR(a.rotation.z, b.rotation.z, tolerance) << what;
    EXPECT_NEAR(a.rotation.w, b.rotation.w, tolerance) << what;
}

// A tolerance of 0 turns this into an equality check, which the masked tests use to prove that
// nothing else moved. Goal weights, hand roots and the y of the bone offsets are not compared.
void ExpectNearPose(const HumanoidPose& a, const HumanoidPose& b, float tolerance)
{
    ExpectNearTransform(a.root, b.root, tolerance, "root");
    for (int goal = 0; goal < 4; ++goal)
        ExpectNearTransform(a.goals[goal].target, b.goals[goal].target, tolerance, "goal " + std::to_string(goal));
    for (int dof = 0; dof < 52; ++dof)
        EXPECT_NEAR(a.bodyValues[dof], b.bodyValues[dof], tolerance) << dof;
    for (int dof = 0; dof < 20; ++dof) {
        EXPECT_NEAR(a.hands[0].fingerValues[dof], b.hands[0].fingerValues[dof], tolerance) << dof;
        EXPECT_NEAR(a.hands[1].fingerValues[dof], b.hands[1].fingerValues[dof], tolerance) << dof;
    }
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(a.boneOffsets[k].x, b.boneOffsets[k].x, tolerance) << k;
        EXPECT_NEAR(a.boneOffsets[k].z, b.boneOffsets[k].z, tolerance) << k;
    }
}

TEST(HumanoidPoseArithmeticTest, AddingTheIdentityPoseAndScalingByZero)
{
    const HumanoidPose a = Varied();
    HumanoidPose identity;
    HumanoidPose::Init(identity);
    HumanoidPose out = Varied();
    HumanoidPose::Add(out, a, identity);
    ExpectNearPose(out, a, 1e-6f);
    HumanoidPose::Add(out, identity, a);
    ExpectNearPose(out, a, 1e-6f);

    // At weight 0 the vector part of each rotation vanishes and only w is left, which normalises
    // to the identity because w is positive in Varied.
    HumanoidPose::Weight(out, a, 0.0f);
    ExpectNearPose(out, identity, 1e-6f);
    // Weight 1 keeps the values and normalises the rotations.
    HumanoidPose::Weight(out, a, 1.0f);
    ExpectNearPose(out, a, 1e-6f);
    // Half: positions and DoF halve, the rotation's vector part halves before normalising.
    HumanoidPose::Weight(out, a, 0.5f);
    // The source y is 2, so half is 1; body value 9 is 0.10, so half is 0.05.
    EXPECT_FLOAT_EQ(out.root.position.y, 1.0f);
    EXPECT_FLOAT_EQ(out.bodyValues[9], 0.05f);
    // Here w stays unscaled while x, y and z halve. Scaling all four would cancel out in the
    // normalisation and give back the full rotation.
    const Float4Slot expected = Unit(0.5f * a.root.rotation.x, 0.5f * a.root.rotation.y, 0.5f * a.root.rotation.z,
                                     a.root.rotation.w);
    EXPECT_NEAR(out.root.rotation.y, expected.y, 1e-6f);
    // Scale is exempt from weighting: a half-weighted pose must not shrink.
    EXPECT_EQ(out.goals[1].target.scale.x, 1.0f);
}

TEST(HumanoidPoseArithmeticTest, AddComposesTransformsParentFirst)
{
    HumanoidPose a;
    HumanoidPose::Init(a);
    a.root.rotation = Unit(0, 0, 1, 1);  // a quarter turn about z
    a.root.position = Float3Slot{1, 0, 0, 0};
    HumanoidPose b;
    HumanoidPose::Init(b);
    b.root.position = Float3Slot{1, 0, 0, 0};
    b.bodyValues[4] = 0.5f;
    a.bodyValues[4] = 0.25f;
    HumanoidPose out;
    HumanoidPose::Init(out);
    HumanoidPose::Add(out, a, b);
    // The quarter turn of a carries b's offset (1, 0, 0) to (0, 1, 0), and a's own offset makes it
    // (1, 1, 0). With the order reversed, b has no rotation to apply and the sum would be (2, 0,
    // 0).
    EXPECT_NEAR(out.root.position.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.root.position.y, 1.0f, 1e-6f);
    // DoF values have no parent order and simply add: 0.25 + 0.5.
    EXPECT_FLOAT_EQ(out.bodyValues[4], 0.75f);
}

TEST(HumanoidPoseArithmeticTest, MirrorExchangesSidesAndTwiceIsTheIdentity)
{
    const HumanoidPose pose = Varied();
    HumanoidPose once = pose;
    // Source and destination are the same object here, so the exchange must not read a slot it has
    // already overwritten. The second mirror further down uses separate objects.
    HumanoidPose::Mirror(once, once);
    // Legs and arms exchange value by value, the centre line changes sign where it turns.
    EXPECT_EQ(once.bodyValues[18], pose.bodyValues[26]);
    // Legs lie 8 apart and arms 9 apart: 25 pairs with 33, 34 with 43 and 42 with 51. The checks
    // sit on the first and last slots of the blocks, where a wrong block length would show first.
    EXPECT_EQ(once.bodyValues[33], pose.bodyValues[25]);
    EXPECT_EQ(once.bodyValues[34], pose.bodyValues[43]);
    EXPECT_EQ(once.bodyValues[51], pose.bodyValues[42]);
    EXPECT_EQ(once.bodyValues[0], pose.bodyValues[0]);
    EXPECT_EQ(once.bodyValues[1], -pose.bodyValues[1]);
    EXPECT_EQ(once.bodyValues[17], -pose.bodyValues[17]);
    EXPECT_EQ(once.hands[0].fingerValues[3], pose.hands[1].fingerValues[3]);
    // Reflecting across the plane x = 0 flips the x of a position; in a quaternion it flips y and
    // z and keeps x and w.
    EXPECT_EQ(once.root.position.x, -pose.root.position.x);
    EXPECT_EQ(once.root.rotation.y, -pose.root.rotation.y);
    // Goals swap in pairs as well: goal 3 sits at x = 3, so goal 2 ends up at x = -3.
    EXPECT_EQ(once.goals[2].target.position.x, -pose.goals[3].target.position.x);
    // The exchanged translation DoF belong to the mirrored bones.
    for (int k = 0; k < 7; ++k) {
        // Slot k and the slot it mirrors to are both turned into bone names, so the index table is
        // tested against the names rather than against another list of numbers.
        const int bone = HumanTables::TranslationDofBone(k);
        const int twin = HumanTables::TranslationDofBone(HumanoidMirror::TranslationMirror[k]);
        const std::string name = HumanTables::BodyBoneName(bone);
        const std::string twinName = HumanTables::BodyBoneName(twin);
        // rfind with start 0 can match only at the beginning, so this is a prefix test. A bone
        // with neither prefix lies on the centre line and must be its own twin.
        if (name.rfind("Left", 0) == 0)
            EXPECT_EQ("Right" + name.substr(4), twinName);
        else if (name.rfind("Right", 0) == 0)
            EXPECT_EQ("Left" + name.substr(5), twinName);
        else
            EXPECT_EQ(bone, twin);
    }
    // Goal weights stay in place.
    EXPECT_EQ(once.goals[1].positionWeight, pose.goals[1].positionWeight);
    // The mirrored goal 0 is goal 1 reflected and turned by the foot correction.
    HumanoidPose twice = once;
    HumanoidPose::Mirror(twice, once);
    ExpectNearPose(twice, pose, 1e-6f);
    // Body values are only swapped and negated, which loses no precision, so they must return bit
    // for bit. The rotations go through products and need the tolerance above.
    EXPECT_EQ(std::memcmp(twice.bodyValues, pose.bodyValues, sizeof(pose.bodyValues)), 0);
}

TEST(HumanoidPoseArithmeticTest, TheDofNumberingGroupsTheMirroredSides)
{
    // Legs at 18-25 and 26-33, arms at 34-42 and 43-51 with the same bone at the same place,
    // and only centre-line bones below 18.
    for (int dof = 0; dof < 52; ++dof) {
        const std::string name = HumanTables::BodyDofName(dof);
        if (dof < 18) {
            EXPECT_EQ(name.find("Left Upper"), std::string::npos) << name;
            EXPECT_EQ(name.find("Shoulder"), std::string::npos) << name;
            continue;
        }
        const bool left = dof < 26 || (dof >= 34 && dof < 43);
        // The distance to the twin depends on the block: leg DoF 20 pairs with 28, arm DoF 43 with
        // 34.
        const int twin = dof < 34 ? (left ? dof + 8 : dof - 8) : (left ? dof + 9 : dof - 9);
        const std::string twinName = HumanTables::BodyDofName(twin);
        // Has to stop the test on failure, because the next line cuts off four or five characters
        // on the assumption that the side prefix is there.
        ASSERT_EQ(name.rfind(left ? "Left" : "Right", 0), 0u) << name;
        EXPECT_EQ(name.substr(left ? 4 : 5), twinName.substr(left ? 5 : 4)) << name;
    }
}

TEST(HumanoidPoseArithmeticTest, SubtractingAPoseFromItselfGivesTheNeutralPose)
{
    const HumanoidPose a = Varied();
    HumanoidPose out = Varied();
    // A scale that is neither input's proves that Subtract writes the scale itself instead of
    // leaving the destination's old one.
    out.root.scale = Float3Slot{3, 3, 3, 0};
    HumanoidPose::Subtract(out, a, a);
    HumanoidPose neutral;
    HumanoidPose::Init(neutral);
    ExpectNearPose(out, neutral, 1e-6f);
    EXPECT_EQ(out.root.scale.x, 1.0f);
    EXPECT_EQ(out.goals[2].target.scale.z, 1.0f);

    // Subtract undoes Add: (b applied on a) minus a is b.
    HumanoidPose b = Varied();
    // Mirroring makes b differ from a, so returning the wrong operand cannot pass.
    HumanoidPose::Mirror(b, b);
    HumanoidPose sum;
    HumanoidPose::Init(sum);
    HumanoidPose::Add(sum, a, b);
    // The base goes last: with sum = a then b, taking a off the parent side leaves b. The wider
    // tolerance allows for the rounding of two chained compositions.
    HumanoidPose::Subtract(out, sum, a);
    ExpectNearPose(out, b, 1e-5f);
}

TEST(HumanoidPoseArithmeticTest, AccumulateAlignsOppositeRotations)
{
    HumanoidPose q = Varied();
    HumanoidPose minusQ = q;
    minusQ.root.rotation = Float4Slot{-q.root.rotation.x, -q.root.rotation.y, -q.root.rotation.z, -q.root.rotation.w};
    HumanoidPose sum;
    HumanoidPose::Init(sum);
    // Init leaves identity rotations, whose w of 1 would be counted as an extra term. ClearForSum
    // sets them to zero, so the sum starts empty.
    HumanoidPose::ClearForSum(sum);
    HumanoidPose::Accumulate(sum, q, 0.5f);
    HumanoidPose::Accumulate(sum, minusQ, 0.5f);
    // The two halves add with one sign: the sum is q, not zero.
    EXPECT_NEAR(sum.root.rotation.x, q.root.rotation.x, 1e-6f);
    EXPECT_NEAR(sum.root.rotation.w, q.root.rotation.w, 1e-6f);
    EXPECT_NEAR(sum.root.position.z, q.root.position.z, 1e-6f);
    // The weights add up to one, so linear values come back unchanged: 0.08 is summed as 0.04 +
    // 0.04.
    EXPECT_NEAR(sum.bodyValues[7], q.bodyValues[7], 1e-6f);
    EXPECT_NEAR(sum.hands[1].fingerValues[5], q.hands[1].fingerValues[5], 1e-6f);
    EXPECT_NEAR(sum.boneOffsets[3].x, q.boneOffsets[3].x, 1e-6f);
    // Scales are not summed.
    EXPECT_EQ(sum.root.scale.x, 1.0f);
}

TEST(HumanoidPoseArithmeticTest, MaskedBlendAndAddTouchOnlyTheMaskedParts)
{
    const HumanoidPose a = Varied();
    HumanoidPose base;
    HumanoidPose::Init(base);
    HumanoidPartMask bodyValueZero;
    // Bit 0 is the root, so body value n sits at bit n + 1 and bit 1 selects value 0.
    HumanoidPartMask::SetBit(bodyValueZero, 1);

    HumanoidPose half = base;
    HumanoidPose::BlendMasked(half, a, 0.5f, bodyValueZero);
    EXPECT_FLOAT_EQ(half.bodyValues[0], 0.5f * a.bodyValues[0]);
    HumanoidPose expected = base;
    expected.bodyValues[0] = half.bodyValues[0];
    // The expected pose is the base with that one value replaced; with tolerance 0, a leak into
    // another compared part fails.
    ExpectNearPose(half, expected, 0.0f);

    // Above one the masked parts are copies; at zero or below nothing moves.
    HumanoidPartMask all;
    HumanoidPartMask::SetAll(all);
    HumanoidPose copied = base;
    // The weight is clamped rather than extrapolated: body value 0 must become 0.01, not 0.015.
    HumanoidPose::BlendMasked(copied, a, 1.5f, all);
    EXPECT_EQ(std::memcmp(&copied.root, &a.root, sizeof(TrsTransform)), 0);
    EXPECT_EQ(std::memcmp(copied.bodyValues, a.bodyValues, sizeof(a.bodyValues)), 0);
    EXPECT_EQ(std::memcmp(copied.hands[1].fingerValues, a.hands[1].fingerValues, sizeof(a.hands[1].fingerValues)), 0);
    EXPECT_EQ(std::memcmp(&copied.goals[3].target, &a.goals[3].target, sizeof(TrsTransform)), 0);
    HumanoidPose untouched = base;
    HumanoidPose::BlendMasked(untouched, a, 0.0f, all);
    // Runs on the pose the previous call left, so the one comparison below covers both early
    // exits.
    HumanoidPose::AddMasked(untouched, a, -1.0f, all);
    ExpectNearPose(untouched, base, 0.0f);

    // A half blend of the root rotation runs the short way round and stays unit.
    HumanoidPose turned = base;
    // This is the identity turn written with the opposite sign. Its dot product with a's rotation
    // is about -0.92, which forces the blend to negate one side first.
    turned.root.rotation = Float4Slot{0, 0, 0, -1};
    HumanoidPartMask rootOnly;
    HumanoidPartMask::SetBit(rootOnly, HumanoidPartMask::RootBit);
    HumanoidPose::BlendMasked(turned, a, 0.5f, rootOnly);
    const Float4Slot& r = turned.root.rotation;
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-5f);
    // Between the start and a's rotation taken with the sign nearer the start (-a here).
    const Float4Slot& q = a.root.rotation;
    EXPECT_GT(-r.w, 0.0f);
    EXPECT_GT(-(r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w), 0.0f);

    // Adding the full pose on the identity is Add; masked bits only.
    HumanoidPose added = base;
    HumanoidPose::AddMasked(added, a, 1.0f, all);
    HumanoidPose reference;
    HumanoidPose::Init(reference);
    // The base is the parent and a the child, the order AddMasked has to follow as well.
    HumanoidPose::Add(reference, base, a);
    ExpectNearPose(added, reference, 1e-5f);
    HumanoidPose onlyFirstValue = base;
    HumanoidPose::AddMasked(onlyFirstValue, a, 0.5f, bodyValueZero);
    EXPECT_FLOAT_EQ(onlyFirstValue.bodyValues[0], 0.5f * a.bodyValues[0]);
    EXPECT_EQ(onlyFirstValue.bodyValues[1], 0.0f);
    EXPECT_EQ(onlyFirstValue.root.position.x, 0.0f);
}

TEST(HumanoidPoseArithmeticTest, AMirroredLeftLegBendIsTheSameRightLegBend)
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    // The left knee bends (lower leg, first DoF) and the left upper leg swings forward.
    const int leftKnee = HumanTables::BodyDofIndex(HumanTables::LeftLowerLeg, 2);
    const int rightKnee = HumanTables::BodyDofIndex(HumanTables::RightLowerLeg, 2);
    const int leftUpper = HumanTables::BodyDofIndex(HumanTables::LeftUpperLeg, 2);
    const int rightUpper = HumanTables::BodyDofIndex(HumanTables::RightUpperLeg, 2);
    // BodyDofIndex answers -1 for an axis without a DoF, and writing through that index would land
    // in front of the array.
    ASSERT_GE(leftKnee, 18);
    pose.bodyValues[leftKnee] = 0.7f;
    pose.bodyValues[leftUpper] = -0.3f;
    HumanoidPose::Mirror(pose, pose);
    // The leg values cross over with their sign kept, unlike the centre-line turns that Mirror
    // negates. The left knee then takes the right knee's former 0.
    EXPECT_EQ(pose.bodyValues[rightKnee], 0.7f);
    EXPECT_EQ(pose.bodyValues[rightUpper], -0.3f);
    EXPECT_EQ(pose.bodyValues[leftKnee], 0.0f);
    // Negating a zero gives -0, which still compares equal to 0, so the sign changes on the centre
    // line do not disturb this check.
    for (int dof = 0; dof < 18; ++dof)
        EXPECT_EQ(pose.bodyValues[dof], 0.0f) << dof;
}

}  // namespace
