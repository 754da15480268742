#include "math/sphere_intersection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"

namespace {

const AABB UnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

}  // namespace

TEST(IntersectSphereAABB, ComparesTheDistanceStrictly)
{
    EXPECT_FALSE(IntersectSphereAABB(UnitBox, Sphere(Vector3f(3.0f, 0.0f, 0.0f), 2.0f)));  // touches the face
    EXPECT_TRUE(IntersectSphereAABB(UnitBox, Sphere(Vector3f(3.0f, 0.0f, 0.0f), 2.01f)));
    EXPECT_TRUE(IntersectSphereAABB(UnitBox, Sphere(Vector3f(0.5f, 0.0f, 0.0f), 0.01f)));  // inside
    // Beyond a corner the distance is to the corner: sqrt(3) from (2, 2, 2).
    EXPECT_FALSE(IntersectSphereAABB(UnitBox, Sphere(Vector3f(2.0f, 2.0f, 2.0f), 1.73f)));
    EXPECT_TRUE(IntersectSphereAABB(UnitBox, Sphere(Vector3f(2.0f, 2.0f, 2.0f), 1.74f)));
}

TEST(IntersectSphereTransformedAABB, RigidAndUniformlyScaledBoxesAreTestedInTheirOwnFrame)
{
    // A box at (10, 0, 0), turned a quarter about z, then scaled by 2 (flag 1) or not (flag 0).
    const Quaternionf quarter(0.0f, 0.0f, std::sin(Maths::Pi / 4.0f), std::cos(Maths::Pi / 4.0f));
    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 1.0f));  // long along local x = world y
    struct Case {
        float scale;
        uint32_t flags;
        Sphere sphere;
        bool hits;
    };
    const Case cases[] = {
        {1.0f, 0u, Sphere(Vector3f(10.0f, 2.9f, 0.0f), 1.0f), true},   // world half length along y is 2
        {1.0f, 0u, Sphere(Vector3f(10.0f, 3.1f, 0.0f), 1.0f), false},
        {1.0f, 0u, Sphere(Vector3f(11.9f, 0.0f, 0.0f), 1.0f), true},   // half width along x is 1
        {1.0f, 0u, Sphere(Vector3f(12.1f, 0.0f, 0.0f), 1.0f), false},
        {2.0f, TransformTypeUniformScale, Sphere(Vector3f(10.0f, 4.9f, 0.0f), 1.0f), true},  // scaled: 4
        {2.0f, TransformTypeUniformScale, Sphere(Vector3f(10.0f, 5.1f, 0.0f), 1.0f), false},
        {2.0f, TransformTypeUniformScale, Sphere(Vector3f(12.0f, 0.0f, 2.9f), 1.0f), true},  // and 2 along z
        {2.0f, TransformTypeUniformScale, Sphere(Vector3f(12.0f, 0.0f, 3.1f), 1.0f), false},
    };
    for (const Case& c : cases) {
        Matrix4x4f m;
        m.SetTRS(Vector3f(10.0f, 0.0f, 0.0f), quarter, Vector3f(c.scale, c.scale, c.scale));
        EXPECT_EQ(IntersectSphereTransformedAABB(box, m, c.flags, c.sphere), c.hits)
            << c.sphere.center.x << " " << c.sphere.center.y << " " << c.sphere.center.z;
    }
}

TEST(IntersectSphereTransformedAABB, NonUniformScaleMeasuresTheBoxAlongItsAxes)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(0.0f, 5.0f, 0.0f), Quaternionf::Identity(), Vector3f(3.0f, 1.0f, 0.5f));
    const AABB box(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));  // world x in [0, 6]
    const uint32_t flags = TransformTypeNonUniformScale;
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(3.0f, 5.0f, 0.0f), 0.1f)));  // centre
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(6.9f, 5.0f, 0.0f), 1.0f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(7.1f, 5.0f, 0.0f), 1.0f)));
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(3.0f, 5.0f, 1.4f), 1.0f)));  // z half 0.5
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(3.0f, 5.0f, 1.6f), 1.0f)));
    // Off a corner the excesses add as squares: (0.8, 0.8) away from the corner is 1.13 away.
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(6.8f, 6.8f, 0.0f), 1.1f)));
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(6.8f, 6.8f, 0.0f), 1.2f)));
}

TEST(IntersectSphereTransformedAABB, SkewedBoxesAreMeasuredAlongTheirFaceNormals)
{
    // Columns (1, 0, 0) and (1, 1, 0): a parallelogram whose slanted faces have the normal
    // (1, -1, 0) / sqrt 2 and whose top and bottom are y = +-1.
    Matrix4x4f m;
    m.SetColumns3x3(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const uint32_t flags = TransformTypeNonUniformScale;
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(0.0f, 1.9f, 0.0f), 1.0f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(0.0f, 2.1f, 0.0f), 1.0f)));
    // The slanted face x - y = 1 lies sqrt 2 / 2 from the origin along its normal: a sphere
    // at (2, 0, 0) is 1 / sqrt 2 = 0.707 beyond it, while the unskewed column measure would
    // put the face at x = 2.
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(2.0f, 0.0f, 0.0f), 0.72f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(2.0f, 0.0f, 0.0f), 0.69f)));
    // A sphere holding the box centre hits at once.
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, flags, Sphere(Vector3f(0.1f, 0.0f, 0.0f), 0.2f)));
}
