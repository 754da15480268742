/*
 * Checks the rules that decide whether two 2D collider parts may collide, from the set of ignored
 * pairs up to the complete filter. The set is first tested alone with plain ids; the fixture tests
 * then reach it through World().IgnoreCollision and ask ShouldCollide about the first part of each
 * collider. The body type test is one long sequence on shared entities, so a setting changed there
 * carries on into the checks below it.
 */
#include "modules/physics2d/collision_filter2d.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/physics2d/collider_pair_key2d.h"
#include "modules/physics2d/ignored_collider_pairs.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

TEST(ColliderPairHash2DTest, MixesTheTwoIdsAsStored)
{
    EXPECT_EQ(ColliderPairHash2D(2, 4), 0x982C4A57u);
    // Masking for 32 buckets keeps the low five bits: 0x57 & 0x1F is 0x17, which is 23.
    EXPECT_EQ(ColliderPairHash2D(2, 4) & 31u, 23u);
    EXPECT_EQ(ColliderPairKey2D::Of(4, 2), ColliderPairKey2D::Of(2, 4));
}

TEST(IgnoredColliderPairsTest, GrowsPastHalfFullAndShrinksAtTheInsertionAfterErasing)
{
    IgnoredColliderPairs set;
    EXPECT_EQ(set.BucketCount(), 32u);
    // Sixteen entries fill exactly half of the 32 buckets, which does not grow the table yet. The
    // seventeenth, (34, 1017), goes past half and doubles it to 64.
    for (int32_t id = 1; id <= 16; ++id)
        ASSERT_TRUE(set.Insert(id * 2, 1000 + id));
    EXPECT_EQ(set.BucketCount(), 32u);
    EXPECT_FALSE(set.Insert(1001, 2)) << "(b, a) is the entry (a, b)";
    ASSERT_TRUE(set.Insert(34, 1017));
    EXPECT_EQ(set.BucketCount(), 64u);

    // The ids are passed in the reverse of the order used to insert them. Erasing down to zero
    // entries leaves the bucket count alone.
    for (int32_t id = 1; id <= 17; ++id)
        ASSERT_TRUE(set.Erase(1000 + id, id * 2));
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_EQ(set.BucketCount(), 64u);
    // Lookups walk over the tombstones.
    for (int32_t id = 1; id <= 17; ++id)
        EXPECT_FALSE(set.Contains(id * 2, 1000 + id));
    EXPECT_FALSE(set.Erase(2, 1001));
    // One live entry is all that remains to be stored, so this insertion brings the table back to
    // 32 buckets.
    ASSERT_TRUE(set.Insert(7, 8));
    EXPECT_EQ(set.BucketCount(), 32u);
    EXPECT_TRUE(set.Contains(8, 7));
}

TEST(IgnoredColliderPairsTest, ForgettingAColliderErasesEveryPairThatNamesIt)
{
    IgnoredColliderPairs set;
    set.Insert(5, 6);
    // Id 5 comes second here and first in the pair above, so Forget has to match either side.
    set.Insert(7, 5);
    set.Insert(6, 7);
    set.Forget(5);
    EXPECT_FALSE(set.Contains(5, 6));
    EXPECT_FALSE(set.Contains(5, 7));
    EXPECT_TRUE(set.Contains(6, 7));
}

// PartOf takes part 0 without checking the count, so both colliders given to Collide must be
// enabled.
class CollisionFilter2DTest : public Physics2DComponentsTest {
protected:
    // The first part of the entity's collider.
    static const BodyPart2D& PartOf(Entity* entity) { return *Get<Collider2D>(entity)->GetParts()[0]; }
    static bool Collide(Entity* a, Entity* b) { return Physics2D::CollisionFilter2D::ShouldCollide(PartOf(a), PartOf(b)); }
};

