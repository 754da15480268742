/*
 * Steps small scenes and compares motion and recorded impulses with values computed in the test,
 * first for contacts, then for bodies that move freely or fall asleep. The contact scenes share a
 * world without gravity until a test sets it, and an observer that records what solved contacts
 * report. One test drives a contact solver directly on its own arrays, which needs contacts from
 * an earlier step and an island slot for each body.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/physics2d/engine/contact_solver2d.h"
#include "modules/physics2d/engine/solver_island2d.h"
#include "tests/modules/physics2d/engine/world_scene2d.h"

namespace {

constexpr float G = 9.81f;

// The constructor body runs after the members are built, so the observer exists when the world
// gets its address. A world assigned to the handle later doesn't have this observer installed.
class SolverScene : public ::testing::Test {
protected:
    SolverScene() { world->InstallObserver(&observer); }

    // A static ground box whose top is at y = 0.
    Body2D* AddGround() { return AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -5.0f}), 20.0f, 5.0f); }

    WorldHandle world = MakeWorld({0.0f, 0.0f});
    RecordingObserver observer;
    TuningGuard tuning;
};

// ---- Contact solver ----------------------------------------------------------------------

struct BounceCase {
    const char* name;
    float closingSpeed;
    float restitution;
    float expectedSpeedAfter;
};

// Each ball starts half a slop inside the touching distance, so its contact acts in the single
// step. With restitution 1, a speed 1% under the threshold ends at 0 and one 1% over it comes back
// whole. At 4 with restitution 0.5 the ball leaves at 2.
TEST_F(SolverScene, RestitutionStartsAboveTheBounceThreshold)
{
    const float threshold = Physics2DTuning::bounceSpeedThreshold;
    const std::vector<BounceCase> cases = {
        {"just below the threshold", 0.99f * threshold, 1.0f, 0.0f},
        {"just above it", 1.01f * threshold, 1.0f, 1.01f * threshold},
        {"well above it, half restitution", 4.0f, 0.5f, 2.0f},
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        world = MakeWorld({0.0f, 0.0f});
        AddGround();
        PartOptions options;
        options.restitution = c.restitution;
        const float skin = Physics2DTuning::contactOffset;
        BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + skin - 0.5f * Physics2DLinearSlop});
        setup.linearVelocity = {0.0f, -c.closingSpeed};
        Body2D* ball = AddCircle(*world, setup, 0.5f, options);
        world->Step(SceneDt, 8, 3);
        EXPECT_NEAR(ball->linearVelocity.y, c.expectedSpeedAfter, 1e-4f);
    }
}

// Both circles start at rest without gravity, so only the position pass can move them, and Step is
// asked for one. An overlap of half a slop is left exactly as it is. The deep circle, its centre
// 1.5 below the surface, rises by one correction limit.
TEST_F(SolverScene, ShallowPenetrationIsLeftAndDeepOneCorrectedByTheLimit)
{
    AddGround();
    const float skin = Physics2DTuning::contactOffset;
    Body2D* shallow = AddCircle(*world, BodyAt(BodyKind2D::Dynamic, {-5.0f, 1.0f + skin - 0.5f * Physics2DLinearSlop}), 1.0f);
    Body2D* deep = AddCircle(*world, BodyAt(BodyKind2D::Dynamic, {5.0f, -1.5f}), 1.0f);
    const Vector2f shallowStart = shallow->transform.position;
    world->Step(SceneDt, 8, 1);
    EXPECT_EQ(shallow->transform.position, shallowStart);
    EXPECT_NEAR(deep->transform.position.y, -1.5f + Physics2DTuning::linearCorrectionLimit, 1e-5f);
    EXPECT_NEAR(deep->transform.position.x, 5.0f, 1e-6f);
}

// After twenty settling steps the records are dropped and one more step is judged. The push on a
// contact must add up to the weight above it times dt: with masses of 1, 2 · 9.81 / 60 = 0.327 on
// the ground and 0.164 between the boxes.
TEST_F(SolverScene, StackedBoxesPushAtBothPointsAndReportEachContactOnce)
{
    world->gravity = {0.0f, -G};
    Body2D* ground = AddGround();
    const float skin = 2.0f * Physics2DTuning::contactOffset;
    Body2D* lower = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + skin}), 0.5f, 0.5f);
    Body2D* upper = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 1.5f + 2.0f * skin}), 0.5f, 0.5f);
    StepScene(*world, 20);
    observer.calls.clear();
    StepScene(*world, 1);
    ASSERT_EQ(observer.Count(RecordingObserver::Kind::After), 2);
    int after = 0;
    for (const auto& call : observer.calls) {
        if (call.kind != RecordingObserver::Kind::After)
            continue;
        ++after;
        EXPECT_EQ(call.impulses.count, 2);
        EXPECT_GT(call.impulses.pushImpulses[0], 0.0f);
        EXPECT_GT(call.impulses.pushImpulses[1], 0.0f);
        const float total = call.impulses.pushImpulses[0] + call.impulses.pushImpulses[1];
        const bool onGround = call.contact->BodyA() == ground || call.contact->BodyB() == ground;
        const float carried = (onGround ? lower->mass + upper->mass : upper->mass) * G * SceneDt;
        EXPECT_NEAR(total, carried, 0.05f * carried);
    }
    EXPECT_EQ(after, 2);
}

// Points 0.002 apart give nearly the same equation twice, which is badly conditioned as a pair.
// The manifold keeps both points, but one impulse is reported.
TEST_F(SolverScene, PointsOnOneLeverArmAreSolvedAsOne)
{
    world->gravity = {0.0f, -G};
    AddGround();
    // A needle: its two contact points lie almost on one lever arm.
    Body2D* needle = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + 2.0f * Physics2DTuning::contactOffset}),
                            0.001f, 0.5f);
    StepScene(*world, 2);
    ASSERT_EQ(FirstContactOf(*needle)->manifold.pointCount, 2);
    ASSERT_GT(observer.Count(RecordingObserver::Kind::After), 0);
    // Only After records carry impulses, so the last notification has to be one.
    EXPECT_EQ(observer.calls.back().impulses.count, 1);
    EXPECT_LT(std::fabs(needle->linearVelocity.y), 0.05f);
}

// Friction takes about 0.42 · 9.81 = 4.2 off the speed per second, so a box started at 4 is still
// sliding after these twenty steps, a third of a second.
TEST_F(SolverScene, FrictionNeverExceedsItsShareOfThePush)
{
    world->gravity = {0.0f, -G};
    AddGround();
    PartOptions options;
    options.friction = 0.3f;
    BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + 2.0f * Physics2DTuning::contactOffset});
    setup.linearVelocity = {4.0f, 0.0f};
    AddBox(*world, setup, 0.5f, 0.5f, options);
    // Ground friction is 0.6: the mix is √(0.3·0.6).
    const float friction = std::sqrt(0.3f * 0.6f);
    StepScene(*world, 20);
    int checked = 0;
    for (const auto& call : observer.calls) {
        if (call.kind != RecordingObserver::Kind::After)
            continue;
        const float push = call.impulses.pushImpulses[0] + call.impulses.pushImpulses[1];
        const float drag = call.impulses.frictionImpulses[0] + call.impulses.frictionImpulses[1];
        EXPECT_LE(std::fabs(drag), friction * push * 1.05f + 1e-6f);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// Two overlapping pairs of boxes: the impact pass for bodies 0 and 1 moves only them.
TEST_F(SolverScene, ImpactPositionPassMovesOnlyThePair)
{
    Body2D* a = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.0f}), 0.5f, 0.5f);
    Body2D* b = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.9f, 0.0f}), 0.5f, 0.5f);
    Body2D* c = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {1.8f, 0.0f}), 0.5f, 0.5f);
    // A step of zero length finds the contacts without moving the boxes. Neighbours are 1 wide and
    // 0.9 apart, so they overlap; the outer two are 1.8 apart and don't, hence two contacts.
    world->Step(0.0f, 8, 3);
    ASSERT_EQ(world->collisionManager.contactCount, 2);
    std::vector<Contact2D*> contacts;
    for (Contact2D* contact = world->collisionManager.firstContact; contact != nullptr; contact = contact->next)
        contacts.push_back(contact);
    Body2D* bodies[3] = {a, b, c};
    BodyPosition2D positions[3];
    BodyVelocity2D velocities[3];
    // The island slot is a body's index in both arrays, and the pair given to the solver below is
    // named by the same numbers.
    for (int i = 0; i < 3; ++i) {
        bodies[i]->islandSlot = i;
        positions[i] = {bodies[i]->sweep.c, bodies[i]->sweep.a};
    }
    ContactSolverInput2D input;
    input.step.dt = SceneDt;
    input.contacts = contacts.data();
    input.count = 2;
    input.positions = positions;
    input.velocities = velocities;
    input.allocator = &world->stackAllocator;
    ContactSolver2D solver(input);
    // Repeats until the pass reports success, at most 20 times, so a pair that never gets there
    // can't hang the test.
    for (int i = 0; i < 20 && !solver.SolvePositionsForImpact(0, 1); ++i) {
    }
    // B is pushed from both sides, by A and by C, which stays put as if static.
    EXPECT_LT(positions[0].c.x, 0.0f);
    EXPECT_NE(positions[1].c.x, 0.9f);
    EXPECT_EQ(positions[2].c, c->sweep.c);
    EXPECT_EQ(positions[2].a, c->sweep.a);
}

// ---- Island solver -------------------------------------------------------------------------

TEST(SolverIsland2D, VelocityIsIntegratedBeforePosition)
{
    // With velocity updated first, step k falls k · G · h², and 30 steps add up to 465 · 9.81 /
    // 3600 = 1.267. Moving first would give 435 such parts, or 1.185, far outside the tolerance.
    WorldHandle world = MakeWorld({0.0f, -G});
    Body2D* body = AddCircle(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 100.0f}), 0.5f);
    const int n = 30;
    StepScene(*world, n);
    const float h = SceneDt;
    EXPECT_NEAR(body->linearVelocity.y, -static_cast<float>(n) * G * h, 1e-4f);
    EXPECT_NEAR(100.0f - body->transform.position.y, G * h * h * n * (n + 1) / 2.0f, 1e-3f);
}

// Each step divides by 1 + h · drag, so ten steps take 3 to 3 / 1.0333^10 = 2.161. Multiplying by
// 1 − h · drag would give 2.137 instead.
TEST(SolverIsland2D, LinearDragDividesEachStep)
{
    WorldHandle world = MakeWorld({0.0f, -G});
    BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {});
    setup.gravityFactor = 0.0f;
    setup.linearDrag = 2.0f;
    setup.linearVelocity = {3.0f, 0.0f};
    Body2D* body = AddCircle(*world, setup, 0.5f);
    StepScene(*world, 10);
    EXPECT_NEAR(body->linearVelocity.x, 3.0f / std::pow(1.0f + SceneDt * 2.0f, 10.0f), 1e-5f);
    EXPECT_EQ(body->linearVelocity.y, 0.0f);
}

// A step that is too long is shortened without changing direction, so x / y stays 300 / 400 =
// 0.75. The velocity shrinks with it to limit / dt. Turning has its own limit, which 600 / 60 = 10
// radians exceeds.
TEST(SolverIsland2D, StepLimitsScaleTheMotionAndTheVelocity)
{
    TuningGuard tuning;
    WorldHandle world = MakeWorld({0.0f, 0.0f});
    BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {});
    setup.linearVelocity = {300.0f, 400.0f};  // 500 per second: 8.3 per step
    setup.angularVelocity = 600.0f;
    Body2D* body = AddCircle(*world, setup, 0.5f);
    world->Step(SceneDt, 8, 3);
    const float limit = Physics2DTuning::stepTranslationLimit;
    EXPECT_NEAR(Length2D(body->transform.position), limit, 1e-5f);
    EXPECT_NEAR(body->transform.position.x / body->transform.position.y, 0.75f, 1e-5f);
    EXPECT_NEAR(Length2D(body->linearVelocity), limit / SceneDt, 1e-3f);
    EXPECT_NEAR(body->sweep.a, Physics2DTuning::stepRotationLimit, 1e-5f);
    EXPECT_NEAR(body->angularVelocity, Physics2DTuning::stepRotationLimit / SceneDt, 1e-3f);

    // Read at each use: a tighter limit holds from the next step.
    TuningGuard::SetStepTranslationLimit(0.5f);
    const Vector2f before = body->transform.position;
    world->Step(SceneDt, 8, 3);
    EXPECT_NEAR(Distance2D(body->transform.position, before), 0.5f, 1e-5f);
}

// A speed equal to the limit counts as rest, and the next float above it doesn't. The angular
// speed sits on its limit in both runs, so the linear speed decides. Twenty steps last 0.33 s,
// well past the delay of 0.1 s.
TEST(SolverIsland2D, RestSpeedsAreInclusive)
{
    TuningGuard tuning;
    Physics2DTuning::restDelay = 0.1f;
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "just above the rest speed" : "exactly at it");
        WorldHandle world = MakeWorld({0.0f, 0.0f});
        BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {});
        const float speed = Physics2DTuning::linearRestSpeed;
        setup.linearVelocity = {above ? std::nextafter(speed, 1.0f) : speed, 0.0f};
        setup.angularVelocity = Physics2DTuning::angularRestSpeed;
        Body2D* body = AddCircle(*world, setup, 0.5f);
        StepScene(*world, 20);
        EXPECT_EQ(body->IsAwake(), above);
    }
}

// The upper box may not rest, and touching it keeps the lower one awake too. The box at x = 5
// stands on the same ground yet falls asleep, so a static body doesn't tie the bodies on it into
// one island.
TEST(SolverIsland2D, OneRestlessBodyKeepsItsIslandAwake)
{
    WorldHandle world = MakeWorld({0.0f, -G});
    Body2D* ground = AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -0.5f}), 20.0f, 0.5f);
    const float skin = 2.0f * Physics2DTuning::contactOffset;
    Body2D* lower = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f + skin}), 0.5f, 0.5f);
    BodyDefinition2D restless = BodyAt(BodyKind2D::Dynamic, {0.0f, 1.5f + 2.0f * skin});
    restless.mayRest = false;
    Body2D* upper = AddBox(*world, restless, 0.5f, 0.5f);
    Body2D* alone = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {5.0f, 0.5f + skin}), 0.5f, 0.5f);
    StepScene(*world, 120);
    EXPECT_TRUE(lower->IsAwake());
    EXPECT_TRUE(upper->IsAwake());
    EXPECT_FALSE(alone->IsAwake());
    // Falling asleep clears the motion, so exact zeros are expected.
    EXPECT_EQ(alone->linearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(alone->angularVelocity, 0.0f);
    EXPECT_EQ(alone->force, Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->linearVelocity, Vector2f(0.0f, 0.0f));
}

}  // namespace
