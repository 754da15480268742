/*
 * Checks the functions that produce frustum and pyramid corners, comparing them with positions
 * worked out by hand. The frustum tests build a projection, invert it through InverseOf and pass
 * the inverse to GetFrustumCorners. Corners 0 to 3 form the near quad and 4 to 7 the far quad,
 * both running left-bottom, right-bottom, right-top, left-top. Corner k and corner k + 4 thus
 * share a side edge, which is what the slicing test relies on.
 */
#include "math/frustum_corners.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"
#include "tests/math/math_expectations.h"

namespace {

Matrix4x4f InverseOf(const Matrix4x4f& m)
{
    Matrix4x4f inverse;
    // A failed inversion is recorded but does not stop the caller; the ASSERT macros cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(Matrix4x4f::InvertFull(m, inverse));
    return inverse;
}

}  // namespace

TEST(GetFrustumCorners, AnOrthographicVolumeGivesItsBoxCornersInQuadOrder)
{
    Matrix4x4f ortho;
    // The depths 1 and 3 are distances in front of a camera looking down -z, so the quads are
    // expected at z = -1 and z = -3.
    ortho.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f);
    Vector3f corners[8];
    GetFrustumCorners(InverseOf(ortho), corners);
    const float quadX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float quadY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(VectorNear(corners[k], Vector3f(quadX[k], quadY[k], -1.0f))) << k;
        EXPECT_TRUE(VectorNear(corners[4 + k], Vector3f(quadX[k], quadY[k], -3.0f))) << k;
    }
}

TEST(GetFrustumCorners, APerspectiveVolumeSharesEdgesThroughTheEye)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));  // world to camera: the eye at (0, 0, 5)
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    Matrix4x4f viewProjection;
    // The product applies the view first and the projection second, so its inverse leads from clip
    // space back to world space.
    Matrix4x4f::Multiply(projection, view, viewProjection);
    Vector3f corners[8];
    GetFrustumCorners(InverseOf(viewProjection), corners);

    // tan 45 = 1: the near quad is 2 high and 4 wide at z = 5 - 1, the far one ten times that.
    EXPECT_TRUE(VectorNear(corners[0], Vector3f(-2.0f, -1.0f, 4.0f)));
    EXPECT_TRUE(VectorNear(corners[2], Vector3f(2.0f, 1.0f, 4.0f)));
    EXPECT_TRUE(VectorNear(corners[6], Vector3f(20.0f, 10.0f, -5.0f), 1e-4f));
    const Vector3f eye(0.0f, 0.0f, 5.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(VectorNear(corners[4 + k] - eye, (corners[k] - eye) * 10.0f, 1e-4f)) << k;
}

TEST(GetFrustumCorners, ASingularMatrixGivesCornersAtTheOrigin)
{
    Matrix4x4f zero;
    // A zero matrix gives every corner a homogeneous w of 0. Dividing by that would yield NaN, so
    // the expected result is the origin itself.
    for (float& element : zero.data)
        element = 0.0f;
    Vector3f corners[8];
    // The 7s make sure that corners left unwritten would fail the check.
    for (Vector3f& corner : corners)
        corner = Vector3f(7.0f, 7.0f, 7.0f);
    GetFrustumCorners(zero, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(InterpolateFrustumCorners, SlicesBetweenTheTwoDepthFractions)
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(float(i), float(i * i) * 0.5f, i < 4 ? -1.0f : -9.0f);

    Vector3f same[8];
    InterpolateFrustumCorners(corners, 0.0f, 1.0f, same);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(same[i], corners[i]) << i;

    Vector3f slice[8];
    // For k = 0 the edge runs from (0, 0, -1) to (4, 8, -9), so the slice starts at (1, 2, -3) and
    // ends at (2, 4, -5).
    InterpolateFrustumCorners(corners, 0.25f, 0.5f, slice);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(VectorNear(slice[k], corners[k] * 0.75f + corners[4 + k] * 0.25f)) << k;
        EXPECT_TRUE(VectorNear(slice[4 + k], (corners[k] + corners[4 + k]) * 0.5f)) << k;
    }

    // In place: every output reads the original corners.
    InterpolateFrustumCorners(corners, 0.25f, 0.5f, corners);
    // If corner 0 were overwritten with its z of -3 before the far point was computed, that point
    // would land at z = -6 instead of -5.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], slice[i]) << i;
}

TEST(CalculatePyramidCorners, GivesTheApexThenTheBaseInQuadOrder)
{
    // A spot light of range 4 and half cone angle 45 degrees (cotangent 1) at (1, 2, 3),
    // pointing down +z.
    Matrix4x4f light;
    light.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Vector3f points[5];
    // The base lies at z = 3 + 4 = 7 with a half side of 4 / 1 = 4, giving x = 1 ± 4 and y = 2 ±
    // 4.
    CalculatePyramidCorners(4.0f, 1.0f, light, points);
    EXPECT_EQ(points[0], Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(VectorNear(points[1], Vector3f(-3.0f, -2.0f, 7.0f)));
    EXPECT_TRUE(VectorNear(points[2], Vector3f(5.0f, -2.0f, 7.0f)));
    EXPECT_TRUE(VectorNear(points[3], Vector3f(5.0f, 6.0f, 7.0f)));
    EXPECT_TRUE(VectorNear(points[4], Vector3f(-3.0f, 6.0f, 7.0f)));

    // The divisor narrows the base: cotangent 2 halves it.
    CalculatePyramidCorners(4.0f, 2.0f, Matrix4x4f(), points);
    EXPECT_TRUE(VectorNear(points[3], Vector3f(2.0f, 2.0f, 4.0f)));
}
