// Rigid bodies: forces, freezes, actor recreation, mass bounds and the stored form.

#include <gtest/gtest.h>

#include <cmath>

#include "core/memory/memory_manager.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives a single rigid body through its public calls and reads the result back from the body, its
// shapes or its stored bytes. MakeBody gives nearly all the tests the same start: a body at height
// 10 with a box collider and no gravity, so motion comes only from the calls a test makes. Several
// tests take the body out of the scene with Deactivate and bring it back with OnLoaded, to see
// what outlives the change of actor. Bad input is checked both for its report or clamp and for
// leaving the old state in place.
class RigidBody3DTest : public Physics3DFixture {
protected:
    // The entity comes back through the reference, for tests that need its other components or
    // destroy it. An empty list for the second argument gives a body with no collider.
    RigidBody3D* MakeBody(Entity*& entity, std::initializer_list<const char*> extra = {"BoxCollider"})
    {
        entity = MakeEntity("Body", {0.0f, 10.0f, 0.0f}, {"Rigidbody"});
        Entity::AddComponentsByName(entity, extra);
        RigidBody3D* body = Get<RigidBody3D>(entity);
        body->SetUseGravity(false);
        return body;
    }
};

}  // namespace

TEST_F(RigidBody3DTest, ForceModesScaleByMassAsTheyShould)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    body->SetMass(2.0f);
    const Vector3f v{1.0f, 0.0f, 0.0f};

    body->AddForce(v, ForceKind::VelocityChange);  // an impulse of 2 v on mass 2
    EXPECT_NEAR(body->GetVelocity().x, 1.0f, 1e-5f);
    // Velocity is cleared between modes so that each result stands alone.
    body->SetVelocity(Vector3f{0.0f, 0.0f, 0.0f});
    body->AddForce(v, ForceKind::Impulse);
    // An impulse is divided by the mass: 1 / 2 = 0.5, where the velocity change above gave the
    // full 1.
    EXPECT_NEAR(body->GetVelocity().x, 0.5f, 1e-5f);
    body->SetVelocity(Vector3f{0.0f, 0.0f, 0.0f});
    body->AddForce(v, ForceKind::Acceleration);  // a force of v x mass for one step
    // Unlike the two modes above, an acceleration shows only after a step. The mass cancels out:
    // force 1 x 2, divided by mass 2, times the step, leaves the step's length as the speed.
    manager->Simulate();
    EXPECT_NEAR(body->GetVelocity().x, time->GetFixedDeltaTime(), 1e-5f);

    struct Case {
        ForceKind mode;
        PhysicsSdk::ForceMode torque;
    };
    // The last case casts a bare 3, which has to come out as Force.
    for (const Case& c : {Case{ForceKind::Force, PhysicsSdk::ForceMode::Force},
                          Case{ForceKind::Impulse, PhysicsSdk::ForceMode::Impulse},
                          Case{ForceKind::VelocityChange, PhysicsSdk::ForceMode::VelocityChange},
                          Case{ForceKind::Acceleration, PhysicsSdk::ForceMode::Acceleration},
                          Case{static_cast<ForceKind>(3), PhysicsSdk::ForceMode::Force}})
        EXPECT_EQ(RigidBody3D::TorqueModeOf(c.mode), c.torque) << static_cast<int32_t>(c.mode);
}

TEST_F(RigidBody3DTest, ForcesDoNothingWhenZeroKinematicOrOutOfTheScene)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    body->AddForce(Vector3f{0.0f, 0.0f, 0.0f}, ForceKind::VelocityChange);
    EXPECT_EQ(body->GetVelocity(), (Vector3f{0.0f, 0.0f, 0.0f}));
    // Put to sleep first, because a zero impulse must not wake the body either.
    body->Sleep();
    body->AddForce(Vector3f{0.0f, 0.0f, 0.0f}, ForceKind::Impulse);
    EXPECT_TRUE(body->IsSleeping());

    body->SetKinematic(true);
    body->AddForce(Vector3f{1.0f, 0.0f, 0.0f}, ForceKind::VelocityChange);
    body->AddTorque(Vector3f{1.0f, 0.0f, 0.0f}, ForceKind::VelocityChange);
    EXPECT_EQ(body->GetVelocity(), (Vector3f{0.0f, 0.0f, 0.0f}));
    // Kinematic is cleared again so that the next check depends only on the body being out of the
    // scene.
    body->SetKinematic(false);

    body->Deactivate(DeactivateMode::ComponentRemoved);
    ASSERT_FALSE(body->IsInScene());
    body->AddForce(Vector3f{1.0f, 0.0f, 0.0f}, ForceKind::VelocityChange);
    EXPECT_EQ(body->GetVelocity(), (Vector3f{0.0f, 0.0f, 0.0f}));
}

