/*
 * Rays with hand-computed answers are fired at one triangle, one box and one plane, and both the
 * returned flag and the parameter t, where origin + t * direction meets the shape, are checked.
 * Triangle and box rays also go through the Raycast variants, which must agree. Outputs are preset
 * to sentinel values, so a miss that writes to them shows up.
 */
#include "math/ray_intersection.h"

#include <gtest/gtest.h>

namespace {

// The triangle lies in z = 0 with legs of 2, so a ray along z through (x, y) has u = x / 2 and v =
// y / 2. The point (1.1, 1.0) gives 0.55 + 0.5 = 1.05 and misses.
const Vector3f A(0.0f, 0.0f, 0.0f);
const Vector3f B(2.0f, 0.0f, 0.0f);
const Vector3f C(0.0f, 2.0f, 0.0f);

// The arguments are centre and half extents, so the box runs from -1 to 1 on each axis.
const AABB UnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

}  // namespace

TEST(IntersectRayTriangle, HitsFromEitherSide)
{
    float fromAbove = -1.0f;
    ASSERT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0.5f, 3.0f), Vector3f(0.0f, 0.0f, -1.0f)), A, B, C, fromAbove));
    EXPECT_FLOAT_EQ(fromAbove, 3.0f);
    float fromBelow = -1.0f;
    ASSERT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0.5f, -2.0f), Vector3f(0.0f, 0.0f, 2.0f)), A, B, C, fromBelow));
    EXPECT_FLOAT_EQ(fromBelow, 1.0f);  // in units of the direction
    // The vertices are passed in reverse, so the hit must not depend on the winding either.
    EXPECT_TRUE(RaycastTriangle(Ray(Vector3f(0.5f, 0.5f, -2.0f), Vector3f(0.0f, 0.0f, 1.0f)), C, B, A));
}

TEST(IntersectRayTriangle, MissesLeaveTheParameterAlone)
{
    const Ray cases[] = {
        Ray(Vector3f(-0.1f, 0.5f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)),  // u < 0
        Ray(Vector3f(0.5f, -0.1f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)),  // v < 0
        Ray(Vector3f(1.1f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)),   // u + v > 1
        Ray(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)),    // triangle behind the ray
        Ray(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)),    // parallel, in its plane
        Ray(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(1.0f, 1.0f, 1e-7f)),   // parallel within the epsilon
    };
    for (const Ray& ray : cases) {
        float t = 42.0f;
        EXPECT_FALSE(IntersectRayTriangle(ray, A, B, C, t)) << ray.origin.x << " " << ray.direction.z;
        EXPECT_EQ(t, 42.0f);
        EXPECT_FALSE(RaycastTriangle(ray, A, B, C));
    }
}

TEST(IntersectRayAABB, GivesEntryAndExitParameters)
{
    struct Case {
        Ray ray;
        float tNear;
        float tFar;
    };
    // The near parameter may be negative: from y = 0.5 with direction -2, the face y = 1 lies at t
    // = -0.25 and the face y = -1 at t = 0.75.
    const Case cases[] = {
        {Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), -1.0f, 1.0f},    // from inside
        {Ray(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)), -0.25f, 0.75f},  // inside, long direction
        {Ray(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), 4.0f, 6.0f},    // from outside
        {Ray(Vector3f(-3.0f, -3.0f, 0.5f), Vector3f(1.0f, 1.0f, 0.0f)), 2.0f, 4.0f},   // diagonal
    };
    for (const Case& c : cases) {
        float tNear = 0.0f;
        float tFar = 0.0f;
        ASSERT_TRUE(IntersectRayAABB(c.ray, UnitBox, tNear, tFar)) << c.ray.origin.x;
        EXPECT_FLOAT_EQ(tNear, c.tNear);
        EXPECT_FLOAT_EQ(tFar, c.tFar);
        float raycastNear = 0.0f;
        EXPECT_TRUE(RaycastAABB(c.ray, UnitBox, raycastNear));
        EXPECT_FLOAT_EQ(raycastNear, c.tNear);
    }
}

TEST(IntersectRayAABB, MissesAndZeroDirectionComponents)
{
    // A ray hits only if its slab intervals overlap and do not end behind it. The second one is
    // inside the x slab for t in [4, 6] but inside the y slab for t in [-1, 1], so it misses.
    const Ray misses[] = {
        Ray(Vector3f(-5.0f, 2.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)),   // passes above, parallel slab outside
        Ray(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)),   // passes beside
        Ray(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)),    // box behind the ray
        Ray(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)),    // no direction, outside
    };
    for (const Ray& ray : misses) {
        float tNear = 42.0f;
        float tFar = 43.0f;
        EXPECT_FALSE(IntersectRayAABB(ray, UnitBox, tNear, tFar)) << ray.origin.x << " " << ray.origin.y;
        EXPECT_EQ(tNear, 42.0f);
        EXPECT_EQ(tFar, 43.0f);
    }
    // Parallel to two slabs and inside them: only the third slab bounds the ray.
    float tNear = 0.0f;
    float tFar = 0.0f;
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(0.5f, -0.5f, -4.0f), Vector3f(0.0f, 0.0f, 1.0f)), UnitBox, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 3.0f);
    EXPECT_FLOAT_EQ(tFar, 5.0f);
    // Parallel and lying on either face of a slab: the same answer from both faces.
    for (float y : {-1.0f, 1.0f}) {
        // With y on a face and no y direction, dividing distance by direction would give 0 / 0, a
        // NaN that could make one face behave unlike the other.
        ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-4.0f, y, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), UnitBox, tNear, tFar))
            << y;
        EXPECT_FLOAT_EQ(tNear, 3.0f);
        EXPECT_FLOAT_EQ(tFar, 5.0f);
    }
}

TEST(IntersectRayPlane, AnswersWhetherThePlaneLiesAhead)
{
    const Plane floor(0.0f, 1.0f, 0.0f, 2.0f);  // y = -2
    float t = 0.0f;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)), floor, t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    // False alone does not tell a plane behind the ray from a parallel one; only the former writes
    // t, here (-2 - 2) / 1 = -4.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), floor, t));
    EXPECT_FLOAT_EQ(t, -4.0f);  // behind: the parameter is still given
    t = 7.0f;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 1e-6f, 0.0f)), floor, t));
    EXPECT_EQ(t, 7.0f);  // parallel: untouched
}
