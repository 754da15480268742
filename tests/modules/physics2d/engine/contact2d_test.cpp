/*
 * Follows a contact through its life: the class and part order chosen at creation, the values
 * mixed from its parts, the manifold it computes, what Update carries over or reports, and what
 * destruction leaves behind. The creation tests call Contact2D::Create on parts attached by hand
 * and give the contact back to the allocator that made it. The later tests let a world step of dt
 * 0 build the contact, then change its flags, points or bodies and update, step or destroy it.
 */
#include "modules/physics2d/engine/contact2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/contact_classes2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "tests/modules/physics2d/engine/world_scene2d.h"

namespace {

// One part of each shape kind, each on its own static body, overlapping near the origin.
class ShapeKindParts : public ::testing::Test {
protected:
    // The shapes array must follow the numeric order of ShapeKind2D, because Part() uses the
    // kind's value as an index into parts. Friction and restitution grow with the index, so no two
    // parts share a value: index 0, the circle, gets 0.1 and 0.05, and index 3, the chain, gets
    // 0.4 and 0.2.
    ShapeKindParts()
    {
        circle.radius = 0.5f;
        edge.vertex1 = {-1.0f, 0.0f};
        edge.vertex2 = {1.0f, 0.0f};
        polygon.SetBox(0.5f, 0.5f);
        const Vector2f points[3] = {{-2.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}};
        chain.SetPoints(points, 3);
        capsule.SetPoints(0.25f, {-0.5f, 0.0f}, {0.5f, 0.0f});
        const Shape2D* shapes[ShapeKindCount2D] = {&circle, &edge, &polygon, &chain, &capsule};
        for (int i = 0; i < ShapeKindCount2D; ++i) {
            PartDefinition2D setup;
            setup.shape = shapes[i];
            setup.friction = 0.1f * static_cast<float>(i + 1);
            setup.restitution = 0.05f * static_cast<float>(i + 1);
            parts[i] = world->AddBody(BodyAt(BodyKind2D::Static, {}))->AttachPart(setup, false);
        }
    }

    BodyPart2D* Part(ShapeKind2D kind) { return parts[static_cast<int>(kind)]; }

    WorldHandle world = MakeWorld();
    CircleShape2D circle;
    EdgeShape2D edge;
    PolygonShape2D polygon;
    ChainShape2D chain;
    CapsuleShape2D capsule;
    BodyPart2D* parts[ShapeKindCount2D] = {};
};

struct RegistryCase {
    ShapeKind2D a;
    ShapeKind2D b;
    const std::type_info* type;  // null: no contact
    bool firstIsA;               // the contact's A is the part given first
};

// A contact class fixes which kind is its A, so Create may swap the parts it is given. Circle with
// polygon and polygon with circle both give a PolygonCircleContact2D with the polygon as A, so
// firstIsA is false for one and true for the other. An edge with a capsule shares the class of two
// capsules, with the edge as A.
TEST_F(ShapeKindParts, RegistryPicksTheClassAndTheOrder)
{
    using K = ShapeKind2D;
    const std::vector<RegistryCase> cases = {
        {K::Circle, K::Polygon, &typeid(PolygonCircleContact2D), false},
        {K::Polygon, K::Circle, &typeid(PolygonCircleContact2D), true},
        {K::Edge, K::Edge, nullptr, true},
        {K::Chain, K::Chain, nullptr, true},
        {K::Edge, K::Chain, nullptr, true},
        {K::Chain, K::Edge, nullptr, true},
        {K::Edge, K::Capsule, &typeid(CapsuleCapsuleContact2D), true},
        {K::Capsule, K::Edge, &typeid(CapsuleCapsuleContact2D), false},
        {K::Capsule, K::Polygon, &typeid(PolygonCapsuleContact2D), false},
        {K::Polygon, K::Capsule, &typeid(PolygonCapsuleContact2D), true},
        {K::Circle, K::Circle, &typeid(CircleCircleContact2D), true},
        {K::Circle, K::Edge, &typeid(EdgeCircleContact2D), false},
        {K::Edge, K::Polygon, &typeid(EdgePolygonContact2D), true},
        {K::Polygon, K::Polygon, &typeid(PolygonPolygonContact2D), true},
        {K::Circle, K::Chain, &typeid(ChainCircleContact2D), false},
        {K::Polygon, K::Chain, &typeid(ChainPolygonContact2D), false},
        {K::Capsule, K::Circle, &typeid(CapsuleCircleContact2D), true},
        {K::Capsule, K::Chain, &typeid(ChainCapsuleContact2D), false},
        {K::Capsule, K::Capsule, &typeid(CapsuleCapsuleContact2D), true},
    };
    // A pass-through allocator takes one heap block per contact, so a missing class can be
    // seen to take none.
    SmallBlockAllocator allocator(true);
    // Static, so that the lambda can count without a capture. Returning true lets the request
    // through, which makes the gate a counter and not a failure.
    static int requests = 0;
    SetPhysics2DAllocGate([](size_t) {
        ++requests;
        return true;
    });
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.a)) + " with " + std::to_string(static_cast<int>(c.b)));
        BodyPart2D* first = Part(c.a);
        BodyPart2D* second = Part(c.b);
        // Counted afresh for each pair, so the figure below covers this one Create call: 1 for a
        // contact, 0 for a pair with no class.
        requests = 0;
        Contact2D* contact = Contact2D::Create(first, 0, second, 0, allocator);
        if (c.type == nullptr) {
            EXPECT_EQ(contact, nullptr);
            EXPECT_EQ(requests, 0);
            continue;
        }
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(typeid(*contact), *c.type);
        EXPECT_EQ(contact->partA, c.firstIsA ? first : second);
        EXPECT_EQ(contact->partB, c.firstIsA ? second : first);
        DestroyContact2D(contact, allocator);
    }
    SetPhysics2DAllocGate(nullptr);
}

