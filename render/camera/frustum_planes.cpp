/*
 * Derives frustum planes from a clip matrix and normalises vectors that may be degenerate, using
 * no shared state.
 */
#include "render/camera/frustum_planes.h"

#include <cmath>

namespace {

// A point is inside when -w <= x <= w, so w + x >= 0 is the left plane and w - x >= 0 the right
// one; inside points therefore have non-negative distances.
Plane PlaneFromRows(const Matrix4x4f& m, int row, float sign)
{
    const float a = m.Get(3, 0) + sign * m.Get(row, 0);
    const float b = m.Get(3, 1) + sign * m.Get(row, 1);
    const float c = m.Get(3, 2) + sign * m.Get(row, 2);
    const float d = m.Get(3, 3) + sign * m.Get(row, 3);
    const float length = std::sqrt(a * a + b * b + c * c);
    if (length == 0.0f)
        return Plane(a, b, c, d);
    return Plane(a / length, b / length, c / length, d / length);
}

}  // namespace

void ExtractFrustumPlanes(const Matrix4x4f& matrix, Plane planes[6])
{
    planes[FrustumPlane::Left] = PlaneFromRows(matrix, 0, 1.0f);
    planes[FrustumPlane::Right] = PlaneFromRows(matrix, 0, -1.0f);
    planes[FrustumPlane::Bottom] = PlaneFromRows(matrix, 1, 1.0f);
    planes[FrustumPlane::Top] = PlaneFromRows(matrix, 1, -1.0f);
    planes[FrustumPlane::Near] = PlaneFromRows(matrix, 2, 1.0f);
    planes[FrustumPlane::Far] = PlaneFromRows(matrix, 2, -1.0f);
}

Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A NaN length fails this comparison as well, so it also yields the fallback.
    if (length > NormalizationEpsilon)
        return Vector3f(v.x / length, v.y / length, v.z / length);
    return fallback;
}
