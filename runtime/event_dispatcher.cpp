/*
 * Queues keyed events from posting threads in a ring and delivers them on whichever thread drains
 * it. Post packs key and payload into one record; ProcessQueue takes the records off in turn, and
 * Deliver walks the key's listener list before calling its single handler. The listener map, drain
 * depth and cached entry take no lock here, so registration and draining belong on one thread.
 * Drains can nest, because a listener may post into a full ring, and list nodes are therefore
 * freed only when no drain is running.
 */
#include "runtime/event_dispatcher.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"

namespace {

constexpr size_t DispatcherAlignment = 16;
// A poster other than the owner yields this many times while the ring is full, then sleeps
// BackOffSleepSeconds between retries.
constexpr uint32_t YieldAttempts = 16;
constexpr double BackOffSleepSeconds = 0.001;

EventDispatcher* processDispatcher = nullptr;

void BackOff(uint32_t attempt)
{
    // Attempts 0 to 15 pass 0.0; attempt 16 is the first to sleep a millisecond.
    SleepSeconds(attempt < YieldAttempts ? 0.0 : BackOffSleepSeconds);
}

// ---- Plugin-facing table ----------------------------------------------------------------

bool PluginPost(const EventKey* key, const void* payload, uint32_t size)
{
    // Looked up on every call, so the table stays callable after Destroy: a post then returns
    // false and the listener functions do nothing.
    EventDispatcher* dispatcher = EventDispatcher::Get();
    return dispatcher != nullptr && key != nullptr && dispatcher->Post(*key, payload, size);
}

void PluginAddListener(EventListener* listener)
{
    // Null is dropped silently here; the member function would report it as an error.
    if (EventDispatcher* dispatcher = EventDispatcher::Get(); dispatcher != nullptr && listener != nullptr)
        dispatcher->AddListener(listener);
}

void PluginRemoveListener(EventListener* listener)
{
    if (EventDispatcher* dispatcher = EventDispatcher::Get(); dispatcher != nullptr && listener != nullptr)
        dispatcher->RemoveListener(listener);
}

void PluginSetHandler(EventListener* handler)
{
    if (EventDispatcher* dispatcher = EventDispatcher::Get(); dispatcher != nullptr && handler != nullptr)
        dispatcher->SetHandler(handler);
}

EventDispatcherPluginInterface pluginInterface{&PluginPost, &PluginAddListener, &PluginRemoveListener,
                                               &PluginSetHandler};

}  // namespace

// ---- Process dispatcher -----------------------------------------------------------------

EventDispatcher* EventDispatcher::EnsureCreated()
{
    return processDispatcher != nullptr ? processDispatcher : Create(Label6);
}

EventDispatcher* EventDispatcher::Create(MemoryLabel label)
{
    // A second call returns the existing dispatcher and ignores its label.
    if (processDispatcher != nullptr)
        return processDispatcher;
    void* storage = MemAlloc(sizeof(EventDispatcher), DispatcherAlignment, label, 0);
    if (storage == nullptr)
        return nullptr;
    EventDispatcher* dispatcher = new (storage) EventDispatcher(label);
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry(); registry->RegisterInterface != nullptr)
        registry->RegisterInterface(PluginInterfaceId, &pluginInterface);
    // Published last: during construction and interface registration, Get and GetPluginInterface
    // still return null.
    processDispatcher = dispatcher;
    return dispatcher;
}

void EventDispatcher::Destroy()
{
    EventDispatcher* dispatcher = processDispatcher;
    if (dispatcher == nullptr)
        return;
    // Cleared first, so Get and the plugin functions find no dispatcher while this one is being
    // torn down.
    processDispatcher = nullptr;
    // The label lives inside the object, so it is copied out before the destructor runs and
    // MemFree needs it.
    const MemoryLabel label = dispatcher->label;
    dispatcher->~EventDispatcher();
    MemFree(dispatcher, label);
}

EventDispatcher* EventDispatcher::Get()
{
    return processDispatcher;
}

EventDispatcherPluginInterface* EventDispatcher::GetPluginInterface()
{
    return processDispatcher != nullptr ? &pluginInterface : nullptr;
}

