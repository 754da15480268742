#pragma once
// ConfigValues: the values section of the remote configuration, named integer, float, bool
// and text values that scripts read. Every configuration text that holds the section replaces
// the whole set; one without it keeps the set. Members of the section of other JSON types:
// an integer beyond 32 bits is kept as a float value (its double); null, arrays and objects
// are skipped. A key that appears twice keeps its first value.
//
// The section is read on the event store's worker and the getters run on the main thread, so
// one lock covers every read and the whole replacement: a getter sees either set, never a mix.
// After a replacement the scripts are told on the main thread (NotifyScripts).
//
// The set is an ordered map kept as one array sorted by key (byte-wise), built whole outside
// the lock and swapped in: a configuration replaces every value at once, and one array costs
// one allocation where a tree costs one per value.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"

class JsonRead;
class StringMap;

namespace ConfigValuesName {
constexpr const char* Section = "values";
}  // namespace ConfigValuesName

class ConfigValues {
public:
    enum class Kind : int32_t { Integer = 0, Float = 1, Bool = 2, Text = 3 };
    struct Value {
        Kind kind = Kind::Integer;
        int32_t integer = 0;
        double number = 0.0;
        bool flag = false;
        CoreString text;
    };
    // Called on the main thread after each replacement of the set; the analytics bindings set
    // it to the scripts' announcement. Null: nobody is told.
    using Notifier = void (*)();
    static void SetNotifier(Notifier notifier);

    // Each answers the stored value when the key exists with the matching kind, else the
    // default; a float is the stored double narrowed.
    int32_t GetInt(const char* key, int32_t fallback) const;
    float GetFloat(const char* key, float fallback) const;
    bool GetBool(const char* key, bool fallback) const;
    CoreString GetText(const char* key, const CoreString& fallback) const;
    // Whatever the kind.
    bool HasKey(const char* key) const;
    uint32_t Count() const;

    void Subscribe(StringMap& map);
    void Unsubscribe(StringMap& map);
    static void OnSection(void* values, const char* section, JsonRead& reader);

    // Replaces the set with the values member of the document's root when it is an object
    // (nothing changes otherwise), then posts NotifyScripts to the main thread.
    void ReadSection(JsonRead& reader);
    // The notifier, if any (main thread).
    static void NotifyScripts(void*);

private:
    using Entry = std::pair<CoreString, Value>;
    using Map = std::vector<Entry, StlAllocator<Entry, AnalyticsMemoryLabel>>;

    // The entry of the key, or null.
    const Entry* FindEntry(const char* key) const;

    const Value* Find(const char* key, Kind kind) const;

    mutable Mutex lock;
    Map values;
    bool subscribed = false;
};
