// The transforms of both box forms: through a 4x4 matrix (math/aabb_transform.h) and
// through a position and a rotation (AABB's own members), and the box of a point set.

#include "math/aabb_transform.h"

#include <algorithm>
#include <cmath>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/quaternion.h"

namespace {

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    // A batch of one: the strides are simply the size of a single vector.
    Vector3f out;
    m.TransformPointsStrided(&p, sizeof(Vector3f), &out, sizeof(Vector3f), 1);
    return out;
}

// |R| e: the extents of a box of extents e after the rotation or linear map R.
Vector3f AbsoluteTimes(const Matrix3x3& r, const Vector3f& e)
{
    // The absolute values pick, for each output axis, the corner reaching furthest along it. A
    // quarter turn about z has first row (0, -1, 0), so extents (1, 2, 3) give x = 2 where the
    // signed row would give -2.
    return Vector3f(std::fabs(r.Get(0, 0)) * e.x + std::fabs(r.Get(0, 1)) * e.y + std::fabs(r.Get(0, 2)) * e.z,
                    std::fabs(r.Get(1, 0)) * e.x + std::fabs(r.Get(1, 1)) * e.y + std::fabs(r.Get(1, 2)) * e.z,
                    std::fabs(r.Get(2, 0)) * e.x + std::fabs(r.Get(2, 1)) * e.y + std::fabs(r.Get(2, 2)) * e.z);
}

// A running minimum and maximum, started from the infinity vector and its negation.
struct Extremes {
    // The first finite point replaces both bounds, so a single point yields zero extents.
    Vector3f min = Maths::InfinityVector;
    Vector3f max = -Maths::InfinityVector;

    void Add(const Vector3f& p)
    {
        // The running value is the first argument, so a NaN coordinate compares false and leaves
        // the bound as it was.
        min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    // Needs at least one Add before it: untouched bounds would sum +inf and -inf into a NaN
    // centre.
    AABB Midpoint() const { return AABB((max + min) * 0.5f, (max - min) * 0.5f); }
};

}  // namespace

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    // Translation reaches the centre only; the extents see just the 3x3 part.
    return AABB(TransformPoint(m, box.center), AbsoluteTimes(Matrix3x3::FromMatrix4x4(m), box.extents));
}

AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    Extremes extremes;
    for (const Vector3f& corner : corners)
        extremes.Add(TransformPoint(m, corner));
    return extremes.Midpoint();
}

MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m)
{
    Extremes extremes;
    // Same bit numbering as AABB::GetCorners, but read straight from min and max, which avoids
    // rounding through a centre form.
    for (int i = 0; i < 8; ++i)
        extremes.Add(TransformPoint(m, Vector3f((i & 1) != 0 ? box.max.x : box.min.x,
                                                (i & 2) != 0 ? box.max.y : box.min.y,
                                                (i & 4) != 0 ? box.max.z : box.min.z)));
    return MinMaxAABB(extremes.min, extremes.max);
}

AABB AABB::TransformByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    const Matrix3x3 r = Matrix3x3::FromQuaternion(rotation);
    // Rotation comes before the translation, and the inverse below undoes them in reverse order.
    return AABB(r.MultiplyVector(box.center) + position, AbsoluteTimes(r, box.extents));
}

AABB AABB::InverseTransformByPositionRotation(const AABB& box, const Vector3f& position,
                                              const Quaternionf& rotation)
{
    // The conjugate is the inverse rotation only for a unit quaternion. A round trip restores the
    // centre up to rounding but can grow the extents: (1, 1) turned 45 degrees about z becomes
    // about (1.41, 1.41), and turning back gives (2, 2).
    const Matrix3x3 r = Matrix3x3::FromQuaternion(Conjugate(rotation));
    return AABB(r.MultiplyVector(box.center - position), AbsoluteTimes(r, box.extents));
}

AABB AABB::FromPointsTransformed(const Matrix4x4f& m, const Vector3f* points, size_t count)
{
    // Returning early keeps the untouched infinite bounds away from Midpoint.
    if (points == nullptr || count == 0)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Maths::InfinityVector);
    Extremes extremes;
    // Tested once for the whole list; a matrix within the tolerance has its small difference from
    // the identity dropped.
    if (m.IsIdentity(Maths::LookRotationEpsilon)) {
        for (size_t i = 0; i < count; ++i)
            extremes.Add(points[i]);
    } else {
        for (size_t i = 0; i < count; ++i)
            extremes.Add(TransformPoint(m, points[i]));
    }
    return extremes.Midpoint();
}
