/*
 * Compares culling tests that read planes in blocks of four, stored component by component, with
 * answers worked out one plane at a time. FrustumPlanes and LongPlaneList supply the planes and
 * SampleBoxes the volumes; PlanesToSoA must fill the blocks before either block test reads them.
 * Boxes are checked against IntersectAABBPlanes, spheres against their signed distances. Both
 * comparisons also count rejections, so they cannot pass on samples that are all accepted.
 */
#include "math/plane_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/matrix4x4.h"
#include "math/plane_culling.h"

namespace {

// The six planes of a perspective view frustum looking down -z from the origin, inward,
// normalised (extracted from the rows of the projection).
std::vector<Plane> FrustumPlanes()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 50.0f);
    std::vector<Plane> planes;
    for (int row = 0; row < 3; ++row)
        for (float sign : {1.0f, -1.0f}) {
            float p[4];
            // A point is inside when -w <= x <= w, which splits into w + x >= 0 and w - x >= 0.
            // Adding and subtracting a row from row 3 therefore gives two opposite planes, and
            // rows 0 to 2 give all six.
            for (int column = 0; column < 4; ++column)
                p[column] = projection.Get(3, column) + sign * projection.Get(row, column);
            // The length covers the normal only, but the offset p[3] is divided by it too. That
            // keeps the plane in place and makes SignedDistance a true distance, which the
            // comparison with a sphere's radius needs.
            const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            planes.emplace_back(p[0] / length, p[1] / length, p[2] / length, p[3] / length);
        }
    return planes;
}

// The frustum's planes followed by ten more in other directions, for lists of three and four
// blocks.
std::vector<Plane> LongPlaneList()
{
    std::vector<Plane> planes = FrustumPlanes();
    // Six and ten make 16 planes, exactly what the four-block arrays in the tests hold; a longer
    // list needs larger arrays there.
    for (int i = 0; i < 10; ++i) {
        const float a = float(i) * 0.9f + 0.3f;
        // The x and z parts are cos a and sin a, so the vector is at least 1 long and never zero
        // when normalised.
        const Vector3f normal = Normalize(Vector3f(std::cos(a), std::sin(a * 1.3f), std::sin(a)));
        planes.emplace_back(normal, 10.0f + float(i % 4) * 5.0f);
    }
    return planes;
}

// Boxes around the frustum: inside, outside each side, straddling, touching, huge, flat.
std::vector<AABB> SampleBoxes()
{
    std::vector<AABB> boxes;
    for (int i = 0; i < 40; ++i) {
        const float a = float(i);
        // Centres run from z = 5, behind the camera, to z = -55, past the far plane at 50. When i
        // is a multiple of 3 the z extent is 0, which gives the flat boxes.
        boxes.emplace_back(Vector3f(std::sin(a * 1.7f) * 30.0f, std::cos(a * 2.3f) * 20.0f, -std::fabs(std::sin(a)) * 60.0f + 5.0f),
                           Vector3f(0.5f + std::fabs(std::sin(a * 0.9f)) * 4.0f, 0.25f + (i % 5), 0.5f * (i % 3)));
    }
    boxes.emplace_back(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f));   // inside
    boxes.emplace_back(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));    // behind the camera
    boxes.emplace_back(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(100.0f, 100.0f, 100.0f));  // holds the frustum
    boxes.emplace_back(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.25f));  // touches the near plane
    boxes.emplace_back(Vector3f(0.0f, 0.0f, -0.25f), Vector3f(0.0f, 0.0f, 0.0f));   // a point behind near
    return boxes;
}

}  // namespace

