// Obstacle volumes: the widened outline and the caps of upright and leaning boxes, capsules,
// and outlines that collapse.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/navigation/carving/obstacle_volume.h"

namespace {

constexpr float AgentHeight = 2.0f;
constexpr float AgentRadius = 0.5f;

// The plane normals point outward, so a point is inside when its distance to each plane is at most
// zero; the 1e-5 slack keeps points on a face inside. An empty volume would contain every point,
// which is why callers assert that the build succeeded first.
bool Inside(const DynamicArray<ClipPlane>& volume, const Vector3f& p)
{
    for (const ClipPlane& plane : volume)
        if (plane.Distance(p) > 1e-5f)
            return false;
    return true;
}

// The bounds are derived from the same axes and extents as the shape, because the cap offsets of a
// leaning box are checked against them.
CarveShape Box(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
               const Vector3f& axisZ)
{
    CarveShape shape;
    shape.kind = CarveShape::Box;
    shape.centre = centre;
    shape.extents = extents;
    shape.axisX = axisX;
    shape.axisY = axisY;
    shape.axisZ = axisZ;
    Vector3f half;
    BoxAABBExtents(half, extents, axisX, axisY, axisZ);
    shape.bounds = MinMaxAABB(centre - half, centre + half);
    return shape;
}

TEST(ObstacleVolumeTest, AnUprightBoxIsWidenedByTheRadiusAndReachesOneHeightDown)
{
    // A tile centre away from the origin shows that the planes are relative to it: the box at (12,
    // 1, 10) ends up at (2, 1, 0).
    const Vector3f tileCentre(10, 0, 10);
    const CarveShape shape = Box(Vector3f(12, 1, 10), Vector3f(1, 1, 1), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    DynamicArray<ClipPlane> volume(LabelTempThread);
    ASSERT_TRUE(BuildBoxVolume(volume, shape, tileCentre, AgentHeight, AgentRadius));
    EXPECT_EQ(volume.Size(), 6u) << "four sides and the two caps";
    struct Case {
        Vector3f point;  // relative to the tile centre
        bool inside;
    };
    // Sideways the half extent 1 grows by the radius 0.5, so x runs from 0.5 to 3.5. Below, the
    // bottom at 0 drops by the agent height to -2, while the top stays at 2. Each limit is probed
    // 0.05 to either side or on one side.
    const Case cases[] = {
        {{2, 1, 0}, true},        {{3.45f, 1, 0}, true},   {{3.55f, 1, 0}, false}, {{2, -1.95f, 0}, true},
        {{2, -2.05f, 0}, false},  {{2, 2.05f, 0}, false},  {{2, 1, 1.45f}, true},  {{0.45f, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Inside(volume, c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(ObstacleVolumeTest, OnlyALeaningBoxGetsTheHorizontalCaps)
{
    const float s = std::sqrt(0.5f);
    const CarveShape leaning = Box(Vector3f(0, 1, 0), Vector3f(2, 0.5f, 0.5f), {s, s, 0}, {-s, s, 0}, {0, 0, 1});
    DynamicArray<ClipPlane> volume(LabelTempThread);
    ASSERT_TRUE(BuildBoxVolume(volume, leaning, Vector3f(), AgentHeight, AgentRadius));
    ASSERT_EQ(volume.Size(), 8u);
    // The horizontal caps come after the six planes of the box, lower one first. With half height
    // 2.5 * s, about 1.77, the bounds start near -0.77 and the lower cap lies near -2.77.
    EXPECT_EQ(volume[6].normal, Vector3f(0, -1, 0));
    EXPECT_NEAR(volume[6].offset, leaning.bounds.min.y - AgentHeight, 1e-5f);
    EXPECT_EQ(volume[7].normal, Vector3f(0, 1, 0));
    EXPECT_NEAR(volume[7].offset, -leaning.bounds.max.y, 1e-5f);

    // Turned a quarter about y the box still stands upright.
    const CarveShape turned = Box(Vector3f(0, 1, 0), Vector3f(2, 0.5f, 0.5f), {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    // The array still holds the eight planes of the leaning box, so a size of 6 also shows that a
    // build replaces earlier contents.
    ASSERT_TRUE(BuildBoxVolume(volume, turned, Vector3f(), AgentHeight, AgentRadius));
    EXPECT_EQ(volume.Size(), 6u);
}

TEST(ObstacleVolumeTest, ACapsuleEnclosesItsCircleWidenedByTheRadius)
{
    CarveShape capsule;
    capsule.kind = CarveShape::Capsule;
    capsule.centre = Vector3f(0, 1, 0);
    capsule.extents = Vector3f(0.5f, 1, 0.5f);
    Vector3f half;
    CapsuleAABBExtents(half, capsule.extents, capsule.axisX, capsule.axisY, capsule.axisZ);
    capsule.bounds = MinMaxAABB(capsule.centre - half, capsule.centre + half);
    DynamicArray<ClipPlane> volume(LabelTempThread);
    ASSERT_TRUE(BuildCapsuleVolume(volume, capsule, Vector3f(), AgentHeight, AgentRadius));
    // The circle of radius 0.5 grows by 0.5 to 1. The outline goes around it, so 0.99 must be
    // inside in each direction, while its corners may stick out a little; 1.25 leaves room for
    // that.
    for (int i = 0; i < 16; ++i) {
        const float a = 6.2831853f * float(i) / 16.0f;
        const Vector3f direction(std::cos(a), 0, std::sin(a));
        EXPECT_TRUE(Inside(volume, Vector3f(0, 1, 0) + direction * 0.99f)) << i;
        EXPECT_FALSE(Inside(volume, Vector3f(0, 1, 0) + direction * 1.25f)) << i;
    }
}

TEST(ObstacleVolumeTest, AnOutlineBelowThreePointsBuildsNoVolume)
{
    const CarveShape shape = Box(Vector3f(), Vector3f(1, 1, 1), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // Seen from above these three points are one point, and the diagonal line below keeps just its
    // two extremes, so neither gives an outline with an area.
    const Vector3f column[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    DynamicArray<ClipPlane> volume(LabelTempThread);
    // The plane put in beforehand makes the later check meaningful: a failed build must empty the
    // array too.
    volume.PushBack(ClipPlane{});
    EXPECT_FALSE(BuildObstacleVolume(volume, shape, Vector3f(), AgentHeight, AgentRadius, column, 3));
    EXPECT_TRUE(volume.Empty());
    const Vector3f line[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}};
    EXPECT_FALSE(BuildObstacleVolume(volume, shape, Vector3f(), AgentHeight, AgentRadius, line, 3));
}

}  // namespace
