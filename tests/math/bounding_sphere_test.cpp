#include "math/bounding_sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/frustum_corners.h"
#include "math/matrix4x4.h"
#include "tests/math/math_expectations.h"

namespace {

// Frustum-slice corners: a near quad of half size nearHalf at z = 0 and a far quad of half
// size farHalf at z = -depth, in quad order.
void SliceCorners(float nearHalf, float farHalf, float depth, const Vector3f& offset, Vector3f corners[8])
{
    const float quadX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float quadY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        corners[k] = offset + Vector3f(quadX[k] * nearHalf, quadY[k] * nearHalf, 0.0f);
        corners[4 + k] = offset + Vector3f(quadX[k] * farHalf, quadY[k] * farHalf, -depth);
    }
}

void ExpectEncloses(const Vector3f corners[8], const Vector3f& center, float radius)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(Magnitude(corners[i] - center), radius * (1.0f + 1e-5f)) << "corner " << i;
}

}  // namespace

TEST(CircumsphereOfTetrahedron, PassesThroughTheFourPoints)
{
    struct Case {
        Vector3f center;
        float radius;
    };
    // The last case lies far from the origin, where the determinants would lose precision
    // without centring.
    const Case cases[] = {{{0.0f, 0.0f, 0.0f}, 1.0f}, {{1.0f, -2.0f, 3.0f}, 5.0f}, {{1000.0f, 2000.0f, -500.0f}, 3.0f}};
    for (const Case& c : cases) {
        const Vector3f points[4] = {
            c.center + Vector3f(c.radius, 0.0f, 0.0f),
            c.center + Vector3f(0.0f, c.radius, 0.0f),
            c.center + Vector3f(0.0f, 0.0f, -c.radius),
            c.center + Vector3f(-0.6f, -0.8f, 0.0f) * c.radius,
        };
        Vector3f center;
        float radius = 0.0f;
        CircumsphereOfTetrahedron(points, center, radius);
        const float tolerance = 1e-4f * (1.0f + Magnitude(c.center));
        EXPECT_TRUE(VectorNear(center, c.center, tolerance)) << c.radius;
        EXPECT_NEAR(radius, c.radius, tolerance);
    }
}

TEST(BoundingSphereOfCorners, TakesTheFarPairThenTheNearPairThenTheCircumsphere)
{
    Vector3f center;
    float radius = 0.0f;

    // Only corners 0, 3, 5 and 7 are read.
    Vector3f corners[8] = {};
    corners[0] = Vector3f(0.0f, 1.0f, 0.0f);
    corners[3] = Vector3f(0.0f, -1.0f, 0.0f);
    corners[5] = Vector3f(-2.0f, 0.0f, 0.0f);
    corners[7] = Vector3f(2.0f, 0.0f, 0.0f);
    BoundingSphereOfCorners(corners, center, radius);  // step 1: the sphere on 5-7 holds 0 and 3
    EXPECT_EQ(center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(radius, 2.0f);

    corners[0] = Vector3f(-2.0f, 0.0f, 5.0f);
    corners[3] = Vector3f(2.0f, 0.0f, 5.0f);
    corners[5] = Vector3f(0.0f, 1.0f, 5.0f);
    corners[7] = Vector3f(0.0f, -1.0f, 5.0f);
    BoundingSphereOfCorners(corners, center, radius);  // step 2: the sphere on 0-3 holds 5 and 7
    EXPECT_EQ(center, Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_FLOAT_EQ(radius, 2.0f);

    // A cube slice: neither pair's sphere holds the other pair, so the sphere passes through
    // all four, and by the slice's symmetry it holds every corner.
    SliceCorners(1.0f, 1.0f, 2.0f, Vector3f(), corners);
    BoundingSphereOfCorners(corners, center, radius);
    for (int i : {0, 3, 5, 7})
        EXPECT_NEAR(Magnitude(corners[i] - center), radius, 1e-4f) << i;
    ExpectEncloses(corners, center, radius);
}

TEST(BoundingSphereOfCorners, EnclosesTheSlicesOfAPerspectiveFrustum)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(50.0f, -20.0f, 10.0f));
    Matrix4x4f viewProjection;
    Matrix4x4f::Multiply(projection, view, viewProjection);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(viewProjection, inverse));
    Vector3f frustum[8];
    GetFrustumCorners(inverse, frustum);

    const float splits[] = {0.0f, 0.01f, 0.05f, 0.2f, 1.0f};
    for (int i = 0; i + 1 < 5; ++i) {
        Vector3f slice[8];
        InterpolateFrustumCorners(frustum, splits[i], splits[i + 1], slice);
        Vector3f center;
        float radius = 0.0f;
        BoundingSphereOfCorners(slice, center, radius);
        ExpectEncloses(slice, center, radius);
    }
}