TEST_F(CollisionFilter2DTest, BodyTypesDecideBeforeLayersAndPairs)
{
    Entity* wallA = Make("wallA", {0, 0, 0}, {"BoxCollider2D"});
    Entity* wallB = Make("wallB", {3, 0, 0}, {"BoxCollider2D"});
    Entity* trigger = Make("trigger", {6, 0, 0}, {"BoxCollider2D"});
    Get<Collider2D>(trigger)->SetIsTrigger(true);
    Entity* dynamic = Make("dynamic", {9, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Entity* kinematic = Make("kinematic", {12, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Get<RigidBody2D>(kinematic)->SetBodyType(BodyType2D::Kinematic);

    EXPECT_FALSE(Collide(wallA, wallB)) << "two static colliders";
    EXPECT_TRUE(Collide(trigger, wallA)) << "a static trigger goes on to the layer and pair checks";
    EXPECT_TRUE(Collide(dynamic, wallA));
    EXPECT_TRUE(Collide(kinematic, dynamic));
    EXPECT_TRUE(Collide(kinematic, trigger));
    EXPECT_FALSE(Collide(kinematic, wallA)) << "without full contacts";
    Get<RigidBody2D>(kinematic)->SetKinematicFullContacts(true);
    EXPECT_TRUE(Collide(kinematic, wallA)) << "with full contacts";

    // The layer matrix, then the ignored pairs.
    trigger->SetLayer(4);
    // The walls stay on layer 0, so ignoring layer 4 against layer 0 is enough to block the
    // trigger.
    settings->SetIgnoreLayerCollision(4, 0, true);
    EXPECT_FALSE(Collide(trigger, wallA));
    settings->SetIgnoreLayerCollision(4, 0, false);
    World().IgnoreCollision(Get<Collider2D>(dynamic), Get<Collider2D>(wallA), true);
    EXPECT_TRUE(World().GetIgnoreCollision(Get<Collider2D>(wallA), Get<Collider2D>(dynamic)));
    EXPECT_FALSE(Collide(wallA, dynamic));
    // The pair is lifted with the colliders swapped, which must reach the same entry.
    World().IgnoreCollision(Get<Collider2D>(wallA), Get<Collider2D>(dynamic), false);
    EXPECT_TRUE(Collide(dynamic, wallA));

    // This comes last because a disabled collider has no parts, and PartOf could no longer be used
    // on it.
    Get<Collider2D>(dynamic)->SetEnabled(false);
    EXPECT_EQ(Get<Collider2D>(dynamic)->GetParts().Size(), 0u);
}

TEST_F(CollisionFilter2DTest, UnignoringAPairNeverIgnoredRefiltersNothing)
{
    Entity* a = Make("a", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Entity* b = Make("b", {0, 3, 0}, {"BoxCollider2D"});
    Step();
    Body2D* body = Get<RigidBody2D>(a)->GetBody();
    // The body is put to sleep by hand so that its awake state shows whether a refilter took
    // place.
    body->SetAwakeState(false);
    World().IgnoreCollision(Get<Collider2D>(a), Get<Collider2D>(b), false);
    EXPECT_FALSE(body->IsAwake()) << "a refilter would have woken the body";
    World().IgnoreCollision(Get<Collider2D>(a), Get<Collider2D>(b), true);
    EXPECT_TRUE(body->IsAwake());
}

TEST_F(CollisionFilter2DTest, ADestroyedColliderLeavesNoIgnoredPairBehind)
{
    Entity* a = Make("a", {0, 0, 0}, {"BoxCollider2D"});
    Entity* b = Make("b", {0, 3, 0}, {"BoxCollider2D"});
    World().IgnoreCollision(Get<Collider2D>(a), Get<Collider2D>(b), true);
    ASSERT_EQ(World().GetIgnoredPairs().Size(), 1u);
    DestroyObjectChecked(b, false);
    EXPECT_EQ(World().GetIgnoredPairs().Size(), 0u);
}

}  // namespace