TEST_F(RigidBody3DTest, FreezesZeroVelocitiesAndInertiaAndClearingOneWakes)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    body->SetConstraints(BodyConstraints::FreezePositionY);
    body->SetVelocity(Vector3f{1.0f, 2.0f, 3.0f});
    // The y speed of 2 is dropped as soon as it is set; no step is needed.
    EXPECT_EQ(body->GetVelocity(), (Vector3f{1.0f, 0.0f, 3.0f}));

    const Vector3f before = body->GetInertiaTensor();
    // The unfrozen value must be above zero, or the zero expected after the freeze would prove
    // nothing.
    ASSERT_GT(before.z, 0.0f);
    body->SetConstraints(BodyConstraints::FreezePositionY | BodyConstraints::FreezeRotationZ);
    const Vector3f frozen = body->GetInertiaTensor();
    EXPECT_NEAR(frozen.x, before.x, 1e-6f);
    EXPECT_NEAR(frozen.y, before.y, 1e-6f);
    EXPECT_EQ(frozen.z, 0.0f);

    body->Sleep();
    ASSERT_TRUE(body->IsSleeping());
    // This drops FreezePositionY and keeps FreezeRotationZ; releasing one axis is enough to wake
    // the body, which might otherwise hang where the freeze held it.
    body->SetConstraints(BodyConstraints::FreezeRotationZ);
    EXPECT_FALSE(body->IsSleeping());
}

TEST_F(RigidBody3DTest, RecreatingTheActorKeepsItsStateAndZeroesFrozenAxes)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    body->SetVelocity(Vector3f{1.0f, 2.0f, 3.0f});
    body->SetAngularVelocity(Vector3f{0.5f, 0.25f, 0.125f});
    body->SetSolverIterations(20);
    body->SetSolverVelocityIterations(7);
    body->SetSleepThreshold(0.125f);
    body->SetMaxAngularVelocity(30.0f);
    body->SetContactReportThreshold(4.0f);
    body->SetCenterOfMass(Vector3f{0.0f, 0.25f, 0.0f});
    body->SetInertiaTensor(Vector3f{2.0f, 3.0f, 4.0f});
    // The constraints come last, so velocities and inertia are first given in full and the freeze
    // then has something to remove.
    body->SetConstraints(BodyConstraints::FreezePositionX | BodyConstraints::FreezeRotationY);

    // Kept only to compare addresses; the old actor is not used after the switch.
    PhysicsSdk::Actor* old = body->GetActor();
    body->Deactivate(DeactivateMode::ComponentRemoved);
    // Out of the scene the body still owns an actor, a new one, which carries the state until
    // OnLoaded.
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_NE(body->GetActor(), old);
    EXPECT_FALSE(body->IsInScene());
    body->OnLoaded(LoadMode::Activated);
    ASSERT_TRUE(body->IsInScene());

    // FreezePositionX turns the x speed of 1 into 0, while y and z come through the recreation
    // unchanged.
    EXPECT_EQ(body->GetVelocity(), (Vector3f{0.0f, 2.0f, 3.0f}));
    EXPECT_EQ(body->GetAngularVelocity().y, 0.0f);
    EXPECT_EQ(body->GetAngularVelocity().x, 0.5f);
    EXPECT_EQ(body->GetSolverIterations(), 20);
    EXPECT_EQ(body->GetSolverVelocityIterations(), 7);
    EXPECT_EQ(body->GetSleepThreshold(), 0.125f);
    EXPECT_EQ(body->GetMaxAngularVelocity(), 30.0f);
    EXPECT_EQ(body->GetContactReportThreshold(), 4.0f);
    EXPECT_NEAR(body->GetCenterOfMass().y, 0.25f, 1e-6f);
    // Only x and z are compared, since y is the axis that FreezeRotationY freezes.
    const Vector3f inertia = body->GetInertiaTensor();
    EXPECT_EQ(inertia.x, 2.0f);
    EXPECT_EQ(inertia.z, 4.0f);
}