// ---- Construction -----------------------------------------------------------------------

EventDispatcher::BuiltInListener::BuiltInListener(EventDispatcher* owningDispatcher, const EventKey& listenKey,
                                                  bool isSecond)
    : dispatcher(owningDispatcher), key(listenKey), second(isSecond)
{
}

void EventDispatcher::BuiltInListener::OnEvent(const EventKey&, const void* payload, uint32_t size)
{
    uint32_t value = 0;
    // Payloads under four bytes are ignored; of longer ones only the first four bytes count.
    if (dispatcher == nullptr || size < sizeof(value))
        return;
    std::memcpy(&value, payload, sizeof(value));
    if (second)
        dispatcher->OnSecondBuiltIn(value);
    else
        dispatcher->OnFirstBuiltIn(value);
}

EventDispatcher::EventDispatcher(MemoryLabel creatorLabel)
    : firstBuiltIn(this, FirstBuiltInKey, false),
      secondBuiltIn(this, SecondBuiltInKey, true),
      owner(std::this_thread::get_id()),
      label(creatorLabel)
{
    ring.Construct(RingSize);
    AddListener(&firstBuiltIn);
    AddListener(&secondBuiltIn);
}

EventDispatcher::~EventDispatcher()
{
    RemoveListener(&firstBuiltIn);
    RemoveListener(&secondBuiltIn);
    firstBuiltIn.MakeInert();
    secondBuiltIn.MakeInert();
    // Frees the nodes alone; the listeners they point to belong to whoever registered them.
    for (auto& [key, entry] : entries) {
        while (ListenerNode* node = entry.head) {
            entry.head = node->next;
            DeleteLabelled(node, Label6);
        }
    }
}

void EventDispatcher::OnFirstBuiltIn(uint32_t) {}

void EventDispatcher::OnSecondBuiltIn(uint32_t) {}

// ---- Listeners --------------------------------------------------------------------------

namespace {

// A null listener or handler names no key: refused with a report, nothing changes.
bool RefuseNull(const EventListener* listener, const char* operation)
{
    if (listener != nullptr)
        return false;
    ReportAt(FormatString("EventDispatcher::%s was given no listener; nothing changes", operation).c_str(),
             ReportMode::Error);
    return true;
}

}  // namespace

void EventDispatcher::AddListener(EventListener* listener)
{
    if (RefuseNull(listener, "AddListener"))
        return;
    EventKey key;
    listener->GetKey(key);
    Entry& entry = entries[key];
    // New nodes go to the head, so listeners run newest first: adding A, then B, calls B before A.
    // A listener added while its own key is being delivered misses that event. Adding one twice
    // makes two nodes and two calls.
    entry.head = NewLabelled<ListenerNode>(Label6, ListenerNode{listener, entry.head});
    if (const uint32_t value = listener->GetRegistrationValue(); value != 0)
        OnFirstBuiltIn(value);
}

// Keeps one handler per key, replacing any earlier one. Only the pointer is stored, so the handler
// must outlive its use here; passing null does not clear the slot.
void EventDispatcher::SetHandler(EventListener* handler)
{
    if (RefuseNull(handler, "SetHandler"))
        return;
    EventKey key;
    handler->GetKey(key);
    entries[key].handler = handler;
}

void EventDispatcher::RemoveListener(EventListener* listener)
{
    if (RefuseNull(listener, "RemoveListener"))
        return;
    EventKey key;
    // The key is asked for again, so a listener must report the same key as when it was added.
    listener->GetKey(key);
    const auto found = entries.find(key);
    if (found == entries.end())
        return;
    // Holding the address of the link lets the head and later nodes be unlinked the same way.
    for (ListenerNode** link = &found->second.head; *link != nullptr; link = &(*link)->next) {
        ListenerNode* node = *link;
        if (node->listener != listener)
            continue;
        if (drainDepth > 0) {
            // A drain may be walking this list: keep the node's link until it ends.
            node->listener = nullptr;
            hasRemovedNodes = true;
        } else {
            *link = node->next;
            DeleteLabelled(node, Label6);
        }
        // One call removes one node, the most recently added match. The map entry stays even when
        // its list is empty, since lastEntry may point to it.
        return;
    }
}

