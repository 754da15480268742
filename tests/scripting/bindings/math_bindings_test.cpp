/*
 * Calls the script entries for powers of two, half floats, rotations, matrices and noise with
 * values at the edges of their domains, and checks the exact or nearly exact answer. The cases
 * centre on what a caller could get wrong: ties, clamped blend factors, zero vectors and
 * quaternions, singular matrices and the sign of zero. Rotations are compared with a small
 * tolerance, or bit by bit where the sign of a zero matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/log/report.h"
#include "math/half_float.h"
#include "math/math_constants.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using MathBindingsTest = BindingTest;

// Compares bit patterns because == takes 0.0 and -0.0 for equal.
bool SameBits(const Quaternionf& a, const Quaternionf& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation.
void ExpectNear(const Quaternionf& a, const Quaternionf& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
    EXPECT_NEAR(a.w, b.w, 1e-5f) << what;
}

TEST_F(MathBindingsTest, PowersOfTwoAndHalfPrecision)
{
    struct PowerCase {
        uint32_t value;
        int32_t closest;
    };
    // A tie goes up: 3 lies midway between 2 and 4 and gives 4, and 6 gives 8. 5 is nearer to 4.
    // Zero stays 0, and 0x80000001, negative as the int passed here, also gives 0.
    const PowerCase powers[] = {{0, 0}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {0x80000001u, 0}, {1u << 30, 1 << 30}};
    for (const PowerCase& c : powers)
        EXPECT_EQ(Call<int32_t>("Engine.Core.Maths::ClosestPowerOfTwo", static_cast<int32_t>(c.value)), c.closest)
            << c.value;
    struct IsPowerCase {
        uint32_t value;
        bool power;
    };
    // Zero counts as a power of two here, and the value is taken as unsigned, so the top bit alone
    // is one too.
    for (const IsPowerCase& c : {IsPowerCase{0, true}, {1, true}, {6, false}, {0x80000000u, true}})
        EXPECT_EQ(Call<bool>("Engine.Core.QuaternionMaths::IsPowerOfTwo", c.value), c.power) << c.value;

    // The pixel setters' truncating conversion: never rounds up into infinity.
    BuildHalfFloatTables();
    struct HalfCase {
        float value;
        uint16_t bits;
    };
    // The largest finite half is 65504, or 0x7BFF. 65520 would round to infinity but is cut down
    // to that value. Numbers too small for a half become zero and keep their sign, hence 0x8000
    // for -1e-10.
    for (const HalfCase& c : {HalfCase{1.0f, 0x3C00}, {65520.0f, 0x7BFF}, {1e-10f, 0x0000}, {-1e-10f, 0x8000}})
        EXPECT_EQ(FloatToHalf(c.value), c.bits) << c.value;
    // Only the low 16 bits of the script's int are read.
    EXPECT_EQ(Call<float>("Engine.Core.QuaternionMaths::HalfToFloat", int32_t(0x12343C00)), 1.0f);
}

TEST_F(MathBindingsTest, BlendsClampTOnlyWhereTheyShould)
{
    const Quaternionf a = Quaternionf::Identity();
    // A turn of 1 radian about y, since a quaternion holds the sine and cosine of half the angle.
    const Quaternionf b(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));
    Quaternionf at1, at2, unclamped, r;
    Call<void>("Engine.Core.QuaternionMaths::LerpNative", &a, &b, 1.0f, &at1);
    Call<void>("Engine.Core.QuaternionMaths::LerpNative", &a, &b, 2.0f, &at2);
    EXPECT_TRUE(SameBits(at1, at2));
    Call<void>("Engine.Core.QuaternionMaths::LerpUnclampedNative", &a, &b, 2.0f, &unclamped);
    EXPECT_GT(unclamped.y, at1.y);
    // Going past t = 1 leaves the straight line between two unit quaternions, so the length shows
    // that the result is normalised again.
    EXPECT_NEAR(Dot(unclamped, unclamped), 1.0f, 1e-5f);

    // b = -a turns back onto a before blending.
    const Quaternionf q(0.2f, 0.4f, 0.4f, 0.8f);
    const Quaternionf minusQ(-q.x, -q.y, -q.z, -q.w);
    // Without the sign change, the midpoint of q and -q would be zero and could not be normalised.
    Call<void>("Engine.Core.QuaternionMaths::LerpNative", &q, &minusQ, 0.5f, &r);
    ExpectNear(r, q, "lerp to -a");

    Call<void>("Engine.Core.Maths::QuaternionSlerp", &a, &b, 2.0f, &r);
    ExpectNear(r, b, "slerp t = 2");
    Call<void>("Engine.Core.Maths::QuaternionSlerp", &a, &b, -1.0f, &r);
    ExpectNear(r, a, "slerp t = -1");
    Call<void>("Engine.Core.Maths::QuaternionSlerpUnclamped", &a, &b, 2.0f, &r);
    // t = 2 doubles the turn to 2 radians, whose half angle is 1.
    EXPECT_NEAR(r.y, std::sin(1.0f), 1e-5f);

    const Vector3f x(1, 0, 0), y(0, 1, 0);
    Vector3f v;
    Call<void>("Engine.Core.Maths::Vector3Slerp", &x, &y, 2.0f, &v);
    EXPECT_NEAR(v.y, 1.0f, 1e-5f);
    Call<void>("Engine.Core.Maths::Vector3SlerpUnclamped", &x, &y, 2.0f, &v);
    // From x to y is a quarter turn, so t = 2 makes a half turn and ends at -x. The clamped call
    // above stops at y.
    EXPECT_NEAR(v.x, -1.0f, 1e-5f);
}

TEST_F(MathBindingsTest, DegenerateRotationsGiveTheIdentity)
{
    const Vector3f zero(0, 0, 0), up(0, 1, 0);
    Quaternionf q(9, 9, 9, 9);
    Call<void>("Engine.Core.QuaternionMaths::LookRotationNative", &zero, &up, &q);
    EXPECT_EQ(q, Quaternionf::Identity());
    // One report in total and one of the Log kind together mean that the zero direction is logged
    // and nothing else is.
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(ReportsOfMode(ReportMode::Log), 1u);

    // Forward along up still looks: the shortest turn of +z onto it.
    Call<void>("Engine.Core.QuaternionMaths::LookRotationNative", &up, &up, &q);
    const Vector3f turned = Quaternionf::RotateVector(q, Vector3f(0, 0, 1));
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_EQ(reports.Reports().size(), 1u);

    Call<void>("Engine.Core.QuaternionMaths::AngleAxisDegrees", 90.0f, &zero, &q);
    EXPECT_EQ(q, Quaternionf::Identity());
    // This entry takes the axis before the angle, the reverse of AngleAxisDegrees. Half of pi has
    // sine 1 and a cosine near 0, hence the expected value.
    Call<void>("Engine.Core.QuaternionMaths::AngleAxisRadians", &up, Maths::Pi, &q);
    ExpectNear(q, Quaternionf(0, 1, 0, std::cos(Maths::Pi / 2)), "half turn about y");

    const Quaternionf identity = Quaternionf::Identity();
    Vector3f axis(9, 9, 9);
    float angle = 9.0f;
    // The identity has no axis of its own, so the x axis is given with the angle 0.
    Call<void>("Engine.Core.QuaternionMaths::ToAngleAxisNative", &identity, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    // A zero quaternion counts as the identity, in every entry that normalises.
    const Quaternionf zeroQ(0, 0, 0, 0);
    Call<void>("Engine.Core.QuaternionMaths::ToAngleAxisNative", &zeroQ, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    Vector3f euler(9, 9, 9);
    Call<void>("Engine.Core.QuaternionMaths::ToEulerAngles", &zeroQ, &euler);
    EXPECT_EQ(euler, Vector3f(0, 0, 0));
}

TEST_F(MathBindingsTest, SingularMatricesAndSignBits)
{
    Matrix4x4f singular;
    // Equal rows make the determinant zero, so there is no inverse.
    for (float& element : singular.data)
        element = 1.0f;
    Matrix4x4f out;
    // Starts as the identity, so the zeros expected below must have been written by the call.
    out.SetIdentity();
    Call<void>("Engine.Core.Maths::MatrixInverse", &singular, &out);
    for (float element : out.data)
        EXPECT_EQ(element, 0.0f);
    EXPECT_FALSE(Call<bool>("Engine.Core.Maths::MatrixInvert", &singular, &out));

    Matrix4x4f scale;
    scale.SetIdentity();
    // Doubles x alone, which makes the determinant 2 and the matching element of the inverse 0.5.
    scale.data[0] = 2.0f;
    EXPECT_TRUE(Call<bool>("Engine.Core.Maths::MatrixInvert", &scale, &out));
    EXPECT_EQ(out.data[0], 0.5f);
    EXPECT_EQ(Call<float>("Engine.Core.Maths::MatrixDeterminant", &scale), 2.0f);

    const Quaternionf q(0, 1, 0, 0);
    Quaternionf inverse;
    Call<void>("Engine.Core.Maths::QuaternionInverse", &q, &inverse);
    // Inverting negates x, y and z but not w, so the zeros of x and z turn into -0.0 while w stays
    // +0.0.
    EXPECT_TRUE(SameBits(inverse, Quaternionf(-0.0f, -1.0f, -0.0f, 0.0f)));
}

TEST_F(MathBindingsTest, NoiseLiesBetweenZeroAndOneAndIsHalfOnTheLattice)
{
    EXPECT_EQ(Call<float>("Engine.Core.Maths::PerlinNoise", 3.0f, -7.0f), 0.5f);
    float lowest = 1.0f, highest = 0.0f;
    // The steps are not whole numbers, so the samples fall between lattice points; y runs from -20
    // to about 128 and so takes in both signs. The two last checks ask for real spread, which a
    // constant 0.5 would fail.
    for (int i = 0; i < 4000; ++i) {
        const float value = Call<float>("Engine.Core.Maths::PerlinNoise", i * 0.173f, i * 0.0371f - 20.0f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.3f);
    EXPECT_GT(highest, 0.7f);
}

}  // namespace