// The parts come in as circle, then chain child 1, and the contact turns them round: the chain
// becomes A and takes its child index along, giving indexA 1 and indexB 0. Friction is the
// geometric mean, sqrt(0.4 × 0.1) = 0.2. Restitution is the larger value, the chain's 0.2 against
// the circle's 0.05.
TEST_F(ShapeKindParts, NewContactMixesItsPartsAndKeepsChainChildren)
{
    BodyPart2D* chainPart = Part(ShapeKind2D::Chain);
    BodyPart2D* circlePart = Part(ShapeKind2D::Circle);
    BodyPart2D* polygonPart = Part(ShapeKind2D::Polygon);

    Contact2D* chainContact = Contact2D::Create(circlePart, 0, chainPart, 1, world->blockAllocator);
    ASSERT_NE(chainContact, nullptr);
    EXPECT_EQ(chainContact->partA, chainPart);
    EXPECT_EQ(chainContact->indexA, 1);
    EXPECT_EQ(chainContact->indexB, 0);
    // Exact equality: a new contact is enabled and nothing else, with no touching state before its
    // first update.
    EXPECT_EQ(chainContact->flags, ContactFlagEnabled);
    EXPECT_FLOAT_EQ(chainContact->friction, std::sqrt(chainPart->friction * circlePart->friction));
    EXPECT_FLOAT_EQ(chainContact->restitution, chainPart->restitution);
    EXPECT_EQ(chainContact->tangentSpeed, 0.0f);
    EXPECT_EQ(chainContact->manifold.radiusA, chain.radius);
    EXPECT_EQ(chainContact->manifold.radiusB, circle.radius);
    EXPECT_EQ(chainContact->manifold.pointCount, 0);
    DestroyContact2D(chainContact, world->blockAllocator);

    // Non-chain classes store child 0 whatever they are given.
    Contact2D* plain = Contact2D::Create(polygonPart, 3, circlePart, 2, world->blockAllocator);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->indexA, 0);
    EXPECT_EQ(plain->indexB, 0);
    EXPECT_FLOAT_EQ(plain->restitution, polygonPart->restitution);
    DestroyContact2D(plain, world->blockAllocator);
}

