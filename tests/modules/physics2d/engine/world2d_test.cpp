/*
 * Checks the default pair filter, the state of a new world, and the bookkeeping when bodies come
 * and go. The lifetime tests fill a world through one helper, then either let the handle destroy
 * it with the bodies inside or remove them one by one. Counts of bodies, proxies and tree nodes
 * show what is left.
 */
#include "modules/physics2d/engine/world2d.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

struct FilterCase {
    const char* name;
    CollisionFilter2D a;
    CollisionFilter2D b;
    bool accepts;
};

// The three numbers of a filter are its category, its mask and its group. An equal nonzero group
// decides alone by its sign; otherwise both masks must accept the other's category. In the fifth
// case A's mask 0x0001 shares no bit with B's category 0x0004, so the pair is refused although B
// would accept. Both argument orders must agree.
TEST(PairFilter2D, DefaultRuleCases)
{
    const std::vector<FilterCase> cases = {
        {"defaults collide", {}, {}, true},
        {"shared positive group beats the masks", {0x0002, 0x0000, 3}, {0x0004, 0x0000, 3}, true},
        {"shared negative group never collides", {0x0001, 0xFFFF, -2}, {0x0001, 0xFFFF, -2}, false},
        {"different groups fall back to the masks", {0x0002, 0x0004, 1}, {0x0004, 0x0002, -1}, true},
        {"A's mask lacks B's category", {0x0002, 0x0001, 0}, {0x0004, 0xFFFF, 0}, false},
        {"B's mask lacks A's category", {0x0002, 0xFFFF, 0}, {0x0004, 0x0004, 0}, false},
    };
    const PairFilter2D filter;
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        BodyPart2D a;
        BodyPart2D b;
        a.filter = c.a;
        b.filter = c.b;
        EXPECT_EQ(filter.Accepts(a, b), c.accepts);
        EXPECT_EQ(filter.Accepts(b, a), c.accepts);
    }
    const CollisionFilter2D defaults;
    EXPECT_EQ(defaults.categories, 0x0001);
    EXPECT_EQ(defaults.collidesWith, 0xFFFF);
    EXPECT_EQ(defaults.collisionGroup, 0);
}

// The filter and allocator pointers refer to members of this same world, so they hold only while
// it stays at its address. With the previous inverse dt at 0, the first step has a step ratio of
// 0.
TEST(World2D, StartsEmptyWithTheDefaultFilter)
{
    WorldHandle world = MakeWorld({0.0f, -9.0f});
    EXPECT_EQ(world->gravity, Vector2f(0.0f, -9.0f));
    EXPECT_EQ(world->bodyCount, 0);
    EXPECT_EQ(world->flags, 0);
    EXPECT_EQ(world->previousInverseDt, 0.0f);
    EXPECT_EQ(world->collisionManager.pairFilter, &world->collisionManager.defaultFilter);
    EXPECT_EQ(world->collisionManager.allocator, &world->blockAllocator);
    EXPECT_FALSE(world->collisionManager.suppressNewContacts);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(world.get()) % 16, 0u);
}

// The list runs c, b, a. Taking out b joins its neighbours in both directions, and taking out c
// moves the head.
TEST(World2D, BodiesLinkNewestFirstAndUnlinkAnywhere)
{
    WorldHandle world = MakeWorld();
    BodyDefinition2D setup;
    Body2D* a = world->AddBody(setup);
    Body2D* b = world->AddBody(setup);
    Body2D* c = world->AddBody(setup);
    EXPECT_EQ(world->firstBody, c);
    EXPECT_EQ(c->next, b);
    world->RemoveBody(b);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    world->RemoveBody(c);
    EXPECT_EQ(world->firstBody, a);
    EXPECT_EQ(world->bodyCount, 1);
}

// A world of all five shape kinds, destroyed with its bodies in place or removed body by
// body: the sanitizer build's leak check finds every block and chain array given back.
void Populate(World2D& world, std::vector<Body2D*>& bodies)
{
    CircleShape2D circle;
    circle.radius = 0.5f;
    EdgeShape2D edge;
    edge.vertex1 = {-1, 0};
    edge.vertex2 = {1, 0};
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    ChainShape2D chain;
    const Vector2f points[4] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    chain.SetPoints(points, 4);
    CapsuleShape2D capsule;
    capsule.SetVertical(0.25f, 1.0f);
    const Shape2D* shapes[5] = {&circle, &edge, &box, &chain, &capsule};
    // Bodies 0, 2 and 4 are dynamic, the others static, so both kinds own every shape.
    for (int32_t i = 0; i < 5; ++i) {
        BodyDefinition2D setup;
        setup.type = i % 2 == 0 ? BodyKind2D::Dynamic : BodyKind2D::Static;
        setup.position = {3.0f * i, 0.0f};
        Body2D* body = world.AddBody(setup);
        for (const Shape2D* shape : shapes) {
            PartDefinition2D part;
            part.shape = shape;
            part.density = 1.0f;
            // A fatal assertion needs a function that returns void, and it leaves only Populate,
            // not the calling test.
            ASSERT_NE(body->AttachPart(part, true), nullptr);
        }
        bodies.push_back(body);
    }
}

TEST(World2D, DestroyingAWorldWithBodiesInPlaceGivesEverythingBack)
{
    WorldHandle world = MakeWorld();
    std::vector<Body2D*> bodies;
    Populate(*world, bodies);
    EXPECT_EQ(world->bodyCount, 5);
    // A chain of 4 points has 3 edges with a proxy each, and the other four shapes have one: 7
    // proxies per body.
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 5 * 7);
}

TEST(World2D, RemovingBodiesGivesTheirPartsShapesAndProxiesBack)
{
    WorldHandle world = MakeWorld();
    std::vector<Body2D*> bodies;
    Populate(*world, bodies);
    // Walks the saved pointers, not the world's list, because a removed body's next link can't be
    // read afterwards.
    for (Body2D* body : bodies)
        world->RemoveBody(body);
    EXPECT_EQ(world->bodyCount, 0);
    EXPECT_EQ(world->firstBody, nullptr);
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 0);
    EXPECT_EQ(world->collisionManager.broadPhase.Tree().NodeCount(), 0);
}

}  // namespace
