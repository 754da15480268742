/*
 * Lets the maths tests compare values within a tolerance; the comparisons return a gtest
 * AssertionResult, so a failed EXPECT_TRUE prints both operands. Vectors and quaternions are
 * compared component by component, 4x4 matrices through Matrix4x4f::ApproximatelyEqual, and 3x3
 * matrices by widening them to 4x4 first. SameRotation decides by the dot product and borrows
 * QuaternionNear for its message. AllZero is an exact check with a plain bool.
 */
#pragma once
// Tolerance comparisons of the maths value types for the maths tests.

#include <gtest/gtest.h>

#include <cmath>

#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector3.h"

// Float precision of results a few operations deep.
constexpr float FloatTolerance = 1e-5f;

inline ::testing::AssertionResult VectorNear(const Vector3f& actual, const Vector3f& expected,
                                             float tolerance = FloatTolerance)
{
    // The bound is per component and inclusive, so tolerance 0 asks for equal values, with -0
    // equal to 0. A NaN component fails at any tolerance, because its comparison is false.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not within " << tolerance << " of (" << expected.x << ", "
                                         << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult QuaternionNear(const Quaternionf& actual, const Quaternionf& expected,
                                                 float tolerance = FloatTolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance && std::fabs(actual.w - expected.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                         << actual.w << ") is not within " << tolerance << " of (" << expected.x
                                         << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
}

// Equal as rotations: q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected,
                                               float tolerance = FloatTolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations:
    // 1 for q against q, -1 for q against -q, hence the inner fabs. Near 1 it changes slowly, so
    // 1e-5 admits about 0.009 radians.
    if (std::fabs(std::fabs(Dot(actual, expected)) - 1.0f) <= tolerance)
        return ::testing::AssertionSuccess();
    // Zero tolerance makes QuaternionNear fail on any differing component, which supplies the text
    // with both values.
    return QuaternionNear(actual, expected, 0.0f) << " (not even as the same rotation)";
}

inline ::testing::AssertionResult MatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected,
                                             float tolerance = FloatTolerance)
{
    if (Matrix4x4f::ApproximatelyEqual(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "matrices differ by more than " << tolerance << " (row-wise actual / expected):";
    for (int row = 0; row < 4; ++row) {
        failure << "\n ";
        for (int column = 0; column < 4; ++column)
            failure << " " << actual.Get(row, column);
        failure << "  /";
        for (int column = 0; column < 4; ++column)
            failure << " " << expected.Get(row, column);
    }
    return failure;
}

inline ::testing::AssertionResult MatrixNear(const Matrix3x3& actual, const Matrix3x3& expected,
                                             float tolerance = FloatTolerance)
{
    // Both sides get the same fourth row and column, so the nine 3x3 elements decide; a failure
    // still prints four rows.
    return MatrixNear(Matrix4x4f::FromMatrix3x3(actual), Matrix4x4f::FromMatrix3x3(expected), tolerance);
}

inline bool AllZero(const Matrix4x4f& m)
{
    // -0 counts as zero here, while NaN differs from 0 and gives false.
    for (float element : m.data)
        if (element != 0.0f)
            return false;
    return true;
}
