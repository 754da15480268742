/*
 * Runs whole steps and queries on a world and checks the rules around them: what is refused during
 * a step, when contacts appear, change or vanish, how visitors steer a query, how fast bodies meet
 * thin walls, and whether simple scenes behave physically. Most step tests share a scene with a
 * static ground and an observer whose reaction runs inside the notifications. Queries use a scene
 * of a chain and a box that is never stepped. The rest build their own worlds, one per case where
 * cases must not affect each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/contact_solver2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "tests/modules/physics2d/engine/world_scene2d.h"

namespace {

constexpr float G = 9.81f;

// A dynamic box resting on a static ground box whose top is at y = 0.
class GroundScene : public ::testing::Test {
protected:
    GroundScene()
    {
        world->InstallObserver(&observer);
        ground = AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -0.5f}), 20.0f, 0.5f);
    }

    // The box's core sits at `gap` above the ground's core, so the skins overlap by
    // 2·skin − gap.
    Body2D* AddRestingBox(float x, float gap, const PartOptions& options = {})
    {
        return AddBox(*world, BodyAt(BodyKind2D::Dynamic, {x, 0.5f + gap}), 0.5f, 0.5f, options);
    }

    WorldHandle world = MakeWorld({0.0f, -G});
    RecordingObserver observer;
    Body2D* ground = nullptr;
    TuningGuard tuning;
};

// ---- Rules of the step -------------------------------------------------------------------

TEST_F(GroundScene, ChangesFromNotificationsAreRefusedAndTheStepFinishes)
{
    // A gap of 0 puts the full skins into overlap, so the contact notifies from the first step on.
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    BodyPart2D* boxPart = box->partList;
    World2D* w = world.get();
    TetherSpec2D tether;
    tether.bodyA = ground;
    tether.bodyB = box;
    // The bodies must go on colliding despite the joint, or there would be no contact and no
    // notification. A length of 10 keeps the tether slack, as the centres are about 1 apart.
    tether.bodiesCollide = true;
    tether.tetherLength = 10.0f;
    JointConstraint2D* joint = world->AddJoint(tether);
    int attempts = 0;
    // Tries each kind of change while the world is locked. Calls that create something must return
    // null; the others show their refusal only in the state checked after the steps. The nested
    // Step has to return without effect, because a real one would notify again and come back here
    // without end.
    observer.reaction = [&](Contact2D& contact) {
        ++attempts;
        EXPECT_EQ(w->AddJoint(tether), nullptr);
        w->DestroyJoint(joint);
        EXPECT_EQ(w->AddBody(BodyAt(BodyKind2D::Dynamic, {})), nullptr);
        PolygonShape2D shape;
        shape.SetBox(0.1f, 0.1f);
        PartDefinition2D setup;
        setup.shape = &shape;
        EXPECT_EQ(box->AttachPart(setup, true), nullptr);
        w->RemoveBody(box);
        box->DetachPart(boxPart, true);
        box->SetTransform({5.0f, 5.0f}, 1.0f);
        box->ChangeKind(BodyKind2D::Static);
        box->SetEnabled(false);
        w->collisionManager.DestroyContact(&contact);
        w->Step(SceneDt, 8, 3);
    };
    StepScene(*world, 3);
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(world->bodyCount, 2);
    EXPECT_EQ(world->jointCount, 1);
    EXPECT_EQ(world->firstJoint, joint);
    EXPECT_EQ(box->partCount, 1);
    EXPECT_EQ(box->type, BodyKind2D::Dynamic);
    EXPECT_TRUE(box->IsActive());
    EXPECT_EQ(world->collisionManager.contactCount, 1);
    EXPECT_NEAR(box->transform.position.x, 0.0f, 1e-4f);
    // The refused SetTransform would have put the box at y = 5. Only the position pass moves it,
    // by at most the two skins.
    EXPECT_NEAR(box->transform.position.y, 0.5f, 0.03f);
    EXPECT_FALSE(world->IsLocked());
}

// Covers zero, negative and NaN. A NaN fails both dt > 0 and dt <= 0, so a guard has to ask for dt
// > 0 to catch it. Such a step leaves position, velocity and the stored inverse dt exactly as they
// were, but still updates the contacts.
TEST_F(GroundScene, TimeStepsThatAreNotPositiveCollideButMoveNothing)
{
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    box->linearVelocity = {1.0f, 0.0f};
    StepScene(*world, 1);
    const float inverseDt = world->previousInverseDt;
    EXPECT_FLOAT_EQ(inverseDt, 60.0f);
    const Vector2f position = box->transform.position;
    const Vector2f velocity = box->linearVelocity;
    for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(dt);
        observer.calls.clear();
        world->Step(dt, 8, 3);
        EXPECT_EQ(box->transform.position, position);
        EXPECT_EQ(box->linearVelocity, velocity);
        EXPECT_EQ(world->previousInverseDt, inverseDt);
    }
    ASSERT_NE(FirstContactOf(*box), nullptr);
    EXPECT_TRUE(FirstContactOf(*box)->IsTouching());

    // The next positive step uses the last positive one for its ratio: the warm start
    // applies half the stored impulse after a step of half the dt.
    StepScene(*world, 10);
    Contact2D* contact = FirstContactOf(*box);
    const float stored = contact->manifold.points[0].normalImpulse;
    // A stored impulse of zero would pass the scaling check below whatever the ratio was.
    ASSERT_GT(stored, 0.0f);
    ContactSolverInput2D input;
    input.step.dt = 0.5f * SceneDt;
    // The ratio is the new dt over the last positive one: 60 · 0.5 / 60 = 0.5. Had a skipped step
    // overwritten the inverse dt, this would be wrong.
    input.step.stepRatio = world->previousInverseDt * input.step.dt;
    input.step.warmStart = true;
    Contact2D* contacts[1] = {contact};
    BodyPosition2D positions[2];
    BodyVelocity2D velocities[2];
    // The solver indexes the arrays by island slot, so the two bodies need different slots within
    // them, the static ground included.
    contact->BodyA()->islandSlot = 0;
    contact->BodyB()->islandSlot = 1;
    input.contacts = contacts;
    input.count = 1;
    input.positions = positions;
    input.velocities = velocities;
    input.allocator = &world->stackAllocator;
    {
        // The inner block ends this solver before the next one is built on the same stack
        // allocator.
        ContactSolver2D solver(input);
        EXPECT_FLOAT_EQ(solver.VelocityConstraints()[0].points[0].normalImpulse, 0.5f * stored);
    }
    input.step.warmStart = false;
    ContactSolver2D cold(input);
    EXPECT_EQ(cold.VelocityConstraints()[0].points[0].normalImpulse, 0.0f);
    EXPECT_EQ(cold.VelocityConstraints()[0].points[0].tangentImpulse, 0.0f);
}

// The mover overlaps the ground by 0.1 and the other box by 0.2, yet nothing pushes it. In half a
// second it covers 0.6 · 0.5 = 0.3 to the right and 0.15 down, from 0.4 to 0.25, with its velocity
// unchanged.
TEST_F(GroundScene, KinematicBodiesGetContactsButNoForce)
{
    Body2D* mover = AddBox(*world, BodyAt(BodyKind2D::Kinematic, {0.0f, 0.4f}), 0.5f, 0.5f);
    Body2D* other = AddBox(*world, BodyAt(BodyKind2D::Kinematic, {0.8f, 0.4f}), 0.5f, 0.5f);
    mover->linearVelocity = {0.6f, -0.3f};
    StepScene(*world, 30);
    EXPECT_EQ(mover->linearVelocity, Vector2f(0.6f, -0.3f));
    EXPECT_NEAR(mover->transform.position.x, 0.3f, 1e-4f);
    EXPECT_NEAR(mover->transform.position.y, 0.25f, 1e-4f);
    EXPECT_EQ(other->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(ContactCountOf(*mover), 2);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::After), 0) << "no such contact joins an island";
    EXPECT_GT(observer.Count(RecordingObserver::Kind::Before), 0) << "but they are updated";
}

// Pairs are filtered when a step creates their contacts, so the part can be listed after its body
// is added. Two parts of one body overlap here but never form a contact, while each has its own
// with the ground.
TEST_F(GroundScene, NewPairsAreFilteredAndNeverDoubled)
{
    RejectingFilter filter;
    world->InstallFilter(&filter);
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    PolygonShape2D second;
    second.SetBox(0.5f, 0.5f, {0.2f, 0.0f}, 0.0f);
    AttachShape(box, second);  // overlaps the first part of the same body
    Body2D* rejected = AddRestingBox(3.0f, 0.0f);
    filter.rejected.push_back(rejected->partList);
    StepScene(*world, 5);
    EXPECT_EQ(ContactCountOf(*box), 2) << "one contact per part with the ground, none between the parts";
    EXPECT_EQ(ContactCountOf(*rejected), 0);
    EXPECT_EQ(world->collisionManager.contactCount, 2);
    for (ContactLink2D* link = box->firstContact; link != nullptr; link = link->next)
        EXPECT_EQ(link->other, ground);

    // A part whose filter changed is filtered again at the next step.
    filter.rejected.push_back(box->partList);
    // Only marks the contacts of this part; the filter is asked again in the next step, which then
    // drops the contact. Until that step both contacts still exist.
    box->partList->ApplyFilterChange();
    for (ContactLink2D* link = box->firstContact; link != nullptr; link = link->next) {
        const bool ofThePart = link->contact->partA == box->partList || link->contact->partB == box->partList;
        EXPECT_EQ((link->contact->flags & ContactFlagRefilter) != 0, ofThePart);
    }
    StepScene(*world, 1);
    EXPECT_EQ(ContactCountOf(*box), 1);
    EXPECT_EQ(world->collisionManager.contactCount, 1);
}

// Both sleepers lie inside a sensor, and nothing moves as gravity is off and the first step has no
// length. The static sensor wakes its sleeper. The dynamic one gets a contact as well, but neither
// of its two bodies wakes.
TEST_F(GroundScene, SensorsWakeWhatTheyTouchOnlyFromStaticBodies)
{
    PartOptions sensor;
    sensor.sensor = true;
    Body2D* sleeper = AddRestingBox(0.0f, 3.0f);
    Body2D* sleeper2 = AddRestingBox(6.0f, 3.0f);
    world->gravity = {};
    sleeper->SetAwakeState(false);
    sleeper2->SetAwakeState(false);
    AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, 3.5f}), 1.0f, 1.0f, sensor);
    Body2D* dynamicSensor = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {6.0f, 3.5f}), 1.0f, 1.0f, sensor);
    dynamicSensor->SetAwakeState(false);
    world->Step(0.0f, 8, 3);
    EXPECT_EQ(ContactCountOf(*sleeper), 1);
    EXPECT_EQ(ContactCountOf(*sleeper2), 1);
    EXPECT_TRUE(sleeper->IsAwake());
    EXPECT_FALSE(sleeper2->IsAwake());
    EXPECT_FALSE(dynamicSensor->IsAwake());
    // Both bodies asleep: the sensor contact keeps its state through the step.
    Contact2D* contact = FirstContactOf(*sleeper2);
    const uint32_t flags = contact->flags;
    // Moves the sensor 14 away from the sleeper. Contacts between sleeping bodies aren't updated,
    // so even this one stays, with its old touching state.
    dynamicSensor->SetTransform({20.0f, 3.5f}, 0.0f);
    StepScene(*world, 1);
    EXPECT_EQ(FirstContactOf(*sleeper2), contact);
    EXPECT_EQ(contact->flags & ContactFlagTouching, flags & ContactFlagTouching);
}

// Two steps make the contact touch, so its removal has an end to report. Removing the body must
// also unlink the contact from the ground's list; the last step would run into a link left behind.
TEST_F(GroundScene, RemovingABodyEndsItsTouchingContacts)
{
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    StepScene(*world, 2);
    observer.calls.clear();
    WorldHandle otherWorld = MakeWorld();
    otherWorld->RemoveBody(box);  // not its body: nothing happens
    EXPECT_EQ(world->bodyCount, 2);
    world->RemoveBody(box);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::End), 1);
    EXPECT_EQ(world->collisionManager.contactCount, 0);
    EXPECT_EQ(ground->firstContact, nullptr);
    StepScene(*world, 1);
}

// Moving a body queues its proxy for the next search for pairs, and discarding empties that queue.
// The box then overlaps the ground unnoticed, because the few millimetres it falls stay within its
// fat box and don't queue it again. The jump to x = 2 does.
TEST_F(GroundScene, DiscardedPairsWaitForTheNextMove)
{
    Body2D* box = AddRestingBox(0.0f, 3.0f);
    StepScene(*world, 1);
    box->SetTransform({0.0f, 0.5f}, 0.0f);
    world->collisionManager.DiscardPendingPairs();
    StepScene(*world, 1);
    EXPECT_EQ(ContactCountOf(*box), 0);
    // Once it moves out of its fat box again the pair is found.
    box->SetTransform({2.0f, 0.5f}, 0.0f);
    StepScene(*world, 1);
    EXPECT_EQ(ContactCountOf(*box), 1);
}

// The step of zero length matters here: it applies no force but must clear it, or the force would
// pile up until the next real step.
TEST_F(GroundScene, ForcesAreClearedAfterEveryStep)
{
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    for (const float dt : {SceneDt, 0.0f}) {
        box->AddForce({3.0f, 4.0f}, true);
        box->AddTorque(2.0f, true);
        world->Step(dt, 8, 3);
        EXPECT_EQ(box->force, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(box->torque, 0.0f);
    }
}

// The observer switches the contact off before each solve, so the box falls freely through the
// ground's surface. Ten steps give 10 · G · dt = 1.64, and the check asks for more than nine
// steps' worth, 1.47.
TEST_F(GroundScene, ContactsLeftOutBeforeSolveDoNotPush)
{
    observer.disableInBeforeSolve = true;
    Body2D* box = AddRestingBox(0.0f, 0.0f);
    StepScene(*world, 10);
    EXPECT_LT(box->linearVelocity.y, -9.0f * G * SceneDt);
    EXPECT_EQ(observer.Count(RecordingObserver::Kind::After), 0);
}

// ---- Queries -------------------------------------------------------------------------------

class QueryScene : public ::testing::Test {
protected:
    QueryScene()
    {
        const Vector2f points[4] = {{-3.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
        chain.SetPoints(points, 4);
        PartDefinition2D setup;
        setup.shape = &chain;
        chainPart = world->AddBody(BodyAt(BodyKind2D::Static, {}))->AttachPart(setup, false);
        boxBody = AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, 2.0f}), 0.5f, 0.5f);
    }

    WorldHandle world = MakeWorld();
    ChainShape2D chain;
    BodyPart2D* chainPart = nullptr;
    Body2D* boxBody = nullptr;
};

// Stores the part first and then decides, so with stopAfter at 2 the second report returns false
// and is still counted.
struct CountingBoxVisitor : BoxQueryVisitor2D {
    bool VisitPart(BodyPart2D& part) override
    {
        parts.push_back(&part);
        return static_cast<int>(parts.size()) < stopAfter;
    }
    std::vector<BodyPart2D*> parts;
    int stopAfter = 1000;
};

struct ProxyVisitor : ProxyQueryVisitor2D {
    bool VisitProxy(PartProxy2D& proxy) override
    {
        children.push_back(proxy.childNumber);
        parts.push_back(proxy.part);
        return true;
    }
    std::vector<int32_t> children;
    std::vector<BodyPart2D*> parts;
};

// A query reports per child, not per part, so the large box yields three chain edges and one box.
// The small one reaches only x = ±0.5 and finds edge 1 alone; its neighbours begin half a unit
// further out.
TEST_F(QueryScene, BoxQueriesReportEachChildAndStopWhenAsked)
{
    CountingBoxVisitor visitor;
    world->QueryBox(visitor, AABB2D{{-4.0f, -1.0f}, {4.0f, 3.0f}});
    EXPECT_EQ(visitor.parts.size(), 4u);
    int chainReports = 0;
    for (BodyPart2D* part : visitor.parts)
        chainReports += part == chainPart ? 1 : 0;
    EXPECT_EQ(chainReports, 3);

    CountingBoxVisitor stopping;
    stopping.stopAfter = 2;
    world->QueryBox(stopping, AABB2D{{-4.0f, -1.0f}, {4.0f, 3.0f}});
    EXPECT_EQ(stopping.parts.size(), 2u);

    ProxyVisitor proxies;
    world->QueryProxies(proxies, AABB2D{{-0.5f, -0.5f}, {0.5f, 0.5f}});
    ASSERT_EQ(proxies.children.size(), 1u);
    EXPECT_EQ(proxies.parts[0], chainPart);
    EXPECT_EQ(proxies.children[0], 1);
}

// The returned value steers the cast: a negative one ignores the hit, 0 ends the cast, and the
// hit's own fraction shortens the ray to it. An answer of −2 is never returned; it selects the
// fraction.
struct ScriptedRayVisitor : RayVisitor2D {
    float VisitHit(BodyPart2D& part, const Vector2f& point, const Vector2f& normal, float fraction) override
    {
        hits.push_back({&part, point, normal, fraction});
        return answer < -1.5f ? fraction : answer;
    }
    struct Hit {
        BodyPart2D* part;
        Vector2f point;
        Vector2f normal;
        float fraction;
    };
    std::vector<Hit> hits;
    float answer = -1.0f;  // below −1.5: clip at each hit
};

// The ray drops 5 units from y = 4. It meets the box top at 2.5, fraction 0.3, and the chain at 0,
// fraction 0.8.
TEST_F(QueryScene, RayAnswersSteerTheCast)
{
    const Vector2f p1{0.2f, 4.0f};
    const Vector2f p2{0.2f, -1.0f};
    ScriptedRayVisitor all;
    world->CastRay(all, p1, p2);
    ASSERT_EQ(all.hits.size(), 2u) << "a negative answer leaves the segment whole";
    for (const auto& hit : all.hits) {
        const Vector2f expected = (1.0f - hit.fraction) * p1 + hit.fraction * p2;
        ExpectNear2D(hit.point, expected, 1e-6f);
    }
    // Hits come in the order of the tree, not along the ray, so the box is looked up by its part.
    const auto& boxHit = all.hits[0].part == boxBody->partList ? all.hits[0] : all.hits[1];
    EXPECT_NEAR(boxHit.point.y, 2.5f, 1e-5f);
    ExpectNear2D(boxHit.normal, {0.0f, 1.0f}, 1e-6f);

    ScriptedRayVisitor ending;
    ending.answer = 0.0f;
    world->CastRay(ending, p1, p2);
    EXPECT_EQ(ending.hits.size(), 1u);

    // Clipping at the box's hit leaves the chain, which lies beyond it, unreported.
    ScriptedRayVisitor clipping;
    clipping.answer = -2.0f;
    world->CastRay(clipping, p1, p2);
    // The chain may still be visited first and reported. The box comes last either way, since its
    // hit is nearer and cuts off what lies behind.
    ASSERT_GE(clipping.hits.size(), 1u);
    EXPECT_EQ(clipping.hits.back().part, boxBody->partList);
}

// ---- Continuous collision ------------------------------------------------------------------

TEST(ImpactPhase2D, OnlyContinuousBodiesStopAtAThinWall)
{
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "discrete");
        WorldHandle world = MakeWorld({0.0f, 0.0f});
        AddBox(*world, BodyAt(BodyKind2D::Static, {1.0f, 0.0f}), 0.01f, 2.0f);
        BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {0.0f, 0.0f});
        setup.continuous = continuous;
        setup.linearVelocity = {90.0f, 0.0f};  // 1.5 per step, well below the step limit
        Body2D* ball = AddCircle(*world, setup, 0.05f);
        float largestX = 0.0f;
        for (int i = 0; i < 3; ++i) {
            world->Step(SceneDt, 8, 3);
            // The largest x over the steps is kept, so a ball that passed the wall and came back
            // would still fail.
            largestX = std::max(largestX, ball->transform.position.x);
        }
        if (continuous) {
            EXPECT_LT(largestX, 1.0f - 0.01f - 0.05f + Physics2DLinearSlop);
            EXPECT_GT(largestX, 1.0f - 0.01f - 0.05f - 0.02f) << "stops at the near face";
        } else {
            EXPECT_GT(ball->transform.position.x, 1.1f);
        }
    }
}

TEST(ImpactPhase2D, EndsForManyFastBodiesInAPen)
{
    WorldHandle world = MakeWorld({0.0f, 0.0f});
    AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -2.0f}), 2.0f, 0.01f);
    AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, 2.0f}), 2.0f, 0.01f);
    AddBox(*world, BodyAt(BodyKind2D::Static, {-2.0f, 0.0f}), 0.01f, 2.0f);
    AddBox(*world, BodyAt(BodyKind2D::Static, {2.0f, 0.0f}), 0.01f, 2.0f);
    std::vector<Body2D*> balls;
    for (int i = 0; i < 40; ++i) {
        BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {-1.5f + 0.075f * static_cast<float>(i), 0.1f * static_cast<float>(i % 5)});
        setup.continuous = true;
        setup.linearVelocity = {100.0f * std::cos(static_cast<float>(i)), 100.0f * std::sin(static_cast<float>(i))};
        PartOptions bouncy;
        bouncy.restitution = 1.0f;
        balls.push_back(AddCircle(*world, setup, 0.03f, bouncy));
    }
    StepScene(*world, 30);
    for (const Body2D* ball : balls) {
        EXPECT_LT(std::fabs(ball->transform.position.x), 2.0f);
        EXPECT_LT(std::fabs(ball->transform.position.y), 2.0f);
    }
}

// ---- Physical scenes -----------------------------------------------------------------------

TEST_F(GroundScene, PlacedBoxSleepsOnTimeWhereItWasPlaced)
{
    // Skins overlap by half a slop: enough to touch, too little for the position pass to correct,
    // so the box can stay where it was put.
    const float gap = 2.0f * Physics2DTuning::contactOffset - 0.5f * Physics2DLinearSlop;
    Body2D* box = AddRestingBox(0.0f, gap);
    int expectedSteps = 0;
    // Adds up dt in floats as a rest timer does instead of dividing, because rounding can cost a
    // step: a delay of 0.5 might take 31 additions, not 30.
    for (float rest = 0.0f; rest < Physics2DTuning::restDelay; rest += SceneDt)
        ++expectedSteps;
    for (int i = 1; i < expectedSteps; ++i) {
        StepScene(*world, 1);
        ASSERT_TRUE(box->IsAwake()) << "step " << i;
    }
    StepScene(*world, 1);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_NEAR(box->transform.position.y, 0.5f + gap, 1e-4f);
    EXPECT_NEAR(box->transform.position.x, 0.0f, 1e-5f);
    WorldPoints2D points;
    Contact2D* contact = FirstContactOf(*box);
    // Separations are measured with both skins included, so a resting contact is slightly
    // negative, within one slop.
    points.Initialize(contact->manifold, contact->BodyA()->transform, contact->manifold.radiusA,
                      contact->BodyB()->transform, contact->manifold.radiusB);
    for (int i = 0; i < contact->manifold.pointCount; ++i) {
        EXPECT_GT(points.separations[i], -Physics2DLinearSlop);
        EXPECT_LT(points.separations[i], 0.0f);
    }
}

// The index −1 means not yet. The speed is checked from the second step after the first touch,
// which leaves the impact itself room to be resolved. The loop ends at sleep or after 300 steps,
// five seconds.
TEST_F(GroundScene, DroppedBoxDoesNotBounceAndSleepsSoon)
{
    Body2D* box = AddRestingBox(0.0f, 1.0f);
    int firstTouch = -1;
    int sleptAt = -1;
    for (int i = 0; i < 300 && sleptAt < 0; ++i) {
        StepScene(*world, 1);
        Contact2D* contact = FirstContactOf(*box);
        if (firstTouch < 0 && contact != nullptr && contact->IsTouching())
            firstTouch = i;
        if (firstTouch >= 0 && i > firstTouch + 1) {
            EXPECT_LT(box->linearVelocity.y, 0.1f) << "step " << i;
        }
        if (!box->IsAwake())
            sleptAt = i;
    }
    ASSERT_GE(firstTouch, 0);
    ASSERT_GE(sleptAt, 0);
    EXPECT_LE(static_cast<float>(sleptAt - firstTouch) * SceneDt, Physics2DTuning::restDelay + 1.0f);
}

// Boxes are spaced by their height plus two skins, so the stack starts just touching, with box 9
// at 9.5 plus ten such gaps. Ten seconds must bring it to rest without leaning or sinking.
TEST_F(GroundScene, TallStackSettlesStraightAndSleeps)
{
    std::vector<Body2D*> boxes;
    const float skin = 2.0f * Physics2DTuning::contactOffset;
    for (int i = 0; i < 10; ++i)
        boxes.push_back(AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + skin + static_cast<float>(i) * (1.0f + skin)}),
                               0.5f, 0.5f));
    StepScene(*world, 600);
    for (const Body2D* box : boxes) {
        EXPECT_NEAR(box->transform.position.x, 0.0f, 0.01f);
        EXPECT_LT(std::fabs(box->sweep.a), 0.01f);
        EXPECT_FALSE(box->IsAwake());
    }
    for (Contact2D* c = world->collisionManager.firstContact; c != nullptr; c = c->next) {
        WorldPoints2D points;
        points.Initialize(c->manifold, c->BodyA()->transform, c->manifold.radiusA, c->BodyB()->transform,
                          c->manifold.radiusB);
        for (int i = 0; i < c->manifold.pointCount; ++i)
            EXPECT_GT(points.separations[i], -2.0f * Physics2DLinearSlop);
    }
}

struct SlopeCase {
    float angleDegrees;
    float friction;
};

TEST(PhysicalScenes2D, BoxOnASlopeHoldsOrSlidesByItsFriction)
{
    TuningGuard tuning;
    for (const SlopeCase c : {SlopeCase{20.0f, 0.5f}, SlopeCase{30.0f, 0.3f}, SlopeCase{35.0f, 0.2f}}) {
        SCOPED_TRACE(c.angleDegrees);
        const float theta = c.angleDegrees / 180.0f * Physics2DPi;
        WorldHandle world = MakeWorld({0.0f, -G});
        PartOptions options;
        options.friction = c.friction;
        AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, 0.0f}, theta), 30.0f, 0.5f, options);
        // Resting on the slope's top face, skins touching.
        const Vector2f up{-std::sin(theta), std::cos(theta)};
        const float lift = 1.0f + 2.0f * Physics2DTuning::contactOffset - 0.5f * Physics2DLinearSlop;
        Body2D* box = AddBox(*world, BodyAt(BodyKind2D::Dynamic, lift * up, theta), 0.5f, 0.5f, options);
        // The slope is turned counterclockwise and rises to the right, so downhill points left and
        // down.
        const Vector2f down{-std::cos(theta), -std::sin(theta)};
        if (std::tan(theta) < c.friction) {
            StepScene(*world, 120);
            EXPECT_FALSE(box->IsAwake());
            EXPECT_LT(Distance2D(box->transform.position, lift * up), 0.01f);
            continue;
        }
        // The first half second lets the contact settle; the speed gained over the next full
        // second is then the acceleration. At 30° with 0.3 that is 9.81 · (0.5 − 0.3 · 0.866) =
        // 2.36.
        StepScene(*world, 30);
        const float v0 = Dot2D(box->linearVelocity, down);
        StepScene(*world, 60);
        const float v1 = Dot2D(box->linearVelocity, down);
        const float expected = G * (std::sin(theta) - c.friction * std::cos(theta));
        EXPECT_NEAR((v1 - v0) / (60.0f * SceneDt), expected, 0.02f * expected);
    }
}

// The masses are equal, so the total of 6 − 2 = 4 is shared as 2 and 2 without restitution, and
// the circles swap velocities with restitution 1. They start 0.2 apart and close at 8, so they
// meet within two steps.
TEST(PhysicalScenes2D, HeadOnCirclesKeepMomentum)
{
    for (const float restitution : {0.0f, 1.0f}) {
        SCOPED_TRACE(restitution);
        WorldHandle world = MakeWorld({0.0f, 0.0f});
        PartOptions options;
        options.restitution = restitution;
        BodyDefinition2D left = BodyAt(BodyKind2D::Dynamic, {-0.6f, 0.0f});
        left.linearVelocity = {6.0f, 0.0f};
        BodyDefinition2D right = BodyAt(BodyKind2D::Dynamic, {0.6f, 0.0f});
        right.linearVelocity = {-2.0f, 0.0f};
        Body2D* a = AddCircle(*world, left, 0.5f, options);
        Body2D* b = AddCircle(*world, right, 0.5f, options);
        StepScene(*world, 20);
        const float momentum = a->mass * a->linearVelocity.x + b->mass * b->linearVelocity.x;
        EXPECT_NEAR(momentum, a->mass * 6.0f + b->mass * -2.0f, 1e-4f);
        if (restitution == 1.0f) {
            EXPECT_NEAR(a->linearVelocity.x, -2.0f, 1e-3f);
            EXPECT_NEAR(b->linearVelocity.x, 6.0f, 1e-3f);
        } else {
            EXPECT_NEAR(a->linearVelocity.x, 2.0f, 1e-3f);
            EXPECT_NEAR(b->linearVelocity.x, 2.0f, 1e-3f);
        }
    }
}

}  // namespace
