/*
 * Checks how a 2D body gets mass, inertia and centre from its parts and owner, and how waking,
 * forces, kind changes, part lists and broad-phase proxies respond. Each test takes a new world
 * from the fixture, adds bodies and parts, then reads their public fields. A recording owner
 * supplies the mass settings and logs its callbacks. Tests that count moved proxies first call
 * FindPairs to empty the move buffer, so that order matters. No test steps the simulation, so
 * applied forces stay in the body and can be compared.
 */
#include "modules/physics2d/engine/body2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "modules/physics2d/engine/body_owner2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Only logs the callback, so a test can set the inherited mass settings directly and see what a
// reset makes of them.
class FakeOwner : public BodyOwner2D {
public:
    void OnMassChanged(bool keepAxisLocks) override { calls.push_back(keepAxisLocks); }
    // One entry per call, in call order: the size counts the reports and each value is the
    // keepAxisLocks argument.
    std::vector<bool> calls;
};

// The members have to be public: the build callbacks in MassResetCase reach them through a
// Body2DTest reference, which protected access would refuse. GoogleTest makes a new fixture for
// each test, so no bodies or proxies carry over.
class Body2DTest : public ::testing::Test {
public:
    // Passes on the null that the world returns when it refuses a body, as it does while locked.
    Body2D* AddBody(BodyKind2D kind, BodyOwner2D* owner, Vector2f position = {})
    {
        BodyDefinition2D setup;
        setup.type = kind;
        setup.owner = owner;
        setup.position = position;
        return world->AddBody(setup);
    }
    // The box measures 2 × 1, so its mass is twice the density: density 2 gives mass 4 and inertia
    // 4 × (2² + 1²) / 12 = 5/3. With resetMass false the body keeps its old mass until
    // ResetMassData runs.
    BodyPart2D* AttachBox(Body2D* body, float density, bool sensor = false, bool resetMass = true)
    {
        PolygonShape2D box;
        box.SetBox(1.0f, 0.5f);
        PartDefinition2D setup;
        // A pointer to a local is enough, because the part keeps its own clone of the shape.
        setup.shape = &box;
        setup.density = density;
        setup.sensor = sensor;
        return body->AttachPart(setup, resetMass);
    }

    WorldHandle world = MakeWorld();
};

// One row of the table: setOwner runs before the body exists, build attaches parts and triggers
// the reset, and the numbers are what body and owner must show afterwards.
struct MassResetCase {
    const char* name;
    std::function<void(FakeOwner&)> setOwner;
    std::function<void(Body2DTest&, Body2D*)> build;
    float mass;
    // NaN means that the row does not compare inertia or its inverse; the inverse must still be
    // finite and not negative.
    float inertia;
    float inverseInertia;
    // Kept apart from mass because the two can differ: an owner mass of 0 gives the body the
    // minimum mass, yet the owner's own value stays 0.
    float ownerMassAfter;
};

