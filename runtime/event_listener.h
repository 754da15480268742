#pragma once
// EventKey and EventListener: what the event dispatcher (runtime/event_dispatcher.h) routes
// by and delivers to.

#include <compare>
#include <cstdint>

// The 128-bit key of an event: four 32-bit words, ordered word by word.
struct EventKey {
    uint32_t words[4];

    friend constexpr auto operator<=>(const EventKey&, const EventKey&) = default;
};
static_assert(sizeof(EventKey) == 16, "an event key is 16 bytes at the head of each record");

// A receiver of events. The dispatcher keeps its own link nodes for an entry's list (not a
// next pointer inside the listener: a listener added twice would link to itself and loop),
// so one listener may be added any number of times. The dispatcher does not own listeners:
// remove every occurrence before freeing one.
class EventListener {
public:
    virtual ~EventListener() = default;
    // One event of this listener's key. payload holds size bytes and lives until the call
    // returns.
    virtual void OnEvent(const EventKey& key, const void* payload, uint32_t size) = 0;
    // The key this listener listens to; asked on each add and remove, so it must not change
    // while the listener is added.
    virtual void GetKey(EventKey& outKey) const = 0;
    // Not 0: the dispatcher passes it to its first built-in operation when the listener is
    // added.
    virtual uint32_t GetRegistrationValue() const { return 0; }
};
