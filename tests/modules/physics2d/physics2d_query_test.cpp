/*
 * Checks the 2D queries against small scenes whose answers can be worked out by hand. Each test
 * places colliders with BoxAt or Make, runs overlaps, ray casts or segment casts through
 * Physics2DQuery or the module's world, and compares the count, the order and the hit values.
 * Overlaps are expected in order of depth and casts in order of fraction. Settings changed by a
 * test last until its end, because the fixture makes new ones each time, but inside a test they
 * carry over to the later casts.
 */
#include "modules/physics2d/physics2d_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "modules/physics2d/polygon_collider2d.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

class Physics2DQueryTest : public Physics2DComponentsTest {
protected:
    // A unit box collider without a body at (x, y) and depth z.
    static Collider2D* BoxAt(float x, float y, float z = 0.0f)
    {
        // The box is 1 wide and centred on the point, so its sides lie 0.5 away: a box at x = 2
        // covers 1.5 to 2.5.
        return Get<Collider2D>(Make("box", {x, y, z}, {"BoxCollider2D"}));
    }
    // Turns the found colliders into their z values, so that one comparison checks both which were
    // found and in what order. Boxes in such a test need different depths.
    static std::vector<float> Depths(const DynamicArray<Collider2D*>& colliders)
    {
        std::vector<float> depths;
        for (const Collider2D* collider : colliders)
            depths.push_back(collider->GetEntity()->GetTransform()->GetPosition().z);
        return depths;
    }
};

TEST(QueryHit2DTest, FieldsKeepTheirOffsetsWithAPointerWideReference)
{
    EXPECT_EQ(offsetof(QueryHit2D, point), 8u);
    EXPECT_EQ(offsetof(QueryHit2D, normal), 16u);
    EXPECT_EQ(offsetof(QueryHit2D, distance), 24u);
    EXPECT_EQ(offsetof(QueryHit2D, fraction), 28u);
    EXPECT_EQ(offsetof(QueryHit2D, collider), 32u);
    // The reference comes last with no padding after it, so the record takes 40 bytes with 8-byte
    // pointers.
    EXPECT_EQ(sizeof(QueryHit2D), 32u + sizeof(void*));
}

TEST_F(Physics2DQueryTest, OverlapsComeBackByDepthAndTheDepthRangeIsPutInOrder)
{
    // All four boxes cover the origin, so only the filter decides which are found.
    BoxAt(0, 0, 3.0f);
    BoxAt(0.2f, 0, -1.0f);
    BoxAt(-0.2f, 0, 2.0f);
    BoxAt(0, 0, 9.0f);
    QueryFilter2D filter;
    // Given the wrong way round: the query has to take it as -5 to 5, which leaves out just the
    // box at depth 9.
    filter.minDepth = 5.0f;
    filter.maxDepth = -5.0f;
    DynamicArray<Collider2D*> found(LabelTempThread);
    EXPECT_EQ(Physics2DQuery::FindCollidersAtPoint(Vector2f(0, 0), filter, found), 3u);
    EXPECT_EQ(Depths(found), (std::vector<float>{-1.0f, 2.0f, 3.0f}));
    // The single query has to agree with the first entry of the list, the lowest depth.
    Collider2D* first = Physics2DQuery::FindColliderAtPoint(Vector2f(0, 0), filter);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetEntity()->GetTransform()->GetPosition().z, -1.0f);

    // A circle below the radius threshold is a point; a real one reaches further.
    found.Resize(0);
    // The right sides lie at 0.5, 0.7, 0.3 and 0.5, so the point at 0.85 misses every box. With
    // radius 0.5 the circle reaches back to 0.35 and meets all but the one ending at 0.3.
    EXPECT_EQ(Physics2DQuery::FindCollidersInCircle(Vector2f(0.85f, 0), 0.0f, QueryFilter2D{}, found), 0u);
    EXPECT_EQ(Physics2DQuery::FindCollidersInCircle(Vector2f(0.85f, 0), 0.5f, QueryFilter2D{}, found), 3u)
        << "every box but the one whose right side is at 0.3";
    found.Resize(0);
    // Turned by 45 degrees, the unit box reaches about 0.71 from its centre, still far from the
    // boxes near the origin.
    EXPECT_EQ(Physics2DQuery::FindCollidersInBox(Vector2f(5, 5), Vector2f(1, 1), 45.0f, QueryFilter2D{}, found), 0u);
    // The capsule is centred at y = 1.2 and 2 high, so it reaches down to 0.2, under the box tops
    // at 0.5. The default filter has no depth limit that leaves out the box at 9, hence four.
    EXPECT_EQ(Physics2DQuery::FindCollidersInCapsule(Vector2f(0, 1.2f), Vector2f(0.5f, 2.0f), 0, 0.0f, QueryFilter2D{}, found), 4u);

    // Layers filter.
    first->GetEntity()->SetLayer(7);
    found.Resize(0);
    QueryFilter2D layered;
    layered.layerMask = 1u << 7;
    EXPECT_EQ(Physics2DQuery::FindCollidersAtPoint(Vector2f(0, 0), layered, found), 1u);
}

