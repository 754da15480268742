/*
 * Checks several ways of moving a box by a matrix or by a position and rotation, and of building
 * one from a list of points. TransformAABB is first compared with hand-worked results. Its output
 * then serves as the expected value for the corner, min/max and position-rotation forms, so a
 * failure in the first test puts the later ones in doubt too. Most comparisons allow a tolerance
 * because rotations go through sine and cosine.
 */
#include "math/aabb_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/math_constants.h"
#include "tests/math/math_expectations.h"

namespace {

// Spans x -1 to 3, y -3 to -1 and z 0.25 to 0.75. The three half-sizes differ, so a mix-up of axes
// shows in the result.
const AABB SampleBox(Vector3f(1.0f, -2.0f, 0.5f), Vector3f(2.0f, 1.0f, 0.25f));

Quaternionf AboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

// Affine matrices: rotations, scales (one mirrored), translations.
Matrix4x4f SampleAffine(int which)
{
    Matrix4x4f m;
    switch (which) {
    case 0:
        m.SetTranslationRotation(Vector3f(3.0f, 0.0f, -1.0f), AboutZ(Maths::Pi / 2.0f));
        break;
    case 1:
        // The raw components have squared length 0.98, hence Normalize. The negative y scale would
        // produce negative extents if the matrix entries were used without their absolute values.
        m.SetTRS(Vector3f(-1.0f, 2.0f, 0.5f), Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f)),
                 Vector3f(2.0f, -0.5f, 1.5f));
        break;
    default:
        m.SetScale(Vector3f(3.0f, 1.0f, 0.5f));
        break;
    }
    return m;
}

}  // namespace

TEST(TransformAABB, MovesTheCentreAsAPointAndTakesAbsoluteValuesForTheExtents)
{
    Matrix4x4f quarterTurn;
    quarterTurn.SetTranslationRotation(Vector3f(10.0f, 0.0f, 0.0f), AboutZ(Maths::Pi / 2.0f));
    // The centre (1, -2) turns to (2, 1), then moves by 10 on x. The extents only swap x and y, as
    // translation must not touch them.
    const AABB turned = TransformAABB(SampleBox, quarterTurn);
    EXPECT_TRUE(VectorNear(turned.center, Vector3f(12.0f, 1.0f, 0.5f)));  // (x, y) -> (-y, x)
    EXPECT_TRUE(VectorNear(turned.extents, Vector3f(1.0f, 2.0f, 0.25f)));

    Matrix4x4f eighthTurn;
    eighthTurn.SetTranslationRotation(Vector3f(), AboutZ(Maths::Pi / 4.0f));
    // Each of x and y collects 1 * cos 45 + 1 * sin 45 = sqrt(2): the result bounds the turned
    // cube, so it is larger than the cube.
    const AABB grown = TransformAABB(AABB(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)), eighthTurn);
    EXPECT_TRUE(VectorNear(grown.extents, Vector3f(std::sqrt(2.0f), std::sqrt(2.0f), 1.0f)));
}

TEST(TransformAABB, CornerFormsAgreeWithTheExtentFormForAffineMatrices)
{
    for (int which = 0; which < 3; ++which) {
        const Matrix4x4f m = SampleAffine(which);
        const AABB expected = TransformAABB(SampleBox, m);
        const AABB byCorners = TransformAABBByCorners(SampleBox, m);
        EXPECT_TRUE(VectorNear(byCorners.center, expected.center)) << which;
        EXPECT_TRUE(VectorNear(byCorners.extents, expected.extents)) << which;

        const MinMaxAABB minMax = TransformMinMaxAABB(
            MinMaxAABB(SampleBox.center - SampleBox.extents, SampleBox.center + SampleBox.extents), m);
        EXPECT_TRUE(VectorNear(minMax.min, expected.center - expected.extents)) << which;
        EXPECT_TRUE(VectorNear(minMax.max, expected.center + expected.extents)) << which;
    }
}

TEST(TransformAABB, CornerFormIgnoresW)
{
    // A projective bottom row changes w only: x, y, z of m x (p, 1) are taken as they are.
    Matrix4x4f m;
    // w becomes 0.5x + 2, which is 1.5 at x = -1 and 3.5 at x = 3. Dividing by it would distort
    // the box.
    m.Get(3, 0) = 0.5f;
    m.Get(3, 3) = 2.0f;
    const AABB box = TransformAABBByCorners(SampleBox, m);
    EXPECT_TRUE(VectorNear(box.center, SampleBox.center));
    EXPECT_TRUE(VectorNear(box.extents, SampleBox.extents));
}

TEST(AABB, PositionRotationTransformsMatchTheMatrixFormAndInvertEachOther)
{
    const Vector3f position(4.0f, -1.0f, 2.0f);
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.7f, -0.3f, 0.6f));
    Matrix4x4f m;
    m.SetTranslationRotation(position, rotation);

    const AABB moved = AABB::TransformByPositionRotation(SampleBox, position, rotation);
    const AABB expected = TransformAABB(SampleBox, m);
    EXPECT_TRUE(VectorNear(moved.center, expected.center));
    EXPECT_TRUE(VectorNear(moved.extents, expected.extents));

    Matrix4x4f inverse;
    inverse.SetTRInverse(position, rotation);
    const AABB back = AABB::InverseTransformByPositionRotation(moved, position, rotation);
    const AABB expectedBack = TransformAABB(moved, inverse);
    EXPECT_TRUE(VectorNear(back.center, SampleBox.center));
    EXPECT_TRUE(VectorNear(back.center, expectedBack.center));
    // The extents are compared with the matrix form, not with SampleBox: each rotation takes a new
    // axis-aligned bound, so going there and back can enlarge the box. Only the centre returns to
    // its start.
    EXPECT_TRUE(VectorNear(back.extents, expectedBack.extents));
}

TEST(AABB, FromPointsTransformedBoundsThePoints)
{
    // The ranges are x -1 to 1, y 0 to 3 and z -2 to 4, giving centre (0, 1.5, 1) and half-sizes
    // (1, 1.5, 3).
    const Vector3f points[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 3.0f, -2.0f}, {-1.0f, 1.0f, 4.0f}};

    // No points: centre 0 and infinite extents, also from a null list with a count.
    const float infinity = std::numeric_limits<float>::infinity();
    for (const AABB& empty : {AABB::FromPointsTransformed(Matrix4x4f(), points, 0),
                              AABB::FromPointsTransformed(Matrix4x4f(), nullptr, 3)}) {
        EXPECT_EQ(empty.center, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(empty.extents, Vector3f(infinity, infinity, infinity));
    }

    const AABB plain = AABB::FromPointsTransformed(Matrix4x4f(), points, 3);
    EXPECT_EQ(plain.center, Vector3f(0.0f, 1.5f, 1.0f));
    EXPECT_EQ(plain.extents, Vector3f(1.0f, 1.5f, 3.0f));

    Matrix4x4f shifted;
    shifted.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    const AABB moved = AABB::FromPointsTransformed(shifted, points, 3);
    EXPECT_EQ(moved.center, Vector3f(10.0f, 1.5f, 1.0f));
    EXPECT_EQ(moved.extents, plain.extents);

    // Within the identity tolerance the points are taken as they are.
    Matrix4x4f nearlyIdentity;
    nearlyIdentity.SetTranslate(Vector3f(Maths::LookRotationEpsilon * 0.5f, 0.0f, 0.0f));
    EXPECT_EQ(AABB::FromPointsTransformed(nearlyIdentity, points, 3).center, plain.center);
}
