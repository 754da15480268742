// The two inverses of Matrix4x4f. Both leave an all-zero matrix and answer false on
// failure, never NaN: besides the singular tests of each method, an inverse that comes out
// with an infinite or NaN element (a pivot or determinant so small that its reciprocal
// overflows, or non-finite input) is also refused.

#include <cmath>
#include <utility>

#include "math/math_constants.h"
#include "math/matrix4x4.h"

namespace {

bool Fail(Matrix4x4f& out)
{
    for (float& element : out.data)
        element = 0.0f;
    return false;
}

bool AllFinite(const float (&values)[16])
{
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Eliminates column `column` from row `target` with the pivot row `pivot`: the left half
// from column + 1 on, the right half skipping the pivot row's exact zeros.
void Eliminate(float* target, const float* pivot, int column)
{
    const float factor = target[column] / pivot[column];
    for (int k = column + 1; k < 4; ++k)
        target[k] -= factor * pivot[k];
    for (int k = 4; k < 8; ++k)
        if (pivot[k] != 0.0f)
            target[k] -= factor * pivot[k];
}

}  // namespace

bool Matrix4x4f::InvertFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Four rows of eight: the matrix row, then the identity row.
    float rows[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            rows[row][column] = in.Get(row, column);
            rows[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Partial pivoting by comparing absolute values pairwise from the bottom.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return Fail(out);
    Eliminate(r1, r0, 0);
    Eliminate(r2, r0, 0);
    Eliminate(r3, r0, 0);

    if (std::fabs(r3[1]) > std::fabs(r2[1])) std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return Fail(out);
    Eliminate(r2, r1, 1);
    Eliminate(r3, r1, 1);

    if (std::fabs(r3[2]) > std::fabs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return Fail(out);
    Eliminate(r3, r2, 2);

    if (r3[3] == 0.0f)
        return Fail(out);

    // Back-substitution: each row reduced by the rows below it, then scaled by its pivot.
    float* ordered[4] = {r0, r1, r2, r3};
    for (int row = 3; row >= 0; --row) {
        float* current = ordered[row];
        for (int below = row + 1; below < 4; ++below) {
            const float factor = current[below];
            for (int k = 4; k < 8; ++k)
                current[k] -= ordered[below][k] * factor;
        }
        const float reciprocal = 1.0f / current[row];
        for (int k = 4; k < 8; ++k)
            current[k] *= reciprocal;
    }

    float result[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result[column * 4 + row] = ordered[row][column + 4];
    if (!AllFinite(result))
        return Fail(out);
    for (int i = 0; i < 16; ++i)
        out.data[i] = result[i];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);

    // The six products of the determinant, positive and negative accumulated apart.
    float positive = 0.0f;
    float negative = 0.0f;
    const float terms[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                            -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    for (float term : terms) {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float determinant = positive + negative;
    if (!(determinant * determinant >= Maths::SingularDeterminantTolerance))
        return Fail(out);

    const float reciprocal = 1.0f / determinant;
    float result[16];
    // Inverse 3x3: the adjugate over the determinant (column-major).
    result[0] = (m11 * m22 - m21 * m12) * reciprocal;
    result[1] = -(m10 * m22 - m20 * m12) * reciprocal;
    result[2] = (m10 * m21 - m20 * m11) * reciprocal;
    result[4] = -(m01 * m22 - m21 * m02) * reciprocal;
    result[5] = (m00 * m22 - m20 * m02) * reciprocal;
    result[6] = -(m00 * m21 - m20 * m01) * reciprocal;
    result[8] = (m01 * m12 - m11 * m02) * reciprocal;
    result[9] = -(m00 * m12 - m10 * m02) * reciprocal;
    result[10] = (m00 * m11 - m10 * m01) * reciprocal;
    // Translation: -(inverse 3x3 x translation); row 3 = (0, 0, 0, 1).
    const float tx = in.data[12], ty = in.data[13], tz = in.data[14];
    result[12] = -(result[0] * tx + result[4] * ty + result[8] * tz);
    result[13] = -(result[1] * tx + result[5] * ty + result[9] * tz);
    result[14] = -(result[2] * tx + result[6] * ty + result[10] * tz);
    result[3] = 0.0f;
    result[7] = 0.0f;
    result[11] = 0.0f;
    result[15] = 1.0f;
    if (!AllFinite(result))
        return Fail(out);
    for (int i = 0; i < 16; ++i)
        out.data[i] = result[i];
    return true;
}
