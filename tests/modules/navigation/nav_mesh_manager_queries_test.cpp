// The navigation manager's queries over the whole mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/modules/navigation/nav_manager_test_support.h"

namespace {

using NavManagerQueriesTest = NavManagerTest;

// Serves both as the marker for an empty result and as bad input.
constexpr float Infinity = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");

// Checks the state a failed query must leave in the hit. Position and distance are infinite, so a
// caller that ignores the return value cannot mistake them for a point on the mesh.
void ExpectEmpty(const NavHit& hit)
{
    EXPECT_EQ(hit.position, Vector3f(Infinity, Infinity, Infinity));
    EXPECT_EQ(hit.normal, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit.distance, Infinity);
    EXPECT_EQ(hit.mask, 0u);
    EXPECT_EQ(hit.hit, 0);
}

TEST_F(NavManagerQueriesTest, WithoutDataEveryQueryFindsNothing)
{
    NavHit hit;
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter));
    ExpectEmpty(hit);
    // Resetting the hit makes sure the empty values are written by the next query and not left
    // over from the previous one.
    hit = NavHit{};
    EXPECT_FALSE(manager->FindClosestEdge(hit, Vector3f(1, 0, 1), filter));
    ExpectEmpty(hit);
    hit = NavHit{};
    EXPECT_FALSE(manager->SamplePosition(hit, Vector3f(1, 0, 1), filter, 5.0f));
    ExpectEmpty(hit);
    NavPath path;
    EXPECT_EQ(manager->CalculatePath(path, Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter), 0);
    EXPECT_EQ(path.status, NavPathStatus::Invalid);
    Vector3f corners[4];
    // A path with status Invalid has no corners, even with room for four.
    EXPECT_EQ(manager->CalculatePathCorners(corners, 4, path), 0);
    NavTriangulation triangulation;
    manager->CalculateTriangulation(triangulation);
    EXPECT_EQ(triangulation.vertices.Size(), 0u);
}

// Uses one hit for a series of rays over a 10 by 10 square, so each call must overwrite what the
// one before it stored. A true result means that a wall stopped the ray; reaching the target
// returns false with a filled position.
TEST_F(NavManagerQueriesTest, RaycastsWalkFromTheNearestPointAndMeasureFromTheSource)
{
    ASSERT_EQ(manager->LoadData(*MakeAsset({Square()})), 1);
    NavHit hit;
    // Reached: no hit, the position at the target on the surface.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(5, 0, 5), Vector3f(8, 0, 5), filter));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_NEAR(hit.position.x, 8.0f, 1e-4f);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);

    // From above the mesh, within the query extents: the walk starts on the mesh, the distance
    // is from the given source.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(5, 1.5f, 5), Vector3f(9, 0, 5), filter));
    EXPECT_NEAR(hit.position.x, 9.0f, 1e-4f);
    // From (5, 1.5, 5) to (9, 0, 5) is 4 across and 1.5 down, about 4.27. Measured from the point
    // on the mesh it would be 4.
    EXPECT_NEAR(hit.distance, std::sqrt(16.0f + 2.25f), 1e-4f);

    // Blocked by the east wall.
    EXPECT_TRUE(manager->Raycast(hit, Vector3f(5, 0, 5), Vector3f(15, 0, 5), filter));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.position.x, 10.0f, 1e-3f);
    // Only the size of the x component is checked, so the test does not fix which way the normal
    // points.
    EXPECT_NEAR(std::fabs(hit.normal.x), 1.0f, 1e-4f);
    EXPECT_EQ(hit.normal.y, 0.0f);

    // Off the mesh beyond the extents: nothing.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(5, 5, 5), Vector3f(8, 0, 5), filter));
    ExpectEmpty(hit);
}

// From (5, 0, 3) the side z = 0 is 3 away, the two x sides are 5 away and the side z = 10 is 7
// away, so the answer is unambiguous.
TEST_F(NavManagerQueriesTest, TheClosestEdgeIsTheNearestWall)
{
    ASSERT_EQ(manager->LoadData(*MakeAsset({Square()})), 1);
    NavHit hit;
    EXPECT_TRUE(manager->FindClosestEdge(hit, Vector3f(5, 0, 3), filter));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.position.z, 0.0f, 1e-4f);
    EXPECT_NE(hit.mask, 0u);
}

TEST_F(NavManagerQueriesTest, SamplePositionKeepsWithinTheDistance)
{
    ASSERT_EQ(manager->LoadData(*MakeAsset({Square()})), 1);
    NavHit hit;
    EXPECT_TRUE(manager->SamplePosition(hit, Vector3f(5, 0.4f, 5), filter, 0.5f));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.distance, 0.4f, 1e-5f);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f);
    EXPECT_EQ(hit.normal, Vector3f(0, 0, 0));
    EXPECT_NE(hit.mask, 0u);
    // 0.6 away, although the square's edge lies inside the (0.5, 0.5, 0.5) box.
    EXPECT_FALSE(manager->SamplePosition(hit, Vector3f(10.45f, 0.45f, 5), filter, 0.5f));
    ExpectEmpty(hit);
}

