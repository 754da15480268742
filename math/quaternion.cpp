/*
 * Implements the quaternion operations that need square roots, trigonometry or matrices.
 * Normalize, AngleBetween and Slerp work directly on the four components through Dot. The others
 * go through Matrix3x3, which does the geometry, and those that answer a rotation convert the
 * result back with ToQuaternion.
 */
#include "math/quaternion.h"

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"

Quaternionf Normalize(const Quaternionf& q)
{
    // A zero quaternion makes this infinite and the products NaN, so callers must pass a non-zero
    // one.
    const float inverseLength = 1.0f / std::sqrt(Dot(q, q));
    return Quaternionf(q.x * inverseLength, q.y * inverseLength, q.z * inverseLength, q.w * inverseLength);
}

Vector3f Quaternionf::RotateVector(const Quaternionf& q, const Vector3f& v)
{
    return Matrix3x3::FromQuaternion(q).MultiplyVector(v);
}

float Quaternionf::AngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    // For unit inputs the dot product is the cosine of half the angle, hence the doubling: 0.7071
    // gives 45 degrees, so 90. The absolute value treats q and -q as one rotation, and the cap
    // keeps acos from giving NaN when rounding lifts the dot above 1.
    return 2.0f * std::acos(std::fmin(std::fabs(Dot(a, b)), 1.0f));
}

Quaternionf Quaternionf::Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f) {
        // Negating all four components keeps the rotation but brings it onto a's side, so the path
        // is the short one.
        target = Quaternionf(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    // Close to d = 1 the sine of theta nears 0 and the division breaks down, so such pairs take
    // the linear path below. Here, d = 0 and t = 0.5 give theta 90 degrees and both weights
    // 0.7071.
    if (d < Maths::SlerpThreshold) {
        const float theta = std::acos(d);
        const float scaleA = std::sin((1.0f - t) * theta);
        const float scaleB = std::sin(t * theta);
        const float inverseSine = 1.0f / std::sin(theta);
        return Quaternionf((a.x * scaleA + target.x * scaleB) * inverseSine,
                           (a.y * scaleA + target.y * scaleB) * inverseSine,
                           (a.z * scaleA + target.z * scaleB) * inverseSine,
                           (a.w * scaleA + target.w * scaleB) * inverseSine);
    }
    // A straight blend cuts inside the unit sphere, so its length has to be restored.
    return Normalize(Quaternionf(a.x + t * (target.x - a.x), a.y + t * (target.y - a.y),
                                 a.z + t * (target.z - a.z), a.w + t * (target.w - a.w)));
}

Quaternionf Quaternionf::FromMatrix4x4(const Matrix4x4f& m)
{
    return Matrix3x3::FromMatrix4x4(m).ToQuaternion();
}

bool Quaternionf::LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3 basis;
    if (!Matrix3x3::LookRotation(forward, up, basis))
        return false;
    // Written only after success, which keeps the caller's value on failure.
    out = basis.ToQuaternion();
    return true;
}

Quaternionf Quaternionf::FromToRotation(const Vector3f& from, const Vector3f& to)
{
    return Matrix3x3::FromToRotation(from, to).ToQuaternion();
}

Quaternionf Quaternionf::FromToRotationSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    // Tested before dividing, so neither length below can be zero.
    if (fromLength < Maths::LookRotationEpsilon || toLength < Maths::LookRotationEpsilon)
        return Identity();
    return FromToRotation(from / fromLength, to / toLength);
}
