/*
 * Implements 3x3 operations on column-major storage, where element (row, column) is data[row + 3 *
 * column]. Vectors are columns multiplied from the right, so in a product the right-hand matrix
 * acts first. The inverse is borrowed from Matrix4x4f.
 */
#include "math/matrix3x3.h"

#include "math/matrix4x4.h"

// Keeps the upper-left 3x3 part; the translation column and the bottom row are dropped.
Matrix3x3 Matrix3x3::FromMatrix4x4(const Matrix4x4f& m)
{
    Matrix3x3 result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = m.Get(row, column);
    return result;
}

Matrix3x3& Matrix3x3::SetIdentity()
{
    *this = Matrix3x3();
    return *this;
}

// Multiplies whole columns, which equals this matrix times diag(s): the scale acts on a vector
// before the existing transform.
Matrix3x3& Matrix3x3::Scale(const Vector3f& s)
{
    const float factors[3] = {s.x, s.y, s.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= factors[column];
    return *this;
}

Matrix3x3& Matrix3x3::MultiplyAssign(const Matrix3x3& other)
{
    // Every product element needs a full row of the old values, so the result is built aside; this
    // also allows other to be this matrix.
    Matrix3x3 product;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            product.Get(row, column) = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) +
                                       Get(row, 2) * other.Get(2, column);
    *this = product;
    return *this;
}

Vector3f Matrix3x3::MultiplyVector(const Vector3f& v) const
{
    return Vector3f(data[0] * v.x + data[3] * v.y + data[6] * v.z,
                    data[1] * v.x + data[4] * v.y + data[7] * v.z,
                    data[2] * v.x + data[5] * v.y + data[8] * v.z);
}

// The inverse transpose keeps normals perpendicular to surfaces under uneven scale: diag(2, 1, 1)
// becomes diag(0.5, 1, 1). The nine elements are overwritten even when the result is false, so
// callers must check it before using them.
bool Matrix3x3::InvertTranspose()
{
    Matrix4x4f wide = Matrix4x4f::FromMatrix3x3(*this);
    const bool inverted = Matrix4x4f::InvertFull(wide, wide);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = wide.Get(column, row);
    return inverted;
}

// Expects a unit quaternion and does not normalise. Each term is a product of two components, so q
// and -q give the same matrix. A quarter turn about z has zz = wz = 1, so the first column is (0,
// 1, 0): x turns to y.
Matrix3x3 Matrix3x3::FromQuaternion(const Quaternionf& q)
{
    const float x2 = q.x * 2.0f;
    const float y2 = q.y * 2.0f;
    const float z2 = q.z * 2.0f;
    const float xx = q.x * x2;
    const float yy = q.y * y2;
    const float zz = q.z * z2;
    const float xy = q.x * y2;
    const float xz = q.x * z2;
    const float yz = q.y * z2;
    const float wx = q.w * x2;
    const float wy = q.w * y2;
    const float wz = q.w * z2;

    Matrix3x3 m;
    m.data[0] = 1.0f - (yy + zz);
    m.data[1] = xy + wz;
    m.data[2] = xz - wy;
    m.data[3] = xy - wz;
    m.data[4] = 1.0f - (xx + zz);
    m.data[5] = yz + wx;
    m.data[6] = xz + wy;
    m.data[7] = yz - wx;
    m.data[8] = 1.0f - (xx + yy);
    return m;
}