TEST_F(Body2DTest, MassResetCases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One box of density 2 computes to mass 4 and inertia 5/3. An owner mass of 8 doubles both,
    // giving inertia 10/3, unless an override replaces the inertia. In the automatic row, density
    // 1e-7 gives 2e-7, which is raised to the minimum and overwrites the owner's 5. Locked
    // rotation and an override of 0 both give an inverse inertia of 0 instead of a division by
    // zero.
    const std::vector<MassResetCase> cases = {
        {"every part a sensor or of density 0",
         [](FakeOwner& o) { o.mass = 3.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f, true); t.AttachBox(b, 0.0f); b->ResetMassData(); },
         3.0f, 1.0f, 1.0f, 3.0f},
        {"fixed rotation",
         [](FakeOwner& o) { o.mass = 3.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); b->SetRotationLocked(true); },
         3.0f, 0.0f, 0.0f, 3.0f},
        {"automatic mass below the minimum",
         [](FakeOwner& o) { o.automaticMass = true; o.mass = 5.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 1e-7f); },
         Physics2DMinimumMass, nan, nan, Physics2DMinimumMass},
        {"parts' inertia scaled to the owner's mass",
         [](FakeOwner& o) { o.mass = 8.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); },
         8.0f, (5.0f / 3.0f) * 2.0f, 1.0f / ((5.0f / 3.0f) * 2.0f), 8.0f},
        {"inertia override",
         [](FakeOwner& o) { o.mass = 8.0f; o.inertiaOverride = true; o.inertia = 7.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); },
         8.0f, 7.0f, 1.0f / 7.0f, 8.0f},
        {"an inertia override of 0 does not turn",
         [](FakeOwner& o) { o.mass = 8.0f; o.inertiaOverride = true; o.inertia = 0.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); },
         8.0f, 0.0f, 0.0f, 8.0f},
        {"an owner mass of 0 counts as the minimum",
         [](FakeOwner& o) { o.mass = 0.0f; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); },
         Physics2DMinimumMass, nan, nan, 0.0f},
        {"a non-finite owner mass counts as the minimum",
         [&](FakeOwner& o) { o.mass = nan; },
         [](Body2DTest& t, Body2D* b) { t.AttachBox(b, 2.0f); },
         Physics2DMinimumMass, nan, nan, nan},
    };
    for (const MassResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOwner owner;
        c.setOwner(owner);
        Body2D* body = AddBody(BodyKind2D::Dynamic, &owner);
        ASSERT_NE(body, nullptr);
        c.build(*this, body);
        EXPECT_FLOAT_EQ(body->mass, c.mass);
        EXPECT_FLOAT_EQ(body->inverseMass, 1.0f / c.mass);
        if (!std::isnan(c.inertia)) {
            EXPECT_NEAR(body->inertia, c.inertia, 1e-5f);
            EXPECT_NEAR(body->inverseInertia, c.inverseInertia, 1e-5f);
        }
        EXPECT_TRUE(std::isfinite(body->inverseInertia) && body->inverseInertia >= 0.0f);
        // NaN compares unequal even to itself, so an ordinary comparison could not confirm that
        // the owner's NaN was left in place.
        if (std::isnan(c.ownerMassAfter))
            EXPECT_TRUE(std::isnan(owner.mass));
        else
            EXPECT_FLOAT_EQ(owner.mass, c.ownerMassAfter);
        // Without this, an owner that was not called at all would pass the loop below.
        ASSERT_FALSE(owner.calls.empty());
        for (bool keep : owner.calls)
            EXPECT_FALSE(keep);
        // The owner is local to this iteration, so the body pointing to it has to go first.
        world->RemoveBody(body);
    }
}

// Passing resetMass as true is not enough to cause a reset: the part must also have a density
// above 0.
TEST_F(Body2DTest, EveryResetOfADynamicBodyCallsTheOwnerOnce)
{
    FakeOwner owner;
    Body2D* body = AddBody(BodyKind2D::Dynamic, &owner);
    AttachBox(body, 2.0f);
    EXPECT_EQ(owner.calls.size(), 1u);
    body->ResetMassData();
    EXPECT_EQ(owner.calls.size(), 2u);
    AttachBox(body, 0.0f);  // density 0: no reset
    EXPECT_EQ(owner.calls.size(), 2u);
}

