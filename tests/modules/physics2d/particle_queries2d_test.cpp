#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

class ParticleQueries2DTest : public Physics2DComponentsTest {
protected:
    static Physics2DInterface& Interface() { return *Get2DPhysicsInterface(); }

    static void SetLane(ParticleQueryBlock& block, int32_t lane, int32_t index, const Vector3f& start,
                        const Vector3f& end, float radius)
    {
        block.indices[lane] = index;
        block.startX[lane] = start.x;
        block.startY[lane] = start.y;
        block.startZ[lane] = start.z;
        block.endX[lane] = end.x;
        block.endY[lane] = end.y;
        block.endZ[lane] = end.z;
        block.radius[lane] = radius;
    }
    static void SetLane(TriggerQueryBlock& block, int32_t lane, const Vector2f& previous, const Vector2f& position,
                        int32_t result)
    {
        block.particleIndex[lane] = lane;
        block.previousX[lane] = previous.x;
        block.previousY[lane] = previous.y;
        block.previousZ[lane] = 7.0f;
        block.positionX[lane] = position.x;
        block.positionY[lane] = position.y;
        block.positionZ[lane] = -7.0f;
        block.radius[lane] = 100.0f;  // the trigger test reads neither radius nor z
        block.result[lane] = result;
    }
};

