/*
 * Solves and inverts the small matrices by Cramer's rule and cofactors, with one determinant per
 * call. The reciprocal determinant multiplies every computed entry, which is how a factor of 0
 * clears the whole result.
 */
#include "modules/physics2d/engine/solver_matrix2d.h"

namespace {

// Tests for exact zero only, so a nearly singular matrix still gets its large inverse.
float InverseOrZero(float det) { return det != 0.0f ? 1.0f / det : 0.0f; }

float Det2(float a11, float a12, float a21, float a22) { return a11 * a22 - a12 * a21; }

}  // namespace

SolverMatrix2x2 SolverMatrix2x2::Inverse() const
{
    const float det = InverseOrZero(Det2(col1.x, col2.x, col1.y, col2.y));
    SolverMatrix2x2 out;
    out.col1 = {det * col2.y, -det * col1.y};
    out.col2 = {-det * col2.x, det * col1.x};
    return out;
}

// Columns (2, 0) and (0, 4) with b = (6, 8) have determinant 8 and give (24 / 8, 16 / 8) = (3, 2).
Vector2f SolverMatrix2x2::Solve(const Vector2f& b) const
{
    const float det = InverseOrZero(Det2(col1.x, col2.x, col1.y, col2.y));
    return {det * (col2.y * b.x - col2.x * b.y), det * (col1.x * b.y - col1.y * b.x)};
}

// Each component is the determinant with b put in place of that component's column, written as a
// triple product.
Vector3f SolverMatrix3x3::Solve3(const Vector3f& b) const
{
    const float det = InverseOrZero(Dot(col1, Cross(col2, col3)));
    return {det * Dot(b, Cross(col2, col3)), det * Dot(col1, Cross(b, col3)), det * Dot(col1, Cross(col2, b))};
}

Vector2f SolverMatrix3x3::Solve2(const Vector2f& b) const
{
    const float det = InverseOrZero(Det2(col1.x, col2.x, col1.y, col2.y));
    return {det * (col2.y * b.x - col2.x * b.y), det * (col1.x * b.y - col1.y * b.x)};
}

void SolverMatrix3x3::Inverse2(SolverMatrix3x3& out) const
{
    const float det = InverseOrZero(Det2(col1.x, col2.x, col1.y, col2.y));
    // out must not be this matrix: the next line still reads col1 and col2.
    out.col1 = {det * col2.y, -det * col1.y, 0.0f};
    out.col2 = {-det * col2.x, det * col1.x, 0.0f};
    out.col3 = {0.0f, 0.0f, 0.0f};
}

void SolverMatrix3x3::SymmetricInverse3(SolverMatrix3x3& out) const
{
    const float det = InverseOrZero(Dot(col1, Cross(col2, col3)));
    // The upper triangle: a11 a12 a13 / a22 a23 / a33.
    const float a11 = col1.x, a12 = col2.x, a13 = col3.x;
    // All entries are read before out is written, so out may be this matrix itself.
    const float a22 = col2.y, a23 = col3.y, a33 = col3.z;
    out.col1.x = det * (a22 * a33 - a23 * a23);
    out.col1.y = det * (a13 * a23 - a12 * a33);
    out.col1.z = det * (a12 * a23 - a13 * a22);
    // The inverse of a symmetric matrix is symmetric, so the lower entries are mirrored instead of
    // computed again.
    out.col2.x = out.col1.y;
    out.col2.y = det * (a11 * a33 - a13 * a13);
    out.col2.z = det * (a13 * a12 - a11 * a23);
    out.col3.x = out.col1.z;
    out.col3.y = out.col2.z;
    out.col3.z = det * (a11 * a22 - a12 * a12);
}