TEST_F(Body2DTest, CentreOverrideMovesBothSweepCentresAndAddsTheTurnToTheVelocity)
{
    FakeOwner owner;
    owner.mass = 4.0f;
    owner.centerOverride = true;
    owner.centerOfMass = {1.0f, 0.0f};
    // The body starts without an owner and the box is attached without a reset, so the override
    // first takes effect in the ResetMassData call below, once the velocities are set.
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr, {2.0f, 3.0f});
    body->owner = &owner;
    AttachBox(body, 2.0f, false, false);
    body->angularVelocity = 2.0f;
    body->linearVelocity = {0.5f, 0.0f};
    // Copied before the reset, since the expected velocity change depends on how far the centre
    // moves, here from (2, 3) to (3, 3).
    const Vector2f oldCentre = body->sweep.c;
    body->ResetMassData();
    EXPECT_EQ(body->sweep.localCenter, Vector2f(1.0f, 0.0f));
    EXPECT_EQ(body->sweep.c, Vector2f(3.0f, 3.0f));
    // The start of the sweep must shift with its end; otherwise the change of centre would look
    // like travel during the step.
    EXPECT_EQ(body->sweep.c0, Vector2f(3.0f, 3.0f));
    // ω × (new − old) = 2 × (1, 0) = (0, 2).
    ExpectNear2D(body->linearVelocity, Vector2f{0.5f, 0.0f} + Cross2D(2.0f, body->sweep.c - oldCentre), 1e-6f);
    ExpectNear2D(body->linearVelocity, {0.5f, 2.0f}, 1e-6f);
}

TEST_F(Body2DTest, StaticAndKinematicBodiesGetZeroMassAndNoCall)
{
    // A dynamic body with this box would get mass 4; these two kinds get zeros, and their centre
    // stays at the body's position.
    for (BodyKind2D kind : {BodyKind2D::Static, BodyKind2D::Kinematic}) {
        FakeOwner owner;
        Body2D* body = AddBody(kind, &owner, {1.0f, 1.0f});
        AttachBox(body, 2.0f);
        body->ResetMassData();
        EXPECT_EQ(body->mass, 0.0f);
        EXPECT_EQ(body->inverseMass, 0.0f);
        EXPECT_EQ(body->inertia, 0.0f);
        EXPECT_EQ(body->inverseInertia, 0.0f);
        EXPECT_EQ(body->sweep.c, Vector2f(1.0f, 1.0f));
        EXPECT_TRUE(owner.calls.empty());
    }
}

TEST_F(Body2DTest, DynamicBodyWithoutAnOwnerTakesItsComputedMass)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    AttachBox(body, 2.0f);
    EXPECT_FLOAT_EQ(body->mass, 4.0f);
    EXPECT_NEAR(body->inertia, 5.0f / 3.0f, 1e-5f);
}

TEST_F(Body2DTest, AttachWithoutResetLeavesMassAndCentreUntilTheNextReset)
{
    FakeOwner owner;
    owner.automaticMass = true;
    Body2D* body = AddBody(BodyKind2D::Dynamic, &owner);
    PolygonShape2D box;
    // Half sizes of 1 give area 4, so mass 4 at density 1. The box sits away from the body's
    // origin so that the reset changes the centre as well as the mass.
    box.SetBox(1.0f, 1.0f, {2.0f, 0.0f}, 0.0f);
    PartDefinition2D setup;
    setup.shape = &box;
    setup.density = 1.0f;
    body->AttachPart(setup, false);
    EXPECT_EQ(body->mass, 1.0f);
    EXPECT_EQ(body->sweep.localCenter, Vector2f(0.0f, 0.0f));
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->mass, 4.0f);
    ExpectNear2D(body->sweep.localCenter, {2.0f, 0.0f}, 1e-6f);
}