// The chain child under a tilted box, through the contact and through each route by hand.
TEST(ChainPolygonContact2D, RouteFollowsTheRadii)
{
    TuningGuard tuning;
    for (const bool thick : {false, true}) {
        SCOPED_TRACE(thick ? "thick chain" : "thin chain");
        WorldHandle world = MakeWorld();
        ChainShape2D chain;
        const Vector2f points[4] = {{-3.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {3.0f, 1.0f}};
        chain.SetPoints(points, 4);
        // The radius switches the route: at its default the contact must agree with
        // ManifoldEdgePolygon, at twice contactOffset with ManifoldPolygonPolygon. It is set
        // before the part is attached and before the routes below read it.
        if (thick)
            chain.radius = 2.0f * Physics2DTuning::contactOffset;
        PolygonShape2D box;
        box.SetBox(0.5f, 0.5f);
        PartDefinition2D chainSetup;
        chainSetup.shape = &chain;
        BodyPart2D* chainPart = world->AddBody(BodyAt(BodyKind2D::Static, {}))->AttachPart(chainSetup, false);
        PartDefinition2D boxSetup;
        boxSetup.shape = &box;
        // Turned by 0.6, the box has its lowest corner near (0.92, -0.39), below the segment and
        // close to the joint at (1, 0), where the neighbouring segment matters.
        const Transform2D xfBox({1.05f, 0.3f}, 0.6f);
        BodyPart2D* boxPart = world->AddBody(BodyAt(BodyKind2D::Static, xfBox.position, 0.6f))->AttachPart(boxSetup, false);
        const Transform2D xfChain;

        Contact2D* contact = Contact2D::Create(boxPart, 0, chainPart, 1, world->blockAllocator);
        ASSERT_NE(contact, nullptr);
        Manifold2D viaContact;
        // The chain is the contact's A although the box was given first, so the chain's transform
        // goes first.
        contact->ComputeManifold(viaContact, xfChain, xfBox);

        EdgeShape2D segment;
        chain.GetSegment(segment, 1);
        Manifold2D ghostRoute;
        ManifoldEdgePolygon(ghostRoute, segment, xfChain, box, xfBox);
        PolygonShape2D twoVertex;
        twoVertex.SetSegment(points[1], points[2]);
        twoVertex.radius = chain.radius;
        Manifold2D polygonRoute;
        ManifoldPolygonPolygon(polygonRoute, twoVertex, xfChain, box, xfBox);

        // The fixture is chosen so that the two routes give different manifolds.
        bool differ = ghostRoute.pointCount != polygonRoute.pointCount || ghostRoute.type != polygonRoute.type;
        // Reached only with equal point counts, since differ is already true otherwise, so the
        // index stays within the points of both manifolds.
        for (int i = 0; !differ && i < ghostRoute.pointCount; ++i)
            differ = ghostRoute.points[i].key.Key() != polygonRoute.points[i].key.Key();
        // If both routes agreed, the comparison with expected would pass whichever one the contact
        // took.
        ASSERT_TRUE(differ);
        const Manifold2D& expected = thick ? polygonRoute : ghostRoute;
        ASSERT_GT(expected.pointCount, 0);
        EXPECT_EQ(viaContact.pointCount, expected.pointCount);
        EXPECT_EQ(viaContact.type, expected.type);
        ExpectNear2D(viaContact.localNormal, expected.localNormal, 1e-6f);
        for (int i = 0; i < expected.pointCount; ++i)
            EXPECT_EQ(viaContact.points[i].key.Key(), expected.points[i].key.Key());
        DestroyContact2D(contact, world->blockAllocator);
    }
}

// A unit box resting on a static ground box, its contact made by a step of dt 0.
class RestingBox : public ::testing::Test {
protected:
    // Installing the observer first lets it record the calls of the step. The ground's top and the
    // box's bottom both lie at y = 0 (-0.5 + 0.5 and 0.5 - 0.5), and a step of dt 0 finds the
    // contact without moving anything.
    RestingBox()
    {
        world->InstallObserver(&observer);
        ground = AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -0.5f}), 5.0f, 0.5f);
        box = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f}), 0.5f, 0.5f);
        world->Step(0.0f, 8, 3);
        contact = FirstContactOf(*box);
    }

    WorldHandle world = MakeWorld();
    RecordingObserver observer;
    Body2D* ground = nullptr;
    Body2D* box = nullptr;
    Contact2D* contact = nullptr;
};

// After the swap slot 0 holds key1 with impulses 3 and -1; slot 1 holds key0, which is then
// overwritten by a foreign key. Update rebuilds the points as key0, key1 and matches them against
// the old ones: key1 takes 3 and -1 from slot 0, while key0 finds no match and starts at 0. The 5
// and 2 are dropped.
TEST_F(RestingBox, ImpulsesFollowTheFeatureKeys)
{
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->manifold.pointCount, 2);
    Manifold2D& m = contact->manifold;
    const uint32_t key0 = m.points[0].key.Key();
    const uint32_t key1 = m.points[1].key.Key();
    // Stored in the other order, with one key no new point has.
    std::swap(m.points[0], m.points[1]);
    m.points[0].normalImpulse = 3.0f;
    m.points[0].tangentImpulse = -1.0f;
    m.points[1].normalImpulse = 5.0f;
    m.points[1].tangentImpulse = 2.0f;
    m.points[1].key = FeatureKey2D::Make(7, 7, FeatureType2D::Vertex, FeatureType2D::Vertex);
    contact->Update(nullptr);
    ASSERT_EQ(m.pointCount, 2);
    ASSERT_EQ(m.points[0].key.Key(), key0);
    ASSERT_EQ(m.points[1].key.Key(), key1);
    EXPECT_EQ(m.points[0].normalImpulse, 0.0f);
    EXPECT_EQ(m.points[0].tangentImpulse, 0.0f);
    EXPECT_EQ(m.points[1].normalImpulse, 3.0f);
    EXPECT_EQ(m.points[1].tangentImpulse, -1.0f);
}

