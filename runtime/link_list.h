#pragma once
// Two-way link lists: mutual references between objects that either side removes in constant
// time. Every link is stored on both sides with the position of its mirror entry, so removing
// one side's entry fixes the other side's back index without a search. A link joins two
// lists (many to many) or a list and a single slot (one to many).
//
// Invariant: for every entry {partner list P, i >= 0} of list L, P's entry i is {L, position
// of this entry}; for every entry {slot S, -1} of L, S is attached to L at that position.
//
// Destroying a list or a slot disconnects it first, so no partner keeps a dangling entry.
// Not locked: the owners' thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

class LinkList;
class LinkSlot;
class NativeObject;
struct MessageDescriptor;
struct MessageData;

// One side of a link: a partner list with the mirror entry's position, or a slot (backIndex
// SlotBackIndex).
struct LinkEntry {
    static constexpr int32_t SlotBackIndex = -1;
    void* partner;
    int32_t backIndex;

    bool IsSlot() const { return backIndex == SlotBackIndex; }
    LinkList* List() const { return IsSlot() ? nullptr : static_cast<LinkList*>(partner); }
    LinkSlot* Slot() const { return IsSlot() ? static_cast<LinkSlot*>(partner) : nullptr; }
};

class LinkSlot {
public:
    explicit LinkSlot(NativeObject* owningObject) : owner(owningObject) {}
    ~LinkSlot() { Detach(); }
    LinkSlot(const LinkSlot&) = delete;
    LinkSlot& operator=(const LinkSlot&) = delete;

    // Removes the slot's entry from its list; nothing while detached. Answers 0.
    int32_t Detach();
    NativeObject* Owner() const { return owner; }
    LinkList* List() const { return list; }
    int32_t Index() const { return index; }

private:
    friend class LinkList;
    NativeObject* owner;
    LinkList* list = nullptr;
    int32_t index = -1;
};

class LinkList {
public:
    LinkList(NativeObject* owningObject, MemoryLabel label) : owner(owningObject), entries(label) {}
    ~LinkList() { DisconnectAll(); }
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;

    void Reserve(uint32_t count) { entries.Reserve(count); }
    // Links two different lists (a list linked to itself is refused with a report).
    static void Connect(LinkList& a, LinkList& b);
    // Detaches the slot from wherever it is, then attaches it here.
    void Attach(LinkSlot& slot);
    // Swap-removes entry index, fixing the back reference of the entry moved into its place;
    // the removed entry's partner is not touched.
    void RemoveAt(uint32_t index);
    // Resets every slot partner, removes this list's mirror entry from every list partner,
    // frees the entries.
    void DisconnectAll();

    // Calls visit(partner's owner, context) from the last entry to the first. Visits may
    // remove links: after each the next position is min(position, size) - 1.
    void ForEachPartnerOwner(void (*visit)(NativeObject* owner, void* context), void* context);
    // Sends the message to every partner's owner whose class handles it.
    void SendMessageToAll(const MessageDescriptor& message, MessageData* data);

    NativeObject* Owner() const { return owner; }
    uint32_t Size() const { return entries.Size(); }
    const LinkEntry& operator[](uint32_t index) const { return entries[index]; }

private:
    void Append(const LinkEntry& entry);

    NativeObject* owner;
    DynamicArray<LinkEntry> entries;
};