TEST_F(Body2DTest, WakingFollowsTheStaticRule)
{
    Body2D* ground = AddBody(BodyKind2D::Static, nullptr);
    // Written straight into the fields so that there is something to clear: a wake request leaves
    // a static body asleep and zeroes its motion and loads.
    ground->linearVelocity = {1.0f, 0.0f};
    ground->angularVelocity = 1.0f;
    ground->force = {1.0f, 1.0f};
    ground->torque = 1.0f;
    ground->SetAwakeState(true);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(ground->angularVelocity, 0.0f);
    EXPECT_EQ(ground->force, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(ground->torque, 0.0f);

    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    body->SetAwakeState(false);
    // Set while the body sleeps, so the 0 read afterwards can only come from waking it.
    body->restTime = 3.0f;
    body->SetAwakeState(true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->restTime, 0.0f);
}

TEST_F(Body2DTest, ForcesAndImpulsesActOnAwakeDynamicBodiesOnly)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr, {1.0f, 0.0f});
    AttachBox(body, 2.0f);
    // Asleep, and with the last argument false, the body drops all three inputs rather than
    // keeping them for later.
    body->SetAwakeState(false);
    body->AddForce({1.0f, 0.0f}, false);
    body->AddTorque(1.0f, false);
    body->AddImpulseAt({1.0f, 0.0f}, {0.0f, 0.0f}, false);
    EXPECT_EQ(body->force, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(body->torque, 0.0f);
    EXPECT_EQ(body->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(body->IsAwake());

    // The last argument now wakes the body, so the force counts. The point is in world space,
    // which puts it (1, 0) away from the centre at (1, 0).
    body->AddForceAt({0.0f, 2.0f}, {2.0f, 0.0f}, true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->force, Vector2f(0.0f, 2.0f));
    EXPECT_FLOAT_EQ(body->torque, 2.0f);  // (1, 0) × (0, 2)

    // Impulses change velocity at once: 4 / 4 = 1 along y, and a turn of 1 × 4 times the inverse
    // inertia 0.6, or 2.4. The angular impulse of 1 then brings it to 3.
    body->AddImpulseAt({0.0f, 4.0f}, {2.0f, 0.0f}, true);
    ExpectNear2D(body->linearVelocity, {0.0f, 1.0f}, 1e-6f);
    EXPECT_NEAR(body->angularVelocity, body->inverseInertia * 4.0f, 1e-6f);
    body->AddAngularImpulse(1.0f, true);
    EXPECT_NEAR(body->angularVelocity, body->inverseInertia * 5.0f, 1e-6f);

    Body2D* kinematic = AddBody(BodyKind2D::Kinematic, nullptr);
    // The wake argument makes no difference to a body that is not dynamic.
    kinematic->AddForce({1.0f, 0.0f}, true);
    kinematic->AddImpulseAt({1.0f, 0.0f}, {}, true);
    EXPECT_EQ(kinematic->force, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(kinematic->linearVelocity, Vector2f(0.0f, 0.0f));
}

TEST_F(Body2DTest, PartsOwnOneProxyPerChildWhileTheBodyIsActive)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    ChainShape2D chain;
    // Five points make four segments, and each segment is a child with its own proxy.
    const Vector2f points[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    chain.SetPoints(points, 5);
    PartDefinition2D setup;
    setup.shape = &chain;
    BodyPart2D* part = body->AttachPart(setup, true);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->proxyCount, 4);
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 4);
    EXPECT_NE(part->shape, &chain) << "the part owns a clone";
    EXPECT_EQ(part->proxies[3].childNumber, 3);
    EXPECT_EQ(part->proxies[3].part, part);
    EXPECT_TRUE(world->flags & WorldFlagNewParts);

    // Disabling takes the proxies out of the broad phase and sets their handles to -1, but the
    // part stays attached, so enabling can create them again.
    body->SetEnabled(false);
    EXPECT_EQ(part->proxyCount, 0);
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 0);
    EXPECT_EQ(part->proxies[0].proxyHandle, -1);
    body->SetEnabled(true);
    EXPECT_EQ(part->proxyCount, 4);

    BodyDefinition2D asleep;
    asleep.type = BodyKind2D::Dynamic;
    // An inactive body accepts parts but gives them no proxies, so the total below is still the
    // first body's four.
    asleep.active = false;
    Body2D* inactive = world->AddBody(asleep);
    BodyPart2D* quiet = inactive->AttachPart(setup, true);
    EXPECT_EQ(quiet->proxyCount, 0);
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 4);
}

