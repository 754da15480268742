/*
 * Owns the process-wide list of descriptors, a ring of nodes closed by a head node that carries no
 * descriptor. The first GetMessageDescriptorList call builds the ring and schedules its release at
 * process exit. Nodes hold only a descriptor's address, so removing or freeing a node leaves the
 * descriptor itself untouched.
 */
#include "objects/message_descriptor_list.h"

#include <cstdlib>
#include <new>

#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t ListAlignment = 16;

MessageDescriptorList* descriptorList = nullptr;

template <class T>
T* AllocateListRecord()
{
    return new (MemAlloc(sizeof(T), ListAlignment, Label6, 0)) T();
}

}  // namespace

// The process-exit routine: the nodes, the head node, the head record.
void FreeMessageDescriptorList()
{
    if (descriptorList == nullptr)
        return;
    MessageDescriptorList::Node* head = descriptorList->head;
    MessageDescriptorList::Node* node = head->next;
    while (node != head) {
        // The link is read first because the node's memory is gone after MemFree.
        MessageDescriptorList::Node* next = node->next;
        MemFree(node, Label6);
        node = next;
    }
    MemFree(head, Label6);
    descriptorList->~MessageDescriptorList();
    MemFree(descriptorList, Label6);
    descriptorList = nullptr;
}

MessageDescriptorList& GetMessageDescriptorList()
{
    if (descriptorList == nullptr) {
        descriptorList = AllocateListRecord<MessageDescriptorList>();
        MessageDescriptorList::Node* head = AllocateListRecord<MessageDescriptorList::Node>();
        // An empty ring points at itself, so begin() equals end() and Append needs no empty case.
        head->next = head;
        head->previous = head;
        head->descriptor = nullptr;
        descriptorList->head = head;
        std::atexit(&FreeMessageDescriptorList);
    }
    return *descriptorList;
}

void MessageDescriptorList::Append(MessageDescriptor& descriptor)
{
    Node* node = AllocateListRecord<Node>();
    node->descriptor = &descriptor;
    node->next = head;
    node->previous = head->previous;
    head->previous->next = node;
    head->previous = node;
    ++count;
}

bool MessageDescriptorList::Remove(const MessageDescriptor& descriptor)
{
    // Matching is by address, so a by-value copy of a descriptor is not found here.
    for (Node* node = head->previous; node != head; node = node->previous) {
        if (node->descriptor != &descriptor)
            continue;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        MemFree(node, Label6);
        --count;
        return true;
    }
    return false;
}
