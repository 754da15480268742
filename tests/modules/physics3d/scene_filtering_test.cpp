// The simulation filter as the scene runs it: layers that do not collide pass through each
// other, and kept pairs carry their flags in the layer's pair table.

#include <gtest/gtest.h>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_filter_shader.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

// Drops boxes onto a wide ground slab, steps the scene and reads the outcome from heights and from
// the flags kept for each pair of shapes. SetUp lays the ground and fixes the step length, and
// Drop adds a box on a chosen layer, so a test sets only its layer rule or collider mode. Pair
// flags are read after stepping, because the filter runs as part of the simulation.
class SceneFilteringTest : public Physics3DFixture {
protected:
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        time->SetFixedDeltaTime(0.02f);
        // One unit thick and centred at -0.5, so its top lies at y = 0 and its underside at -1.
        ground = MakeEntity("Ground", {0.0f, -0.5f, 0.0f}, {"BoxCollider"});
        Get<BoxShapeCollider>(ground)->SetSize(Vector3f{20.0f, 1.0f, 20.0f});
    }

    Entity* Drop(const char* name, float x, int32_t layer)
    {
        // A unit box centred at 0.6 starts with a gap of 0.1 above the ground.
        Entity* box = MakeEntity(name, {x, 0.6f, 0.0f}, {"Rigidbody", "BoxCollider"});
        box->SetLayer(layer);
        // The collider is told directly that the layer changed.
        Get<BoxShapeCollider>(box)->OnLayerChanged();
        return box;
    }

    Entity* ground = nullptr;
};

}  // namespace

TEST_F(SceneFilteringTest, LayersThatDoNotCollidePassThroughAndOthersRest)
{
    manager->IgnoreLayerCollision(0, 8, true);
    Entity* kept = Drop("Kept", -3.0f, 0);
    Entity* ghost = Drop("Ghost", 3.0f, 8);
    // 60 steps of 0.02 are 1.2 seconds, enough for one box to settle and the other to fall well
    // clear.
    for (int step = 0; step < 60; ++step)
        manager->Simulate();
    // At rest the centre is near 0.5, half the box's height. The ghost has to get below -1, the
    // underside of the slab, to count as having passed through.
    EXPECT_GT(kept->GetTransform()->GetPosition().y, 0.4f);
    EXPECT_LT(ghost->GetTransform()->GetPosition().y, -1.0f);

    const PhysicsSdk::Shape* groundShape = Get<BoxShapeCollider>(ground)->GetShape();
    const uint32_t contact =
        PhysicsSdk::GetPairFlags(Physics3D::GetScene(), groundShape, Get<BoxShapeCollider>(kept)->GetShape());
    // Compared with the whole mask, not with zero, so that every bit of Contact must be set.
    EXPECT_EQ(contact & PairFlags::Contact, PairFlags::Contact);
    EXPECT_EQ(PhysicsSdk::GetPairFlags(Physics3D::GetScene(), groundShape, Get<BoxShapeCollider>(ghost)->GetShape()),
              0u);
}

TEST_F(SceneFilteringTest, TriggerAndContinuousPairsCarryTheirFlags)
{
    Entity* trigger = Drop("Trigger", -3.0f, 0);
    Get<BoxShapeCollider>(trigger)->SetTrigger(true);
    Entity* fast = Drop("Fast", 3.0f, 0);
    // Mode 1 asks for continuous detection on this body alone; the ground is unchanged, so one
    // side is enough to mark the pair.
    Get<RigidBody3D>(fast)->SetCollisionDetectionMode(1);
    for (int step = 0; step < 5; ++step)
        manager->Simulate();
    const PhysicsSdk::Shape* groundShape = Get<BoxShapeCollider>(ground)->GetShape();
    const uint32_t triggerFlags =
        PhysicsSdk::GetPairFlags(Physics3D::GetScene(), groundShape, Get<BoxShapeCollider>(trigger)->GetShape());
    EXPECT_EQ(triggerFlags & PairFlags::Trigger, PairFlags::Trigger);
    const uint32_t fastFlags =
        PhysicsSdk::GetPairFlags(Physics3D::GetScene(), groundShape, Get<BoxShapeCollider>(fast)->GetShape());
    EXPECT_EQ(fastFlags & PairFlags::Continuous, PairFlags::Continuous);
}