TEST_F(Body2DTest, MovingABodyMovesItsProxies)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    BodyPart2D* part = AttachBox(body, 1.0f);
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    // Attaching queued the new proxy as moved. Emptying the buffer here means that the count of 1
    // below comes from SetTransform alone.
    broadPhase.FindPairs([](void*, void*) {});

    body->SetTransform({10.0f, 0.0f}, 0.0f);
    ExpectNear2D(part->proxies[0].bounds.lower, {9.0f - part->shape->radius, -0.5f - part->shape->radius}, 1e-5f);
    EXPECT_TRUE(broadPhase.FatBox(part->proxies[0].proxyHandle).Contains(part->proxies[0].bounds));
    EXPECT_EQ(broadPhase.MoveCount(), 1);

    // The sweep runs from (10, 0) to (12, 0): the proxy covers both ends.
    body->sweep.c = {12.0f, 0.0f};
    body->UpdateTransform();
    body->UpdateProxies();
    // The half width is 1, so the left edge comes from the start, 10 − 1 = 9, and the right edge
    // from the end, 12 + 1 = 13, each widened by the shape's radius.
    EXPECT_NEAR(part->proxies[0].bounds.lower.x, 9.0f - part->shape->radius, 1e-5f);
    EXPECT_NEAR(part->proxies[0].bounds.upper.x, 13.0f + part->shape->radius, 1e-5f);
}

TEST_F(Body2DTest, ChangeKindToStaticStopsTheBodyAndMarksItsProxies)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    AttachBox(body, 1.0f);
    AttachBox(body, 1.0f);
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    // Clears the entries from the two attaches. The count of 2 at the end then comes from
    // ChangeKind, which queues each proxy for a new pair search though neither box has moved.
    broadPhase.FindPairs([](void*, void*) {});
    body->linearVelocity = {1.0f, 2.0f};
    body->angularVelocity = 3.0f;
    body->ChangeKind(BodyKind2D::Static);
    EXPECT_EQ(body->type, BodyKind2D::Static);
    EXPECT_EQ(body->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(body->angularVelocity, 0.0f);
    EXPECT_EQ(body->mass, 0.0f);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(broadPhase.MoveCount(), 2);
}

TEST_F(Body2DTest, DetachPartIgnoresPartsOfOtherBodies)
{
    Body2D* a = AddBody(BodyKind2D::Dynamic, nullptr);
    Body2D* b = AddBody(BodyKind2D::Dynamic, nullptr);
    BodyPart2D* partOfA = AttachBox(a, 1.0f);
    // The part is linked into the list of a, so b has to leave that list and both counts alone.
    b->DetachPart(partOfA, true);
    EXPECT_EQ(a->partCount, 1);
    EXPECT_EQ(partOfA->body, a);
    a->DetachPart(partOfA, true);
    EXPECT_EQ(a->partCount, 0);
    EXPECT_EQ(a->partList, nullptr);
    EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 0);
    // A dynamic body without parts falls back to mass 1 rather than 0, which keeps its inverse
    // mass finite.
    EXPECT_FLOAT_EQ(a->mass, 1.0f);
}

// Detaching from the middle, the head and the tail keeps the rest linked both ways.
TEST_F(Body2DTest, DetachingAnyPartKeepsTheOthersListedInOrder)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    BodyPart2D* parts[4];
    for (BodyPart2D*& part : parts)
        part = AttachBox(body, 1.0f);
    // Checks the back links while following the forward ones: each prev must be the part just
    // visited, or null at the head.
    const auto listed = [body] {
        std::vector<BodyPart2D*> forward;
        for (BodyPart2D* part = body->partList; part != nullptr; part = part->next) {
            EXPECT_EQ(part->prev, forward.empty() ? nullptr : forward.back());
            forward.push_back(part);
        }
        return forward;
    };
    // The newest part leads the list.
    EXPECT_EQ(listed(), (std::vector<BodyPart2D*>{parts[3], parts[2], parts[1], parts[0]}));
    body->DetachPart(parts[2], true);
    EXPECT_EQ(listed(), (std::vector<BodyPart2D*>{parts[3], parts[1], parts[0]}));
    body->DetachPart(parts[3], true);
    EXPECT_EQ(listed(), (std::vector<BodyPart2D*>{parts[1], parts[0]}));
    body->DetachPart(parts[0], true);
    EXPECT_EQ(listed(), (std::vector<BodyPart2D*>{parts[1]}));
    EXPECT_EQ(body->partCount, 1);
    // A body that had only one such box from the start serves as the reference, so a detached part
    // that still counted would show as extra mass.
    Body2D* single = AddBody(BodyKind2D::Dynamic, nullptr);
    AttachBox(single, 1.0f);
    EXPECT_FLOAT_EQ(body->mass, single->mass);
    BodyPart2D* added = AttachBox(body, 1.0f);
    EXPECT_EQ(listed(), (std::vector<BodyPart2D*>{added, parts[1]}));
}

