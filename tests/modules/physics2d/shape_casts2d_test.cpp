/*
 * Sweeps circles, boxes and capsules along the x axis at tall upright walls and checks which walls
 * are reported, in what order and with what centroid, distance, fraction and normal. WallAt places
 * the walls, then each test casts and compares numbers worked out from the wall faces. The first
 * two tests call the static query functions, which fill a growing array, while the last one casts
 * from a body and from a collider into a fixed buffer with a capacity. Both ways return the number
 * of hits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics2d/physics2d_query.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

class ShapeCasts2DTest : public Physics2DComponentsTest {
protected:
    static Collider2D* WallAt(float x)
    {
        Entity* wall = Make("wall", {x, 0, 0}, {"BoxCollider2D"});
        // A width of 1 centred on x puts the near face half a unit before it, so WallAt(5) is met
        // at 4.5.
        static_cast<BoxCollider2D*>(Get<Collider2D>(wall))->SetSize(Vector2f(1, 10));
        return Get<Collider2D>(wall);
    }
};

TEST_F(ShapeCasts2DTest, SweptShapesStopAtTheirFirstTouchFacingBack)
{
    Collider2D* near = WallAt(5.0f);
    Collider2D* far = WallAt(9.0f);
    struct Case {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        uint32_t (*cast)(DynamicArray<QueryHit2D>&);
        float leadingEdge;  // how far the shape reaches ahead of its centre
    };
    // Each leading edge is half the shape's length along x: radius 0.5, box width 2 gives 1.0,
    // capsule length 3 gives 1.5. The capsule's centre therefore stops near 4.5 - 1.5 = 3.0.
    const Case cases[] = {
        {"circle",
         [](DynamicArray<QueryHit2D>& out) {
             return Physics2DQuery::CastCircle(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 20.0f, QueryFilter2D{}, out);
         },
         0.5f},
        {"box",
         [](DynamicArray<QueryHit2D>& out) {
             return Physics2DQuery::CastBox(Vector2f(0, 0), Vector2f(2, 1), 0.0f, Vector2f(1, 0), 20.0f, QueryFilter2D{}, out);
         },
         1.0f},
        {"capsule",
         [](DynamicArray<QueryHit2D>& out) {
             return Physics2DQuery::CastCapsule(Vector2f(0, 0), Vector2f(3, 1), 1, 0.0f, Vector2f(1, 0), 20.0f,
                                                QueryFilter2D{}, out);
         },
         1.5f},
    };
    for (const Case& c : cases) {
        DynamicArray<QueryHit2D> hits(LabelTempThread);
        // A fatal check, because the lines below index both hits.
        ASSERT_EQ(c.cast(hits), 2u) << c.what;
        EXPECT_EQ(hits[0].collider, near) << c.what;
        EXPECT_EQ(hits[1].collider, far) << c.what;
        // The wall's face is at 4.5 (its skin a little before); the centre stops that far back.
        EXPECT_NEAR(hits[0].centroid.x, 4.5f - c.leadingEdge, 0.05f) << c.what;
        // The cast starts at the origin along a unit vector, so the centroid's x is also the
        // distance travelled. For the circle that is about 4.0, a fraction of 4 / 20 = 0.2.
        EXPECT_NEAR(hits[0].distance, hits[0].centroid.x, 1e-4f) << c.what;
        EXPECT_NEAR(hits[0].fraction, hits[0].centroid.x / 20.0f, 1e-4f) << c.what;
        EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f) << c.what;
        EXPECT_NEAR(hits[0].point.x, 4.5f, 0.05f) << c.what;
    }
    DynamicArray<QueryHit2D> none(LabelTempThread);
    // A circle without radius and a box without height hit nothing even with both walls in their
    // path. The third cast has a proper shape but heads away from the walls.
    EXPECT_EQ(Physics2DQuery::CastCircle(Vector2f(0, 0), 0.0f, Vector2f(1, 0), 20.0f, QueryFilter2D{}, none), 0u);
    EXPECT_EQ(Physics2DQuery::CastBox(Vector2f(0, 0), Vector2f(1, 0), 0.0f, Vector2f(1, 0), 20.0f, QueryFilter2D{}, none), 0u);
    EXPECT_EQ(Physics2DQuery::CastCircle(Vector2f(0, 0), 0.5f, Vector2f(-1, 0), 20.0f, QueryFilter2D{}, none), 0u);
}

TEST_F(ShapeCasts2DTest, AStartInsideCountsOnlyWhenTheSettingsAskForIt)
{
    WallAt(0.0f);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // The wall spans -0.5 to 0.5, so a circle of radius 0.25 at the origin starts wholly inside it
    // and is reported at fraction 0.
    ASSERT_EQ(Physics2DQuery::CastCircle(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 5.0f, QueryFilter2D{}, hits), 1u);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    settings->SetQueriesDetectStartInside(false);
    hits.Resize(0);
    EXPECT_EQ(Physics2DQuery::CastCircle(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 5.0f, QueryFilter2D{}, hits), 0u);
}

TEST_F(ShapeCasts2DTest, BodiesCastTheirOwnCollidersAndKeepTheNearestHits)
{
    settings->SetGravity(Vector2f());
    WallAt(5.0f);
    WallAt(9.0f);
    WallAt(13.0f);
    Entity* mover = Make("mover", {0, 0, 0}, {"RigidBody2D", "CircleCollider2D"});
    RigidBody2D* body = Get<RigidBody2D>(mover);
    QueryHit2D hits[2];
    // With a capacity of 0 the result is 0, although three walls lie ahead.
    EXPECT_EQ(body->Cast(Vector2f(1, 0), 20.0f, hits, 0), 0u);
    // Three walls are in reach but the buffer holds two, so the one at 13 is dropped. The mover's
    // own collider is not reported either, though the cast starts inside it.
    ASSERT_EQ(body->Cast(Vector2f(1, 0), 20.0f, hits, 2), 2u);
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.05f);
    EXPECT_NEAR(hits[1].centroid.x, 8.0f, 0.05f);
    // The layer matrix of the collider's own layer filters.
    mover->SetLayer(3);
    settings->SetIgnoreLayerCollision(3, 0, true);
    EXPECT_EQ(body->Cast(Vector2f(1, 0), 20.0f, hits, 2), 0u);
    settings->SetIgnoreLayerCollision(3, 0, false);
    // Room for one hit keeps just one of the three walls, and the infinite length must not turn
    // the fraction into 0 by division.
    EXPECT_EQ(Get<Collider2D>(mover)->Cast(Vector2f(1, 0), INFINITY, true, hits, 1), 1u);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 0.01f) << "an infinite cast's fractions read as distances";
}

}  // namespace
