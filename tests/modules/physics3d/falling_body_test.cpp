// A box dropped over a ground box falls, lands, comes to rest and sleeps, as its transform
// shows it.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

class FallingBodyTest : public Physics3DFixture {
protected:
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        time->SetFixedDeltaTime(0.02f);
        Entity* ground = MakeEntity("Ground", {0.0f, -0.5f, 0.0f}, {"BoxCollider"});
        Get<BoxShapeCollider>(ground)->SetSize(Vector3f{20.0f, 1.0f, 20.0f});
        box = MakeEntity("Box", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    }

    Entity* box = nullptr;
};

}  // namespace

TEST_F(FallingBodyTest, FallsFreelyThenRestsOnTheGroundAndSleeps)
{
    RigidBody3D* body = Get<RigidBody3D>(box);
    ASSERT_NE(body->GetActor(), nullptr);
    Transform* transform = box->GetTransform();
    const double g = 9.81;
    const double dt = 0.02;
    int32_t step = 0;
    // Free fall until the box is near the ground: semi-implicit Euler, as the solver steps.
    for (step = 1; step <= 40; ++step) {
        manager->Simulate();
        const double expected = 5.0 - g * dt * dt * step * (step + 1) / 2.0;
        ASSERT_NEAR(transform->GetPosition().y, expected, 1e-4) << step;
    }
    bool slept = false;
    float lowest = transform->GetPosition().y;
    for (; step <= 250 && !slept; ++step) {
        manager->Simulate();
        lowest = std::min(lowest, transform->GetPosition().y);
        slept = body->IsSleeping();
    }
    // A fast box sinks into the ground for a step or two before the contact pushes it out;
    // passing through would take its centre below the ground's top.
    EXPECT_GT(lowest, 0.0f);
    const float tolerance = 0.01f + manager->GetDefaultContactOffset();
    EXPECT_TRUE(slept) << "still awake after " << step << " steps";
    EXPECT_NEAR(transform->GetPosition().y, 0.5f, tolerance);
    EXPECT_NEAR(transform->GetPosition().x, 0.0f, 1e-3f);
}
