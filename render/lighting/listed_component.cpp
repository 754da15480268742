#include "render/lighting/listed_component.h"

#include <cstddef>

#include "objects/native_class_registration.h"

void ListedComponent::RegisterClass()
{
    RegisterNativeClass<ListedComponent, EnabledComponent>("ListedComponent");
}

ListNode& ListedComponent::Head()
{
    static ListNode head;
    if (head.Next() == nullptr)
        head.InitEmptyHead();
    return head;
}

// The node sits at one offset in every component: g++ lays out classes without virtual bases so.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
ListedComponent* ListedComponent::FromNode(ListNode* node)
{
    return reinterpret_cast<ListedComponent*>(reinterpret_cast<char*>(node) - offsetof(ListedComponent, listNode));
}
#pragma GCC diagnostic pop

void ListedComponent::AddToManager()
{
    ListNode::MoveToFront(Head(), listNode);
}

void ListedComponent::RemoveFromManager()
{
    if (listNode.IsInList())
        ListNode::Unlink(listNode);
}
