#pragma once
// EventDispatcher: carries events from any thread to listeners on the main thread. An event
// is a 128-bit key and up to MaxPayloadSize bytes of payload; Post copies both into a
// lock-free RecordRing, and ProcessQueue (frame slot 30) drains the ring once per frame and
// calls, for each event, the listeners of its key's entry (the most recently added first)
// and then the entry's handler. An event whose key has no entry is dropped.
//
// Threads: Post may be called from any thread. Everything else, delivery included, runs on
// the owner thread: the thread that created the dispatcher (the main thread). When the ring
// is full, the owner drains it in place (so it never waits for itself); other posters back
// off, first yielding and then sleeping briefly, until the owner's next drain frees room.
//
// Delivery may re-enter: a listener may post (an event it posts is delivered in the same
// drain; when its post finds the ring full, a nested drain delivers into its own buffer, so
// the payload the outer listeners are reading stays intact), add listeners, and remove them
// (a removed occurrence is skipped at once and unlinked when the outermost drain ends).
//
// Memory: the dispatcher lives in memory of the label its creator passes (alignment 16) and
// is freed with it; map entries and link nodes use Label6, the ring LabelJobs, the buffer
// of a nested drain LabelTempThread.
//
// Native plugins reach the process dispatcher through the plugin interface registry under
// PluginInterfaceId: the registered pointer is a static EventDispatcherPluginInterface, which
// stays valid across the dispatcher's destruction and re-creation.

#include <cstdint>
#include <map>
#include <thread>

#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "core/threads/record_ring.h"
#include "runtime/event_listener.h"
#include "runtime/plugin_interface_registry.h"

// The table registered for native plugins. Each function acts on the process dispatcher and
// does nothing (Post answers false) while there is none.
struct EventDispatcherPluginInterface {
    bool (*Post)(const EventKey* key, const void* payload, uint32_t size);
    void (*AddListener)(EventListener* listener);
    void (*RemoveListener)(EventListener* listener);
    void (*SetHandler)(EventListener* handler);
};

class EventDispatcher {
public:
    static constexpr uint32_t KeySize = sizeof(EventKey);
    // The receive buffer holds one event: the key and at most this many payload bytes.
    static constexpr uint32_t MaxPayloadSize = 8196;
    static constexpr uint32_t ReceiveBufferSize = KeySize + MaxPayloadSize;  // 8212
    static constexpr uint32_t RingSize = 0x400000;                           // bytes

    static constexpr PluginInterfaceGuid PluginInterfaceId =
        PluginInterfaceGuid::FromWords(0xF5AE374D, 0x9959C347, 0x8EF49E7F, 0x9BADE6FC);
    static_assert(PluginInterfaceId == PluginInterfaceGuids::Dispatcher);
    static constexpr EventKey FirstBuiltInKey{{0x0584B24B, 0x19D73640, 0x26D3F3C9, 0x98B9EFBE}};
    static constexpr EventKey SecondBuiltInKey{{0x4F577F4A, 0x8D4A317C, 0x7566A905, 0x851D6E45}};

    // Create(Label6) when there is no process dispatcher; the process dispatcher.
    static EventDispatcher* EnsureCreated();
    // Allocates (label, alignment 16) and constructs a dispatcher owned by the calling
    // thread, registers the plugin interface under PluginInterfaceId (when the registry is
    // initialised) and publishes it as the process dispatcher. With a process dispatcher
    // already there, that one is returned and nothing else happens.
    static EventDispatcher* Create(MemoryLabel label);
    // Destroys and frees the process dispatcher, if any, and clears the process pointer.
    static void Destroy();
    // The process dispatcher, or null.
    static EventDispatcher* Get();
    // What a plugin's dispatcher-binding entry receives: the registered plugin interface while
    // a process dispatcher exists, else null.
    static EventDispatcherPluginInterface* GetPluginInterface();

    // The owner is the calling thread. The built-in listeners are added here.
    explicit EventDispatcher(MemoryLabel label = Label6);
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // The three virtual operations, in this order.
    virtual ~EventDispatcher();
    // Reached through the first built-in listener (the payload's first 32-bit word) and by
    // each added listener whose registration value is not 0. Nothing by default.
    virtual void OnFirstBuiltIn(uint32_t value);
    // Reached through the second built-in listener (the payload's first 32-bit word).
    // Nothing by default.
    virtual void OnSecondBuiltIn(uint32_t value);

    // Queues one event; payload may be null when size is 0. A payload over MaxPayloadSize
    // (which could never be delivered) or a null payload with a size is refused with one
    // report and nothing queued: false. Blocks while the ring is full (see above).
    bool Post(const EventKey& key, const void* payload, uint32_t size);
    // Links the listener at the head of its key's entry (created when missing); one more
    // occurrence when it is there already.
    void AddListener(EventListener* listener);
    // Unlinks the most recently added occurrence from its key's entry; the entry stays.
    void RemoveListener(EventListener* listener);
    // The entry's single handler, called after its listeners; replaces any previous one.
    void SetHandler(EventListener* handler);
    // The three refuse a null listener or handler with an error report and change nothing.
    // Delivers every queued event, including those posted while it runs.
    void ProcessQueue();

    MemoryLabel Label() const { return label; }

private:
    struct ListenerNode {
        EventListener* listener;  // null: removed during a drain, unlinked after it
        ListenerNode* next;
    };
    struct Entry {
        ListenerNode* head = nullptr;
        EventListener* handler = nullptr;
    };
    using EntryMap =
        std::map<EventKey, Entry, std::less<EventKey>, StlAllocator<std::pair<const EventKey, Entry>, Label6>>;

    // Calls OnFirstBuiltIn or OnSecondBuiltIn with the first payload word of its key's
    // events; inert (and events under 4 bytes ignored) once the dispatcher unlinks it.
    class BuiltInListener final : public EventListener {
    public:
        BuiltInListener(EventDispatcher* dispatcher, const EventKey& key, bool second);
        void OnEvent(const EventKey& key, const void* payload, uint32_t size) override;
        void GetKey(EventKey& outKey) const override { outKey = key; }
        void MakeInert() { dispatcher = nullptr; }

    private:
        EventDispatcher* dispatcher;
        EventKey key;
        bool second;
    };

    void Deliver(const EventKey& key, const void* payload, uint32_t size);
    void UnlinkRemovedNodes();

    // One event record's key and payload, read by the outermost drain.
    alignas(16) uint8_t receiveBuffer[ReceiveBufferSize];
    RecordRing ring;
    EntryMap entries;
    BuiltInListener firstBuiltIn;
    BuiltInListener secondBuiltIn;
    std::thread::id owner;
    MemoryLabel label;
    // The entry of the last delivered key: events of one key often come in runs.
    EventKey lastKey{};
    Entry* lastEntry = nullptr;
    uint32_t drainDepth = 0;
    bool hasRemovedNodes = false;
};
