/*
 * Builds, combines and compares 4x4 transforms held as column-major floats. The Set methods
 * overwrite the whole matrix, while Scale, Translate and MultiplyAssign multiply on the right of
 * what is already there. They return *this so that calls chain, and the last call in a chain acts
 * first on a vector: SetTranslate(t).Scale(s) scales a point and then moves it. Rotations come
 * from Matrix3x3::FromQuaternion, widened by FromMatrix3x3, and translation or scale is written in
 * afterwards.
 */
#include "math/matrix4x4.h"

#include <cmath>

#include "math/matrix3x3.h"

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = Matrix4x4f();
    return *this;
}

Matrix4x4f& Matrix4x4f::Assign(const Matrix4x4f& other)
{
    for (int i = 0; i < 16; ++i)
        data[i] = other.data[i];
    return *this;
}

Matrix4x4f Matrix4x4f::FromMatrix3x3(const Matrix3x3& m)
{
    // Starts as the identity, so column 3 and row 3 are already right and the loop fills only the
    // 3x3 part.
    Matrix4x4f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = m.Get(row, column);
    return result;
}

Matrix4x4f Matrix4x4f::FromQuaternion(const Quaternionf& q)
{
    return FromMatrix3x3(Matrix3x3::FromQuaternion(q));
}

// ======== Products ========

Matrix4x4f& Matrix4x4f::MultiplyAssign(const Matrix4x4f& other)
{
    Matrix4x4f product;
    Multiply(*this, other, product);
    return Assign(product);
}

void Matrix4x4f::MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Row 3 is never written below and keeps its default (0, 0, 0, 1). The separate product lets
    // out be a or b, since both are read until the last element is done.
    Matrix4x4f product;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row) {
            float sum = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                        a.Get(row, 2) * b.Get(2, column);
            // Column 3 of b has an implied 1 at the bottom, so a's translation enters only here.
            // Two pure translations by (1, 2, 3) and (10, 0, 0) give (11, 2, 3).
            if (column == 3)
                sum += a.Get(row, 3);
            product.Get(row, column) = sum;
        }
    }
    out.Assign(product);
}

float Matrix4x4f::Determinant() const
{
    const float* m = data;
    // 2x2 minors of rows 2 and 3 (columns i, j), shared by the four cofactors of row 0.
    const float s01 = m[2] * m[7] - m[6] * m[3];
    const float s02 = m[2] * m[11] - m[10] * m[3];
    const float s03 = m[2] * m[15] - m[14] * m[3];
    const float s12 = m[6] * m[11] - m[10] * m[7];
    const float s13 = m[6] * m[15] - m[14] * m[7];
    const float s23 = m[10] * m[15] - m[14] * m[11];

    // Each cofactor expands along row 1 with its own column left out; the signs alternate in the
    // final sum. For diag(2, 3, 4, 1), s23 is 4, c0 is 12 and the determinant 24.
    const float c0 = m[5] * s23 - m[9] * s13 + m[13] * s12;
    const float c1 = m[1] * s23 - m[9] * s03 + m[13] * s02;
    const float c2 = m[1] * s13 - m[5] * s03 + m[13] * s01;
    const float c3 = m[1] * s12 - m[5] * s02 + m[9] * s01;
    return m[0] * c0 - m[4] * c1 + m[8] * c2 - m[12] * c3;
}

// ======== Construction ========

Matrix4x4f& Matrix4x4f::SetColumns3x3(const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    return SetTranslationAndAxes(Vector3f(), xAxis, yAxis, zAxis);
}

// For orthonormal vectors this is the inverse of SetColumns3x3 with the same arguments, because it
// is its transpose.
Matrix4x4f& Matrix4x4f::SetRows3x3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    SetIdentity();
    const Vector3f* rows[3] = {&row0, &row1, &row2};
    for (int row = 0; row < 3; ++row) {
        Get(row, 0) = rows[row]->x;
        Get(row, 1) = rows[row]->y;
        Get(row, 2) = rows[row]->z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationAndAxes(const Vector3f& position, const Vector3f& xAxis,
                                              const Vector3f& yAxis, const Vector3f& zAxis)
{
    const Vector3f* columns[4] = {&xAxis, &yAxis, &zAxis, &position};
    for (int column = 0; column < 4; ++column) {
        Get(0, column) = columns[column]->x;
        Get(1, column) = columns[column]->y;
        Get(2, column) = columns[column]->z;
        // Writing the bottom row here covers all sixteen elements, so no earlier SetIdentity is
        // needed.
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    data[0] = s.x;
    data[5] = s.y;
    data[10] = s.z;
    return *this;
}

// Column 3 is left alone, so an existing translation is not scaled.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    const float factors[3] = {s.x, s.y, s.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= factors[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    data[12] = t.x;
    data[13] = t.y;
    data[14] = t.z;
    return *this;
}

// t is measured along the matrix's own axes: after SetScale by 2, Translate by (1, 0, 0) moves by
// 2. Row 3 is included so that the product also holds for projections.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    *this = FromQuaternion(rotation);
    data[12] = position.x;
    data[13] = position.y;
    data[14] = position.z;
    return *this;
}

// Translation goes in after the scaling and stays unscaled: position (5, 0, 0), no rotation and
// scale 2 take the point (1, 0, 0) to (7, 0, 0).
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    *this = FromQuaternion(rotation);
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= factors[column];
    data[12] = position.x;
    data[13] = position.y;
    data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    *this = FromQuaternion(Conjugate(rotation));
    // Undoing the move comes before undoing the rotation, so the negated position must itself be
    // rotated to become column 3.
    const Vector3f p = -position;
    for (int row = 0; row < 3; ++row)
        Get(row, 3) = Get(row, 0) * p.x + Get(row, 1) * p.y + Get(row, 2) * p.z;
    return *this;
}

// ======== Queries and comparisons ========

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Each off-diagonal element is paired with its mirror once; listing a pair twice would swap it
    // back.
    const int pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto& pair : pairs) {
        const float kept = data[pair[0]];
        data[pair[0]] = data[pair[1]];
        data[pair[1]] = kept;
    }
    return *this;
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    return ApproximatelyEqual(*this, Matrix4x4f(), tolerance);
}

bool Matrix4x4f::ApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The negated comparison makes a NaN difference count as unequal, which includes two equal
    // infinities.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.data[i] - b.data[i]) <= tolerance))
            return false;
    return true;
}

ScaleClass Matrix4x4f::ClassifyScale(float tolerance) const
{
    float lengths[3];
    for (int column = 0; column < 3; ++column)
        lengths[column] = Get(0, column) * Get(0, column) + Get(1, column) * Get(1, column) +
                          Get(2, column) * Get(2, column);
    float smallest = lengths[0];
    float largest = lengths[0];
    for (int column = 1; column < 3; ++column) {
        smallest = std::fmin(smallest, lengths[column]);
        largest = std::fmax(largest, lengths[column]);
    }
    // These are squared lengths: with tolerance 0.01 a length of 1.004 passes (1.008) and 1.006
    // does not (1.012). Squaring also hides mirroring.
    if (1.0f - tolerance <= smallest && largest <= 1.0f + tolerance)
        return ScaleClass::NoScale;
    // The zero check guards the division. Column lengths 2, 2, 2 have ratio 1 and are uniform; 1,
    // 1, 2 have ratio 2 and are not.
    if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + tolerance)
        return ScaleClass::UniformScale;
    return ScaleClass::NonUniformScale;
}
