#include "modules/animation/runtime/limb_solvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "modules/animation/runtime/skeleton_pose.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;
using RotationTest::AxisAngle;

constexpr float Pi = 3.14159265358979f;

float Distance(const Float3Slot& a, const Float3Slot& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void ExpectRotationNear(const Float4Slot& a, const Float4Slot& b, float tolerance)
{
    // q and -q are one rotation.
    const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
}

// A leg: node 0 the body root at the origin, node 1 the hip 1 m up, node 2 the knee bent
// forward, node 3 the ankle on the ground. The knee's joint frame turns its z DoF onto the
// world x axis, the axis the knee bends about, so that the bend survives the middle mask.
struct Limb {
    static constexpr int32_t Root = 1, Middle = 2, End = 3;

    BumpAllocator allocator{64 * 1024};
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    explicit Limb(const Float3Slot& knee = {0.0f, 0.5f, 0.1f, 0.0f}, const Float3Slot& ankle = {0.0f, 0.0f, 0.0f, 0.0f})
    {
        skeleton = Skeleton::Create(4, 1, allocator);
        for (int32_t node = 1; node < 4; ++node)
            skeleton->nodes[uint32_t(node)].parentIndex = node - 1;
        skeleton->nodes[Middle].axesIndex = 0;
        JointAxes& axes = skeleton->axes[0];
        axes.preRotation = AxisAngle(0.0f, 1.0f, 0.0f, Pi / 2);
        axes.postRotation = axes.preRotation;
        axes.limit.limitMin = {-2.0f, -2.0f, -2.0f, 0.0f};
        axes.limit.limitMax = {2.0f, 2.0f, 2.0f, 0.0f};
        axes.type = 1;
        local = SkeletonPose::Create(*skeleton, allocator);
        global = SkeletonPose::Create(*skeleton, allocator);
        (*local)[Root].position = {0.0f, 1.0f, 0.0f, 0.0f};
        (*local)[Middle].position = {knee.x, knee.y - 1.0f, knee.z, 0.0f};
        (*local)[End].position = {ankle.x - knee.x, ankle.y - knee.y, ankle.z - knee.z, 0.0f};
        Refresh();
    }

    void Refresh() { SkeletonPose::LocalToGlobal(*skeleton, *local, *global); }
    const Float3Slot& At(int32_t node) const { return (*global)[uint32_t(node)].position; }
    float Length() const { return Distance(At(Root), At(Middle)) + Distance(At(Middle), At(End)); }
};

TEST(LimbSolversTest, TriangleAngleMatchesTheLawOfCosinesAndClampsImpossibleSides)
{
    const Float4Slot one{1.0f, 1.0f, 1.0f, 1.0f};
    const Float4Slot angles = TriangleAngle(one, one, Float4Slot{2.0f, 0.0f, std::sqrt(2.0f), 3.0f});
    EXPECT_NEAR(angles.x, Pi, 1e-5f);
    EXPECT_NEAR(angles.y, 0.0f, 1e-5f);
    EXPECT_NEAR(angles.z, Pi / 2, 1e-5f);
    EXPECT_NEAR(angles.w, Pi, 1e-5f);

    // A zero side leaves no triangle: closed, and never NaN.
    const Float4Slot degenerate = TriangleAngle(Float4Slot{0.0f, 1.0f, 0.0f, 1e-30f}, Float4Slot{1.0f, 0.0f, 0.0f, 1e-30f},
                                                Float4Slot{1.0f, 1.0f, 0.0f, 1.0f});
    for (const float lane : {degenerate.x, degenerate.y, degenerate.z, degenerate.w})
        EXPECT_EQ(lane, 0.0f);

    std::mt19937 random(20261231);
    std::uniform_real_distribution<float> side(0.05f, 2.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const float a = side(random), b = side(random);
        const float c = std::fabs(a - b) + (a + b - std::fabs(a - b)) * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        const Float4Slot got = TriangleAngle(Float4Slot{a, 0, 0, 0}, Float4Slot{b, 0, 0, 0}, Float4Slot{c, 0, 0, 0});
        const double cosine = std::clamp((double(a) * a + double(b) * b - double(c) * c) / (2.0 * a * b), -1.0, 1.0);
        EXPECT_NEAR(got.x, std::acos(cosine), 2e-3) << a << " " << b << " " << c;
    }
}

TEST(LimbSolversTest, StretchLimbLengthensSoftlyFromOneMinusTheStretchOn)
{
    struct Case {
        const char* name;
        float ratio;  // target distance over the limb's length
        float stretch;
        float factor;  // expected on the middle and end local positions
    };
    const Case cases[] = {
        {"at the start of the allowance", 0.9f, 0.1f, 1.0f},
        {"inside the allowance: t = 0.25", 0.95f, 0.1f, 1.0f + 0.1f * 0.0625f},
        {"at the full allowance", 1.1f, 0.1f, 1.1f},
        {"past the allowance", 1.5f, 0.1f, 1.1f},
        {"the default stretch at 0.95", 0.95f, 0.05f, 1.0f},
        {"no stretch allowed", 1.5f, 0.0f, 1.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Limb limb;
        const Float3Slot middle = (*limb.local)[Limb::Middle].position;
        const Float3Slot end = (*limb.local)[Limb::End].position;
        // Straight down from the hip, ratio times the length away.
        const Float3Slot target{0.0f, 1.0f - test.ratio * limb.Length(), 0.0f, 0.0f};
        const bool changed = SkeletonPose::StretchLimb(Limb::Root, Limb::Middle, Limb::End, target, test.stretch,
                                                       *limb.local, *limb.global);
        const Float3Slot& m = (*limb.local)[Limb::Middle].position;
        const Float3Slot& e = (*limb.local)[Limb::End].position;
        // The solver skips its refresh on false, so false must mean untouched.
        if (test.factor != 1.0f) {
            EXPECT_TRUE(changed);
        }
        if (!changed) {
            EXPECT_TRUE(m.y == middle.y && m.z == middle.z && e.y == end.y && e.z == end.z);
        }
        EXPECT_NEAR(m.y, middle.y * test.factor, 1e-5f);
        EXPECT_NEAR(m.z, middle.z * test.factor, 1e-5f);
        EXPECT_NEAR(e.y, end.y * test.factor, 1e-5f);
        EXPECT_NEAR(e.z, end.z * test.factor, 1e-5f);
    }

    // A collapsed limb would divide by its zero length: it is left as it is, finite.
    Limb collapsed(Float3Slot{0.0f, 1.0f, 0.0f, 0.0f}, Float3Slot{0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(SkeletonPose::StretchLimb(Limb::Root, Limb::Middle, Limb::End, Float3Slot{0.0f, -3.0f, 0.0f, 0.0f},
                                           0.1f, *collapsed.local, *collapsed.global));
    for (const int32_t node : {Limb::Middle, Limb::End}) {
        const Float3Slot& p = (*collapsed.local)[uint32_t(node)].position;
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
}

HumanoidGoal GoalAt(const Float3Slot& target)
{
    HumanoidGoal goal;
    goal.target.position = target;
    goal.positionWeight = 1.0f;
    return goal;
}

TEST(LimbSolversTest, SolveTwoBoneLimbPutsTheEndOnReachableTargetsAndWeightZeroRestores)
{
    const Float3Slot targets[] = {
        {0.0f, 0.3f, 0.2f, 0.0f},     // closer: bend more
        {0.0f, 0.05f, -0.05f, 0.0f},  // nearly straight, behind
        {0.3f, 0.4f, 0.3f, 0.0f},     // off the bending plane
        {-0.5f, 0.8f, 0.2f, 0.0f},    // sideways and up
    };
    for (const Float3Slot& target : targets) {
        SCOPED_TRACE(testing::Message() << target.x << " " << target.y << " " << target.z);
        Limb limb;
        // A twist and a bend at the knee and a turned hip to start from.
        (*limb.local)[Limb::Middle].rotation = RotationTest::Product(AxisAngle(1.0f, 0.0f, 0.0f, -0.3f), AxisAngle(0.0f, 1.0f, 0.0f, 0.2f));
        (*limb.local)[Limb::Root].rotation = AxisAngle(0.2f, 1.0f, 0.1f, 0.4f);
        limb.Refresh();
        const float length = limb.Length();
        SkeletonPose::SolveTwoBoneLimb(*limb.skeleton, Limb::Root, Limb::Middle, Limb::End, GoalAt(target), 1.0f,
                                       *limb.local, *limb.global);
        limb.Refresh();
        EXPECT_LT(Distance(limb.At(Limb::End), target), 1e-4f * length);
        // Bones keep their lengths: only rotations change.
        EXPECT_NEAR(limb.Length(), length, 1e-5f);
    }

    Limb limb;
    const Float4Slot hip = AxisAngle(0.2f, 1.0f, 0.1f, 0.4f);
    const Float4Slot knee = RotationTest::Product(AxisAngle(1.0f, 0.0f, 0.0f, -0.3f), AxisAngle(0.0f, 1.0f, 0.0f, 0.2f));
    (*limb.local)[Limb::Root].rotation = hip;
    (*limb.local)[Limb::Middle].rotation = knee;
    limb.Refresh();
    SkeletonPose::SolveTwoBoneLimb(*limb.skeleton, Limb::Root, Limb::Middle, Limb::End, GoalAt(targets[0]), 0.0f,
                                   *limb.local, *limb.global);
    ExpectRotationNear((*limb.local)[Limb::Root].rotation, hip, 1e-5f);
    ExpectRotationNear((*limb.local)[Limb::Middle].rotation, knee, 1e-5f);
}

TEST(LimbSolversTest, SolveTwoBoneLimbStraightensTowardAnUnreachableTarget)
{
    Limb limb;
    const Float3Slot target{0.0f, -2.0f, 1.0f, 0.0f};
    SkeletonPose::SolveTwoBoneLimb(*limb.skeleton, Limb::Root, Limb::Middle, Limb::End, GoalAt(target), 1.0f,
                                   *limb.local, *limb.global);
    limb.Refresh();
    const Float3Slot& hip = limb.At(Limb::Root);
    const float reach = Distance(hip, limb.At(Limb::End));
    EXPECT_NEAR(reach, limb.Length(), 1e-3f);
    // The end lies on the line from the hip to the target.
    const float along = Distance(hip, target);
    const Float3Slot onLine{hip.x + (target.x - hip.x) * reach / along, hip.y + (target.y - hip.y) * reach / along,
                            hip.z + (target.z - hip.z) * reach / along, 0.0f};
    EXPECT_LT(Distance(limb.At(Limb::End), onLine), 1e-3f);
}

TEST(LimbSolversTest, RotateLimbTowardHintTurnsTheBendOntoTheHintAndKeepsTheEnd)
{
    const Float3Slot hint{0.5f, 0.5f, 0.0f, 0.0f};
    {
        Limb limb;
        const Float3Slot end = limb.At(Limb::End);
        // A bend of 0.1 m off the axis lies past twice the threshold of 0.02 times the length.
        SkeletonPose::RotateLimbTowardHint(*limb.skeleton, Limb::Root, Limb::Middle, Limb::End, hint, 1.0f, *limb.local,
                                           *limb.global, 0.02f);
        limb.Refresh();
        // The knee now bends toward +x, the hint's side of the hip-ankle axis.
        EXPECT_NEAR(limb.At(Limb::Middle).x, 0.1f, 1e-4f);
        EXPECT_NEAR(limb.At(Limb::Middle).z, 0.0f, 1e-4f);
        EXPECT_LT(Distance(limb.At(Limb::End), end), 1e-5f);
    }
    // A straight limb, and one bent less than the bend factor asks, have no plane to turn.
    const struct {
        const char* name;
        Float3Slot knee;
    } unchanged[] = {{"straight", {0.0f, 0.5f, 0.0f, 0.0f}}, {"barely bent", {0.0f, 0.5f, 0.04f, 0.0f}}};
    for (const auto& test : unchanged) {
        SCOPED_TRACE(test.name);
        Limb limb(test.knee);
        SkeletonPose::RotateLimbTowardHint(*limb.skeleton, Limb::Root, Limb::Middle, Limb::End, hint, 1.0f, *limb.local,
                                           *limb.global, 0.05f);
        ExpectRotationNear((*limb.local)[Limb::Root].rotation, Float4Slot{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    }
}

TEST(LimbSolversTest, WeightedAimRotationTurnsTheViewOntoTheTargetByLane)
{
    const Float3Slot pivot{0.0f, 1.0f, 0.0f, 0.0f};
    const Float3Slot point{0.0f, 1.5f, 0.0f, 0.0f};
    const Float4Slot frame = AxisAngle(0.0f, 1.0f, 0.0f, 0.3f);
    const Float3Slot axis{0.0f, 0.0f, -1.0f, 0.0f};
    const Float3Slot target{1.0f, 2.0f, 1.5f, 0.0f};

    const Float4Slot none = WeightedAimRotation(pivot, point, frame, axis, target, Float4Slot{0.0f, 0.0f, 0.0f, 0.0f});
    ExpectRotationNear(none, Float4Slot{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);

    // Full weight: the viewed point, turned about the pivot, lies on the line to the target.
    const Float4Slot q = WeightedAimRotation(pivot, point, frame, axis, target, Float4Slot{1.0f, 1.0f, 1.0f, 0.0f});
    const float d = Distance(target, point);
    const Float3Slot view = RotationTest::Rotate(frame, Float3Slot{0.0f, 0.0f, d, 0.0f});
    const Float3Slot u{point.x + view.x - pivot.x, point.y + view.y - pivot.y, point.z + view.z - pivot.z, 0.0f};
    const Float3Slot turned = RotationTest::Rotate(q, u);
    const Float3Slot v{target.x - pivot.x, target.y - pivot.y, target.z - pivot.z, 0.0f};
    const float lu = Distance(turned, Float3Slot{}), lv = Distance(v, Float3Slot{});
    EXPECT_NEAR((turned.x * v.x + turned.y * v.y + turned.z * v.z) / (lu * lv), 1.0f, 1e-5f);

    // The view already on the target, and a pivot on the target, give the identity.
    const Float3Slot ahead{point.x + view.x, point.y + view.y, point.z + view.z, 0.0f};
    for (const Float3Slot& at : {ahead, pivot}) {
        const Float4Slot still = WeightedAimRotation(pivot, point, frame, axis, at, Float4Slot{1.0f, 1.0f, 1.0f, 0.0f});
        ExpectRotationNear(still, Float4Slot{0.0f, 0.0f, 0.0f, 1.0f}, 1e-3f);
    }
}

}  // namespace
