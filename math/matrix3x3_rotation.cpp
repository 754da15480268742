// The rotation constructions of Matrix3x3 and its conversion to a quaternion.

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix3x3.h"

Quaternionf Matrix3x3::ToQuaternion() const
{
    float q[4];  // x, y, z, w
    const float trace = Get(0, 0) + Get(1, 1) + Get(2, 2);
    // For a unit quaternion the trace is 4w² - 1, so a positive trace means |w| is above one half
    // and s stays above 1. The identity has trace 3: s is 2 and w comes out 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q[3] = 0.5f * s;
        s = 0.5f / s;
        q[0] = (Get(2, 1) - Get(1, 2)) * s;
        q[1] = (Get(0, 2) - Get(2, 0)) * s;
        q[2] = (Get(1, 0) - Get(0, 1)) * s;
    } else {
        // The axis of the largest diagonal element keeps the square root well away from 0.
        int i = Get(1, 1) > Get(0, 0) ? 1 : 0;
        if (Get(2, 2) > Get(i, i))
            i = 2;
        // i, j and k run cyclically, so one set of formulas serves all three axes. A half turn
        // about x, diag(1, -1, -1), has trace -1 and picks i = 0: s is 2, x comes out 1 and the
        // rest 0.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        float s = std::sqrt(Get(i, i) - Get(j, j) - Get(k, k) + 1.0f);
        q[i] = 0.5f * s;
        s = 0.5f / s;
        q[3] = (Get(k, j) - Get(j, k)) * s;
        q[j] = (Get(j, i) + Get(i, j)) * s;
        q[k] = (Get(k, i) + Get(i, k)) * s;
    }
    return Normalize(Quaternionf(q[0], q[1], q[2], q[3]));
}

bool Matrix3x3::LookRotation(const Vector3f& forward, const Vector3f& up, Matrix3x3& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < Maths::LookRotationEpsilon) {
        out.SetIdentity();
        return false;
    }
    const Vector3f f = forward / forwardLength;
    Vector3f r = Cross(up, f);
    const float rightLength = Magnitude(r);
    // The length is |up| times the sine of the angle between up and f, so a zero up ends here as
    // well as a parallel one.
    if (rightLength < Maths::LookRotationEpsilon) {
        out.SetIdentity();
        return false;
    }
    r /= rightLength;
    // f and r are perpendicular unit vectors, so u needs no division; its length is checked before
    // out is touched.
    const Vector3f u = Cross(f, r);
    if (std::fabs(SqrMagnitude(u) - 1.0f) > Maths::SmallEpsilon)
        return false;

    const Vector3f columns[3] = {r, u, f};
    for (int column = 0; column < 3; ++column) {
        out.Get(0, column) = columns[column].x;
        out.Get(1, column) = columns[column].y;
        out.Get(2, column) = columns[column].z;
    }
    return true;
}

Matrix3x3 Matrix3x3::FromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3 m;
    const float e = Dot(from, to);
    if (e > Maths::FromToParallelThreshold)
        return m;

    // Near -1 the cross product used further down shrinks to nothing and gives no axis, so the
    // half turn is built from from alone.
    if (e < Maths::FromToOppositeThreshold) {
        // Half turn: m = c c^T - from from^T - u u^T with u perpendicular to from and
        // c = u x from completing the basis.
        Vector3f u = Cross(from, Vector3f(1.0f, 0.0f, 0.0f));
        // When from lies along x the first cross product vanishes, so y is tried. For from = (1,
        // 0, 0), u is (0, 0, 1), c is (0, 1, 0) and m is diag(-1, 1, -1), which sends from to
        // -from.
        if (SqrMagnitude(u) < Maths::SmallEpsilon)
            u = Cross(from, Vector3f(0.0f, 1.0f, 0.0f));
        u = Normalize(u);
        const Vector3f c = Cross(u, from);
        const float cv[3] = {c.x, c.y, c.z};
        const float fv[3] = {from.x, from.y, from.z};
        const float uv[3] = {u.x, u.y, u.z};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = cv[row] * cv[column] - fv[row] * fv[column] - uv[row] * uv[column];
        return m;
    }

    const Vector3f v = Cross(from, to);
    // For unit inputs this is (1 - cos) / sin², and m is e I + h v v^T plus the cross-product
    // matrix of v. From x to y: e = 0, v = (0, 0, 1), h = 1, and column 0 becomes (0, 1, 0).
    const float h = (1.0f - e) / Dot(v, v);
    const float hvx = h * v.x;
    const float hvz = h * v.z;
    const float hvxy = hvx * v.y;
    const float hvxz = hvx * v.z;
    const float hvyz = hvz * v.y;
    m.Get(0, 0) = e + hvx * v.x;
    m.Get(0, 1) = hvxy - v.z;
    m.Get(0, 2) = hvxz + v.y;
    m.Get(1, 0) = hvxy + v.z;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(1, 2) = hvyz - v.x;
    m.Get(2, 0) = hvxz - v.y;
    m.Get(2, 1) = hvyz + v.x;
    m.Get(2, 2) = e + hvz * v.z;
    return m;
}

Matrix3x3 Matrix3x3::FromAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;

    // Mirrored elements share the t term and differ in the sign of the s term. A quarter turn
    // about z gives (1, 0) = 1 and (0, 1) = -1, taking x to y.
    Matrix3x3 m;
    m.Get(0, 0) = x * x * t + c;
    m.Get(1, 1) = y * y * t + c;
    m.Get(2, 2) = z * z * t + c;
    m.Get(0, 1) = t * x * y - z * s;
    m.Get(1, 0) = t * x * y + z * s;
    m.Get(0, 2) = t * x * z + y * s;
    m.Get(2, 0) = t * x * z - y * s;
    m.Get(1, 2) = t * y * z - x * s;
    m.Get(2, 1) = t * y * z + x * s;
    return m;
}

Matrix3x3 Matrix3x3::FromEulerOrder4(const Vector3f& euler)
{
    const float cx = std::cos(euler.x);
    const float sx = std::sin(euler.x);
    const float cy = std::cos(euler.y);
    const float sy = std::sin(euler.y);
    const float cz = std::cos(euler.z);
    const float sz = std::sin(euler.z);

    // When x is a quarter turn, cx is 0 and the remaining elements depend only on y - z, so
    // different y and z pairs can give the same matrix.
    Matrix3x3 m;
    m.Get(0, 0) = cy * cz + sy * sx * sz;
    m.Get(1, 0) = cx * sz;
    m.Get(2, 0) = cy * sx * sz - sy * cz;
    m.Get(0, 1) = sy * sx * cz - cy * sz;
    m.Get(1, 1) = cx * cz;
    m.Get(2, 1) = sy * sz + cy * sx * cz;
    m.Get(0, 2) = sy * cx;
    m.Get(1, 2) = -sx;
    m.Get(2, 2) = cy * cx;
    return m;
}
