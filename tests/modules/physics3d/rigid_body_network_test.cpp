// The rigid-body state network views synchronise: read from a body, and applied to another so
// that it stands where the first stood and moves as it moved.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/services/physics_network_interface.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"

namespace {

// Copies a rigid body's pose and velocities into a plain state record and out again through the
// physics network interface. One test reads the state from a moving body and sets it on a second
// one standing elsewhere. The other passes components that are not rigid bodies and checks that
// both directions leave everything as it was.
class RigidBodyNetworkTest : public Physics3DRenderFixture {
protected:
    PhysicsNetworkInterface& Network() { return *GetPhysicsNetworkInterface(); }
};

TEST_F(RigidBodyNetworkTest, AStateReadFromOneBodyMovesAnother)
{
    ASSERT_NE(GetPhysicsNetworkInterface(), nullptr);
    Entity* source = MakeEntity("Source", {1, 2, 3}, {"Rigidbody", "BoxCollider"});
    Entity* target = MakeEntity("Target", {-5, 0, 0}, {"Rigidbody", "BoxCollider"});
    auto* sourceBody = Get<RigidBody3D>(source);
    auto* targetBody = Get<RigidBody3D>(target);
    ASSERT_NE(sourceBody, nullptr);
    ASSERT_NE(targetBody, nullptr);
    // A unit quaternion, 0.36 + 0.64 = 1, as SetRotation refuses other lengths.
    sourceBody->SetRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    sourceBody->SetVelocity({4, 5, 6});
    sourceBody->SetAngularVelocity({0.1f, 0.2f, 0.3f});

    RigidBodyNetworkState state;
    ASSERT_TRUE(Network().GetState(*sourceBody, state));
    EXPECT_NEAR(state.position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(state.position[2], 3.0f, 1e-5f);
    EXPECT_NEAR(state.rotation[1], 0.6f, 1e-5f);
    // Rotation is stored in the order x, y, z, w, so index 1 holds 0.6 and index 3 holds 0.8.
    EXPECT_NEAR(state.rotation[3], 0.8f, 1e-5f);
    EXPECT_NEAR(state.velocity[1], 5.0f, 1e-5f);
    EXPECT_NEAR(state.angularVelocity[2], 0.3f, 1e-5f);

    Network().SetState(*targetBody, state);
    // The target started at height 0, so a 2 here can only have come through the state.
    EXPECT_NEAR(targetBody->GetPosition().y, 2.0f, 1e-5f);
    EXPECT_NEAR(targetBody->GetRotation().y, 0.6f, 1e-5f);
    EXPECT_NEAR(targetBody->GetVelocity().z, 6.0f, 1e-5f);
    EXPECT_NEAR(targetBody->GetAngularVelocity().x, 0.1f, 1e-5f);
}

TEST_F(RigidBodyNetworkTest, OnlyRigidBodiesAreClaimed)
{
    Entity* entity = MakeEntity("Body", {0, 0, 0}, {"Rigidbody", "BoxCollider"});
    EXPECT_TRUE(Network().IsRigidBody(*Get<RigidBody3D>(entity)));
    Component* collider = Get<BoxShapeCollider>(entity);
    ASSERT_NE(collider, nullptr);
    RigidBodyNetworkState state;
    // A marker: a refused GetState must leave the caller's record as it was.
    state.position[0] = 7.0f;
    // Both components sit on the same entity as a real body, so the answer depends on the
    // component passed and not on what its entity holds.
    for (Component* other : {static_cast<Component*>(entity->GetTransform()), collider}) {
        EXPECT_FALSE(Network().IsRigidBody(*other));
        EXPECT_FALSE(Network().GetState(*other, state));
        Network().SetState(*other, state);
    }
    EXPECT_EQ(state.position[0], 7.0f);
    // A SetState that went through would have moved the entity to x = 7.
    EXPECT_EQ(entity->GetTransform()->GetPosition().x, 0.0f);
}

}  // namespace
