#pragma once
// Matrix3x3: nine 32-bit floats, column-major (row r, column c at element c * 3 + r).
// Vectors are columns, and A x B applies B first. Default-constructed it is the identity.

#include "math/quaternion.h"
#include "math/vector3.h"

struct Matrix4x4f;

struct Matrix3x3 {
    float data[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& Get(int row, int column) { return data[column * 3 + row]; }
    float Get(int row, int column) const { return data[column * 3 + row]; }

    // The upper-left 3x3 of m.
    static Matrix3x3 FromMatrix4x4(const Matrix4x4f& m);

    Matrix3x3& SetIdentity();

    // this = this x diag(s.x, s.y, s.z): column 0 times s.x, column 1 times s.y, column 2
    // times s.z.
    Matrix3x3& Scale(const Vector3f& s);

    // this = this x other.
    Matrix3x3& MultiplyAssign(const Matrix3x3& other);

    // this x v.
    Vector3f MultiplyVector(const Vector3f& v) const;

    // this = transpose(inverse(this)), through Matrix4x4f::InvertFull of the widened matrix.
    // A singular matrix becomes all zeros and the answer is false.
    bool InvertTranspose();

    // The rotation matrix of q (not normalised first).
    static Matrix3x3 FromQuaternion(const Quaternionf& q);

    // The unit quaternion of a rotation matrix.
    Quaternionf ToQuaternion() const;

    // Columns (right, up, forward) with forward along the given forward and up as close to
    // the given up as possible. A forward shorter than Maths::LookRotationEpsilon, or one
    // parallel to up, makes out the identity and answers false; a basis that does not come
    // out orthonormal answers false and leaves out unchanged.
    static bool LookRotation(const Vector3f& forward, const Vector3f& up, Matrix3x3& out);

    // The rotation taking from to to (both expected unit): the identity when they are
    // parallel, a half turn about an axis perpendicular to from when they are opposite.
    static Matrix3x3 FromToRotation(const Vector3f& from, const Vector3f& to);

    // The rotation by angle radians about the unit axis.
    static Matrix3x3 FromAxisAngle(const Vector3f& axis, float angle);

    // Ry(y) x Rx(x) x Rz(z): the matrix of rotation order 4 (z, then x, then y).
    static Matrix3x3 FromEulerOrder4(const Vector3f& euler);
};

static_assert(sizeof(Matrix3x3) == 36, "Matrix3x3 is nine packed floats");
