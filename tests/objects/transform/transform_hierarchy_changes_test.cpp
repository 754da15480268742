/*
 * Exercises how a transform hierarchy records changes and reports them, along two separate paths.
 * Position and scale writes set per-slot pending bits for registered interests, which decide
 * whether the hierarchy enters the notifier's queue. MarkChanged and the deferred calls instead
 * combine per-slot change bytes down a subtree, clear them and send messages, which the tests read
 * back through Deliveries(). Trees from BuildThreeLevelTree have six slots in depth-first order:
 * root 0, a at 1 with children 2 and 3, b at 4 with child 5.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_hierarchy.h"
#include "tests/objects/transform/transform_tree_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Reduces a captured message to the two fields the expectations compare, so a whole delivery
// sequence can be written as a braced list.
struct Delivery {
    int32_t id;
    uint32_t argument;
};

// Copies the fixture's captured messages in arrival order, so comparing the result checks order as
// well as content. It takes a snapshot: later sends or a Messages().clear() do not alter a vector
// already returned.
std::vector<Delivery> Deliveries()
{
    std::vector<Delivery> result;
    for (const ChangedMessage& message : TransformTreeTest::Messages())
        result.push_back(Delivery{message.id, message.argument});
    return result;
}

// Must stay in the same namespace as Delivery, because std::vector's comparison finds it by
// argument-dependent lookup. The same holds for PrintTo, which GoogleTest looks up to print a
// failed comparison.
bool operator==(const Delivery& a, const Delivery& b) { return a.id == b.id && a.argument == b.argument; }

void PrintTo(const Delivery& delivery, std::ostream* out) { *out << delivery.id << ":0x" << std::hex << delivery.argument; }

}  // namespace

using TransformChangesTest = TransformTreeTest;

TEST_F(TransformChangesTest, WritingTheSamePositionMarksNothing)
{
    // Allocated before the tree is built because the hierarchy copies the kind masks at creation;
    // a bit allocated afterwards would be missing from that copy.
    const int32_t bit = TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Position));
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    for (int32_t slot = 0; slot < 6; ++slot) {
        hierarchy->interestBits[slot] |= 1u << bit;
        // Starts from zero so that any bit found later was set by the writes below, not by
        // building the tree.
        hierarchy->pendingBits[slot] = 0;
    }
    // Kind masks are copied at creation, after the bit was allocated.
    EXPECT_FALSE(TransformHierarchy::SetLocalPosition(hierarchy, 1, Vector3f(1, 0, 0)));
    EXPECT_EQ(hierarchy->pendingUnion, 0u);
    EXPECT_EQ(hierarchy->pendingBits[1], 0u);

    EXPECT_TRUE(TransformHierarchy::SetLocalPosition(hierarchy, 1, Vector3f(1, 2, 0)));
    std::vector<uint32_t> pending;
    for (int32_t slot = 0; slot < 6; ++slot)
        pending.push_back(hierarchy->pendingBits[slot] & (1u << bit));
    // Slots 1 to 3 are a and its two children. A position write marks descendants too, while the
    // root and b's branch stay at 0.
    EXPECT_EQ(pending, (std::vector<uint32_t>{0, 1u << bit, 1u << bit, 1u << bit, 0, 0})) << "the subtree of a only";
    EXPECT_EQ(hierarchy->pendingUnion & (1u << bit), 1u << bit);
    EXPECT_TRUE(Messages().empty()) << "writes mark; they send nothing";
}

TEST_F(TransformChangesTest, MarkChangedOnALeafSendsItsFlagsAndClearsTheByte)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    TransformHierarchy::MarkChanged(hierarchy, 5, 2);
    EXPECT_EQ(Deliveries(), (std::vector<Delivery>{{5, 2}}));
    EXPECT_EQ(hierarchy->changeBytes[5], 0);
}

// A descendant's argument is its parent's flags, plus 0x01, plus its own waiting byte, plus 0x10
// if that byte was zero. From 0x01 on a, slot 2 has nothing waiting and gets 0x11, while slot 3
// holds 0x02 and gets 0x03 without the 0x10.
TEST_F(TransformChangesTest, PropagationMarksDescendantsByTheirOwnBytes)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    Watched() = hierarchy;
    hierarchy->changeBytes[3] = 0x02;  // a2 has a change of its own waiting
    TransformHierarchy::MarkChanged(hierarchy, 1, 1);
    EXPECT_EQ(Deliveries(), (std::vector<Delivery>{{1, 0x01}, {2, 0x11}, {3, 0x03}}));
    for (const ChangedMessage& message : Messages())
        EXPECT_TRUE(message.subtreeBytesClear) << "delivery to " << message.id << " began before every byte was cleared";
    for (int32_t slot = 0; slot < 6; ++slot)
        EXPECT_EQ(hierarchy->changeBytes[slot], 0) << slot;
}

// 0x200 does not fit in an 8-bit change byte, yet it must still travel down the subtree: each
// child receives 0x200 | 0x10 | 0x01 = 0x211.
TEST_F(TransformChangesTest, UnstoredFlagsReachTheMessagesOnly)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    Watched() = hierarchy;
    TransformHierarchy::MarkChanged(hierarchy, 1, 0x200);
    EXPECT_EQ(Deliveries(), (std::vector<Delivery>{{1, 0x200}, {2, 0x211}, {3, 0x211}}));
}

// Skipping a node's message does not cut off its flags. Slot 1 sends nothing, but its waiting 0x08
// still reaches its children, giving 0x19, whereas slots 4 and 5 on the other branch get 0x11.
TEST_F(TransformChangesTest, NodeWithoutMessageBitIsClearedAndSkipped)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    hierarchy->SetMessageBit(1, false);
    hierarchy->changeBytes[1] = 0x08;
    TransformHierarchy::MarkChanged(hierarchy, 0, 1);
    EXPECT_EQ(Deliveries(), (std::vector<Delivery>{{0, 1}, {2, 0x19}, {3, 0x19}, {4, 0x11}, {5, 0x11}}));
    EXPECT_EQ(hierarchy->changeBytes[1], 0);
}

TEST_F(TransformChangesTest, LargeSubtreeDeliversEveryMessageInListOrder)
{
    // 300 pairs of 16 bytes do not fit the 2000-byte stack room.
    std::vector<int32_t> parents(300);
    // Slot 0 gets parent -1 and becomes the root; every other slot hangs from the one before it,
    // making a single chain 300 deep.
    for (int32_t slot = 0; slot < 300; ++slot)
        parents[size_t(slot)] = slot - 1;
    TransformHierarchy* hierarchy = BuildTree(parents);
    TransformHierarchy::MarkChanged(hierarchy, 0, 2);
    ASSERT_EQ(Messages().size(), 300u);
    EXPECT_EQ(Messages()[0].argument, 2u);
    for (int32_t slot = 1; slot < 300; ++slot) {
        EXPECT_EQ(Messages()[size_t(slot)].id, slot);
        // 0x02 from the root, plus 0x01 and 0x10. The value stays the same at each depth because
        // OR-ing the same flags again adds nothing.
        EXPECT_EQ(Messages()[size_t(slot)].argument, 0x13u) << slot;
    }
}

TEST_F(TransformChangesTest, WithoutAReceiverSlotNothingIsSentAndBytesStillClear)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    GetTransformObjectSlots().sendChangedMessages = nullptr;
    TransformHierarchy::MarkChanged(hierarchy, 0, 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(hierarchy->changeBytes[5], 0);
}

// Interests are bits of a 32-bit mask, so indices 0 to 31 are handed out in order and the next
// request returns -1 with one report. The rotation mask is read before the refused call to prove
// that the failure leaves it untouched.
TEST_F(TransformChangesTest, TheThirtyThirdInterestBitIsRefused)
{
    TransformChangeNotifier::Create();  // fresh: no poll bit
    for (int32_t expected = 0; expected < 32; ++expected)
        ASSERT_EQ(TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Scale)), expected);
    const uint32_t rotationMask = TransformChangeNotifier::GetInterestMask(uint32_t(TransformChangeKind::Rotation));
    ReportCapture reports;
    EXPECT_EQ(TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Rotation)), -1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 1u);
    EXPECT_EQ(TransformChangeNotifier::GetInterestMask(uint32_t(TransformChangeKind::Rotation)), rotationMask);
    EXPECT_EQ(TransformChangeNotifier::GetInterestMask(uint32_t(TransformChangeKind::Scale)), 0xffffffffu);
}

TEST_F(TransformChangesTest, PollFlagAloneNeverQueues)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    TransformHierarchy::SetPollFlag(hierarchy, 2, true);
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    EXPECT_EQ(hierarchy->queueIndex, -1);
    EXPECT_EQ(TransformChangeNotifier::Get()->changed.Size(), 0u);
    EXPECT_TRUE(TransformHierarchy::GetPollFlag(hierarchy, 2));
}

TEST_F(TransformChangesTest, QueueHoldsEachHierarchyOnceAndDequeueKeepsIndicesInStep)
{
    const uint32_t bit = 1u << TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Position));
    TransformHierarchy* trees[3] = {BuildTree({-1}), BuildTree({-1}), BuildTree({-1})};
    for (TransformHierarchy* tree : trees) {
        tree->interestBits[0] |= bit;
        // The write sets a pending bit for a registered interest, which gives the hierarchy a
        // reason to be queued; a poll flag by itself would not.
        EXPECT_TRUE(TransformHierarchy::SetLocalPosition(tree, 0, Vector3f(0, 5, 0)));
        TransformChangeNotifier::QueueChangedHierarchy(tree);
        TransformChangeNotifier::QueueChangedHierarchy(&Fake(tree, 0)->node);  // the second entry point
    }
    TransformChangeNotifier* notifier = TransformChangeNotifier::Get();
    ASSERT_EQ(notifier->changed.Size(), 3u);
    EXPECT_EQ(trees[2]->queueIndex, 2);

    Forget(trees[0]);
    TransformHierarchy::Destroy(trees[0]);
    ASSERT_EQ(notifier->changed.Size(), 2u);
    // Removal moves the last entry into the gap instead of shifting the rest. Destroying the tree
    // at index 0 brings trees[2] from 2 to 0, and its queueIndex must follow, while trees[1] keeps
    // index 1.
    EXPECT_EQ(notifier->changed[0], trees[2]);
    EXPECT_EQ(trees[2]->queueIndex, 0);
    EXPECT_EQ(trees[1]->queueIndex, 1);
}

TEST_F(TransformChangesTest, NodesMadeFromFieldsReadAsChangedUntilCleared)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    EXPECT_TRUE(TransformHierarchy::GetPollFlag(hierarchy, 4));
    TransformHierarchy::SetPollFlag(hierarchy, 4, false);
    EXPECT_FALSE(TransformHierarchy::GetPollFlag(hierarchy, 4));
    EXPECT_TRUE(TransformHierarchy::GetPollFlag(hierarchy, 5)) << "clearing is per node";

    // The poll bit watches position, rotation and scale.
    EXPECT_TRUE(TransformHierarchy::SetLocalScale(hierarchy, 0, Vector3f(2, 2, 2)));
    EXPECT_TRUE(TransformHierarchy::GetPollFlag(hierarchy, 4));
    EXPECT_EQ(hierarchy->queueIndex, -1);
}

TEST_F(TransformChangesTest, AncestorMarkingStopsAtTheRoot)
{
    const uint32_t bit = 1u << TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Children));
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    for (int32_t slot = 0; slot < 6; ++slot)
        hierarchy->interestBits[slot] |= bit;
    TransformHierarchy::MarkAncestorsInterest(hierarchy, 3, bit);
    std::vector<bool> marked;
    for (int32_t slot = 0; slot < 6; ++slot)
        marked.push_back((hierarchy->pendingBits[slot] & bit) != 0);
    // The starting slot 3 is marked along with its parent 1 and the root 0. Its sibling 2 and b's
    // branch stay clear although they hold the same interest bit.
    EXPECT_EQ(marked, (std::vector<bool>{true, true, false, true, false, false}));
}

TEST_F(TransformChangesTest, DeferredChangesAreSentOncePerChangedSubtree)
{
    TransformHierarchy* hierarchy = BuildThreeLevelTree();
    hierarchy->changeBytes[1] = 0x02;  // a rotated
    hierarchy->changeBytes[2] = 0x08;  // a1 scaled: announced within a's call
    hierarchy->changeBytes[5] = 0x01;  // b1 moved
    TransformHierarchy::SendDeferredChanges(hierarchy, 0);
    // Slot 2 merges its own 0x08 with a's 0x02 and the added 0x01 into 0x0b, and is not announced
    // a second time when the walk reaches it. Slot 5 sends its plain 0x01 because its parent b has
    // no change to pass down.
    EXPECT_EQ(Deliveries(), (std::vector<Delivery>{{1, 0x02}, {2, 0x0b}, {3, 0x13}, {5, 0x01}}));
    for (int32_t slot = 0; slot < 6; ++slot)
        EXPECT_EQ(hierarchy->changeBytes[slot], 0) << slot;
}

TEST_F(TransformChangesTest, CollectedDeferredChangesAreSentLaterAsSendDeferredChangesSendsThem)
{
    const uint32_t bit = 1u << TransformChangeNotifier::AllocateInterestBit(uint32_t(TransformChangeKind::Position));
    // Builds the same starting state twice, so immediate and collected sending can be compared.
    // The interest bits go in before the position write, which marks pending bits according to
    // them. The write is on b, outside the subtree walked later.
    auto changedTree = [&] {
        TransformHierarchy* tree = BuildThreeLevelTree();
        for (int32_t slot = 0; slot < 6; ++slot)
            tree->interestBits[slot] |= bit;
        EXPECT_TRUE(TransformHierarchy::SetLocalPosition(tree, 4, Vector3f(0, 7, 0)));
        tree->changeBytes[1] = 0x02;
        tree->changeBytes[2] = 0x08;
        tree->changeBytes[4] = 0x01;
        return tree;
    };
    TransformHierarchy* sent = changedTree();
    TransformHierarchy::SendDeferredChanges(sent, 1);  // the subtree of a only: b stays pending
    const std::vector<Delivery> expected = Deliveries();
    ASSERT_EQ(expected, (std::vector<Delivery>{{1, 0x02}, {2, 0x0b}, {3, 0x13}}));
    // Without this, the first tree's messages would remain in front of those from the collected
    // tree and the comparisons below would fail.
    Messages().clear();

    TransformHierarchy* collected = changedTree();
    DynamicArray<TransformChangedNotice> notices(LabelTempThread);
    TransformHierarchy::CollectDeferredChanges(collected, 1, notices);
    EXPECT_TRUE(Messages().empty()) << "collecting sends nothing";
    EXPECT_EQ(collected->queueIndex, -1) << "and queues nothing";
    std::vector<uint8_t> bytes;
    for (int32_t slot = 0; slot < 6; ++slot)
        bytes.push_back(collected->changeBytes[slot]);
    // Slot 4 keeps its 0x01 because the walk began at slot 1. For slots 1 to 3 the flags now live
    // in the notices alone, so these must be kept until SendCollectedChanges.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0})) << "the walked subtree is cleared at once";

    TransformHierarchy::SendCollectedChanges(collected, notices);
    EXPECT_EQ(Deliveries(), expected);
    TransformChangeNotifier* notifier = TransformChangeNotifier::Get();
    ASSERT_EQ(notifier->changed.Size(), 2u);
    EXPECT_EQ(notifier->changed[1], collected) << "queued once, after the tree queued before it";
    EXPECT_EQ(sent->queueIndex, 0);
}
