/*
 * Builds a complete rig definition by hand, without the production builder, so that tests know
 * each number in it. Build makes the skeletons first, then the poses sized by them, and links all
 * parts into one record through its offset pointers. Everything comes from the allocator the
 * caller passes in, and nothing is freed here. Tests rely on the exact values, so a change to a
 * parent, id, scale or map also changes what they expect.
 */
#pragma once
// A small rig for the rig blob tests: 6 rig nodes (two with joint axes), a 3-node humanoid
// with both hands, a handle and two colliders, the two humanoid maps, and a 2-node root-motion
// skeleton. Every value differs from its default, so that a lost field shows.

#include <cstdint>
#include <new>

#include "modules/animation/runtime/rig_definition.h"
#include "serialize/blob/blob_allocation.h"

namespace RigFixture {

inline constexpr uint32_t RigNodes = 6;
inline constexpr uint32_t HumanNodes = 3;

// Both arrays must hold count entries. The axes are filled but not linked to a node; the caller
// does that through axesIndex.
inline Skeleton* MakeSkeleton(BlobAllocator& allocator, const int32_t* parents, const uint32_t* ids, uint32_t count,
                              uint32_t axesCount)
{
    Skeleton* skeleton = Skeleton::Create(count, axesCount, allocator);
    for (uint32_t node = 0; node < count; ++node) {
        skeleton->nodes[node].parentIndex = parents[node];
        skeleton->nodeIds.Get()[node] = ids[node];
    }
    for (uint32_t index = 0; index < axesCount; ++index) {
        JointAxes& axes = skeleton->axes[index];
        // A unit quaternion, since 0.36 + 0.64 = 1, yet not the identity.
        axes.preRotation = {0.0f, 0.6f, 0.0f, 0.8f};
        axes.sign = {-1.0f, 1.0f, -1.0f, 0.0f};
        // Limit and length depend on the index, so swapped axes show: entry 0 gets 0.5 and 0.25,
        // entry 1 gets 1.5 and 0.5.
        axes.limit.limitMax = {float(index) + 0.5f, 2.0f, 3.0f, 0.0f};
        axes.length = 0.25f * float(index + 1);
        axes.type = index;
    }
    return skeleton;
}

// The base tells poses of one skeleton apart. With base 0.5, node 2 sits at (2.5, 1, -2) and has
// scale (1, 2, 3).
inline SkeletonPose* MakePose(BlobAllocator& allocator, const Skeleton& skeleton, float base)
{
    SkeletonPose* pose = SkeletonPose::Create(skeleton, allocator);
    for (uint32_t node = 0; node < pose->Count(); ++node) {
        TrsTransform& transform = (*pose)[node];
        transform.position = {base + float(node), 1.0f, -float(node), 0.0f};
        transform.rotation = {0.0f, 0.0f, 0.6f, 0.8f};
        transform.scale = {1.0f, 2.0f, 1.0f + float(node), 0.0f};
    }
    return pose;
}

// Allocates the array's storage and copies the values in. The size is passed as a number of
// elements, not bytes.
template <class T>
T* Words(BlobArray<T>& array, BlobAllocator& allocator, std::initializer_list<T> values)
{
    T* words = static_cast<T*>(OffsetPtrArray::AllocateWords(RefOf(array, &allocator), uint32_t(values.size())));
    uint32_t index = 0;
    for (const T value : values)
        words[index++] = value;
    return words;
}

inline RigDefinition* Build(BlobAllocator& allocator)
{
    RigDefinition* rig = new (allocator.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    // Node 1 branches: nodes 2 and 3 form one chain, nodes 4 and 5 the other.
    const int32_t parents[RigNodes] = {-1, 0, 1, 2, 1, 4};
    const uint32_t ids[RigNodes] = {10, 11, 12, 13, 14, 15};
    Skeleton* skeleton = MakeSkeleton(allocator, parents, ids, RigNodes, 2);
    // Only nodes 1 and 4 have joint axes, and their axes indices differ from their node indices.
    skeleton->nodes[1].axesIndex = 0;
    skeleton->nodes[4].axesIndex = 1;
    rig->skeleton.Set(skeleton);
    rig->defaultPose.Set(MakePose(allocator, *skeleton, 0.5f));
    rig->alternatePose.Set(MakePose(allocator, *skeleton, -3.0f));
    Words(rig->values, allocator, {0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u});

    auto* human = new (allocator.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    const int32_t humanParents[HumanNodes] = {-1, 0, 1};
    // These ids belong to rig nodes 0, 2 and 4, which is what the two maps below must say.
    const uint32_t humanIds[HumanNodes] = {10, 12, 14};
    Skeleton* humanSkeleton = MakeSkeleton(allocator, humanParents, humanIds, HumanNodes, 1);
    humanSkeleton->nodes[2].axesIndex = 0;
    human->skeleton.Set(humanSkeleton);
    human->skeletonPose.Set(MakePose(allocator, *humanSkeleton, 7.0f));
    auto* first = new (allocator.Allocate(sizeof(HandDescription), 4)) HandDescription();
    first->boneIndex[0] = 1;
    first->boneIndex[14] = 2;
    human->firstHand.Set(first);
    human->secondHand.Set(new (allocator.Allocate(sizeof(HandDescription), 4)) HandDescription());
    auto* handles = static_cast<HumanHandle*>(
        OffsetPtrArray::AllocateZeroed(RefOf(human->handles, &allocator), 1, sizeof(HumanHandle), 16));
    // The storage arrives zeroed, so the constructor has to run to give the members their defaults
    // before single fields are set.
    new (&handles[0]) HumanHandle();
    handles[0].attachIndex = 2;
    handles[0].id = 77;
    handles[0].transform.position = {0.0f, 0.1f, 0.2f, 0.0f};
    auto* colliders = static_cast<HumanCollider*>(
        OffsetPtrArray::AllocateZeroed(RefOf(human->colliders, &allocator), 2, sizeof(HumanCollider), 16));
    for (uint32_t index = 0; index < 2; ++index) {
        new (&colliders[index]) HumanCollider();
        // The colliders get types 2 and 3 and values 4.5 and 9, so their order can be checked.
        colliders[index].type = 2 + index;
        colliders[index].valueD = 4.5f * float(index + 1);
    }
    human->boneIndex[0] = 0;
    human->boneIndex[7] = 1;
    human->boneIndex[8] = 2;
    human->colliderIndex[0] = 1;
    // Scale and side offset enter the expected results of the evaluation tests; a scale of 1 would
    // hide a missing multiplication.
    human->scale = 1.25f;
    human->tuningE = 0.2f;
    human->sideOffset = -0.125f;
    human->flagA = 1;
    rig->human.Set(human);
    // The two maps are inverses: humanoid node 2 leads to rig node 4, and entry 4 of the second
    // leads back to 2. Rig nodes 1, 3 and 5 have no humanoid node and hold -1.
    Words(rig->humanToRig, allocator, {0, 2, 4});
    Words(rig->rigToHuman, allocator, {0, -1, 1, -1, 2, -1});

    rig->rootIndex = 0;
    rig->rigTransform.position = {9.0f, 8.0f, 7.0f, 0.0f};
    const int32_t rootParents[2] = {-1, 0};
    // The ids match rig nodes 0 and 1, hence the map {0, 1} below.
    const uint32_t rootIds[2] = {10, 11};
    Skeleton* root = MakeSkeleton(allocator, rootParents, rootIds, 2, 0);
    rig->rootSkeleton.Set(root);
    rig->rootPose.Set(MakePose(allocator, *root, 2.0f));
    // Filled although this rig has a humanoid, so that the fixture covers this array too.
    Words(rig->rootToRig, allocator, {0, 1});
    return rig;
}

}  // namespace RigFixture