TEST_F(Physics2DQueryTest, RayCastsSortByFractionAndKeepTheNearestOnes)
{
    settings->SetQueriesDetectStartInside(false);
    // Boxes at x = 2, 4, 6, 8 and 10, so a ray from the origin meets their left sides at 1.5, 3.5,
    // 5.5, 7.5 and 9.5.
    for (int32_t i = 0; i < 5; ++i)
        BoxAt(2.0f + 2.0f * static_cast<float>(i), 0);
    QueryHit2D hits[3];
    // Room for no records gives a count of 0, although the ray crosses boxes.
    EXPECT_EQ(Physics2DQuery::CastRay(Vector2f(0, 0), Vector2f(1, 0), 20.0f, QueryFilter2D{}, false, hits, 0), 0u);
    // The direction has length 2, yet the distances below are true lengths: the ray normalises it.
    // With room for two records the two nearest of the five are kept.
    ASSERT_EQ(Physics2DQuery::CastRay(Vector2f(0, 0), Vector2f(2, 0), 20.0f, QueryFilter2D{}, false, hits, 2), 2u);
    EXPECT_NEAR(hits[0].point.x, 1.5f, 0.02f);
    EXPECT_NEAR(hits[0].distance, 1.5f, 0.02f);
    EXPECT_NEAR(hits[0].fraction, 1.5f / 20.0f, 0.001f);
    EXPECT_NEAR(hits[1].point.x, 3.5f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);

    // An infinite ray reports its fractions as distances, and its distances stay right.
    DynamicArray<QueryHit2D> all(LabelTempThread);
    ASSERT_EQ(Physics2DQuery::CastRay(Vector2f(0, 0), Vector2f(1, 0), INFINITY, QueryFilter2D{}, false, all), 5u);
    // The last box's left side is at 9.5, and for an infinite ray the fraction carries that same
    // number.
    EXPECT_NEAR(all[4].fraction, 9.5f, 0.05f);
    EXPECT_NEAR(all[4].distance, 9.5f, 0.05f);

    // A zero-length segment hits nothing.
    all.Resize(0);
    EXPECT_EQ(Physics2DQuery::CastSegment(Vector2f(0, 0), Vector2f(0, 0), QueryFilter2D{}, false, all), 0u);
}

TEST_F(Physics2DQueryTest, AStartInsideAColliderIsAHitAtTheStartFacingBack)
{
    Collider2D* box = BoxAt(0, 0);
    // Two more colliders around the same start, on one entity: records are counted per collider,
    // not per entity.
    Entity* second = Make("twin", {0, 0, 0}, {"BoxCollider2D", "CircleCollider2D"});
    (void)second;
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    ASSERT_EQ(Physics2DQuery::CastRay(Vector2f(0, 0), Vector2f(0, 1), 5.0f, QueryFilter2D{}, true, hits), 3u)
        << "one record per collider";
    for (const QueryHit2D& hit : hits) {
        EXPECT_EQ(hit.fraction, 0.0f);
        EXPECT_EQ(hit.distance, 0.0f);
        // There is no surface at the start, so the normal is the ray's direction reversed: (0, -1)
        // for a ray going up.
        EXPECT_NEAR(hit.normal.y, -1.0f, 1e-6f);
    }
    QueryHit2D own[2];
    // Three colliders hold the start; without the box that casts, the twin's two remain.
    EXPECT_EQ(box->Raycast(Vector2f(0, 1), 5.0f, 0xFFFFFFFFu, -INFINITY, INFINITY, own, 2), 2u)
        << "a collider's own cast leaves itself out";
}