TEST(PlanesToSoA, FillsBlocksByComponentAndRepeatsTheLastPlane)
{
    const std::vector<Plane> planes = FrustumPlanes();
    PlaneBlock blocks[3] = {};
    blocks[2].distance[0] = 99.0f;
    // Six planes are padded to 8 lanes, and the padded count is returned. Testing the last plane
    // again in lanes 6 and 7 cannot change an answer.
    ASSERT_EQ(PlanesToSoA(planes.data(), 6, blocks), 8);
    for (int index = 0; index < 8; ++index) {
        const Plane& expected = planes[index < 6 ? index : 5];
        // Index 6, for example, is lane 2 of block 1.
        const PlaneBlock& block = blocks[index / 4];
        const int lane = index % 4;
        EXPECT_EQ(block.normalX[lane], expected.normal.x) << index;
        EXPECT_EQ(block.normalY[lane], expected.normal.y) << index;
        EXPECT_EQ(block.normalZ[lane], expected.normal.z) << index;
        EXPECT_EQ(block.distance[lane], expected.distance) << index;
    }
    EXPECT_EQ(blocks[2].distance[0], 99.0f);  // only ceil(6 / 4) blocks written

    EXPECT_EQ(PlanesToSoA(planes.data(), 4, blocks + 2), 4);
    EXPECT_EQ(blocks[2].distance[0], planes[0].distance);
    PlaneBlock untouched = {};
    untouched.normalX[0] = 7.0f;
    EXPECT_EQ(PlanesToSoA(planes.data(), 0, &untouched), 0);
    EXPECT_EQ(PlanesToSoA(planes.data(), -3, &untouched), 0);
    EXPECT_EQ(untouched.normalX[0], 7.0f);
}

TEST(IntersectAABBPlanesSoA, AgreesWithTheScalarTestForEveryPlaneCount)
{
    const std::vector<Plane> planes = LongPlaneList();
    const std::vector<AABB> boxes = SampleBoxes();
    int rejected = 0;
    // Counts 1 to 16 cover one to four blocks, with the last one holding one, two, three or four
    // real planes.
    for (int count = 1; count <= int(planes.size()); ++count) {
        PlaneBlock blocks[4];
        PlanesToSoA(planes.data(), count, blocks);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const bool scalar = IntersectAABBPlanes(boxes[i], planes.data(), count);
            EXPECT_EQ(IntersectAABBPlanesSoA(boxes[i], blocks, count), scalar) << "count " << count << " box " << i;
            rejected += scalar ? 0 : 1;
        }
    }
    EXPECT_GT(rejected, 20);  // the table exercises both answers
}

TEST(IntersectSpherePlanesSoA, RejectsSpheresWhoseCentreIsMoreThanTheRadiusBehind)
{
    const std::vector<Plane> planes = LongPlaneList();
    PlaneBlock blocks[4];
    const int count = PlanesToSoA(planes.data(), int(planes.size()), blocks);
    int rejected = 0;
    for (const AABB& box : SampleBoxes()) {
        const Sphere sphere(box.center, box.extents.x);
        bool expected = true;
        // Only a distance strictly below -radius rejects, so a touching sphere is kept.
        for (const Plane& plane : planes)
            expected = expected && !(plane.SignedDistance(sphere.center) < -sphere.radius);
        EXPECT_EQ(IntersectSpherePlanesSoA(sphere, blocks, count), expected)
            << sphere.center.x << " " << sphere.center.y << " " << sphere.center.z;
        rejected += expected ? 0 : 1;
    }
    EXPECT_GT(rejected, 3);

    // The centre lies 2 behind this plane. With radius 2, -2 < -2 is false and the sphere stays;
    // with 1.99, -2 < -1.99 is true and it is rejected.
    const Plane facingX(1.0f, 0.0f, 0.0f, 0.0f);
    PlaneBlock single;
    PlanesToSoA(&facingX, 1, &single);
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere(Vector3f(-2.0f, 0.0f, 0.0f), 2.0f), &single, 1));  // touching
    EXPECT_FALSE(IntersectSpherePlanesSoA(Sphere(Vector3f(-2.0f, 0.0f, 0.0f), 1.99f), &single, 1));
}
