#include "runtime/link_list.h"

#include "core/log/report.h"
#include "objects/message_table.h"
#include "objects/native_object.h"

int32_t LinkSlot::Detach()
{
    if (list != nullptr)
        list->RemoveAt(static_cast<uint32_t>(index));
    list = nullptr;
    index = -1;
    return 0;
}

void LinkList::Append(const LinkEntry& entry)
{
    // Callers reserve the room first, so an append never fails half-way through a link.
    entries.PushBack(entry);
}

void LinkList::Connect(LinkList& a, LinkList& b)
{
    if (&a == &b) {
        ReportAt("A link list cannot be linked to itself", ReportMode::Error);
        return;
    }
    if (!a.entries.Reserve(a.Size() + 1) || !b.entries.Reserve(b.Size() + 1))
        return;
    const int32_t sizeA = static_cast<int32_t>(a.Size());
    a.Append(LinkEntry{&b, static_cast<int32_t>(b.Size())});
    b.Append(LinkEntry{&a, sizeA});
}

void LinkList::Attach(LinkSlot& slot)
{
    slot.Detach();
    if (!entries.Reserve(Size() + 1))
        return;
    slot.list = this;
    slot.index = static_cast<int32_t>(Size());
    Append(LinkEntry{&slot, LinkEntry::SlotBackIndex});
}

void LinkList::RemoveAt(uint32_t index)
{
    const uint32_t last = Size() - 1;
    if (index != last) {
        const LinkEntry moved = entries[last];
        entries[index] = moved;
        if (moved.IsSlot())
            moved.Slot()->index = static_cast<int32_t>(index);
        else
            moved.List()->entries[static_cast<uint32_t>(moved.backIndex)].backIndex = static_cast<int32_t>(index);
    }
    entries.Resize(last);
}

void LinkList::DisconnectAll()
{
    for (const LinkEntry& entry : entries) {
        if (entry.IsSlot()) {
            entry.Slot()->list = nullptr;
            entry.Slot()->index = -1;
        } else {
            entry.List()->RemoveAt(static_cast<uint32_t>(entry.backIndex));
        }
    }
    entries.ClearAndFree();
}

void LinkList::ForEachPartnerOwner(void (*visit)(NativeObject* owner, void* context), void* context)
{
    for (uint32_t position = Size(); position > 0;) {
        const LinkEntry& entry = entries[position - 1];
        NativeObject* partnerOwner = entry.IsSlot() ? entry.Slot()->Owner() : entry.List()->Owner();
        visit(partnerOwner, context);
        position = position - 1 < Size() ? position - 1 : Size();
    }
}

namespace {

struct MessageSend {
    const MessageDescriptor* message;
    MessageData* data;
};

void Deliver(NativeObject* receiver, void* context)
{
    if (receiver == nullptr)
        return;
    const MessageSend& send = *static_cast<const MessageSend*>(context);
    const MessageTable& table = MessageTable::Get();
    const uint32_t classIndex = receiver->GetClassIndex();
    if (table.HasHandler(classIndex, send.message->id))
        table.Dispatch(receiver, classIndex, send.message->id, send.data);
}

}  // namespace

void LinkList::SendMessageToAll(const MessageDescriptor& message, MessageData* data)
{
    MessageSend send{&message, data};
    ForEachPartnerOwner(&Deliver, &send);
}
