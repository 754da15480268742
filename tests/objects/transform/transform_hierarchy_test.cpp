/*
 * Checks how TransformHierarchy stores its nodes: slots in one block, a depth-first node list and
 * a free list both threaded through next and prev, and a subtree count, change bits and scale
 * flags for each slot. The structural tests call the low-level steps by hand, so they also show
 * the order a move needs: copy, unlink, correct the counts, release, link, correct the counts
 * again, set the owner's parent, rebind. Results are read back as slot lists. Since slot order and
 * list order can differ, expected values must follow the list.
 */
#include "objects/transform/transform_hierarchy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "objects/transform/transform_change_notifier.h"
#include "tests/objects/transform/transform_tree_fixture.h"

using TransformHierarchyTest = TransformTreeTest;

TEST_F(TransformHierarchyTest, LoneRootFillsItsOnlySlot)
{
    TransformHierarchy* hierarchy = BuildTree({-1});
    EXPECT_EQ(hierarchy->capacity, 1u);
    // The count includes the node itself, so a leaf has 1. In the index fields below, -1 means
    // none: no parent, no free slot, no neighbour, not queued.
    EXPECT_EQ(hierarchy->subtreeCount[0], 1u);
    EXPECT_EQ(hierarchy->parentIndex[0], -1);
    EXPECT_EQ(hierarchy->firstFree, -1);
    EXPECT_EQ(hierarchy->next[0], -1);
    EXPECT_EQ(hierarchy->prev[0], -1);
    EXPECT_EQ(hierarchy->queueIndex, -1);
}

