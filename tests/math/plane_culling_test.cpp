#include "math/plane_culling.h"

#include <gtest/gtest.h>

namespace {

const AABB UnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

// Six planes that all keep the unit box, except those the test turns around.
struct PlaneSet {
    Plane planes[6] = {
        Plane(1.0f, 0.0f, 0.0f, 5.0f),  Plane(-1.0f, 0.0f, 0.0f, 5.0f), Plane(0.0f, 1.0f, 0.0f, 5.0f),
        Plane(0.0f, -1.0f, 0.0f, 5.0f), Plane(0.0f, 0.0f, 1.0f, 5.0f),  Plane(0.0f, 0.0f, -1.0f, 5.0f),
    };

    // Plane i then has the box entirely behind it.
    void Exclude(int i) { planes[i].distance = -1.5f; }
};

}  // namespace

TEST(IntersectAABBPlanes, RejectsOnlyBoxesEntirelyBehindAPlane)
{
    struct Case {
        Plane plane;
        bool passes;
    };
    const float diagonal = 0.70710678f;
    const Case cases[] = {
        {Plane(1.0f, 0.0f, 0.0f, 0.0f), true},          // straddles
        {Plane(1.0f, 0.0f, 0.0f, -1.0f), true},         // touches the +x face from behind
        {Plane(1.0f, 0.0f, 0.0f, -1.01f), false},       // just behind
        {Plane(-1.0f, 0.0f, 0.0f, -1.01f), false},      // the same from the other side
        {Plane(diagonal, diagonal, 0.0f, -1.4f), true},  // the corner edge reaches 1.414
        {Plane(diagonal, diagonal, 0.0f, -1.42f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntersectAABBPlanes(UnitBox, &c.plane, 1), c.passes) << c.plane.distance;
        EXPECT_EQ(IntersectAABBPlanesMask(UnitBox, &c.plane, 1u), c.passes);
    }
    EXPECT_TRUE(IntersectAABBPlanes(UnitBox, nullptr, 0));
}

TEST(IntersectAABBPlanes, SixPlaneCountAndMaskFormsSelectTheirPlanes)
{
    for (int excluded = 0; excluded < 6; ++excluded) {
        PlaneSet set;
        set.Exclude(excluded);
        EXPECT_FALSE(IntersectAABBPlanes(UnitBox, set.planes, 6)) << excluded;
        EXPECT_FALSE(IntersectAABBSixPlanes(UnitBox, set.planes)) << excluded;
        EXPECT_FALSE(IntersectAABBPlanesCount(set.planes, 6, UnitBox)) << excluded;
        // Count 3 looks at the first three planes only.
        EXPECT_EQ(IntersectAABBPlanesCount(set.planes, 3, UnitBox), excluded >= 3) << excluded;
        EXPECT_FALSE(IntersectAABBPlanesMask(UnitBox, set.planes, 1u << excluded)) << excluded;
        EXPECT_TRUE(IntersectAABBPlanesMask(UnitBox, set.planes, 63u & ~(1u << excluded))) << excluded;
        EXPECT_TRUE(IntersectAABBPlanesMask(UnitBox, set.planes, 0u)) << excluded;
    }
    PlaneSet keeping;
    EXPECT_TRUE(IntersectAABBSixPlanes(UnitBox, keeping.planes));
    EXPECT_TRUE(IntersectAABBPlanesCount(keeping.planes, 6, UnitBox));
}

TEST(PointPlanesOutsideDistance, AnswersTheNearestPlaneBehindThePoint)
{
    const Vector3f point(0.0f, 0.0f, 0.0f);
    const Plane planes[] = {
        Plane(1.0f, 0.0f, 0.0f, 2.0f),   // in front by 2
        Plane(0.0f, 1.0f, 0.0f, -3.0f),  // 3 behind
        Plane(0.0f, 0.0f, 1.0f, -1.0f),  // 1 behind
    };
    EXPECT_FLOAT_EQ(PointPlanesOutsideDistance(point, planes, 3), 1.0f);
    EXPECT_FLOAT_EQ(PointPlanesOutsideDistance(point, planes, 2), 3.0f);
    EXPECT_EQ(PointPlanesOutsideDistance(point, planes, 1), 0.0f);
    const Plane throughPoint(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(PointPlanesOutsideDistance(point, &throughPoint, 1), 0.0f);  // on the plane is in front
    EXPECT_EQ(PointPlanesOutsideDistance(point, planes, 0), 0.0f);
}