TEST_F(Body2DTest, LockedWorldRefusesPartsTransformsAndActivity)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    BodyPart2D* part = AttachBox(body, 1.0f);
    // While this flag is set, calls that return a pointer must give null and the others must leave
    // the state as it was.
    world->flags |= WorldFlagLocked;
    EXPECT_EQ(AttachBox(body, 1.0f), nullptr);
    body->DetachPart(part, true);
    EXPECT_EQ(body->partCount, 1);
    body->SetTransform({5.0f, 5.0f}, 1.0f);
    EXPECT_EQ(body->transform.position, Vector2f(0.0f, 0.0f));
    body->SetEnabled(false);
    EXPECT_TRUE(body->IsActive());
    body->ChangeKind(BodyKind2D::Static);
    EXPECT_EQ(body->type, BodyKind2D::Dynamic);
    BodyDefinition2D setup;
    EXPECT_EQ(world->AddBody(setup), nullptr);
    world->RemoveBody(body);
    EXPECT_EQ(world->bodyCount, 1);
    // Cleared by hand, as it was set, so that the fixture does not tear down a world that still
    // refuses changes.
    world->flags &= ~WorldFlagLocked;
}

TEST_F(Body2DTest, AttachWithoutMemoryUndoesWhatItTook)
{
    Body2D* body = AddBody(BodyKind2D::Dynamic, nullptr);
    ChainShape2D chain;
    const Vector2f points[3] = {{0, 0}, {1, 0}, {2, 0}};
    chain.SetPoints(points, 3);
    PartDefinition2D setup;
    setup.shape = &chain;
    // Each step may be the one that fails: the part block, the shape block, the vertex copy,
    // the proxy array, a tree node. Whatever fails, nothing is attached and nothing leaks;
    // once enough memory comes, the part is whole.
    bool attachedOnce = false;
    // Each pass allows one more allocation, which moves the failure one step deeper into
    // AttachPart until an attach succeeds.
    for (int allowed = 0; allowed < 8 && !attachedOnce; ++allowed) {
        BodyPart2D* part = nullptr;
        {
            // The inner block ends the gate before the checks and DetachPart run, so only the
            // attach meets failing allocations.
            AllocFailureGate gate(allowed);
            part = body->AttachPart(setup, true);
        }
        if (part == nullptr) {
            EXPECT_EQ(body->partCount, 0) << allowed;
            EXPECT_EQ(world->collisionManager.broadPhase.ProxyCount(), 0) << allowed;
            continue;
        }
        attachedOnce = true;
        EXPECT_EQ(part->proxyCount, 2);
        body->DetachPart(part, true);
    }
    // Without this, eight failed passes would look like success, with the whole part left
    // unchecked.
    EXPECT_TRUE(attachedOnce);

    // A fresh world has no chunk for bodies yet.
    WorldHandle fresh = MakeWorld();
    {
        AllocFailureGate gate(0);
        BodyDefinition2D bodySetup;
        EXPECT_EQ(fresh->AddBody(bodySetup), nullptr);
    }
    EXPECT_EQ(fresh->bodyCount, 0);
    EXPECT_EQ(fresh->firstBody, nullptr);
}

}  // namespace
