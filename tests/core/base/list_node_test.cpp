/*
 * Tests an intrusive circular list in which the head is itself a node and an empty head links to
 * itself. The fixture builds two lists anew for each test, so moves between lists can be checked
 * from both sides. After a change, the Elements helper walks the links in both directions and
 * returns the order to compare.
 */
#include "core/base/list_node.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Walks the list both ways and answers the elements front to back; a broken back link
// shows as a mismatch between the two walks.
std::vector<const ListNode*> Elements(const ListNode& head)
{
    std::vector<const ListNode*> forward;
    // The circle ends at the head, not at null, so a head that was never initialised could not be
    // walked.
    for (const ListNode* node = head.Next(); node != &head; node = node->Next())
        forward.push_back(node);
    std::vector<const ListNode*> backward;
    // Inserting at the front turns the backward walk into front-to-back order, so the two vectors
    // can be compared directly.
    for (const ListNode* node = head.Previous(); node != &head; node = node->Previous())
        backward.insert(backward.begin(), node);
    EXPECT_EQ(forward, backward);
    return forward;
}

// The lists start as a0, a1, a2 and b0, b1. The nodes are members of the fixture, so the lists
// link them without owning them.
struct TwoLists : ::testing::Test {
    TwoLists()
    {
        first.InitEmptyHead();
        second.InitEmptyHead();
        for (ListNode& node : a)
            ListNode::Append(first, node);
        for (ListNode& node : b)
            ListNode::Append(second, node);
    }
    ListNode first, second;
    ListNode a[3], b[2];
};

}  // namespace

TEST_F(TwoLists, AppendLinksInOrderThroughTheHead)
{
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[0], &a[1], &a[2]}));
    EXPECT_EQ(first.Next(), &a[0]);
    EXPECT_EQ(first.Previous(), &a[2]);
}

TEST_F(TwoLists, InsertBeforeMovesANodeOutOfAnotherList)
{
    // The first argument is the position and the second the node that moves. No unlink is needed
    // first: a1 leaves its old list as part of the call.
    ListNode::InsertBefore(b[1], a[1]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[0], &a[2]}));
    EXPECT_EQ(Elements(second), (std::vector<const ListNode*>{&b[0], &a[1], &b[1]}));

    // The receiver form; before a head it appends.
    a[0].InsertBefore(second);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[2]}));
    EXPECT_EQ(Elements(second), (std::vector<const ListNode*>{&b[0], &a[1], &b[1], &a[0]}));
}

TEST_F(TwoLists, InsertBeforeWithinTheSameList)
{
    ListNode::InsertBefore(a[0], a[2]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[2], &a[0], &a[1]}));
    // Before its own successor: already there.
    ListNode::InsertBefore(a[0], a[2]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[2], &a[0], &a[1]}));
}

TEST_F(TwoLists, InsertBeforeItselfChangesNothing)
{
    // A node that is its own position is a special case: unlinking it first would lose the
    // neighbours it has to go back between.
    ListNode::InsertBefore(a[1], a[1]);
    a[1].InsertBefore(a[1]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[0], &a[1], &a[2]}));
    EXPECT_TRUE(a[1].IsInList());
}

TEST_F(TwoLists, UnlinkJoinsTheNeighboursAndClearsTheNode)
{
    EXPECT_TRUE(ListNode::Unlink(a[1]));
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[0], &a[2]}));
    EXPECT_FALSE(a[1].IsInList());
    EXPECT_EQ(a[1].Next(), nullptr);
    // A second unlink answers false, because the first one cleared the links.
    EXPECT_FALSE(ListNode::Unlink(a[1]));

    ListNode loose;
    EXPECT_FALSE(ListNode::Unlink(loose));
    EXPECT_TRUE(ListNode::Unlink(b[0]));
    EXPECT_TRUE(ListNode::Unlink(b[1]));
    EXPECT_TRUE(second.IsEmptyHead());
    // With the last node gone, the head's back link must also return to the head itself.
    EXPECT_EQ(second.Previous(), &second);
}

TEST_F(TwoLists, MoveToFront)
{
    ListNode::MoveToFront(first, a[0]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[0], &a[1], &a[2]}));
    ListNode::MoveToFront(first, a[2]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&a[2], &a[0], &a[1]}));
    ListNode::MoveToFront(first, b[1]);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&b[1], &a[2], &a[0], &a[1]}));
    EXPECT_EQ(Elements(second), (std::vector<const ListNode*>{&b[0]}));
    // Passing the head as the node to move must leave the list intact.
    ListNode::MoveToFront(first, first);
    EXPECT_EQ(Elements(first), (std::vector<const ListNode*>{&b[1], &a[2], &a[0], &a[1]}));

    ListNode empty;
    empty.InitEmptyHead();
    ListNode::MoveToFront(empty, b[0]);
    EXPECT_EQ(Elements(empty), (std::vector<const ListNode*>{&b[0]}));
    EXPECT_TRUE(second.IsEmptyHead());
}
