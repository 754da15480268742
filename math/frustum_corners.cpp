/*
 * Builds corner sets from one shared table of quad signs, so near, far and pyramid base corners
 * come out in the same order.
 */
#include "math/frustum_corners.h"

#include "math/projected_point.h"

namespace {

// The four normalized device x, y pairs of a quad, in corner order.
constexpr float QuadX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float QuadY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};

}  // namespace

void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i) {
        const float z = i < 4 ? -1.0f : 1.0f;
        // i & 3 runs through the quad twice: i = 6 takes entry 2 at z = +1, the far (+1, +1)
        // corner.
        corners[i] = ProjectPointGuarded(inverseViewProjection, Vector3f(QuadX[i & 3], QuadY[i & 3], z));
    }
}

void InterpolateFrustumCorners(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    // Both ends of an edge are read for two outputs, so writing straight to out would spoil
    // corners when they are the same array.
    Vector3f slice[8];
    for (int k = 0; k < 4; ++k) {
        slice[k] = corners[k] * (1.0f - a) + corners[4 + k] * a;
        slice[4 + k] = corners[k] * (1.0f - b) + corners[4 + k] * b;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = slice[i];
}

void CalculatePyramidCorners(float distance, float divisor, const Matrix4x4f& m, Vector3f out[5])
{
    // Distance 10 with divisor 2 gives a base of half-width 5 at z = 10.
    const float half = distance / divisor;
    Vector3f base[4];
    for (int k = 0; k < 4; ++k)
        base[k] = Vector3f(QuadX[k] * half, QuadY[k] * half, distance);
    out[0] = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    m.TransformPointsStrided(base, sizeof(Vector3f), out + 1, sizeof(Vector3f), 4);
}
