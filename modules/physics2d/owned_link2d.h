#pragma once
// OwnedLink2D: a component's link in one of the world's circular lists (depth buckets,
// interpolated poses, effectors, breakable joints): the list node first, then its owner, so
// that a node found by walking a list gives back the component that holds it.

#include "core/base/list_node.h"

template <class Owner>
struct OwnedLink2D {
    ListNode node;
    Owner* owner = nullptr;

    static Owner* OwnerOf(ListNode* node) { return reinterpret_cast<OwnedLink2D*>(node)->owner; }
};

// Calls visit(owner) for each element of the list under head; the next node is read first, so
// that visit may unlink the current one.
template <class Owner, class Visit>
void ForEachOwner2D(ListNode& head, Visit&& visit)
{
    for (ListNode* node = head.Next(); node != &head;) {
        ListNode* next = node->Next();
        visit(OwnedLink2D<Owner>::OwnerOf(node));
        node = next;
    }
}
