/*
 * Checks small matrix solvers by putting each result back into its equations. The constructors
 * take columns, so a matrix reads transposed in the source. A singular matrix must give zeros
 * rather than infinities or NaN, and the solvers for the upper-left block must ignore the third
 * row and column.
 */
#include "modules/physics2d/engine/solver_matrix2d.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// NaN spreads through arithmetic, so a result that used such an entry would fail its comparison.
constexpr float Garbage = std::numeric_limits<float>::quiet_NaN();

TEST(SolverMatrix2D, SingularMatricesYieldZeros)
{
    // The determinant is 1 * 4 - 2 * 2 = 0. In the larger matrix below the second column is twice
    // the first, which makes it singular too.
    SolverMatrix2x2 m2{{1.0f, 2.0f}, {2.0f, 4.0f}};
    const SolverMatrix2x2 inverse = m2.Inverse();
    EXPECT_EQ(inverse.col1, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(inverse.col2, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(m2.Solve({1.0f, 1.0f}), Vector2f(0.0f, 0.0f));

    SolverMatrix3x3 m3{{1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}, {0.0f, 1.0f, 1.0f}};
    EXPECT_EQ(m3.Solve3({1.0f, 2.0f, 3.0f}), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(SolverMatrix2D, SolvesInvertibleSystems)
{
    SolverMatrix2x2 m2{{4.0f, 1.0f}, {2.0f, 3.0f}};  // [[4 2] [1 3]]
    // The determinant is 4 * 3 - 2 * 1 = 10 and the solution is (1, 2).
    const Vector2f x = m2.Solve({8.0f, 7.0f});
    EXPECT_NEAR(4.0f * x.x + 2.0f * x.y, 8.0f, 1e-5f);
    EXPECT_NEAR(1.0f * x.x + 3.0f * x.y, 7.0f, 1e-5f);
    const SolverMatrix2x2 inv = m2.Inverse();
    // First row of the inverse times first column of the matrix: 0.3 * 4 - 0.2 * 1 = 1.
    EXPECT_NEAR(inv.col1.x * 4.0f + inv.col2.x * 1.0f, 1.0f, 1e-6f);

    SolverMatrix3x3 m3{{2.0f, 0.0f, 1.0f}, {0.0f, 3.0f, 0.0f}, {1.0f, 0.0f, 4.0f}};
    // The second equation stands alone and gives y = 2; the other two are coupled through x and z.
    const Vector3f y = m3.Solve3({3.0f, 6.0f, 9.0f});
    EXPECT_NEAR(2.0f * y.x + 1.0f * y.z, 3.0f, 1e-5f);
    EXPECT_NEAR(3.0f * y.y, 6.0f, 1e-5f);
    EXPECT_NEAR(1.0f * y.x + 4.0f * y.z, 9.0f, 1e-5f);
}

TEST(SolverMatrix2D, TwoByTwoRoutesReadOnlyTheUpperLeftBlock)
{
    SolverMatrix3x3 m{{4.0f, 1.0f, Garbage}, {2.0f, 3.0f, Garbage}, {Garbage, Garbage, Garbage}};
    const Vector2f x = m.Solve2({8.0f, 7.0f});
    EXPECT_NEAR(4.0f * x.x + 2.0f * x.y, 8.0f, 1e-5f);
    EXPECT_NEAR(1.0f * x.x + 3.0f * x.y, 7.0f, 1e-5f);

    // Filled with NaN beforehand, so an entry that Inverse2 fails to write shows up, including the
    // zeros of the third row and column.
    SolverMatrix3x3 out{{Garbage, Garbage, Garbage}, {Garbage, Garbage, Garbage}, {Garbage, Garbage, Garbage}};
    m.Inverse2(out);
    EXPECT_NEAR(out.col1.x, 0.3f, 1e-6f);
    EXPECT_NEAR(out.col2.x, -0.2f, 1e-6f);
    EXPECT_NEAR(out.col1.y, -0.1f, 1e-6f);
    EXPECT_NEAR(out.col2.y, 0.4f, 1e-6f);
    EXPECT_EQ(out.col1.z, 0.0f);
    EXPECT_EQ(out.col2.z, 0.0f);
    EXPECT_EQ(out.col3, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(SolverMatrix2D, SymmetricInverseUsesTheUpperTriangle)
{
    const SolverMatrix3x3 m{{4.0f, 1.0f, 2.0f}, {1.0f, 5.0f, 3.0f}, {2.0f, 3.0f, 6.0f}};
    SolverMatrix3x3 inverse;
    m.SymmetricInverse3(inverse);
    // The matrix is symmetric, so its rows equal its columns, and each row times each column of
    // the inverse must give the identity.
    const Vector3f cols[3] = {inverse.col1, inverse.col2, inverse.col3};
    const Vector3f rows[3] = {{4.0f, 1.0f, 2.0f}, {1.0f, 5.0f, 3.0f}, {2.0f, 3.0f, 6.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Dot(rows[r], cols[c]), r == c ? 1.0f : 0.0f, 1e-5f) << r << c;

    // The lower triangle changes the determinant but no cofactor.
    SolverMatrix3x3 lowered = m;
    lowered.col1.y = 0.0f;  // a21
    SolverMatrix3x3 other;
    lowered.SymmetricInverse3(other);
    const float detFull = Dot(m.col1, Cross(m.col2, m.col3));
    const float detLowered = Dot(lowered.col1, Cross(lowered.col2, lowered.col3));
    EXPECT_NEAR(other.col1.x, inverse.col1.x * detFull / detLowered, 1e-5f);
    // The inverse stays symmetric although the input no longer is, and exactly so, without a
    // tolerance.
    EXPECT_EQ(other.col2.x, other.col1.y);
}

}  // namespace