TEST_F(RestingBox, StaysDisabledFlagHoldsUntilCleared)
{
    ASSERT_NE(contact, nullptr);
    contact->flags |= ContactFlagStaysDisabled;
    // Update normally sets the enabled flag again, as the last check shows. With StaysDisabled set
    // it has to leave the flag cleared, through repeated updates too.
    contact->flags &= ~ContactFlagEnabled;
    for (int i = 0; i < 3; ++i) {
        contact->Update(&observer);
        EXPECT_FALSE(contact->IsEnabled());
    }
    contact->flags &= ~ContactFlagStaysDisabled;
    contact->Update(&observer);
    EXPECT_TRUE(contact->IsEnabled());
}

TEST_F(RestingBox, TouchChangeWakesBothBodiesAndReportsBeginThenBeforeSolve)
{
    ASSERT_NE(contact, nullptr);
    ASSERT_GE(observer.calls.size(), 2u);
    EXPECT_EQ(observer.calls[0].kind, RecordingObserver::Kind::Begin);
    EXPECT_EQ(observer.calls[1].kind, RecordingObserver::Kind::Before);

    // Put to sleep first, so that being awake afterwards has to come from the calls below. Raising
    // the centre from 0.5 to 0.55 opens a gap of 0.05, which ends the touching.
    box->SetAwakeState(false);
    box->SetTransform({0.0f, 0.55f}, 0.0f);  // still inside the fat boxes, skins apart
    contact->Update(&observer);
    EXPECT_FALSE(contact->IsTouching());
    EXPECT_TRUE(box->IsAwake());
    EXPECT_EQ(observer.calls.back().kind, RecordingObserver::Kind::End);

    box->SetAwakeState(false);
    contact->Update(&observer);
    EXPECT_FALSE(box->IsAwake()) << "no change of touching state, no wake";
}

TEST_F(RestingBox, DestroyingATouchingContactReportsEndAndWakesOnlyTheDynamicBody)
{
    ASSERT_NE(contact, nullptr);
    box->SetAwakeState(false);
    ground->linearVelocity = {1.0f, 0.0f};  // a static body is put back at rest
    observer.calls.clear();
    // The contact pointer dangles from here on, so the checks go through the bodies and the
    // manager instead.
    world->collisionManager.DestroyContact(contact);
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].kind, RecordingObserver::Kind::End);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(world->collisionManager.contactCount, 0);
    EXPECT_EQ(box->firstContact, nullptr);
    EXPECT_EQ(ground->firstContact, nullptr);
}

// The ball at x = 0.5 lies inside the sensor box, which reaches to x = 1, so the first step
// reports a begin. At x = 1.3 its left side is at 1.05, a gap of 0.05, and the second step reports
// the end. The pair survives that step, which is why the same pointer can still be read.
TEST(SensorContact2D, ReportsBeginAndEndOnlyAndHoldsNoPoints)
{
    WorldHandle world = MakeWorld({0.0f, 0.0f});
    RecordingObserver observer;
    world->InstallObserver(&observer);
    PartOptions sensor;
    sensor.sensor = true;
    AddBox(*world, BodyAt(BodyKind2D::Static, {}), 1.0f, 1.0f, sensor);
    Body2D* ball = AddCircle(*world, BodyAt(BodyKind2D::Dynamic, {0.5f, 0.0f}), 0.25f);
    world->Step(0.0f, 8, 3);
    Contact2D* contact = FirstContactOf(*ball);
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(contact->manifold.pointCount, 0);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::Begin), 1);

    // Still within the fat boxes, but the shapes no longer overlap.
    ball->SetTransform({1.3f, 0.0f}, 0.0f);
    world->Step(0.0f, 8, 3);
    EXPECT_FALSE(contact->IsTouching());
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::End), 1);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::Before), 0);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::After), 0);
}

}  // namespace
