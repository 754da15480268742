#pragma once
// ListNode: the link of an intrusive, circular, doubly linked list. A list runs through a
// head node of the same shape: the head's next is the first element and its previous the
// last; an empty head points at itself both ways. A node whose previous pointer is null is
// in no list.
//
// Contract: nodes are linked in place and never copied (the neighbours point at them), so
// a node or head must not move while linked. The list does not own its elements: unlink a
// node before freeing it. Not locked: the owner's lock guards the list.

class ListNode {
public:
    ListNode() = default;
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    // Makes this node an empty list head.
    void InitEmptyHead()
    {
        previous = this;
        next = this;
    }

    ListNode* Previous() const { return previous; }
    ListNode* Next() const { return next; }
    bool IsInList() const { return previous != nullptr; }
    // For a head: no element.
    bool IsEmptyHead() const { return next == this; }

    // Links node just before position (a linked node or a head), first unlinking it from
    // whatever list holds it; before a head this appends at the end of its list. Nothing
    // when node is position.
    static void InsertBefore(ListNode& position, ListNode& node)
    {
        if (&node == &position)
            return;
        Unlink(node);
        ListNode* before = position.previous;
        node.previous = before;
        node.next = &position;
        before->next = &node;
        position.previous = &node;
    }
    // The same with this node as the one inserted.
    void InsertBefore(ListNode& position) { InsertBefore(position, *this); }

    // Appends node at the end of the list of the given head (the owner's head member).
    static void Append(ListNode& head, ListNode& node) { InsertBefore(head, node); }

    // Joins the node's neighbours and clears both of its pointers; false when the node was in
    // no list.
    static bool Unlink(ListNode& node)
    {
        if (node.previous == nullptr)
            return false;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
        return true;
    }

    // Makes node the first element of head's list, taking it out of any list first. Nothing
    // when it is already first, or when node is the head itself.
    static void MoveToFront(ListNode& head, ListNode& node)
    {
        if (head.next == &node || &node == &head)
            return;
        InsertBefore(*head.next, node);
    }

private:
    ListNode* previous = nullptr;
    ListNode* next = nullptr;
};
