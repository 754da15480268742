/*
 * Checks Matrix3x3 against independent routes to the same result: applying matrices to a vector
 * one after another, multiplying an inverse back to the identity, and converting to quaternions
 * and back. A default-constructed Matrix3x3 serves as the identity, both as expected value and as
 * the start for hand-built matrices. Comparisons go through the tolerance helpers, with tolerance
 * 0 or EXPECT_EQ where a result has to be exact. The tests share just one constant rotation and
 * can run in any order.
 */
#include "math/matrix3x3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix4x4.h"
#include "tests/math/math_expectations.h"

namespace {

// The squared length is 1.02 before Normalize. The trace of the matrix is 4 * w * w - 1, here
// about 2.18, so this rotation covers the positive-trace case of ToQuaternion.
const Quaternionf SampleRotation = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));

}  // namespace

TEST(Matrix3x3, ScaleAndMultiplyAssignApplyTheRightOperandFirst)
{
    Matrix3x3 rotation = Matrix3x3::FromQuaternion(SampleRotation);
    Matrix3x3 scaled = rotation;
    // Scale multiplies on the right, so v is scaled before it is rotated: (1, -1, 0.5) becomes (2,
    // -3, 2). Unequal factors make the other order give a different vector.
    scaled.Scale(Vector3f(2.0f, 3.0f, 4.0f));
    const Vector3f v(1.0f, -1.0f, 0.5f);
    EXPECT_TRUE(VectorNear(scaled.MultiplyVector(v), rotation.MultiplyVector(Vector3f(2.0f, -3.0f, 2.0f))));

    Matrix3x3 product = rotation;
    product.MultiplyAssign(scaled);
    EXPECT_TRUE(VectorNear(product.MultiplyVector(v), rotation.MultiplyVector(scaled.MultiplyVector(v))));
}

TEST(Matrix3x3, InvertTransposeGivesTheNormalMatrixOrZerosWhenSingular)
{
    Matrix3x3 m = Matrix3x3::FromQuaternion(SampleRotation);
    m.Scale(Vector3f(2.0f, 0.5f, 4.0f));
    Matrix3x3 normalMatrix = m;
    // InvertTranspose works in place, so m keeps the original for the check below.
    ASSERT_TRUE(normalMatrix.InvertTranspose());
    // transpose(inverse(M)) x transpose(M) is the identity.
    Matrix3x3 transposed;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            transposed.Get(row, column) = m.Get(column, row);
    normalMatrix.MultiplyAssign(transposed);
    EXPECT_TRUE(MatrixNear(normalMatrix, Matrix3x3()));

    Matrix3x3 singular;
    // A zero y scale makes the determinant 0. The call must return false and also clear the two
    // ones left on the diagonal.
    singular.Scale(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(singular.InvertTranspose());
    for (float element : singular.data)
        EXPECT_EQ(element, 0.0f);
}

TEST(Matrix3x3, QuaternionConversionsRoundTripInEveryBranch)
{
    // Positive trace, then each largest-diagonal branch (half turns about x, y and z and
    // rotations close to them).
    const Quaternionf rotations[] = {
        SampleRotation,
        Quaternionf(1.0f, 0.0f, 0.0f, 0.0f),
        Quaternionf(0.0f, 1.0f, 0.0f, 0.0f),
        Quaternionf(0.0f, 0.0f, 1.0f, 0.0f),
        Normalize(Quaternionf(0.9f, 0.3f, -0.2f, 0.1f)),
        Normalize(Quaternionf(0.2f, -0.9f, 0.3f, 0.1f)),
        Normalize(Quaternionf(-0.1f, 0.3f, 0.9f, -0.2f)),
    };
    for (const Quaternionf& q : rotations) {
        const Quaternionf back = Matrix3x3::FromQuaternion(q).ToQuaternion();
        // The conversion may answer -q for q, hence SameRotation. Its dot product presumes unit
        // length, so the next check measures the length by itself.
        EXPECT_TRUE(SameRotation(back, q)) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(Dot(back, back), 1.0f, FloatTolerance);
    }

    // The half turn about y: trace -1, i = 1.
    Matrix3x3 halfTurnY;
    // With the diagonal (-1, 1, -1), 4 * y * y = 1 - m00 + m11 - m22 = 4, so y is 1 or -1; the
    // fabs below accepts either sign.
    halfTurnY.Get(0, 0) = -1.0f;
    halfTurnY.Get(2, 2) = -1.0f;
    const Quaternionf q = halfTurnY.ToQuaternion();
    EXPECT_TRUE(QuaternionNear(Quaternionf(0.0f, std::fabs(q.y), 0.0f, 0.0f), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);

    // A scaled matrix still gives a unit quaternion.
    Matrix3x3 scaled = Matrix3x3::FromQuaternion(SampleRotation);
    scaled.Scale(Vector3f(3.0f, 3.0f, 3.0f));
    const Quaternionf fromScaled = scaled.ToQuaternion();
    EXPECT_NEAR(Dot(fromScaled, fromScaled), 1.0f, FloatTolerance);
}

TEST(Matrix3x3, LookRotationBuildsRightUpForwardColumns)
{
    Matrix3x3 m;
    // Forward has length 5 and must be normalised, or the third column would come out as (0, 0,
    // 5).
    ASSERT_TRUE(Matrix3x3::LookRotation(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 1.0f, 0.0f), m));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3()));

    // Up is not perpendicular to forward here: up x forward = (0, 0, -2), normalised to (0, 0,
    // -1), and forward x right then gives the straightened up (0, 1, 0).
    ASSERT_TRUE(Matrix3x3::LookRotation(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, 2.0f, 0.0f), m));
    // right = up x forward, up = forward x right.
    EXPECT_TRUE(VectorNear(Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)), Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), Vector3f(0.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(VectorNear(Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)), Vector3f(0.0f, 1.0f, 0.0f)));

    // Degenerate input: identity and false.
    m = Matrix3x3::FromQuaternion(SampleRotation);
    // A zero forward has no direction. Because m held another rotation before, matching the
    // identity proves that the failing call wrote it.
    EXPECT_FALSE(Matrix3x3::LookRotation(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), m));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3(), 0.0f));
    m = Matrix3x3::FromQuaternion(SampleRotation);
    // Forward parallel to up makes their cross product zero, which leaves no right axis.
    EXPECT_FALSE(Matrix3x3::LookRotation(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), m));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3(), 0.0f));
}

