#include "render/renderers/pending_renderer_list.h"

void PendingRendererLink::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    next = nullptr;
    prev = nullptr;
}

PendingRendererList::PendingRendererList()
{
    head.next = &head;
    head.prev = &head;
}

PendingRendererList::~PendingRendererList()
{
    while (PopFront() != nullptr) {
    }
}

void PendingRendererList::PushFront(PendingRendererLink& link)
{
    link.prev = &head;
    link.next = head.next;
    head.next->prev = &link;
    head.next = &link;
}

PendingRendererLink* PendingRendererList::PopFront()
{
    if (IsEmpty())
        return nullptr;
    PendingRendererLink* first = head.next;
    first->Unlink();
    return first;
}

void PendingRendererList::AppendAll(PendingRendererList& other)
{
    if (other.IsEmpty())
        return;
    PendingRendererLink* first = other.head.next;
    PendingRendererLink* last = other.head.prev;
    first->prev = head.prev;
    head.prev->next = first;
    last->next = &head;
    head.prev = last;
    other.head.next = &other.head;
    other.head.prev = &other.head;
}

bool PendingRendererList::Contains(const PendingRendererLink& link) const
{
    for (const PendingRendererLink* at = head.next; at != &head; at = at->next)
        if (at == &link)
            return true;
    return false;
}