void EventDispatcher::UnlinkRemovedNodes()
{
    hasRemovedNodes = false;
    for (auto& [key, entry] : entries) {
        for (ListenerNode** link = &entry.head; *link != nullptr;) {
            ListenerNode* node = *link;
            if (node->listener != nullptr) {
                // The link advances only past a kept node; after an unlink it already leads to the
                // next one, so neighbouring removed nodes are all caught.
                link = &node->next;
                continue;
            }
            *link = node->next;
            DeleteLabelled(node, Label6);
        }
    }
}

// ---- Posting and delivery ---------------------------------------------------------------

bool EventDispatcher::Post(const EventKey& key, const void* payload, uint32_t size)
{
    // Refused here rather than queued: a record larger than the receive buffer could never
    // be delivered and would block the drain.
    if (size > MaxPayloadSize) {
        ReportAt(FormatString("An event payload of %u bytes is over the %u bytes an event may carry; the event is "
                              "not posted",
                              size, MaxPayloadSize)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    if (payload == nullptr && size != 0) {
        ReportAt(FormatString("An event was posted with no payload but a size of %u bytes; the event is not posted",
                              size)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    uint32_t* record = ring.Reserve(KeySize + size);
    if (record == nullptr) {
        const bool isOwner = std::this_thread::get_id() == owner;
        for (uint32_t attempt = 0; (record = ring.Reserve(KeySize + size)) == nullptr; ++attempt) {
            // The owner makes room itself; it backs off only when a poster on another
            // thread still holds the oldest record open.
            if (isOwner)
                ProcessQueue();
            // The owner retries straight after its first drain and backs off from attempt 1; other
            // threads back off from attempt 0.
            if (!isOwner || attempt > 0)
                BackOff(attempt);
        }
    }
    ring.WritePayload(record, &key, 0, KeySize);
    ring.Commit(record, payload, KeySize, size);
    return true;
}

void EventDispatcher::ProcessQueue()
{
    uint8_t* buffer = receiveBuffer;
    // A nested drain needs its own buffer, because the outer listener may still be reading its
    // payload from receiveBuffer.
    if (drainDepth > 0)
        buffer = static_cast<uint8_t*>(MemAlloc(ReceiveBufferSize, DispatcherAlignment, LabelTempThread, 0));
    ++drainDepth;
    // Events that listeners post meanwhile are delivered by this same loop.
    for (int64_t length = ring.PeekLength(); length >= 0; length = ring.PeekLength()) {
        // Post keeps every record within KeySize..ReceiveBufferSize bytes, a multiple of 4
        // at most, so the read fits the buffer.
        ring.Read(buffer);
        EventKey key;
        std::memcpy(&key, buffer, KeySize);
        Deliver(key, buffer + KeySize, static_cast<uint32_t>(length) - KeySize);
    }
    --drainDepth;
    if (buffer != receiveBuffer)
        MemFree(buffer, LabelTempThread);
    // Only the outermost drain may free nodes: when depth falls from 2 to 1, the outer Deliver can
    // still be standing on one.
    if (drainDepth == 0 && hasRemovedNodes)
        UnlinkRemovedNodes();
}

void EventDispatcher::Deliver(const EventKey& key, const void* payload, uint32_t size)
{
    // Entries are erased only by the destructor and map nodes never move, so the entry of
    // the previous event's key stays valid for the next event of that key.
    if (lastEntry == nullptr || !(lastKey == key)) {
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        // Key and entry change together, and a failed lookup leaves both alone, so the cached pair
        // always matches.
        lastKey = key;
        lastEntry = &found->second;
    }
    // Link nodes are not freed during a drain, so the walk stays valid while listeners add
    // and remove listeners.
    Entry& entry = *lastEntry;
    // Walks through the local reference, as a nested drain may point lastEntry at another key.
    for (ListenerNode* node = entry.head; node != nullptr; node = node->next) {
        if (node->listener != nullptr)
            node->listener->OnEvent(key, payload, size);
    }
    // Read after the walk, so a handler set by a listener already receives this event.
    if (entry.handler != nullptr)
        entry.handler->OnEvent(key, payload, size);
}