TEST_F(TransformHierarchyTest, BlockPlacesEveryArrayAlignedInsideIt)
{
    // An odd capacity means that array lengths needn't end on an alignment boundary by themselves.
    TransformHierarchy* hierarchy = TransformHierarchy::Create(37);
    Adopt(hierarchy);
    const auto address = [](const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
    const uintptr_t begin = address(hierarchy);
    EXPECT_EQ(address(hierarchy->localTRS) % 16, 0u);
    EXPECT_EQ(address(hierarchy->transforms) % alignof(Transform*), 0u);
    EXPECT_LT(address(hierarchy->localTRS), address(hierarchy->parentIndex));
    EXPECT_LT(address(hierarchy->transforms), address(hierarchy->changeBytes));
    EXPECT_LT(address(hierarchy->changeBytes), address(hierarchy->scaleFlags));
    EXPECT_LT(address(hierarchy->next), address(hierarchy->prev));
    EXPECT_GT(address(hierarchy->localTRS), begin);
    // A fresh block has no nodes: all 37 slots form one free list in ascending order, linked
    // backwards as well, so prev[36] is 35.
    EXPECT_EQ(FreeList(hierarchy).size(), 37u);
    EXPECT_EQ(hierarchy->prev[0], -1);
    EXPECT_EQ(hierarchy->prev[36], 35);
}

TEST_F(TransformHierarchyTest, SubtreeMovedToAnotherTreeFreesSlotsThatAreReusedFirst)
{
    // AllocateInterestBit returns a bit position, so it's shifted into a mask before use.
    const uint32_t moveBits = 1u << TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::HierarchyStorage));
    TransformHierarchy* source = BuildThreeLevelTree(8);  // slots 6, 7 free
    // One slot used and three free, exactly enough for the subtree of three moved below.
    TransformHierarchy* destination = BuildTree({-1}, 4);
    for (int32_t slot = 0; slot < 6; ++slot)
        source->interestBits[slot] |= moveBits;

    // Move a (slot 1, with a1 and a2) under the destination's root.
    FakeTransform* a = Fake(source, 1);
    int32_t first = -1;
    int32_t last = -1;
    // Has to run first: releasing the range relinks its slots into the free list, after which the
    // subtree could no longer be followed. It reports the ends of the new chain in first and last,
    // which the link step needs.
    TransformHierarchy::CopySubtreeToFreeSlots(source, 1, destination, first, last, moveBits, false);
    // A subtree is contiguous in the depth-first list, so its first and last slot describe it
    // completely: 1, 2, 3.
    TransformHierarchy::UnlinkRange(source, 1, 3);
    // Unlinking and linking leave the counts alone, so they're corrected separately. The source
    // root goes from 6 to 3 and the destination root from 1 to 4.
    TransformHierarchy::AddToSubtreeCounts(source, 0, -3);
    TransformHierarchy::ReleaseRange(source, 1, 3);
    TransformHierarchy::LinkRangeAfter(destination, 0, first, last);
    TransformHierarchy::AddToSubtreeCounts(destination, 0, 3);
    // Must precede RebindTransforms, which brings the owners' node references and parentIndex into
    // line with the new place.
    a->parent = Fake(destination, 0);
    TransformHierarchy::RebindTransforms(destination, first);

    EXPECT_EQ(NodeList(source), (std::vector<int32_t>{0, 4, 5}));
    EXPECT_EQ(source->subtreeCount[0], 3u);
    // The released range is put in front of the older free slots 6 and 7, and prev[6] shows that
    // the two parts are joined in both directions.
    EXPECT_EQ(FreeList(source), (std::vector<int32_t>{1, 2, 3, 6, 7}));
    EXPECT_EQ(source->prev[6], 3);

    EXPECT_EQ(NodeList(destination), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(destination->firstFree, -1);
    EXPECT_EQ(destination->subtreeCount[0], 4u);
    EXPECT_EQ(destination->subtreeCount[1], 3u);
    EXPECT_EQ((std::vector<int32_t>{destination->parentIndex[1], destination->parentIndex[2],
                                    destination->parentIndex[3]}),
              (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(a->node.hierarchy, destination);
    EXPECT_EQ(a->node.index, 1);
    EXPECT_EQ(TransformHierarchy::GetLocalPosition(destination, 2).x, 2.0f) << "the local pose travels";
    EXPECT_EQ(destination->pendingBits[3] & moveBits, moveBits) << "moved nodes are pending for kind 8";
    EXPECT_EQ(destination->pendingUnion & moveBits, moveBits);

    // The next insertion into the source takes the released slots first.
    TransformHierarchy* single = BuildTree({-1});
    // A single node takes the head of the free list, so first and last are the same slot.
    TransformHierarchy::CopySubtreeToFreeSlots(single, 0, source, first, last, 0, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(FreeList(source), (std::vector<int32_t>{2, 3, 6, 7}));
}

TEST_F(TransformHierarchyTest, GrowingScatteredTreeCompactsItDepthFirst)
{
    TransformHierarchy* old = BuildTree({-1, 0, 1, 0, 0}, 6);  // root; a (a1); b; c
    // Move a under c inside the same hierarchy: list 0, 3, 4, 1, 2.
    TransformHierarchy::UnlinkRange(old, 1, 2);
    // Taking 2 off at the root and adding 2 at c leaves the root at 5, since the addition at slot
    // 4 counts for its ancestors too. c itself ends with 3.
    TransformHierarchy::AddToSubtreeCounts(old, 0, -2);
    TransformHierarchy::LinkRangeAfter(old, 4, 1, 2);
    TransformHierarchy::AddToSubtreeCounts(old, 4, 2);
    Fake(old, 1)->parent = Fake(old, 4);
    TransformHierarchy::RebindTransforms(old, 1);
    ASSERT_EQ(NodeList(old), (std::vector<int32_t>{0, 3, 4, 1, 2}));
    ASSERT_EQ(old->parentIndex[1], 4);
    // The ids are saved here because the old block is destroyed before the comparison.
    const std::vector<int32_t> ownersInOrder = {Fake(old, 0)->id, Fake(old, 3)->id, Fake(old, 4)->id,
                                                Fake(old, 1)->id, Fake(old, 2)->id};

    TransformHierarchy* grown = TransformHierarchy::Create(10);
    Adopt(grown);
    EXPECT_EQ(TransformHierarchy::CopySubtreeCompact(old, 0, grown, 0, false), 5u);
    // Until this call the owners still refer to slots in the old block, so it must come before
    // Destroy.
    TransformHierarchy::RebindTransforms(grown, 0);
    Forget(old);
    TransformHierarchy::Destroy(old);

    EXPECT_EQ(NodeList(grown), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(FreeList(grown), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    // The free list is a chain of its own: its head has no predecessor, although slot 4 before it
    // is in use.
    EXPECT_EQ(grown->prev[5], -1);
    std::vector<int32_t> owners;
    std::vector<int32_t> parents;
    for (int32_t slot = 0; slot < 5; ++slot) {
        owners.push_back(Fake(grown, slot)->id);
        parents.push_back(grown->parentIndex[slot]);
        EXPECT_EQ(Fake(grown, slot)->node.hierarchy, grown);
        EXPECT_EQ(Fake(grown, slot)->node.index, slot);
    }
    EXPECT_EQ(owners, ownersInOrder);
    // Old slots 0, 3, 4, 1, 2 become 0 to 4. a had parent 4 and now sits in slot 3 with parent 2;
    // a1 had parent 1 and now sits in slot 4 with parent 3.
    EXPECT_EQ(parents, (std::vector<int32_t>{-1, 0, 0, 2, 3}));
    EXPECT_EQ((std::vector<uint32_t>{grown->subtreeCount[0], grown->subtreeCount[2], grown->subtreeCount[3]}),
              (std::vector<uint32_t>{5, 3, 2}));
}

TEST_F(TransformHierarchyTest, CloneModeSetsBothBitSetsAndLeavesTheUnion)
{
    TransformHierarchy* source = BuildThreeLevelTree();
    // A bit outside the mask passed below. It must not reach the copy, which shows that clone mode
    // replaces the interest bits instead of merging them.
    source->interestBits[4] = 0x40;
    TransformHierarchy* copy = TransformHierarchy::Create(2);
    Adopt(copy);
    EXPECT_EQ(TransformHierarchy::CopySubtreeCompact(source, 4, copy, 0x5, true), 2u);
    EXPECT_EQ(copy->interestBits[0], 0x5u);
    EXPECT_EQ(copy->pendingBits[1], 0x5u);
    // Unlike a move, which raises the union, a clone marks its nodes pending without touching the
    // hierarchy's summary.
    EXPECT_EQ(copy->pendingUnion, 0u);
    EXPECT_EQ(copy->firstFree, -1);
}

// One row of the flag table. Flag 1 marks a uniform scale other than 1, flag 2 a non-uniform or
// mirrored one, and flag 4 an odd number of negative factors. Thus (-1, -1, 1) gives 2, but (-2,
// -2, -2) gives 2 + 4 = 6.
struct ScaleFlagsCase {
    Vector3f parentScale;
    Vector3f scale;
    uint32_t worldFlags;
};

TEST_F(TransformHierarchyTest, ScaleFlagsFollowUniformityAndMirroring)
{
    const ScaleFlagsCase cases[] = {
        {{1, 1, 1}, {1, 1, 1}, 0},     {{1, 1, 1}, {2, 2, 2}, 1},       {{1, 1, 1}, {1, 2, 1}, 2},
        {{1, 1, 1}, {-1, 1, 1}, 6},    {{1, 1, 1}, {-1, -1, 1}, 2},     {{1, 1, 1}, {-2, -2, -2}, 6},
        {{-1, 1, 1}, {-1, 1, 1}, 2},  // two mirrorings cancel; the scale stays non-uniform
        {{1, 3, 1}, {2, 2, 2}, 2},    // flag 1 is dropped when flag 2 is set
    };
    for (const ScaleFlagsCase& row : cases) {
        TransformHierarchy* hierarchy = BuildTree({-1, 0});
        TransformHierarchy::SetLocalTRS(hierarchy, 0, {}, Quaternionf::Identity(), row.parentScale);
        TransformHierarchy::SetLocalTRS(hierarchy, 1, {}, Quaternionf::Identity(), row.scale);
        const bool plainParent = row.parentScale == Vector3f(1, 1, 1);
        // A parent of unit scale adds no flags, so the child's stored flags must equal the world
        // flags. In other rows they differ: with both scales at (-1, 1, 1) the child stores 6, and
        // the two 4s cancel to give a world value of 2.
        if (plainParent) {
            EXPECT_EQ(hierarchy->scaleFlags[1], row.worldFlags) << row.scale.x << " " << row.scale.y;
        }
        // The stored flags are a cache of the local scale and must match a fresh computation after
        // each write.
        EXPECT_EQ(hierarchy->scaleFlags[1], TransformHierarchy::ComputeScaleFlags(hierarchy, 1));
        EXPECT_EQ(TransformHierarchy::GetWorldScaleFlags(hierarchy, 1), row.worldFlags)
            << row.parentScale.y << " / " << row.scale.x;
    }
}

TEST_F(TransformHierarchyTest, RotationWritesNormaliseOrFallBackToTheDefault)
{
    TransformHierarchy* hierarchy = BuildTree({-1});
    EXPECT_TRUE(TransformHierarchy::SetLocalRotationNormalized(hierarchy, 0, Quaternionf(0, 0, 2, 0)));
    EXPECT_EQ(TransformHierarchy::GetLocalRotation(hierarchy, 0), Quaternionf(0, 0, 1, 0));
    // The return value tells whether the stored rotation changed, not whether the input was
    // usable: (0, 0, 5, 0) normalises to the value already held.
    EXPECT_FALSE(TransformHierarchy::SetLocalRotationNormalized(hierarchy, 0, Quaternionf(0, 0, 5, 0)));
    // A zero quaternion can't be normalised, so the default is stored. That differs from the half
    // turn held before, hence true.
    EXPECT_TRUE(TransformHierarchy::SetLocalRotationNormalized(hierarchy, 0, Quaternionf(0, 0, 0, 0)));
    EXPECT_EQ(TransformHierarchy::GetLocalRotation(hierarchy, 0), TransformHierarchy::DefaultRotation);

    EXPECT_TRUE(TransformHierarchy::SetLocalScale(hierarchy, 0, Vector3f(-1, 1, 1)));
    EXPECT_EQ(hierarchy->scaleFlags[0], 6u) << "a scale write stores the flags";
    EXPECT_FALSE(TransformHierarchy::SetLocalScale(hierarchy, 0, Vector3f(-1, 1, 1)));
}

TEST_F(TransformHierarchyTest, GrowCompactsRebindsAndQueuesForTheStorageKind)
{
    const uint32_t storageBit =
        1u << TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::HierarchyStorage));
    TransformHierarchy* old = BuildTree({-1, 0, 1, 0}, 6);  // root; a (a1); b
    for (int32_t slot = 0; slot < 4; ++slot)
        old->interestBits[slot] |= storageBit;
    // Scatter: move a (with a1) after b, so the list reads 0, 3, 1, 2.
    TransformHierarchy::UnlinkRange(old, 1, 2);
    // The counts need no correction this time: a stays a child of the root and only changes places
    // with its sibling.
    TransformHierarchy::LinkRangeAfter(old, 3, 1, 2);
    // The old block is given up before Grow, and only the block that Grow returns is adopted
    // again.
    Forget(old);

    EXPECT_EQ(TransformHierarchy::Grow(old, old->capacity), old) << "the same capacity changes nothing";
    // The request is raised to the 4 nodes in use, so despite its name the call shrinks the block
    // from 6 slots to 4.
    TransformHierarchy* grown = TransformHierarchy::Grow(old, 2);  // below the used count: raised to 4
    Adopt(grown);
    EXPECT_EQ(grown->capacity, 4u);
    EXPECT_EQ(grown->firstFree, -1);
    std::vector<int32_t> owners;
    for (int32_t slot = 0; slot < 4; ++slot) {
        owners.push_back(Fake(grown, slot)->id);
        EXPECT_EQ(Fake(grown, slot)->node.hierarchy, grown);
        // Each node now lives at a new address, so all four must be pending for the storage kind.
        EXPECT_EQ(grown->pendingBits[slot] & storageBit, storageBit);
    }
    // The ids match the original slot numbers, so this is the scattered list order, now held in
    // slots 0 to 3.
    EXPECT_EQ(owners, (std::vector<int32_t>{0, 3, 1, 2}));
    EXPECT_EQ((std::vector<int32_t>{grown->parentIndex[0], grown->parentIndex[1], grown->parentIndex[2],
                                    grown->parentIndex[3]}),
              (std::vector<int32_t>{-1, 0, 0, 2}));
    // Index 0 means that the hierarchy now stands in the notifier's queue; an unqueued one holds
    // -1.
    EXPECT_EQ(grown->queueIndex, 0) << "the storage kind's bit is not masked";
}