TEST_F(RigidBody3DTest, ABodyOfTriggersOnlyHasItsCentreAtZeroAndTheDefaultInertia)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    BoxShapeCollider* box = Get<BoxShapeCollider>(entity);
    box->SetCenter(Vector3f{1.0f, 0.0f, 0.0f});
    // The box is the only collider, so the centre of mass follows its offset of 1.
    EXPECT_NEAR(body->GetCenterOfMass().x, 1.0f, 1e-5f);
    box->SetTrigger(true);
    const uint32_t flags = PhysicsSdk::GetFlags(box->GetShape());
    // A trigger shape leaves the simulation but can still be found by scene queries.
    EXPECT_EQ(flags & PhysicsSdk::ShapeSimulation, 0u);
    EXPECT_NE(flags & PhysicsSdk::ShapeSceneQuery, 0u);
    EXPECT_NE(flags & PhysicsSdk::ShapeTrigger, 0u);
    // With no simulated shape left to weigh, the centre falls back from x = 1 to zero, and the
    // inertia to one constant on all three axes.
    EXPECT_EQ(body->GetCenterOfMass(), (Vector3f{0.0f, 0.0f, 0.0f}));
    const float i = Physics3DConstants::TriggerBodyInertia;
    EXPECT_EQ(body->GetInertiaTensor(), (Vector3f{i, i, i}));
}

TEST_F(RigidBody3DTest, MassIsKeptWithinItsBounds)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    body->SetMass(1e12f);
    EXPECT_EQ(body->GetStoredMass(), Physics3DConstants::MaxMass);
    // Both the stored mass and the one read from the body are clamped, so the two cannot drift
    // apart.
    EXPECT_EQ(body->GetMass(), Physics3DConstants::MaxMass);
    body->SetMass(-3.0f);
    EXPECT_EQ(body->GetStoredMass(), Physics3DConstants::MinMass);
}

TEST_F(RigidBody3DTest, DeactivatingTheBodyMakesItsCollidersStaticAndReactivatingBringsThemBack)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    BoxShapeCollider* box = Get<BoxShapeCollider>(entity);
    ASSERT_EQ(box->GetAttachedRigidBody(), body);
    body->Deactivate(DeactivateMode::ComponentRemoved);
    // The collider keeps a shape while the body is away, but it sits on a static actor and names
    // no body.
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetAttachedRigidBody(), nullptr);
    EXPECT_FALSE(PhysicsSdk::IsDynamic(PhysicsSdk::GetActor(box->GetShape())));
    body->OnLoaded(LoadMode::Activated);
    EXPECT_EQ(box->GetAttachedRigidBody(), body);
    // No static actor remains once the body is back, so the temporary one is gone and not merely
    // emptied.
    EXPECT_EQ(PhysicsSdk::GetStaticActorCount(Physics3D::GetScene()), 0);
}

TEST_F(RigidBody3DTest, BadRotationsAndInertiaAreReportedAndChangeNothing)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    const Quaternionf before = body->GetRotation();
    // One quaternion of length 2 and one holding a NaN; neither is a rotation.
    for (const Quaternionf bad : {Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), Quaternionf(NAN, 0.0f, 0.0f, 1.0f)}) {
        ReportCapture reports;
        body->SetRotation(bad);
        body->MoveRotation(bad);
        // One report from each of the two calls. The capture is made afresh for each quaternion,
        // so the counts do not add up across the loop.
        EXPECT_EQ(reports.Count(), 2u);
        EXPECT_EQ(body->GetRotation().w, before.w);
    }
    const Vector3f inertia = body->GetInertiaTensor();
    ReportCapture reports;
    // A zero on one axis is refused when given directly, although freezing an axis makes the body
    // itself show a zero there.
    body->SetInertiaTensor(Vector3f{1.0f, 0.0f, 1.0f});
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(body->GetInertiaTensor(), inertia);
}

TEST_F(RigidBody3DTest, TheStoredFormIs24BytesAfterTheComponentPart)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity, {});
    body->SetMass(2.5f);
    body->SetConstraints(BodyConstraints::FreezeRotation);
    body->SetInterpolation(1);
    BoundWriter writer;
    body->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // The 24 bytes are three 4-byte fields, four single bytes and two more 4-byte fields: 12 + 4 +
    // 8. The 12 in front belong to the component part and are skipped in the comparison.
    ASSERT_EQ(bytes.size(), 12u + 24u);
    ByteImage expected;
    expected.U32(std::bit_cast<uint32_t>(2.5f)).U32(0).U32(std::bit_cast<uint32_t>(0.05f));
    expected.U8(0).U8(0).U8(1).U8(0);  // gravity off in this fixture, not kinematic, interpolate
    // 0x70 is FreezeRotation, three bits set together: 0x10, 0x20 and 0x40.
    expected.U32(0x70).U32(0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), expected.bytes);

    body->SetMass(NAN);
    // CheckConsistency has to catch a NaN on its own account, as every ordered comparison with NaN
    // is false; the mass ends at the lower bound.
    body->CheckConsistency();
    EXPECT_EQ(body->GetStoredMass(), Physics3DConstants::MinMass);
}

