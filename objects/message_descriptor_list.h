#pragma once
// MessageDescriptorList: every message descriptor of the program in its static order, the
// input from which MessageTable::Initialise numbers the messages.
//
// A doubly linked list with a head record {head node, count}, made on first use. The head
// record, the head node and every node are allocated under Label6 with alignment 16; a
// process-exit routine frees them. Filled by RegisterMessageDescriptors, the static
// initialiser of the message catalogue (objects/message_catalogue.h), before any start-up
// phase runs; a module that declares messages of its own appends them from its own static
// initialiser. Main thread (static initialisation included); not locked.

#include <cstdint>

struct MessageDescriptor;

class MessageDescriptorList {
public:
    struct Node {
        Node* next;
        Node* previous;
        MessageDescriptor* descriptor;
    };

    class Iterator {
    public:
        explicit Iterator(const Node* node) : node(node) {}
        MessageDescriptor& operator*() const { return *node->descriptor; }
        Iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node != other.node; }

    private:
        const Node* node;
    };

    // Appends at the end; the descriptor must outlive the list (descriptors are static).
    void Append(MessageDescriptor& descriptor);
    // Takes the descriptor's last entry out of the list (a module's messages leaving with it);
    // false when the list does not hold it. The numbering changes at the next Initialise.
    bool Remove(const MessageDescriptor& descriptor);
    uint32_t Count() const { return count; }

    Iterator begin() const { return Iterator(head->next); }
    Iterator end() const { return Iterator(head); }

private:
    friend MessageDescriptorList& GetMessageDescriptorList();
    friend void FreeMessageDescriptorList();

    Node* head = nullptr;  // the circular list's head node; never null once made
    uint32_t count = 0;
};

// The list, made on first use.
MessageDescriptorList& GetMessageDescriptorList();
