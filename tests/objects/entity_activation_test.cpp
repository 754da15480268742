/*
 * Checks how an entity answers whether it is active and how that answer decides its place in the
 * active lists. An entity caches the answer, and OnLoaded and UpdateActiveListLink turn it into
 * list membership, which the tests read back through the tag searches. Tagged and untagged
 * entities are kept apart, and list order decides which entity a single search returns. The lists
 * are shared state, tied to the type registry's initialise and cleanup steps.
 */
#include "objects/entity_activation.h"

#include <gtest/gtest.h>

#include "objects/entity.h"
#include "tests/objects/entity_test_support.h"

namespace {

// Keeps the order in which the search delivers its matches, so the comparisons below check list
// order as well as membership.
std::vector<Entity*> ActiveWithTag(int32_t tag)
{
    DynamicArray<Entity*> found(LabelTempArray);
    FindActiveEntitiesWithTag(tag, found);
    return std::vector<Entity*>(found.begin(), found.end());
}

}  // namespace

TEST_F(EntityTest, APersistentEntityIsNeverActive)
{
    Entity* entity = MakeEntity("Stored");
    entity->SetPersistent(true);
    EXPECT_FALSE(entity->IsActive());
    EXPECT_EQ(entity->GetActiveCache(), 0);
    EXPECT_TRUE(entity->IsActiveUncached());  // neither cache nor persistence consulted
    // Even the read that makes an entity forget its cached answer does not put a persistent one in
    // the list.
    entity->OnLoaded(LoadMode::AfterRead);
    EXPECT_FALSE(entity->IsActive());
    EXPECT_FALSE(entity->IsInActiveList());
    entity->SetPersistent(false);
}

TEST_F(EntityTest, TheAnswerStaysCachedUntilAReadResetsIt)
{
    Entity* entity = MakeEntity("Cached", false);
    EXPECT_EQ(entity->GetActiveCache(), Entity::ActiveCacheUnknown);
    EXPECT_FALSE(entity->IsActive());
    EXPECT_EQ(entity->GetActiveCache(), 0);

    // Flips the switch behind the cache's back, so the cached 0 and the uncached answer now
    // disagree.
    EntityTestAccess::SetActiveSelfKeepingCache(*entity, true);
    EXPECT_FALSE(entity->IsActive());  // still the cached answer
    EXPECT_TRUE(entity->IsActiveUncached());
    entity->OnLoaded(LoadMode::MadeByCode);  // only a read forgets it
    EXPECT_FALSE(entity->IsActive());
    entity->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(entity->GetActiveCache(), 1);  // OnLoaded asked again for the active list
    EXPECT_TRUE(entity->IsActive());
    EXPECT_TRUE(entity->IsInActiveList());
}

TEST_F(EntityTest, UpdateActiveListLinkAppendsToTheListOfTheTag)
{
    Scene scene = MakeScene();
    EXPECT_EQ(ActiveWithTag(7), (std::vector<Entity*>{scene.enemyA, scene.enemyB}));
    EXPECT_EQ(FindActiveEntityWithTag(7), scene.enemyA);
    EXPECT_EQ(FindActiveEntityWithTag(5), scene.camera);
    EXPECT_EQ(FindActiveEntityWithTag(0), nullptr);  // the untagged are in the other list
    EXPECT_EQ(FindActiveEntityWithTag(6), nullptr);
    EXPECT_TRUE(scene.player->IsInActiveList());

    // Joining again moves an entity to the end of its list.
    scene.enemyA->UpdateActiveListLink();
    EXPECT_EQ(ActiveWithTag(7), (std::vector<Entity*>{scene.enemyB, scene.enemyA}));
    EXPECT_EQ(FindActiveEntityWithTag(7), scene.enemyB);

    // An inactive entity is unlinked.
    EntityTestAccess::SetActiveSelf(*scene.enemyB, false);
    scene.enemyB->UpdateActiveListLink();
    EXPECT_FALSE(scene.enemyB->IsInActiveList());
    EXPECT_EQ(ActiveWithTag(7), (std::vector<Entity*>{scene.enemyA}));
    Entity* inactive = MakeEntity("Inactive", false, 7);
    EXPECT_FALSE(inactive->IsInActiveList());

    // A destroyed entity leaves its list.
    NativeObject::Destroy(scene.camera->GetComponentAtIndex(0));
    NativeObject::Destroy(scene.camera);
    EXPECT_EQ(FindActiveEntityWithTag(5), nullptr);
    EXPECT_EQ(ActiveWithTag(7), (std::vector<Entity*>{scene.enemyA}));
}

TEST_F(EntityTest, TheListsEndWithTheEntityClassAndReleaseTheirMembers)
{
    Scene scene = MakeScene();
    // Without this, the null check after the cleanup could pass on lists that never existed.
    ASSERT_NE(GetActiveEntityLists(), nullptr);
    TypeRegistry::RunCleanup();
    EXPECT_EQ(GetActiveEntityLists(), nullptr);
    EXPECT_FALSE(scene.enemyA->IsInActiveList());
    EXPECT_EQ(FindActiveEntityWithTag(7), nullptr);
    scene.enemyA->UpdateActiveListLink();  // no lists: nothing to join
    EXPECT_FALSE(scene.enemyA->IsInActiveList());
    // Runs the registry's initialise step again, since the cleanup above acts on shared state that
    // outlives this test.
    TypeRegistry::RunInitialise();
}
