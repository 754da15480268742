#include "objects/component_requirements.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/objects/lifecycle_test_support.h"

namespace {

class ComponentRequirementsTest : public LifecycleTest {};

std::vector<int32_t> Ids(const ClassIdList& list) { return std::vector<int32_t>(list.begin(), list.end()); }

}  // namespace

TEST_F(ComponentRequirementsTest, RequirementsAreInheritedAndAscending)
{
    // 23 derives from the renderer (25), which needs a transform; 102 also needs 23.
    EXPECT_EQ(Ids(GetRequiredClasses(23)), (std::vector<int32_t>{4}));
    EXPECT_EQ(Ids(GetRequiredClasses(102)), (std::vector<int32_t>{4, 23}));
    // The entry of an unregistered class exists; a class with no rule gets an empty one.
    EXPECT_EQ(Ids(GetRequiredClasses(92)), (std::vector<int32_t>{20}));
    EXPECT_TRUE(GetRequiredClasses(Recorder::PersistentId).empty());
    // Conflicts are inherited too: 75 derives from 50 here and so takes 50's conflicts.
    EXPECT_EQ(Ids(GetConflictingClasses(75)), (std::vector<int32_t>{50, 53, 54, 56, 57, 75, 230}));
    EXPECT_TRUE(IsMultipleAllowed(65));
    EXPECT_FALSE(IsMultipleAllowed(143));
    EXPECT_FALSE(IsMultipleAllowed(56));  // repeating is not inherited
}

TEST_F(ComponentRequirementsTest, CanAddComponentClassHonoursRepeatsAndConflicts)
{
    Entity* entity = MakeEntityWithTransform("Entity");
    AddComponent<PlainComponentClass>(entity);
    AddComponent<BoxColliderClass>(entity);
    EXPECT_FALSE(CanAddComponentClass(*entity, 143));  // may not repeat
    EXPECT_TRUE(CanAddComponentClass(*entity, 65));    // may repeat
    // 50 conflicts with 56, from which the box collider derives.
    EXPECT_FALSE(CanAddComponentClass(*entity, 50));
    EXPECT_EQ(entity->FindConflictingComponent(50), entity->GetComponentAtIndex(2));
    EXPECT_EQ(entity->FindConflictingComponent(54), nullptr);

    Entity* single = MakeEntityWithTransform("Single");
    EXPECT_TRUE(CanAddComponentClass(*single, 248));
    AddComponent<SingletonClass>(single);
    EXPECT_FALSE(CanAddComponentClass(*single, 248));  // 248 conflicts with itself
}

TEST_F(ComponentRequirementsTest, FindConflictInListAnswersTheConflictingBaseId)
{
    DynamicArray<PendingComponent> pending(LabelTempThread);
    EXPECT_EQ(FindConflictInList(pending, 54), -1);
    pending.PushBack(PendingComponent{143, nullptr});
    pending.PushBack(PendingComponent{61, nullptr});  // derives from 53
    EXPECT_EQ(FindConflictInList(pending, 54), 53);
    EXPECT_TRUE(ListContainsDerived(pending, 53));
    EXPECT_FALSE(ListContainsDerived(pending, 56));
}
