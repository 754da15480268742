// The constant force: what it pushes each fixed step, and when it does nothing.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/constant_force_3d.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/behaviour_update_list.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Steps a body with a constant force attached and reads the resulting velocity, sleep state or
// reports. FixedStep runs the fixed-update list before the physics step, so a force applied by the
// list acts in that same step. Membership of the list decides whether the component runs.
class ConstantForce3DTest : public Physics3DFixture {
protected:
    // One fixed step as the frame loop runs it: the fixed-update list, then the physics step.
    void FixedStep()
    {
        BehaviourUpdateList::GetFixedUpdateList()->Run();
        manager->Simulate();
    }
};

}  // namespace

TEST_F(ConstantForce3DTest, ARelativeForcePushesAlongTheBodysOwnForwardDirection)
{
    Entity* entity = MakeEntity("Pushed", {0.0f, 0.0f, 0.0f}, {"Rigidbody", "BoxCollider", "ConstantForce"});
    RigidBody3D* body = Get<RigidBody3D>(entity);
    body->SetUseGravity(false);
    const float s = std::sqrt(0.5f);
    // With s = sin 45° = cos 45°, about 0.7071, this is a 90° turn about y.
    body->SetRotation(Quaternionf(0.0f, s, 0.0f, s));
    ConstantForce3D* push = Get<ConstantForce3D>(entity);
    ASSERT_TRUE(push->IsInFixedUpdateList());
    push->SetRelativeForce(Vector3f{0.0f, 0.0f, 1.0f});

    FixedStep();
    const Vector3f velocity = body->GetVelocity();
    EXPECT_GT(velocity.x, 0.0f) << "a quarter turn about y takes forward to +x";
    EXPECT_NEAR(velocity.z, 0.0f, 1e-5f);
    // From rest, a unit force for one step gives v = F·dt/m; a step of 0.02 and a mass of 2 would
    // give 0.01.
    EXPECT_NEAR(velocity.x, time->GetFixedDeltaTime() / body->GetMass(), 1e-4f);
}

TEST_F(ConstantForce3DTest, ZeroVectorsTouchNothingAndADisabledForceLeavesTheList)
{
    Entity* entity = MakeEntity("Resting", {0.0f, 0.0f, 0.0f}, {"Rigidbody", "BoxCollider", "ConstantForce"});
    RigidBody3D* body = Get<RigidBody3D>(entity);
    body->SetUseGravity(false);
    ConstantForce3D* push = Get<ConstantForce3D>(entity);
    body->Sleep();
    FixedStep();
    EXPECT_TRUE(body->IsSleeping()) << "no force reached the body, so nothing woke it";

    // The force is set before disabling, so the body staying asleep is due to the component being
    // off the list, not to a zero vector.
    push->SetForce(Vector3f{1.0f, 0.0f, 0.0f});
    push->SetEnabled(false);
    EXPECT_FALSE(push->IsInFixedUpdateList());
    FixedStep();
    EXPECT_TRUE(body->IsSleeping());
    push->SetEnabled(true);
    FixedStep();
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_GT(body->GetVelocity().x, 0.0f);
}

// The class requires a rigid body, so only a forced removal leaves it without one.
TEST_F(ConstantForce3DTest, WithoutARigidBodyEachFixedStepReportsAndAppliesNothing)
{
    ReportCapture reports;
    Entity* entity = MakeEntity("Alone", {0.0f, 0.0f, 0.0f}, {"BoxCollider", "ConstantForce"});
    DestroyObjectChecked(Get<RigidBody3D>(entity), true);
    ASSERT_EQ(Get<RigidBody3D>(entity), nullptr);
    // Still being listed matters: the reports counted below come from the component's own update.
    ASSERT_TRUE(Get<ConstantForce3D>(entity)->IsInFixedUpdateList());
    // A nonzero force rules out the zero-vector case as the reason nothing is applied.
    Get<ConstantForce3D>(entity)->SetForce(Vector3f{1.0f, 0.0f, 0.0f});
    FixedStep();
    FixedStep();
    // Two steps give two reports, so the message is repeated each step, not given once.
    EXPECT_EQ(reports.CountContaining({"needs a rigid body"}), 2u);
}