TEST_F(ParticleQueries2DTest, EachLiveParticleGetsOneRecordForItsFirstHit)
{
    Entity* nearWall = Make("near", {5, 0, 0}, {"BoxCollider2D"});
    static_cast<BoxCollider2D*>(Get<Collider2D>(nearWall))->SetSize(Vector2f(1, 10));
    Entity* farWall = Make("far", {8, 0, 0}, {"BoxCollider2D"});
    static_cast<BoxCollider2D*>(Get<Collider2D>(farWall))->SetSize(Vector2f(1, 10));
    // A collider on a body of a parent entity: the body's id is the record's body id.
    Entity* crate = Make("crate", {0, -5, 0}, {"RigidBody2D"});
    Entity* crateShape = Make("crate shape", {0, -5, 0}, {"BoxCollider2D"});
    Transform::SetParent(crateShape->GetTransform(), crate->GetTransform(), 0);
    crateShape->GetTransform()->SetPosition({0, -5, 0});
    ASSERT_EQ(Get<Collider2D>(crateShape)->GetAttachedRigidbody(false), Get<RigidBody2D>(crate));

    ParticleQueryBlock blocks[2] = {};
    SetLane(blocks[0], 0, 0, {0, 0, 3}, {10, 0, 3}, 0.5f);     // through both walls
    SetLane(blocks[0], 1, 1, {0, 2, 0}, {-10, 2, 0}, 0.5f);    // away from everything
    SetLane(blocks[0], 2, 2, {0, 0, 0}, {0, -10, 4}, 0.25f);   // down onto the crate
    SetLane(blocks[0], 3, 3, {0, 0, 0}, {10, 0, 0}, 0.5f);     // would hit, but its index is the end
    for (int32_t lane = 0; lane < 4; ++lane)
        SetLane(blocks[1], lane, 3, {0, 0, 0}, {10, 0, 0}, 0.5f);  // fillers: index at the end

    DynamicArray<ParticleCollisionRecord> records(LabelTempThread);
    records.PushBack(ParticleCollisionRecord{99, {}, {}, {}, {}, 0, 0});
    Interface().CollideParticles(blocks, 2, 3, records, 0xFFFFFFFFu);
    ASSERT_EQ(records.Size(), 3u);
    EXPECT_EQ(records[0].particleIndex, 99u);  // appended after what was there

    const ParticleCollisionRecord& wall = records[1];
    EXPECT_EQ(wall.particleIndex, 0u);
    EXPECT_EQ(wall.colliderId, Get<Collider2D>(nearWall)->GetInstanceId());
    EXPECT_EQ(wall.bodyId, wall.colliderId);
    EXPECT_FLOAT_EQ(wall.start.z, 3.0f);
    EXPECT_FLOAT_EQ(wall.motion.x, 1.0f);
    EXPECT_FLOAT_EQ(wall.motion.y, 0.0f);
    EXPECT_FLOAT_EQ(wall.motion.z, 0.0f);
    EXPECT_NEAR(wall.normal.x, -1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(wall.normal.z, 0.0f);
    // The centre rests outside the face at 4.5 and its skin, at the start's depth.
    EXPECT_LT(wall.contact.x, 4.0f - settings->GetPolygonSkinRadius());
    EXPECT_NEAR(wall.contact.x, 4.0f, 0.05f);
    EXPECT_FLOAT_EQ(wall.contact.z, 3.0f);

    const ParticleCollisionRecord& crateHit = records[2];
    EXPECT_EQ(crateHit.particleIndex, 2u);
    EXPECT_EQ(crateHit.colliderId, Get<Collider2D>(crateShape)->GetInstanceId());
    EXPECT_EQ(crateHit.bodyId, Get<RigidBody2D>(crate)->GetInstanceId());
    EXPECT_FLOAT_EQ(crateHit.motion.y, -1.0f);  // the xy direction: the end's z is left out
    EXPECT_NEAR(crateHit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(crateHit.contact.y, -4.25f, 0.05f);
    EXPECT_GT(crateHit.contact.y, -4.25f + settings->GetPolygonSkinRadius());

    // Layers outside the mask are passed through.
    const uint32_t onlyCrateLayer = 1u << 5;
    crate->SetLayer(5);
    crateShape->SetLayer(5);
    DynamicArray<ParticleCollisionRecord> masked(LabelTempThread);
    Interface().CollideParticles(blocks, 2, 3, masked, onlyCrateLayer);
    ASSERT_EQ(masked.Size(), 1u);
    EXPECT_EQ(masked[0].particleIndex, 2u);
    Interface().CollideParticles(blocks, 2, 3, masked, 0);
    EXPECT_EQ(masked.Size(), 1u);
}

TEST_F(ParticleQueries2DTest, TriggerTestSetsTheFlagsOfParticlesInsideOrCrossingNamedCollidersOnly)
{
    Entity* box = Make("box", {0, 0, 0}, {"BoxCollider2D"});
    static_cast<BoxCollider2D*>(Get<Collider2D>(box))->SetSize(Vector2f(2, 2));
    Entity* ring = Make("ring", {10, 0, 40}, {"CircleCollider2D"});
    Entity* unnamed = Make("unnamed", {0, 20, 0}, {"BoxCollider2D"});
    (void)unnamed;

    TriggerQueryBlock blocks[2] = {};
    SetLane(blocks[0], 0, {0.5f, 0.5f}, {50, 50}, 0);   // starts inside the box
    SetLane(blocks[0], 1, {-5, 0}, {5, 0}, 0);          // crosses the box
    SetLane(blocks[0], 2, {-5, 5}, {5, 5}, 0);          // passes above it
    SetLane(blocks[0], 3, {-5, 5}, {5, 5}, 1);          // misses, but was already set
    SetLane(blocks[1], 0, {10, -5}, {10, 5}, 0);        // crosses the ring, whatever its depth
    SetLane(blocks[1], 1, {0, 15}, {0, 25}, 0);         // crosses a collider nobody named
    SetLane(blocks[1], 2, {-5, 0}, {-3, 0}, 0);         // stops short of the box
    SetLane(blocks[1], 3, {-1.5f, 0}, {-1.5f, 0}, 0);   // does not move, outside

    Component* colliders[3] = {Get<Collider2D>(box), box->GetTransform(), Get<Collider2D>(ring)};
    Interface().ParticleTriggerTest(blocks, 2, colliders, 3);
    const int32_t expected[2][4] = {{1, 1, 0, 1}, {1, 0, 0, 0}};
    for (int32_t block = 0; block < 2; ++block) {
        for (int32_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(blocks[block].result[lane], expected[block][lane]) << "block " << block << " lane " << lane;
    }

    // Naming only the ring leaves the box's particles alone.
    TriggerQueryBlock again = {};
    SetLane(again, 0, {-5, 0}, {5, 0}, 0);
    SetLane(again, 1, {10, -5}, {10, 5}, 0);
    Interface().ParticleTriggerTest(&again, 1, colliders + 2, 1);
    EXPECT_EQ(again.result[0], 0);
    EXPECT_EQ(again.result[1], 1);
}

}  // namespace