TEST_F(Physics2DQueryTest, AStartInsideOnePieceOutranksTheRayHitsOfTheCollidersOtherPieces)
{
    // An L of two convex pieces: the start lies in the foot, and the segment crosses the leg.
    Entity* entity = Make("L", {0, 0, 0}, {"PolygonCollider2D"});
    auto* letter = static_cast<PolygonCollider2D*>(Get<Collider2D>(entity));
    // The foot covers x 0 to 6 and y 0 to 1, the leg x 0 to 1 and y 0 to 6. The inner corner at
    // (1, 1) makes the shape concave, so it has to be cut into pieces.
    const Vector2f outline[] = {{0, 0}, {6, 0}, {6, 1}, {1, 1}, {1, 6}, {0, 6}};
    Polygon2D& paths = letter->EditPaths();
    paths.SetPathCount(1);
    paths.SetPath(0, outline, 6);
    // The edited paths reach the collider's parts through this call, so it must come before the
    // count below and the casts.
    letter->OnPathsChanged();
    // The test is about hits on different pieces of one collider, so it would show nothing if the
    // L were a single piece.
    ASSERT_GE(letter->GetParts().Size(), 2u);
    // Covers x -3.5 to -2.5 and y 2.5 to 3.5, where both segments pass after leaving the L.
    Collider2D* beyond = BoxAt(-3, 3);
    Entity* sensorEntity = Make("sensor", {5, 0.5f, 0}, {"BoxCollider2D"});
    // A trigger around the first start point, at x 4.5 to 5.5. With triggers left out of queries
    // it must not add a record.
    Get<Collider2D>(sensorEntity)->SetIsTrigger(true);
    settings->SetQueriesIncludeTriggers(false);

    struct Case {
        Vector2f start, end;
        bool startInColliders;
        float firstFraction;  // the L's record
    };
    // From inside the foot across the leg, and from the corner out through the L's side.
    const Case cases[] = {{{5, 0.5f}, {-5, 3.5f}, true, 0.0f}, {{0.5f, 0.5f}, {-5, 3.5f}, true, 0.0f}};
    for (const Case& c : cases) {
        DynamicArray<QueryHit2D> hits(LabelTempThread);
        ASSERT_EQ(Physics2DQuery::CastSegment(c.start, c.end, QueryFilter2D{}, c.startInColliders, hits), 2u)
            << "the sensor holding the start is left out";
        EXPECT_EQ(hits[0].collider, letter);
        // The ray also meets the leg further on, but the record of the piece holding the start
        // wins, and the L is reported once.
        EXPECT_EQ(hits[0].fraction, c.firstFraction);
        EXPECT_EQ(hits[0].point, c.start);
        EXPECT_EQ(hits[1].collider, beyond);
    }
    // Without start detection the foot's start gives nothing, and the leg is met on its side.
    settings->SetQueriesDetectStartInside(false);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    ASSERT_EQ(Physics2DQuery::CastSegment(Vector2f(5, 0.5f), Vector2f(-5, 3.5f), QueryFilter2D{}, false, hits), 2u);
    EXPECT_EQ(hits[0].collider, letter);
    // The segment falls 10 in x over its length and meets the leg's side at x = 1, which is
    // fraction 0.4. It leaves the foot earlier, at about 0.17, so the bound tells the two apart.
    EXPECT_GT(hits[0].fraction, 0.3f);
    settings->SetQueriesIncludeTriggers(true);
    hits.Resize(0);
    // Start detection is still switched off in the settings here, so it is the argument true that
    // makes the start count. The three are the sensor, the L and the box beyond.
    EXPECT_EQ(Physics2DQuery::CastSegment(Vector2f(5, 0.5f), Vector2f(-5, 3.5f), QueryFilter2D{}, true, hits), 3u)
        << "a queried trigger holding the start counts";
}