TEST_F(NavManagerQueriesTest, NonFiniteInputFindsNothing)
{
    ASSERT_EQ(manager->LoadData(*MakeAsset({Square()})), 1);
    const Vector3f inside(5, 0, 5);
    // One bad value per coordinate, covering NaN and both infinities, so a check that skips an
    // axis fails here.
    const Vector3f bad[] = {Vector3f(NaN, 0, 5), Vector3f(5, Infinity, 5), Vector3f(5, 0, -Infinity)};
    for (const Vector3f& position : bad) {
        NavHit hit;
        EXPECT_FALSE(manager->Raycast(hit, position, Vector3f(8, 0, 5), filter));
        ExpectEmpty(hit);
        // The source is good this time, so the target has to be checked on its own.
        EXPECT_FALSE(manager->Raycast(hit, inside, position, filter));
        ExpectEmpty(hit);
        EXPECT_FALSE(manager->FindClosestEdge(hit, position, filter));
        ExpectEmpty(hit);
        EXPECT_FALSE(manager->SamplePosition(hit, position, filter, 1.0f));
        ExpectEmpty(hit);
    }
    // The position is valid here, so the distance alone must cause the refusal. NaN needs care
    // because every ordered comparison with it is false.
    for (float distance : {NaN, -1.0f}) {
        NavHit hit;
        EXPECT_FALSE(manager->SamplePosition(hit, inside, filter, distance));
        ExpectEmpty(hit);
    }
}

TEST_F(NavManagerQueriesTest, PathsAreCompletePartialOrLeftAlone)
{
    // Tiles 0 and 2 of one surface, with no tile between them: two islands.
    ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Square(2, 0)})), 1);

    NavPath path;
    // An arbitrary mark: if a refused call wrote to the path, the stamp would no longer be 77.
    path.stamp = 77;
    EXPECT_EQ(manager->CalculatePath(path, Vector3f(1, 0, 1), Vector3f(NaN, 0, 5), filter), 0);
    EXPECT_EQ(manager->CalculatePath(path, Vector3f(Infinity, 0, 1), Vector3f(5, 0, 5), filter), 0);
    EXPECT_EQ(path.stamp, 77) << "left untouched";
    EXPECT_EQ(path.status, NavPathStatus::Invalid);
    EXPECT_EQ(path.polygons.Size(), 0u);

    const int32_t count = manager->CalculatePath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 9.5f), filter);
    EXPECT_GE(count, 10);
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_EQ(path.polygons.Size(), static_cast<uint32_t>(count));
    EXPECT_EQ(path.polygons.Capacity() % NavPath::CapacityStep, 0u);
    // The stamp records the mesh's change counter at the time of the calculation, which lets a
    // path be compared with the mesh's present state.
    EXPECT_EQ(path.stamp, manager->GetMesh()->GetChangeCounter());
    Vector3f corners[8];
    // A path has at least its source and target as corners, so room for one is refused like no
    // room or a null array.
    EXPECT_EQ(manager->CalculatePathCorners(corners, 1, path), 0);
    EXPECT_EQ(manager->CalculatePathCorners(corners, 0, path), 0);
    EXPECT_EQ(manager->CalculatePathCorners(nullptr, 8, path), 0);
    const int32_t cornerCount = manager->CalculatePathCorners(corners, 8, path);
    ASSERT_EQ(cornerCount, 2) << "open floor: straight from source to target";
    EXPECT_NEAR(corners[1].x, 9.5f, 1e-4f);

    // The island: partial, ending at the closest point of the last reachable polygon.
    EXPECT_GT(manager->CalculatePath(path, Vector3f(0.5f, 0, 5.5f), Vector3f(25, 0, 5.5f), filter), 0);
    EXPECT_EQ(path.status, NavPathStatus::Partial);
    EXPECT_NEAR(path.target.x, 10.0f, 1e-4f);
    EXPECT_NEAR(path.target.z, 5.5f, 1e-4f);
}

TEST_F(NavManagerQueriesTest, OneSquareTriangulatesIntoTwoTriangles)
{
    ASSERT_EQ(manager->LoadData(*MakeAsset({Square()})), 1);
    NavTriangulation out;
    // A leftover entry: the two areas expected below show that the output is cleared before it is
    // filled.
    out.areas.PushBack(9);
    manager->CalculateTriangulation(out);
    ASSERT_EQ(out.vertices.Size(), 4u);
    ASSERT_EQ(out.indices.Size(), 6u);
    // The square is split as a fan around its first vertex, and both triangles get an area entry
    // of their own.
    const int32_t expected[] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(out.indices[i], expected[i]) << i;
    ASSERT_EQ(out.areas.Size(), 2u);
    EXPECT_EQ(out.areas[0], 0);
    EXPECT_EQ(out.vertices[2], Vector3f(10, 0, 10));
}

}  // namespace
