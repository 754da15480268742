// SteadyForce2D: its push per fixed step through the fixed-update list, its unit of torque,
// waking, inactive entities and repaired stored values.

#include <gtest/gtest.h>

#include <limits>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using SteadyForce2DTest = Physics2DComponentsTest;

// One fixed step as the frame loop runs it: the fixed-update list, then the 2D step's
// accumulators read before the engine step clears them.
void RunFixedList() { BehaviourUpdateList::GetFixedUpdateList()->Run(); }

TEST_F(SteadyForce2DTest, TorqueIsDegreesWhileTheBodysOwnTorqueIsRawAndEachStepAddsAgain)
{
    settings->SetGravity(Vector2f());
    Entity* entity = Make("pushed", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D", "SteadyForce2D"});
    auto* force = Get<SteadyForce2D>(entity);
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    Body2D* body = rigidBody->GetBody();
    ASSERT_TRUE(force->IsInFixedList());
    force->SetTorque(90.0f);
    force->SetForce(Vector2f(1.0f, 2.0f));

    RunFixedList();
    EXPECT_NEAR(body->torque, 1.5708f, 1e-4f);
    EXPECT_EQ(body->force, Vector2f(1.0f, 2.0f));
    RunFixedList();
    EXPECT_NEAR(body->torque, 2.0f * 1.5708f, 1e-4f) << "two fixed steps in a frame apply it twice";
    Step();
    EXPECT_EQ(body->torque, 0.0f);
    rigidBody->AddTorque(90.0f, ForceMode2D::Force);
    EXPECT_EQ(body->torque, 90.0f);
}

TEST_F(SteadyForce2DTest, ZeroValuesStillWakeTheBodyAndInactiveOrBodilessOnesDoNothing)
{
    Entity* entity = Make("sleeper", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D", "SteadyForce2D"});
    Body2D* body = Get<RigidBody2D>(entity)->GetBody();
    Get<RigidBody2D>(entity)->SetSleeping(true);
    ASSERT_FALSE(body->IsAwake());
    RunFixedList();
    EXPECT_TRUE(body->IsAwake());

    entity->SetActive(false);
    EXPECT_FALSE(Get<SteadyForce2D>(entity)->IsInFixedList());

    // The class requires a rigid body; one added past the rules finds none and stays silent.
    Entity* bare = Make("bare", {0, 0, 0}, {});
    auto* lone = static_cast<SteadyForce2D*>(AddComponentUnchecked(bare, SteadyForce2D::PersistentId));
    ASSERT_NE(lone, nullptr);
    lone->SetForce(Vector2f(1.0f, 0.0f));
    ReportCapture reports;
    lone->FixedUpdate();
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(SteadyForce2DTest, TheConsistencyCheckZeroesAWholeVectorWithANonFiniteComponent)
{
    Entity* entity = Make("loaded", {0, 0, 0}, {"SteadyForce2D"});
    auto* force = Get<SteadyForce2D>(entity);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    force->SetForce(Vector2f(nan, 1.0f));
    force->SetRelativeForce(Vector2f(2.0f, 3.0f));
    force->SetTorque(std::numeric_limits<float>::infinity());
    force->CheckConsistency();
    EXPECT_EQ(force->GetForce(), Vector2f());
    EXPECT_EQ(force->GetRelativeForce(), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(force->GetTorque(), 0.0f);
}

}  // namespace