TEST_F(RigidBody3DTest, ABlastPushesAwayFromItsCentreAndFallsOffWithDistance)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);  // a unit box at (0, 10, 0)
    Vector3f closest;
    float squared = 0.0f;
    body->NearestPointOnBounds(Vector3f{3.0f, 10.0f, 0.0f}, closest, squared);
    // The nearest face is at x = 0.5, and the bounds reach about 0.005 further. The distance from
    // x = 3 is therefore 2.495, and the call returns its square.
    EXPECT_NEAR(closest.x, 0.505f, 1e-3f);
    EXPECT_NEAR(squared, 2.495f * 2.495f, 1e-2f);

    body->AddBlastForce(100.0f, Vector3f{3.0f, 10.0f, 0.0f}, 5.0f, 0.0f, ForceKind::Impulse);
    // The blast is on the +x side, so the push is towards -x.
    EXPECT_LT(body->GetVelocity().x, 0.0f);
    const float nearSpeed = -body->GetVelocity().x;

    body->SetVelocity(Vector3f{0.0f, 0.0f, 0.0f});
    // One unit further off, about 3.5 from the bounds against 2.5 before and still within the
    // radius of 5, so the push must be weaker but is the same way.
    body->AddBlastForce(100.0f, Vector3f{4.0f, 10.0f, 0.0f}, 5.0f, 0.0f, ForceKind::Impulse);
    EXPECT_LT(-body->GetVelocity().x, nearSpeed);

    body->SetVelocity(Vector3f{0.0f, 0.0f, 0.0f});
    // About 29.5 from the bounds, far beyond the radius of 5, so the velocity stays exactly zero.
    body->AddBlastForce(100.0f, Vector3f{30.0f, 10.0f, 0.0f}, 5.0f, 0.0f, ForceKind::Impulse);
    EXPECT_EQ(body->GetVelocity(), (Vector3f{0.0f, 0.0f, 0.0f}));
}

TEST_F(RigidBody3DTest, LinkedMeshCollidersAreMadeAgainOnTheKinematicSwitchAndUnlinkedWithTheBody)
{
    Entity* entity = nullptr;
    RigidBody3D* body = MakeBody(entity);
    // A box stands in for a mesh collider here: the link's owner is a plain Collider, and the body
    // makes its shape again in the same way.
    auto* linked = Get<BoxShapeCollider>(entity);
    PhysicsListLink<Collider> link;
    link.owner = linked;
    body->LinkMeshCollider(link);
    EXPECT_EQ(body->GetMeshColliderCount(), 1);

    // Each switch makes the linked collider's shape again, on the actor it now has: a mark left
    // on the old shape (an offset the collider never gives) is gone. The allocator may hand the
    // new shape the old one's address, so the mark tells, not the pointer.
    constexpr float Mark = 0.125f;
    for (const bool kinematic : {true, false}) {
        PhysicsSdk::SetContactOffset(linked->GetShape(), Mark);
        body->SetKinematic(kinematic);
        EXPECT_NE(PhysicsSdk::GetContactOffset(linked->GetShape()), Mark) << kinematic;
        EXPECT_EQ(PhysicsSdk::GetActor(linked->GetShape()), body->GetActor()) << kinematic;
    }
    // The same state again changes nothing.
    PhysicsSdk::SetContactOffset(linked->GetShape(), Mark);
    body->SetKinematic(false);
    EXPECT_EQ(PhysicsSdk::GetContactOffset(linked->GetShape()), Mark);

    // The body takes over each block it is given, so the test frees neither.
    body->AdoptWheelResults(MemAlloc(64, 16, LabelPhysics3D, 0));
    body->AdoptWheelResults(MemAlloc(32, 16, LabelPhysics3D, 0));  // the first block is freed
    EXPECT_NE(body->GetWheelResults(), nullptr);
    // With no vehicle the index is -1, not 0.
    EXPECT_EQ(body->GetVehicleIndex(), -1);
    EXPECT_EQ(body->GetVehicle(), nullptr);
    DestroyEntityHierarchy(entity);
    // The link lives on the test's stack and outlasts the body, so the body must unlink it on the
    // way out or it would point into a list that is gone.
    EXPECT_FALSE(link.IsLinked());
}
