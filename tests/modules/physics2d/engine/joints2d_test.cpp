/*
 * Checks the joints of the 2D engine against simple mechanics: periods, weights, speeds per step
 * and positions that must hold. A test fills a spec for two bodies, hands it to the world, steps
 * the scene and reads the bodies' sweeps and velocities or the joint's own impulses. A few tests
 * bypass the world's step and call PrepareSolve on a hand-made solver state, after giving the
 * bodies their slots in its arrays. Bodies and joints belong to the world, so a test that replaces
 * the world must create its ground and bodies anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "tests/modules/physics2d/engine/world_scene2d.h"

namespace {

constexpr float G = 9.81f;

class JointScene : public ::testing::Test {
protected:
    // The ground is a body without a part, so it holds joint ends but collides with nothing. It
    // sits at the origin unturned, which makes its local anchors equal to world points.
    JointScene() { ground = world->AddBody(BodyAt(BodyKind2D::Static, {})); }

    // Type and position in setup are overwritten, so callers use it just for velocities and flags.
    Body2D* Ball(Vector2f position, float radius = 0.25f, BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {}))
    {
        setup.type = BodyKind2D::Dynamic;
        setup.position = position;
        return AddCircle(*world, setup, radius);
    }

    // Sets the two bodies and leaves the other fields at the spec's defaults. The order matters to
    // joints whose axis, offset or angle is measured from body A.
    template <class Setup>
    Setup Between(Body2D* a, Body2D* b)
    {
        Setup setup;
        setup.bodyA = a;
        setup.bodyB = b;
        return setup;
    }

    WorldHandle world = MakeWorld({0.0f, -G});
    Body2D* ground = nullptr;
    TuningGuard tuning;
};

// ---- Base ------------------------------------------------------------------------------------

TEST_F(JointScene, ValuesThatAreNoKindAndBadBodiesGetNoJoint)
{
    Body2D* ball = Ball({0.0f, -1.0f});
    SmallBlockAllocator allocator(true);
    static int requests = 0;
    SetPhysics2DAllocGate([](size_t) {
        ++requests;
        return true;
    });
    // The numbers stand for no joint that can be created. The kind must be refused before a block
    // is requested, which is why the request count is checked along with the null result.
    for (const int value : {0, 4, 6, 12, -1}) {
        SCOPED_TRACE(value);
        LengthSpec2D setup = Between<LengthSpec2D>(ground, ball);
        setup.type = static_cast<JointKind2D>(value);
        requests = 0;
        EXPECT_EQ(JointConstraint2D::CreateOfKind(setup, allocator), nullptr);
        EXPECT_EQ(requests, 0);
        EXPECT_EQ(world->AddJoint(setup), nullptr);
    }
    SetPhysics2DAllocGate(nullptr);
    // A missing body on either side, or the same body on both, is refused too. The list checks
    // below make sure that no refused joint stayed linked to the world or to a body.
    EXPECT_EQ(world->AddJoint(Between<LengthSpec2D>(nullptr, ball)), nullptr);
    EXPECT_EQ(world->AddJoint(Between<LengthSpec2D>(ball, nullptr)), nullptr);
    EXPECT_EQ(world->AddJoint(Between<LengthSpec2D>(ball, ball)), nullptr);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_EQ(world->firstJoint, nullptr);
    EXPECT_EQ(ball->firstJoint, nullptr);
    EXPECT_EQ(ground->firstJoint, nullptr);
}

TEST_F(JointScene, JointsOfEveryKindLinkAndGoWithTheirBody)
{
    Body2D* ball = Ball({0.0f, -1.0f});
    Body2D* other = Ball({1.0f, -1.0f});
    std::vector<JointConstraint2D*> joints;
    joints.push_back(world->AddJoint(Between<PivotSpec2D>(ground, ball)));
    joints.push_back(world->AddJoint(Between<TrackSpec2D>(ground, ball)));
    joints.push_back(world->AddJoint(Between<LengthSpec2D>(ground, ball)));
    joints.push_back(world->AddJoint(Between<DragSpec2D>(ground, ball)));
    joints.push_back(world->AddJoint(Between<SuspensionSpec2D>(ground, ball)));
    joints.push_back(world->AddJoint(Between<GlueSpec2D>(ball, other)));
    joints.push_back(world->AddJoint(Between<BrakeSpec2D>(ball, other)));
    joints.push_back(world->AddJoint(Between<TetherSpec2D>(other, ball)));
    // The one joint that does not involve the ball. Removing the ball takes the other eight along,
    // and this one must survive.
    joints.push_back(world->AddJoint(Between<OffsetSpec2D>(other, ground)));
    for (JointConstraint2D* joint : joints)
        ASSERT_NE(joint, nullptr);
    EXPECT_EQ(world->jointCount, 9);
    // New joints go to the head of the world's list.
    EXPECT_EQ(world->firstJoint, joints.back());
    StepScene(*world, 3);
    // No reaction at an inverse step of 0.
    for (JointConstraint2D* joint : joints) {
        EXPECT_EQ(joint->ReactionForce(0.0f), Vector2f(0.0f, 0.0f));
        EXPECT_EQ(joint->ReactionTorque(0.0f), 0.0f);
    }
    world->RemoveBody(ball);
    EXPECT_EQ(world->jointCount, 1);
    EXPECT_EQ(world->firstJoint, joints.back());
    // Ground is body B of the surviving joint, so its list holds that joint's linkB and nothing
    // after it.
    EXPECT_EQ(ground->firstJoint, &joints.back()->linkB);
    EXPECT_EQ(ground->firstJoint->next, nullptr);
    StepScene(*world, 1);
}

TEST_F(JointScene, RemovingAJointedBodyWakesTheOther)
{
    Body2D* ball = Ball({0.0f, -1.0f});
    Body2D* other = Ball({3.0f, -1.0f});
    world->AddJoint(Between<LengthSpec2D>(ball, other));
    // Put to sleep after the joint is added, so the wake seen below can only come from the
    // removal.
    other->SetAwakeState(false);
    world->RemoveBody(ball);
    EXPECT_TRUE(other->IsAwake());
}

TEST_F(JointScene, BodiesThatMayNotCollideLoseTheirContacts)
{
    Body2D* floor = AddBox(*world, BodyAt(BodyKind2D::Static, {0.0f, -0.5f}), 5.0f, 0.5f);
    Body2D* box = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.5f}), 0.5f, 0.5f);
    StepScene(*world, 1);
    ASSERT_EQ(ContactCountOf(*box), 1);
    PivotSpec2D setup = Between<PivotSpec2D>(floor, box);
    setup.bodiesCollide = false;
    // Adding the joint does not remove the existing contact at once but flags it. The next step
    // filters the pair again and drops it.
    JointConstraint2D* joint = world->AddJoint(setup);
    Contact2D* contact = FirstContactOf(*box);
    EXPECT_NE(contact->flags & ContactFlagRefilter, 0u);
    // Destroying the joint flags the pair again.
    contact->flags &= ~ContactFlagRefilter;
    world->DestroyJoint(joint);
    EXPECT_NE(contact->flags & ContactFlagRefilter, 0u);

    // The step after this destroys the contact, so the pointer taken above must not be used again.
    world->AddJoint(setup);
    StepScene(*world, 1);
    EXPECT_EQ(ContactCountOf(*box), 0);
    // Moving the box deeper into the floor gives the collision code a fresh reason to look at the
    // pair.
    box->SetTransform({0.0f, 0.45f}, 0.0f);
    StepScene(*world, 1);
    EXPECT_EQ(ContactCountOf(*box), 0) << "the joint keeps forbidding the pair";
}

// The new step is half as long as the last one, so stepRatio = (1 / SceneDt) × 0.5 × SceneDt =
// 0.5. Preparing the joint must scale the stored impulse by that and apply it to the bodies. The
// anchor lies at the ball's centre, so the impulse goes wholly into linear velocity, |impulse| ×
// inverse mass.
TEST_F(JointScene, WarmStartScalesWithTheStepRatio)
{
    Body2D* ball = Ball({1.0f, 0.0f});
    LengthSpec2D setup = Between<LengthSpec2D>(ground, ball);
    setup.anchorB = {};
    setup.length = 1.0f;
    auto* joint = static_cast<LengthJoint2D*>(world->AddJoint(setup));
    StepScene(*world, 30);
    const float stored = joint->impulse;
    ASSERT_NE(stored, 0.0f);
    BodyPosition2D positions[2] = {{ground->sweep.c, 0.0f}, {ball->sweep.c, ball->sweep.a}};
    BodyVelocity2D velocities[2];
    // The joint finds its bodies' entries in positions and velocities through islandSlot, so the
    // slots must match the order of the arrays above.
    ground->islandSlot = 0;
    ball->islandSlot = 1;
    SolverState2D state;
    state.step.dt = 0.5f * SceneDt;
    state.step.stepRatio = world->previousInverseDt * state.step.dt;
    state.step.warmStart = true;
    state.positions = positions;
    state.velocities = velocities;
    joint->PrepareSolve(state);
    EXPECT_FLOAT_EQ(joint->impulse, 0.5f * stored);
    EXPECT_NEAR(Length2D(velocities[1].v), 0.5f * std::fabs(stored) * ball->inverseMass, 1e-5f);
}

// ---- Pendulum --------------------------------------------------------------------------------

class Pendulum : public JointScene {
protected:
    // The ball hangs L from the anchor at the origin, released at `angle` from straight down.
    void Build(float angle)
    {
        ball = Ball({L * std::sin(angle), -L * std::cos(angle)}, radius);
        PivotSpec2D setup = Between<PivotSpec2D>(ground, ball);
        setup.anchorA = {};
        // The world origin seen from the ball, so both anchors meet there and the joint starts
        // without error. It is the ball's transform that gives it, so the ball has to exist first.
        setup.anchorB = ball->transform.ApplyInverse({});
        joint = static_cast<PivotJoint2D*>(world->AddJoint(setup));
    }

    static constexpr float L = 1.0f;
    static constexpr float radius = 0.25f;
    Body2D* ball = nullptr;
    PivotJoint2D* joint = nullptr;
};

// Released level with the anchor. The height bound catches a solver that adds energy: the ball may
// never rise more than 1 percent of L above its start.
TEST_F(Pendulum, SwingKeepsItsLengthAndItsHeight)
{
    Build(0.5f * Physics2DPi);
    const float releaseHeight = ball->sweep.c.y;
    for (int i = 0; i < 240; ++i) {
        StepScene(*world, 1);
        ASSERT_NEAR(Length2D(ball->sweep.c), L, 0.01f * L) << "step " << i;
        ASSERT_LT(ball->sweep.c.y, releaseHeight + 0.01f * L) << "step " << i;
    }
}

TEST_F(Pendulum, SmallSwingHasThePhysicalPeriod)
{
    Build(5.0f / 180.0f * Physics2DPi);
    const float m = ball->mass;
    // The inertia about the anchor: a disc's 0.5 r² plus L² for the distance, times m. That is
    // 1.03125 m here, and the mass cancels out, giving a period of about 2.04 seconds.
    const float inertia = m * (0.5f * radius * radius + L * L);
    const float expected = 2.0f * Physics2DPi * std::sqrt(inertia / (m * G * L));
    std::vector<float> crossings;
    float previousX = ball->sweep.c.x;
    for (int i = 1; i < 600 && crossings.size() < 3; ++i) {
        StepScene(*world, 1);
        const float x = ball->sweep.c.x;
        // Finds the crossing between two steps by a straight line. With previousX = 0.03 and x =
        // -0.01 the fraction is 0.25, so the crossing lies a quarter of a step before step i.
        // Neighbouring crossings are half a period apart, so the first and third span a full one.
        if ((previousX > 0.0f) != (x > 0.0f))
            crossings.push_back((static_cast<float>(i) - x / (x - previousX)) * SceneDt);
        previousX = x;
    }
    ASSERT_EQ(crossings.size(), 3u);
    EXPECT_NEAR(crossings[2] - crossings[0], expected, 0.02f * expected);
}

TEST_F(Pendulum, HangingAtRestCarriesItsWeight)
{
    Build(0.0f);
    StepScene(*world, 20);
    // The joint stores an impulse per step; multiplying by the inverse step turns it into a force.
    // At rest it must point up and equal the ball's weight.
    const Vector2f force = joint->ReactionForce(1.0f / SceneDt);
    const float weight = ball->mass * G;
    EXPECT_NEAR(force.x, 0.0f, 0.01f * weight);
    EXPECT_NEAR(force.y, weight, 0.01f * weight);
}

// ---- Point and distance joints ---------------------------------------------------------------

TEST_F(JointScene, RigidLengthHoldsASpinningDumbbell)
{
    world->gravity = {};
    BodyDefinition2D left = BodyAt(BodyKind2D::Dynamic, {});
    // Opposite velocities of 3 at a distance of 1 from the middle make the pair spin about the
    // origin, so the joint has to supply the whole centripetal pull.
    left.linearVelocity = {0.0f, 3.0f};
    BodyDefinition2D right = BodyAt(BodyKind2D::Dynamic, {});
    right.linearVelocity = {0.0f, -3.0f};
    Body2D* a = Ball({-1.0f, 0.0f}, 0.2f, left);
    Body2D* b = Ball({1.0f, 0.0f}, 0.2f, right);
    LengthSpec2D setup = Between<LengthSpec2D>(a, b);
    setup.length = 2.0f;
    world->AddJoint(setup);
    for (int i = 0; i < 120; ++i) {
        StepScene(*world, 1);
        ASSERT_NEAR(Distance2D(a->sweep.c, b->sweep.c), 2.0f, Physics2DLinearSlop) << "step " << i;
    }
}

// Anchors at the same point give no direction to push along. The axis is then zero and so is the
// impulse, although the length asks for 1, and the resting ball gains nothing from the moving one.
TEST_F(JointScene, LengthWithCoincidingAnchorsAppliesNothing)
{
    world->gravity = {};
    Body2D* a = Ball({0.0f, 0.0f});
    BodyDefinition2D moving = BodyAt(BodyKind2D::Dynamic, {});
    moving.linearVelocity = {1.0f, 0.0f};
    Body2D* b = Ball({0.0f, 0.0f}, 0.25f, moving);
    LengthSpec2D setup = Between<LengthSpec2D>(a, b);
    setup.length = 1.0f;
    auto* joint = static_cast<LengthJoint2D*>(world->AddJoint(setup));
    StepScene(*world, 1);
    EXPECT_EQ(joint->axis, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(joint->impulse, 0.0f);
    EXPECT_EQ(a->linearVelocity, Vector2f(0.0f, 0.0f));
}

TEST_F(JointScene, SoftLengthOscillatesAtItsFrequency)
{
    world->gravity = {};
    for (const float damping : {0.0f, 1.0f}) {
        SCOPED_TRACE(damping);
        // Each damping value gets a world of its own. The old ground goes with the old world, so
        // it is replaced before Ball and Between use it.
        world = MakeWorld({0.0f, 0.0f});
        ground = world->AddBody(BodyAt(BodyKind2D::Static, {}));
        Body2D* ball = Ball({1.2f, 0.0f});
        LengthSpec2D setup = Between<LengthSpec2D>(ground, ball);
        setup.anchorB = {};
        setup.length = 1.0f;
        setup.frequency = 2.0f;
        setup.springDamping = damping;
        world->AddJoint(setup);
        std::vector<float> crossings;
        float previous = ball->sweep.c.x - 1.0f;
        float leastStretch = previous;
        for (int i = 1; i < 300; ++i) {
            StepScene(*world, 1);
            const float stretch = ball->sweep.c.x - 1.0f;
            leastStretch = std::min(leastStretch, stretch);
            if ((previous > 0.0f) != (stretch > 0.0f))
                crossings.push_back((static_cast<float>(i) - stretch / (stretch - previous)) * SceneDt);
            previous = stretch;
        }
        if (damping == 0.0f) {
            ASSERT_GE(crossings.size(), 3u);
            // A frequency of 2 means a period of 0.5 seconds, and the first and third crossings
            // are one period apart.
            EXPECT_NEAR(crossings[2] - crossings[0], 0.5f, 0.03f * 0.5f);
        } else {
            // The stretch starts at 0.2, so the bound of -0.002 allows an overshoot of 1 percent
            // for numerical error.
            EXPECT_GT(leastStretch, -0.2f * 0.01f) << "critically damped: no overshoot";
        }
    }
}

TEST_F(JointScene, TetherOnlyPullsAndHoldsItsLength)
{
    world->gravity = {};
    // Closing in: the tether does nothing.
    BodyDefinition2D closing = BodyAt(BodyKind2D::Dynamic, {});
    closing.linearVelocity = {-2.0f, 0.0f};
    Body2D* near = Ball({1.0f, 0.0f}, 0.1f, closing);
    TetherSpec2D setup = Between<TetherSpec2D>(ground, near);
    setup.anchorB = {};
    setup.tetherLength = 2.0f;
    world->AddJoint(setup);
    // Slack but leaving faster than the gap allows: it stops at the length within the step.
    BodyDefinition2D leaving = BodyAt(BodyKind2D::Dynamic, {});
    leaving.linearVelocity = {0.0f, 60.0f};
    Body2D* far = Ball({5.0f, 0.0f}, 0.1f, leaving);
    // The post lies 1.5 below the ball and the tether is 2 long, which leaves a gap of 0.5. The
    // ball's speed must drop from 60 to 0.5 / SceneDt, so that one step uses up exactly that gap.
    Body2D* post = world->AddBody(BodyAt(BodyKind2D::Static, {5.0f, -1.5f}));
    TetherSpec2D second = Between<TetherSpec2D>(post, far);
    second.anchorB = {};
    second.tetherLength = 2.0f;
    world->AddJoint(second);
    StepScene(*world, 1);
    EXPECT_NEAR(near->linearVelocity.x, -2.0f, 1e-6f);
    EXPECT_NEAR(Distance2D(far->sweep.c, post->sweep.c), 2.0f, Physics2DLinearSlop);
    EXPECT_NEAR(far->linearVelocity.y, 0.5f / SceneDt, 1e-3f) << "just enough to close the gap";
    // Taut under gravity.
    world->gravity = {0.0f, -G};
    // The ball now stands straight above its post, so gravity first slackens the tether. It falls
    // 4 units, which takes sqrt(8 / 9.81) or about 0.9 seconds, and is caught below. The 60 steps
    // have to last longer than that for the length check to hold.
    StepScene(*world, 60);
    EXPECT_NEAR(Distance2D(far->sweep.c, post->sweep.c), 2.0f, Physics2DLinearSlop);
}

TEST_F(JointScene, DragPullsWithinItsLimitAndWakesItsBody)
{
    world->gravity = {};
    // Builds a fresh world, drags a ball from the origin towards (3, 0) for 10 steps and returns
    // where it ends. The accumulated impulse is checked after every step: it may not exceed the
    // force limit times the step, with a negative limit counted as 0.
    auto run = [&](float frequency, float forceLimit) {
        world = MakeWorld({0.0f, 0.0f});
        ground = world->AddBody(BodyAt(BodyKind2D::Static, {}));
        Body2D* ball = Ball({0.0f, 0.0f});
        DragSpec2D setup = Between<DragSpec2D>(ground, ball);
        setup.targetPoint = {3.0f, 0.0f};
        setup.frequency = frequency;
        setup.forceLimit = forceLimit;
        auto* joint = static_cast<DragJoint2D*>(world->AddJoint(setup));
        for (int i = 0; i < 10; ++i) {
            StepScene(*world, 1);
            EXPECT_LE(Length2D(joint->impulse), SceneDt * std::max(forceLimit, 0.0f) * 1.0001f);
        }
        return ball->sweep.c;
    };
    // Frequencies below the minimum are raised to it, so both runs do the same arithmetic and the
    // results must be equal to the bit.
    const Vector2f atZero = run(0.0f, 1000.0f);
    const Vector2f atMinimum = run(DragMinimumFrequency, 1000.0f);
    EXPECT_EQ(atZero, atMinimum);
    // The result is not needed; this run is there for the impulse check inside the lambda, with a
    // limit low enough to be reached.
    run(5.0f, 2.0f);
    EXPECT_EQ(run(5.0f, -3.0f), Vector2f(0.0f, 0.0f)) << "a negative limit acts as 0";

    // Uses the world and ground left by the last run.
    Body2D* sleeper = Ball({0.0f, 5.0f});
    DragSpec2D setup = Between<DragSpec2D>(ground, sleeper);
    auto* joint = static_cast<DragJoint2D*>(world->AddJoint(setup));
    sleeper->SetAwakeState(false);
    joint->SetTargetPoint({1.0f, 5.0f});
    EXPECT_TRUE(sleeper->IsAwake());
    EXPECT_EQ(joint->targetPoint, Vector2f(1.0f, 5.0f));
}

TEST_F(JointScene, BrakeWithoutTorqueLeavesSpinFreeAndResistsSliding)
{
    world->gravity = {};
    BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {});
    setup.linearVelocity = {2.0f, 0.0f};
    setup.angularVelocity = 3.0f;
    Body2D* ball = Ball({0.0f, 0.0f}, 0.25f, setup);
    BrakeSpec2D brake = Between<BrakeSpec2D>(ground, ball);
    brake.anchorA = {};
    brake.anchorB = {};
    brake.forceLimit = 0.5f;
    brake.torqueLimit = 0.0f;
    world->AddJoint(brake);
    StepScene(*world, 30);
    EXPECT_NEAR(ball->angularVelocity, 3.0f, 1e-4f);
    // A force of 0.5 slows the ball by 0.5 × inverse mass × SceneDt in each of the 30 steps. This
    // holds as long as the ball is still sliding at the end.
    EXPECT_NEAR(ball->linearVelocity.x, 2.0f - 0.5f * ball->inverseMass * 30.0f * SceneDt, 1e-3f);
}

// A negative limit acts as no force at all, never as an inverted clamp range.
TEST_F(JointScene, NegativeLimitsActAsZero)
{
    world->gravity = {};
    BodyDefinition2D setup = BodyAt(BodyKind2D::Dynamic, {});
    setup.linearVelocity = {2.0f, 0.0f};
    setup.angularVelocity = 3.0f;
    Body2D* braked = Ball({0.0f, 0.0f}, 0.25f, setup);
    BrakeSpec2D brake = Between<BrakeSpec2D>(ground, braked);
    brake.forceLimit = -1.0f;
    brake.torqueLimit = -1.0f;
    world->AddJoint(brake);
    Body2D* driven = Ball({5.0f, 0.0f});
    PivotSpec2D pivot = Between<PivotSpec2D>(ground, driven);
    // The pivot sits at the ball's own centre, so a spin could come from the drive alone.
    pivot.anchorA = {5.0f, 0.0f};
    pivot.driveOn = true;
    pivot.driveSpeed = 4.0f;
    pivot.driveTorqueLimit = -2.0f;
    world->AddJoint(pivot);
    StepScene(*world, 10);
    EXPECT_NEAR(braked->linearVelocity.x, 2.0f, 1e-6f);
    EXPECT_NEAR(braked->angularVelocity, 3.0f, 1e-6f);
    EXPECT_EQ(driven->angularVelocity, 0.0f);
}

TEST_F(JointScene, OffsetWithoutCorrectionOnlyDamps)
{
    world->gravity = {};
    Body2D* ball = Ball({2.0f, 0.0f});
    OffsetSpec2D setup = Between<OffsetSpec2D>(ground, ball);
    setup.targetOffset = {0.0f, 0.0f};
    // With a correction of 0 the ball's offset of 2 from its target is left alone, and the joint
    // just works against velocity.
    setup.correction = 0.0f;
    setup.forceLimit = 100.0f;
    setup.torqueLimit = 100.0f;
    auto* joint = static_cast<OffsetJoint2D*>(world->AddJoint(setup));
    StepScene(*world, 30);
    EXPECT_NEAR(ball->sweep.c.x, 2.0f, 1e-6f);
    ball->AddImpulseAt({1.0f, 0.0f}, ball->sweep.c, true);
    // The force limit gives 100 × SceneDt of impulse in a step, enough to stop the unit impulse in
    // this one.
    StepScene(*world, 1);
    EXPECT_NEAR(Length2D(ball->linearVelocity), 0.0f, 1e-4f);

    ball->SetAwakeState(false);
    // Setting a target to the value it already has must not wake the body; a changed value does.
    joint->SetTargetOffset(joint->TargetOffset());
    joint->SetTargetAngle(joint->TargetAngle());
    EXPECT_FALSE(ball->IsAwake());
    joint->SetTargetOffset({1.0f, 0.0f});
    EXPECT_TRUE(ball->IsAwake());
}

// ---- Axis and angle joints -------------------------------------------------------------------

TEST_F(JointScene, PivotDriveRaisesTheSpinByItsTorqueLimit)
{
    world->gravity = {};
    Body2D* wheel = Ball({0.0f, 0.0f}, 0.5f);
    PivotSpec2D setup = Between<PivotSpec2D>(ground, wheel);
    setup.driveOn = true;
    setup.driveSpeed = 2.0f;
    setup.driveTorqueLimit = 0.3f;
    auto* joint = static_cast<PivotJoint2D*>(world->AddJoint(setup));
    // The largest change of spin in one step: torque times step times inverse inertia.
    const float perStep = 0.3f * SceneDt * wheel->inverseInertia;
    float previous = 0.0f;
    bool reached = false;
    for (int i = 0; i < 600; ++i) {
        StepScene(*world, 1);
        const float w = wheel->angularVelocity;
        // Until the next full increment would reach 2, the spin rises by exactly perStep. The step
        // that gets there takes just the part it needs, and from then on reached stays true and
        // the speed must hold.
        if (!reached && previous + perStep < 2.0f) {
            ASSERT_NEAR(w - previous, perStep, 1e-4f) << "step " << i;
        } else {
            reached = true;
            ASSERT_NEAR(w, 2.0f, 1e-4f) << "step " << i;
        }
        previous = w;
    }
    EXPECT_TRUE(reached);
    EXPECT_NEAR(joint->CurrentSpeed(), 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(joint->DriveTorque(1.0f / SceneDt)), 0.0f, 1e-3f) << "holding the speed takes no torque";

    wheel->SetAwakeState(false);
    // The two setters differ: setting an unchanged range leaves the body asleep, while setting the
    // drive speed wakes it even when the value stays the same.
    joint->SetRange(joint->minAngle, joint->maxAngle);
    EXPECT_FALSE(wheel->IsAwake());
    joint->SetDriveSpeed(joint->driveSpeed);
    EXPECT_TRUE(wheel->IsAwake());
}

TEST_F(JointScene, PivotWithEqualEndsHoldsTheAngleWithinTheCorrectionLimit)
{
    world->gravity = {};
    // Pivoting about its own centre, so the point rows give no turn of their own.
    Body2D* bar = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.0f}, 0.5f), 1.0f, 0.1f);
    PivotSpec2D setup = Between<PivotSpec2D>(ground, bar);
    setup.limitOn = true;
    setup.minAngle = 0.0f;
    setup.maxAngle = 0.0f;
    world->AddJoint(setup);
    // A single position iteration, so the angle can be corrected just once, by at most
    // angularCorrectionLimit. The bar starts at 0.5 and ends that much lower. The 120 steps below
    // let it converge.
    world->Step(SceneDt, 8, 1);
    EXPECT_NEAR(bar->sweep.a, 0.5f - Physics2DTuning::angularCorrectionLimit, 1e-3f);
    StepScene(*world, 120);
    EXPECT_NEAR(bar->sweep.a, 0.0f, 2.0f * Physics2DAngularSlop);
}

TEST_F(JointScene, PivotRangeImpulseClearsOnlyWhenTheEndChanges)
{
    world->gravity = {};
    Body2D* bar = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {1.0f, 0.0f}), 1.0f, 0.1f);
    PivotSpec2D setup = Between<PivotSpec2D>(ground, bar);
    setup.anchorB = {-1.0f, 0.0f};
    setup.limitOn = true;
    setup.minAngle = -0.5f;
    setup.maxAngle = 0.5f;
    auto* joint = static_cast<PivotJoint2D*>(world->AddJoint(setup));
    // The angle is written into the solver's array and not to the body: -0.6 lies beyond the lower
    // end at -0.5.
    BodyPosition2D positions[2] = {{ground->sweep.c, 0.0f}, {bar->sweep.c, -0.6f}};
    BodyVelocity2D velocities[2];
    ground->islandSlot = 0;
    bar->islandSlot = 1;
    SolverState2D state;
    state.step.dt = SceneDt;
    state.step.stepRatio = 1.0f;
    state.step.warmStart = true;
    state.positions = positions;
    state.velocities = velocities;
    joint->PrepareSolve(state);
    EXPECT_EQ(joint->limitState, LimitState2D::AtLower);
    // The z part holds the impulse of the range limit. The step ratio of 1 means that a kept
    // impulse comes back as 0.25, unscaled.
    joint->impulse.z = 0.25f;
    // Warm starting has added to the velocities, so they are reset before the next call.
    velocities[1] = {};
    joint->PrepareSolve(state);
    EXPECT_EQ(joint->impulse.z, 0.25f) << "staying at the lower end keeps it";
    // Now beyond the upper end at 0.5. The limit pushes the other way there, so an impulse
    // gathered at the lower end would start the solver in the wrong direction.
    positions[1].a = 0.6f;
    joint->PrepareSolve(state);
    EXPECT_EQ(joint->limitState, LimitState2D::AtUpper);
    EXPECT_EQ(joint->impulse.z, 0.0f) << "crossing to the upper end clears it";
}

TEST_F(JointScene, PivotBetweenFixedRotationsIgnoresRangeAndDrive)
{
    world->gravity = {};
    BodyDefinition2D fixed = BodyAt(BodyKind2D::Dynamic, {});
    // Neither body can turn, so no angular impulse could have an effect. The relative angle of 0
    // lies outside the range 0.1 to 0.2 and the drive is on, yet both impulses must stay 0.
    fixed.rotationLocked = true;
    Body2D* a = Ball({0.0f, 0.0f}, 0.25f, fixed);
    Body2D* b = Ball({1.0f, 0.0f}, 0.25f, fixed);
    PivotSpec2D setup = Between<PivotSpec2D>(a, b);
    setup.anchorA = {0.5f, 0.0f};
    setup.anchorB = {-0.5f, 0.0f};
    setup.limitOn = true;
    setup.minAngle = 0.1f;
    setup.maxAngle = 0.2f;
    setup.driveOn = true;
    setup.driveSpeed = 5.0f;
    setup.driveTorqueLimit = 100.0f;
    auto* joint = static_cast<PivotJoint2D*>(world->AddJoint(setup));
    // Pushing b alone shows that the point part still works: a must be carried along at the same
    // speed.
    b->AddImpulseAt({0.0f, 1.0f}, b->sweep.c, true);
    StepScene(*world, 10);
    EXPECT_EQ(joint->driveImpulse, 0.0f);
    EXPECT_EQ(joint->impulse.z, 0.0f);
    EXPECT_NEAR(Distance2D(a->sweep.c, b->sweep.c), 1.0f, 0.01f);
    EXPECT_NEAR(a->linearVelocity.y, b->linearVelocity.y, 1e-3f);
}

TEST_F(JointScene, TrackSlidesAlongItsNormalisedAxisAndStopsAtItsEnd)
{
    Body2D* slider = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.0f}), 0.2f, 0.2f);
    TrackSpec2D setup = Between<TrackSpec2D>(ground, slider);
    setup.axisA = {3.0f, -3.0f};  // down and to the right, not of unit length
    setup.limitOn = true;
    setup.minPosition = -1.0f;
    setup.maxPosition = 1.0f;
    auto* joint = static_cast<TrackJoint2D*>(world->AddJoint(setup));
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(joint->axisA.x, s, 1e-6f);
    EXPECT_NEAR(joint->axisA.y, -s, 1e-6f);
    for (int i = 0; i < 120; ++i) {
        StepScene(*world, 1);
        // The axis through the origin runs along y = -x, so x + y measures the departure from it.
        ASSERT_NEAR(slider->sweep.c.x + slider->sweep.c.y, 0.0f, Physics2DLinearSlop) << "stays on the axis";
        ASSERT_NEAR(slider->sweep.a, 0.0f, Physics2DAngularSlop) << "does not turn";
    }
    // The position projected on the unit axis. Gravity pulls the slider down the slope until it
    // rests at maxPosition, which is 1.
    EXPECT_NEAR(slider->sweep.c.x * s - slider->sweep.c.y * s, 1.0f, Physics2DLinearSlop);
    EXPECT_NEAR(joint->CurrentSpeed(), 0.0f, 1e-3f);
}

// The axis points up, so the joint leaves vertical motion free and holds x. Velocity is updated
// before position, so step k falls k × G × SceneDt² and n steps add up to n (n + 1) / 2 of these,
// 465 for n = 30.
TEST_F(JointScene, AxisLockHoldsXWhileTheBodyFalls)
{
    Body2D* box = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {2.0f, 3.0f}), 0.5f, 0.5f);
    SuspensionSpec2D setup;
    setup.FromAnchorAndAxis(ground, box, box->WorldCenter(), {0.0f, 1.0f});
    setup.bodiesCollide = true;
    auto* joint = static_cast<SuspensionJoint2D*>(world->AddJoint(setup));
    const int n = 30;
    StepScene(*world, n);
    EXPECT_NEAR(box->sweep.c.x, 2.0f, 1e-5f);
    EXPECT_NEAR(box->linearVelocity.y, -static_cast<float>(n) * G * SceneDt, 1e-3f);
    EXPECT_NEAR(joint->CurrentTranslation(), -G * SceneDt * SceneDt * n * (n + 1) / 2.0f, 1e-3f);

    // The line impulse never warm-starts without spring or drive.
    box->AddImpulseAt({1.0f, 0.0f}, box->sweep.c, true);
    StepScene(*world, 1);
    ASSERT_NE(joint->impulse, 0.0f);
    BodyPosition2D positions[2] = {{ground->sweep.c, 0.0f}, {box->sweep.c, box->sweep.a}};
    BodyVelocity2D velocities[2];
    ground->islandSlot = 0;
    box->islandSlot = 1;
    // Warm starting is switched on here, so the impulse is cleared by the joint's own rule and not
    // by the setting.
    SolverState2D state{TimeStep2D{SceneDt, 60.0f, 1.0f, 8, 3, true}, positions, velocities};
    joint->PrepareSolve(state);
    EXPECT_EQ(joint->impulse, 0.0f);
    EXPECT_EQ(velocities[1].v, Vector2f(0.0f, 0.0f));
}

// Unlike the track joint, this one does not normalise its axis. The perpendicular is (-y, x) =
// (-2, 0), and the translation scales along: moving by 1.5 reads as 1.5 × 2 = 3.
TEST_F(JointScene, SuspensionUsesItsAxisAsGiven)
{
    Body2D* box = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {0.0f, 0.0f}), 0.5f, 0.5f);
    SuspensionSpec2D setup = Between<SuspensionSpec2D>(ground, box);
    setup.axisA = {0.0f, 2.0f};
    auto* joint = static_cast<SuspensionJoint2D*>(world->AddJoint(setup));
    EXPECT_EQ(joint->axisA, Vector2f(0.0f, 2.0f));
    EXPECT_EQ(joint->perpA, Vector2f(-2.0f, 0.0f));
    box->SetTransform({0.0f, 1.5f}, 0.0f);
    EXPECT_FLOAT_EQ(joint->CurrentTranslation(), 3.0f);
}

TEST_F(JointScene, RigidGlueHoldsUnderLoadAndSoftGlueSwings)
{
    Body2D* beam = AddBox(*world, BodyAt(BodyKind2D::Dynamic, {1.0f, 0.0f}), 1.0f, 0.1f);
    GlueSpec2D setup = Between<GlueSpec2D>(ground, beam);
    // The beam's left end is glued to the ground at the origin, so its weight acts 1 unit out and
    // loads the joint with a torque as well as a force.
    setup.anchorB = {-1.0f, 0.0f};
    world->AddJoint(setup);
    StepScene(*world, 120);
    EXPECT_NEAR(beam->sweep.c.x, 1.0f, 2.0f * Physics2DLinearSlop);
    EXPECT_NEAR(beam->sweep.c.y, 0.0f, 2.0f * Physics2DLinearSlop);
    EXPECT_NEAR(beam->sweep.a, 0.0f, 2.0f * Physics2DAngularSlop);

    // The old world takes the beam and the old ground with it, so the ground is created again.
    world = MakeWorld({0.0f, 0.0f});
    ground = world->AddBody(BodyAt(BodyKind2D::Static, {}));
    Body2D* wheel = Ball({0.0f, 0.0f}, 0.5f);
    wheel->angularVelocity = 1.0f;
    GlueSpec2D soft = Between<GlueSpec2D>(ground, wheel);
    soft.frequency = 1.0f;
    world->AddJoint(soft);
    std::vector<float> crossings;
    float previous = wheel->sweep.a;
    for (int i = 1; i < 240; ++i) {
        StepScene(*world, 1);
        const float angle = wheel->sweep.a;
        ASSERT_LT(Length2D(wheel->sweep.c), Physics2DLinearSlop);
        // The angle starts at 0, so leaving it in step 1 would count as a crossing. Times are
        // taken at the end of a step without interpolation, which the tolerance of 0.05 on the 1
        // second period allows for.
        if (i > 1 && (previous > 0.0f) != (angle > 0.0f))
            crossings.push_back(static_cast<float>(i) * SceneDt);
        previous = angle;
    }
    ASSERT_GE(crossings.size(), 3u);
    EXPECT_NEAR(crossings[2] - crossings[0], 1.0f, 0.05f);
}

TEST_F(JointScene, OutputsOnAKnownPose)
{
    world->gravity = {};
    Body2D* a = world->AddBody(BodyAt(BodyKind2D::Static, {1.0f, 0.0f}, 0.25f));
    BodyDefinition2D moving = BodyAt(BodyKind2D::Dynamic, {});
    moving.linearVelocity = {0.5f, 2.0f};
    moving.angularVelocity = 0.75f;
    Body2D* b = Ball({2.0f, 1.0f}, 0.25f, moving);
    // Turns b to 1.0 with its velocities left as they were. No step is taken in this test, so the
    // pose stays as set although the three joints added below could not all hold it.
    b->SetTransform({2.0f, 1.0f}, 1.0f);

    PivotSpec2D pivot = Between<PivotSpec2D>(a, b);
    pivot.restAngle = 0.5f;
    auto* p = static_cast<PivotJoint2D*>(world->AddJoint(pivot));
    // The angle of b less the angle of a less the rest angle, 0.25 in all.
    EXPECT_FLOAT_EQ(p->CurrentAngle(), 1.0f - 0.25f - 0.5f);
    EXPECT_FLOAT_EQ(p->CurrentSpeed(), 0.75f);

    TrackSpec2D track = Between<TrackSpec2D>(a, b);
    track.axisA = {1.0f, 0.0f};
    auto* t = static_cast<TrackJoint2D*>(world->AddJoint(track));
    // The axis is given in a's frame, and a is turned by 0.25. Since a is static, the joint's
    // speed is b's velocity along the turned axis.
    const Vector2f axis = a->transform.rotation.Apply({1.0f, 0.0f});
    EXPECT_NEAR(t->CurrentSpeed(), Dot2D(axis, Vector2f(0.5f, 2.0f)), 1e-5f);

    SuspensionSpec2D suspension = Between<SuspensionSpec2D>(a, b);
    suspension.axisA = {0.0f, 1.0f};
    auto* s = static_cast<SuspensionJoint2D*>(world->AddJoint(suspension));
    const Vector2f up = a->transform.rotation.Apply({0.0f, 1.0f});
    // From a at (1, 0) to b at (2, 1) the offset is (1, 1), measured along a's turned axis.
    EXPECT_NEAR(s->CurrentTranslation(), Dot2D(Vector2f(1.0f, 1.0f), up), 1e-5f);
    // Drive impulses are set by hand, since nothing has been solved. The outputs multiply them by
    // the inverse step and keep the sign: 0.1 × 60 = 6, -0.2 × 60 = -12 and 0.05 × 60 = 3.
    s->driveImpulse = 0.1f;
    EXPECT_FLOAT_EQ(s->DriveTorque(60.0f), 6.0f);
    t->driveImpulse = -0.2f;
    EXPECT_FLOAT_EQ(t->DriveForce(60.0f), -12.0f);
    p->driveImpulse = 0.05f;
    EXPECT_FLOAT_EQ(p->DriveTorque(60.0f), 3.0f);
}

}  // namespace
