#pragma once
// StringMap: the analytics configuration's section listener map. Each part of the client
// registers a listener under the name of its section (a top-level member of the configuration
// document); Dispatch parses a configuration text once and hands the document to the
// listeners of every registered section the document holds, sections in byte-wise key order,
// listeners in registration order.
//
// Reference counted: Create answers a map with count 1, Release frees it at 0. The listeners
// of one section are a CallbackArray64 (64 at most; a 65th is reported and refused). A lock
// guards the sections, so that a listener added on the main thread never races a dispatch on
// the event store's worker; listeners therefore must not add or remove listeners of the map
// they are called from.

#include <atomic>
#include <cstdint>
#include <map>
#include <string_view>

#include "core/base/mutex.h"
#include "core/containers/callback_array.h"
#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"

class JsonRead;

class StringMap {
public:
    // (user data, section name, the reader of the whole document, at its root).
    using Listener = void (*)(void* userData, const char* section, JsonRead& reader);

    static StringMap* Create();
    void AddReference();
    // Frees the map and every section when the count reaches 0.
    void Release();

    // Appends the listener to the section's list, making the section when it is new.
    void AddListener(std::string_view section, Listener listener, void* userData);
    // Removes the first entry of the section with this listener and user data, if any.
    void RemoveListener(std::string_view section, Listener listener, void* userData);
    uint32_t ListenerCount(std::string_view section) const;

    // Parses text (a JSON document). A text that does not parse calls nobody; otherwise
    // every registered section that is a member of the document's root is dispatched.
    void Dispatch(const char* text);

private:
    using Signature = void(const char*, JsonRead&);
    using Sections = std::map<CoreString, CallbackArray64, std::less<>,
                              StlAllocator<std::pair<const CoreString, CallbackArray64>, AnalyticsMemoryLabel>>;

    template <class T, class... Args>
    friend T* NewLabelled(MemoryLabel label, Args&&... args);
    template <class T>
    friend void DeleteLabelled(T* object, MemoryLabel label);
    StringMap() = default;
    ~StringMap() = default;

    mutable Mutex lock;
    Sections sections;
    std::atomic<int32_t> references{1};
};
