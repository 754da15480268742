#include "math/bounding_sphere.h"

#include <cmath>

#include "math/matrix4x4.h"

namespace {

// det of the 4x4 matrix whose row i is (c0[i], c1[i], c2[i], c3[i]).
float Determinant4(const float c0[4], const float c1[4], const float c2[4], const float c3[4])
{
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row) {
        m.Get(row, 0) = c0[row];
        m.Get(row, 1) = c1[row];
        m.Get(row, 2) = c2[row];
        m.Get(row, 3) = c3[row];
    }
    return m.Determinant();
}

}  // namespace

void CircumsphereOfTetrahedron(const Vector3f points[4], Vector3f& center, float& radius)
{
    // The determinants are taken about the points' mean: the sphere moves with its points,
    // and centred coordinates keep the squared lengths small, so far-away frusta lose no
    // precision in the cancellations. The mean is added back to the centre.
    const Vector3f mean = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
    float x[4], y[4], z[4], sqr[4];
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const Vector3f p = points[i] - mean;
        x[i] = p.x;
        y[i] = p.y;
        z[i] = p.z;
        sqr[i] = SqrMagnitude(p);
    }
    // Cramer's rule for the sphere |p|^2 - 2 centre . p + (|centre|^2 - r^2) = 0.
    const float a = Determinant4(x, y, z, one);
    const float dx = Determinant4(sqr, y, z, one);
    const float dy = -Determinant4(sqr, x, z, one);
    const float dz = Determinant4(sqr, x, y, one);
    const float c = Determinant4(sqr, x, y, z);
    const Vector3f local = Vector3f(dx, dy, dz) * (0.5f / a);
    center = local + mean;
    radius = std::sqrt(SqrMagnitude(local) - c / a);
}

void BoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p3 = corners[3];
    const Vector3f& p5 = corners[5];
    const Vector3f& p7 = corners[7];

    Vector3f candidate = (p5 + p7) * 0.5f;
    float sqrRadius = SqrMagnitude(p5 - candidate);
    if (SqrMagnitude(p0 - candidate) <= sqrRadius && SqrMagnitude(p3 - candidate) <= sqrRadius) {
        center = candidate;
        radius = std::sqrt(sqrRadius);
        return;
    }
    candidate = (p0 + p3) * 0.5f;
    sqrRadius = SqrMagnitude(p0 - candidate);
    if (SqrMagnitude(p5 - candidate) <= sqrRadius && SqrMagnitude(p7 - candidate) <= sqrRadius) {
        center = candidate;
        radius = std::sqrt(sqrRadius);
        return;
    }
    const Vector3f tetrahedron[4] = {p0, p3, p5, p7};
    CircumsphereOfTetrahedron(tetrahedron, center, radius);
}