TEST_F(Physics2DQueryTest, ALineCastDownFindsTheDroppedBoxFirstAndTheGroundSecond)
{
    Entity* ground = Make("ground", {0, -0.5f, 0}, {"BoxCollider2D"});
    static_cast<BoxCollider2D*>(Get<Collider2D>(ground))->SetSize(Vector2f(20, 1));
    Entity* box = Make("box", {0, 1.5f, 0}, {"RigidBody2D", "BoxCollider2D"});
    // The ground's top is at y = 0 and the box starts with its underside at 1, so it needs time to
    // fall and settle before the cast.
    Step(300);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    ASSERT_EQ(Physics2DQuery::CastSegment(Vector2f(0.2f, 10), Vector2f(0.2f, -10), QueryFilter2D{}, false, hits), 2u);
    EXPECT_EQ(hits[0].collider, Get<Collider2D>(box));
    EXPECT_EQ(hits[1].collider, Get<Collider2D>(ground));
    EXPECT_EQ(World().GetHitEntity(hits[0]), box);
}

TEST_F(Physics2DQueryTest, LineCastsFollowLayerChangesAndKeepOneHitPerManyChildCollider)
{
    settings->SetQueriesDetectStartInside(false);
    Collider2D* box = BoxAt(2, 0, 4.0f);
    // A zigzag edge the cast crosses three times: one record, at the first crossing.
    Entity* zigzag = Make("zigzag", {0, 0, 0}, {"EdgeCollider2D"});
    // The edge rises and falls through y = 0 at x = 5.5, 6.5 and 7.5.
    const Vector2f points[] = {{5, -1}, {6, 1}, {7, -1}, {8, 1}};
    ASSERT_TRUE(static_cast<EdgeCollider2D*>(Get<Collider2D>(zigzag))->SetPoints(points, 4));
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    ASSERT_EQ(Physics2DQuery::CastSegment(Vector2f(0, 0), Vector2f(10, 0), QueryFilter2D{}, false, hits), 2u);
    EXPECT_EQ(hits[0].collider, box);
    EXPECT_EQ(hits[1].collider, Get<Collider2D>(zigzag));
    EXPECT_NEAR(hits[1].point.x, 5.5f, 0.05f);

    // The layer moves after the shapes were built; an unbounded depth range takes any depth.
    box->GetEntity()->SetLayer(9);
    struct Case {
        uint32_t layerMask;
        float minDepth, maxDepth;
        uint32_t expected;
    };
    // The box is now on layer 9 at depth 4, the zigzag on layer 0 at depth 0. The third row gives
    // its infinite range in reverse and still finds the zigzag. The fourth leaves the box out by
    // depth, the fifth lets it in, and the last passes every layer but keeps only depth 0.
    const Case cases[] = {{1u << 9, -INFINITY, INFINITY, 1u},
                          {1u << 0, -INFINITY, INFINITY, 1u},
                          {~(1u << 9), INFINITY, -INFINITY, 1u},
                          {1u << 9, 5.0f, 10.0f, 0u},
                          {1u << 9, 3.0f, 5.0f, 1u},
                          {0xFFFFFFFFu, -1.0f, 1.0f, 1u}};
    for (const Case& c : cases) {
        QueryFilter2D filter;
        filter.layerMask = c.layerMask;
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        hits.Resize(0);
        EXPECT_EQ(Physics2DQuery::CastSegment(Vector2f(0, 0), Vector2f(10, 0), filter, false, hits), c.expected)
            << "mask " << c.layerMask << " depths " << c.minDepth << ".." << c.maxDepth;
    }
}

TEST_F(Physics2DQueryTest, ThreeDRaysMeetCollidersAtTheirDepths)
{
    BoxAt(0, 0, 10.0f);
    BoxAt(3, 0, 20.0f);
    QueryHit2D hit;
    // The ray runs along z through (0, 0), so it meets the first box at its depth of 10 and passes
    // beside the one at x = 3.
    ASSERT_TRUE(World().IntersectRay3D(Vector3f(0, 0, 0), Vector3f(0, 0, 1), INFINITY, 0xFFFFFFFFu, hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    ASSERT_TRUE(World().IntersectRay3D(Vector3f(3, 0, 0), Vector3f(0, 0, 1), 100.0f, 0xFFFFFFFFu, hit));
    // Depth 20 on a ray of length 100 gives 0.2.
    EXPECT_NEAR(hit.fraction, 0.2f, 1e-5f);
    // This ray stays at depth 0, while the colliders lie at 10 and 20.
    EXPECT_FALSE(World().IntersectRay3D(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 100.0f, 0xFFFFFFFFu, hit))
        << "a ray in the plane meets no depth";
}

}  // namespace