TEST(Matrix3x3, FromToRotationTakesFromToToInEveryBranch)
{
    struct Case {
        Vector3f from;
        Vector3f to;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {Normalize(Vector3f(1.0f, 2.0f, 3.0f)), Normalize(Vector3f(-3.0f, 0.5f, 1.0f))},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},                        // parallel: identity
        {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},                       // opposite, fallback axis
        {Normalize(Vector3f(0.0f, 1.0f, 1.0f)), Normalize(Vector3f(0.0f, -1.0f, -1.0f))},  // opposite
    };
    for (const Case& c : cases) {
        const Matrix3x3 m = Matrix3x3::FromToRotation(c.from, c.to);
        // Reaching c.to is not enough: for opposite vectors the negated identity does that too,
        // but with determinant -1, which the next check rejects.
        EXPECT_TRUE(VectorNear(m.MultiplyVector(c.from), c.to)) << c.to.x << " " << c.to.y << " " << c.to.z;
        // A rotation: orthonormal columns, determinant +1.
        EXPECT_NEAR(Matrix4x4f::FromMatrix3x3(m).Determinant(), 1.0f, FloatTolerance);
    }

    // The half turn from +x to -x turns about the axis from the fallback (0, 1, 0): u = (0, 0, 1),
    // so the turn is about y and y is kept.
    const Matrix3x3 halfTurn = Matrix3x3::FromToRotation(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f));
    // Any axis perpendicular to x gives a valid half turn, so this pins the chosen one: diagonal
    // (-1, 1, -1), where a turn about z would have (-1, -1, 1).
    Matrix3x3 aboutY;
    aboutY.Get(0, 0) = -1.0f;
    aboutY.Get(2, 2) = -1.0f;
    EXPECT_TRUE(MatrixNear(halfTurn, aboutY));
}

TEST(Matrix3x3, AxisAngleAndEulerOrder4AgreeWithQuaternions)
{
    const Vector3f axis = Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    const float angle = 1.1f;
    // A unit quaternion holds the half angle, 0.55 for 1.1 radians: the sine scales the axis and
    // the cosine goes into w.
    const float s = std::sin(angle * 0.5f);
    const Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    EXPECT_TRUE(MatrixNear(Matrix3x3::FromAxisAngle(axis, angle), Matrix3x3::FromQuaternion(q)));

    // Three different angles let a swapped axis or a wrong order show up as a mismatch between the
    // two routes.
    const Vector3f euler(0.3f, -1.2f, 2.0f);
    Quaternionf order4;
    Quaternionf::FromEulerOrdered(euler, RotationOrder::ZXY, order4);
    EXPECT_TRUE(MatrixNear(Matrix3x3::FromEulerOrder4(euler), Matrix3x3::FromQuaternion(order4)));
}
