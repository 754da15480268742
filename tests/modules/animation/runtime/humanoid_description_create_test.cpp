/*
 * Checks what HumanoidDescription::Create leaves in a new record and how it fails. The first test
 * creates one description without arrays and one with two handles and three colliders, and reads
 * back the defaults. The second uses an allocator that gives out after a set number of requests,
 * so that each allocation Create makes is refused in turn.
 */
#include <gtest/gtest.h>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/rig_definition.h"

namespace {

// Grants the first allowed allocations, then refuses.
struct CountingAllocator final : BlobAllocator {
    BlobArena arena;
    int allowed = 0;
    int given = 0;
    void* Allocate(size_t size, size_t alignment) override
    {
        // A refusal does not raise the count, so once the limit is reached the later requests fail
        // too. With allowed = 2 the third request is the first to get null.
        if (given == allowed)
            return nullptr;
        ++given;
        return arena.Allocate(size, alignment);
    }
    void Deallocate(void*) override {}
};

TEST(HumanoidDescriptionCreateTest, CountsGiveDefaultHandlesAndCollidersAndZeroGivesNoArray)
{
    // Skeleton, pose and descriptions share one arena, because the record refers to the others by
    // offset.
    BlobArena arena;
    Skeleton* skeleton = Skeleton::Create(3, 1, arena);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, arena);
    const HumanoidDescription* empty = HumanoidDescription::Create(skeleton, pose, 0, 0, arena);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->skeleton.Get(), skeleton);
    EXPECT_EQ(empty->skeletonPose.Get(), pose);
    EXPECT_TRUE(empty->handles.data.IsNull());
    EXPECT_TRUE(empty->colliders.data.IsNull());
    EXPECT_EQ(empty->handles.count, 0u);
    EXPECT_EQ(empty->colliders.count, 0u);
    for (int32_t bone = 0; bone < HumanTables::BodyBoneCount; ++bone) {
        EXPECT_EQ(empty->boneIndex[bone], -1);
        EXPECT_EQ(empty->colliderIndex[bone], -1);
    }
    EXPECT_EQ(empty->scale, 1.0f);
    EXPECT_EQ(empty->flagA + empty->flagB + empty->flagC, 0);

    // A null skeleton and pose are accepted and stay null; the array sizes depend on the two
    // counts alone.
    const HumanoidDescription* made = HumanoidDescription::Create(nullptr, nullptr, 2, 3, arena);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->skeleton.IsNull());
    EXPECT_TRUE(made->skeletonPose.IsNull());
    ASSERT_EQ(made->handles.Size(), 2u);
    ASSERT_EQ(made->colliders.Size(), 3u);
    for (const HumanHandle& handle : made->handles) {
        EXPECT_EQ(handle.attachIndex, 0xFFFFFFFFu);
        EXPECT_EQ(handle.id, 0xFFFFFFFFu);
        EXPECT_EQ(handle.transform.rotation.w, 1.0f);
        EXPECT_EQ(handle.transform.scale.x, 1.0f);
    }
    for (const HumanCollider& collider : made->colliders) {
        EXPECT_EQ(collider.type, 1u);
        EXPECT_EQ(collider.settingA + collider.settingB + collider.settingC, 0u);
        EXPECT_EQ(collider.valueA, 0.0f);
        EXPECT_EQ(collider.transform.rotation.w, 1.0f);
    }
}

TEST(HumanoidDescriptionCreateTest, ARefusedAllocationGivesNull)
{
    // The record, then the handles, then the colliders.
    for (int allowed : {0, 1, 2}) {
        // A new allocator for each pass, so that its count starts from zero again.
        CountingAllocator allocator;
        allocator.allowed = allowed;
        EXPECT_EQ(HumanoidDescription::Create(nullptr, nullptr, 1, 1, allocator), nullptr) << allowed;
    }
    CountingAllocator allocator;
    allocator.allowed = 1;
    EXPECT_NE(HumanoidDescription::Create(nullptr, nullptr, 0, 0, allocator), nullptr) << "no arrays to refuse";
}

}  // namespace
