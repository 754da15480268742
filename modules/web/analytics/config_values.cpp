/*
 * Turns one section of a configuration document into a key-sorted array and answers typed lookups
 * from it. Subscribe registers OnSection with a StringMap; OnSection leads to ReadSection, which
 * picks the usable members, sorts them, builds a new array, swaps it in and posts NotifyScripts.
 * The getters binary-search that array under the same lock, so the order ReadSection sorts by and
 * the order FindEntry searches by must stay the same. The notifier is one for the process, shared
 * by every ConfigValues object.
 */
#include "modules/web/analytics/config_values.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/threads/background_object_worker.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

std::atomic<ConfigValues::Notifier> notifier{nullptr};

std::string_view NameOf(const JsonValue::Member& member)
{
    // The view points into the JSON document, so it must not outlive it.
    return std::string_view(member.name.GetString(), member.name.GetStringLength());
}

// Most keys differ within their first eight bytes, which compare as one big-endian word
// (zero-padded: a shorter key orders first, as byte order wants); only equal words need the
// whole keys compared.
uint64_t KeyPrefix(std::string_view key)
{
    if (key.size() >= sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, key.data(), sizeof(word));
        // A little-endian load leaves the first byte lowest; the swap makes it the most
        // significant, so that comparing words orders keys as comparing bytes does.
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    uint64_t prefix = 0;
    // "ab" gives 0x6162000000000000 and "abc" gives 0x6162630000000000, so "ab" sorts first. The
    // cast to unsigned keeps a byte of 0x80 or above from spreading its sign over the earlier
    // bytes.
    for (size_t at = 0; at < sizeof(uint64_t); ++at)
        prefix = (prefix << 8) | (at < key.size() ? static_cast<uint8_t>(key[at]) : 0u);
    return prefix;
}

// The kind a member of the section is kept as, or none when it is skipped: an integer of 32
// bits is an integer, any other number a float.
std::optional<ConfigValues::Kind> KindOf(const JsonValue& item)
{
    // Asked before IsNumber because an integer is a number too; the other way round, integers
    // would be kept as Float and GetInt would not find them.
    if (item.IsInt())
        return ConfigValues::Kind::Integer;
    if (item.IsNumber())
        return ConfigValues::Kind::Float;
    if (item.IsBool())
        return ConfigValues::Kind::Bool;
    if (item.IsString())
        return ConfigValues::Kind::Text;
    return std::nullopt;
}

void ReadValue(const JsonValue& item, ConfigValues::Kind kind, ConfigValues::Value& value)
{
    value.kind = kind;
    switch (kind) {
    case ConfigValues::Kind::Integer: value.integer = item.GetInt(); break;
    case ConfigValues::Kind::Float: value.number = item.GetDouble(); break;
    case ConfigValues::Kind::Bool: value.flag = item.GetBool(); break;
    case ConfigValues::Kind::Text: value.text.assign(item.GetString(), item.GetStringLength()); break;
    }
}

}  // namespace

void ConfigValues::SetNotifier(Notifier function) { notifier.store(function, std::memory_order_release); }

// The caller must hold the lock for as long as it uses the result, which points into the array
// that ReadSection swaps out. A null key is looked up as the empty key. The search lands on the
// first key not below the wanted one ("c" when "b" is sought among "a" and "c"), hence the final
// equality test.
const ConfigValues::Entry* ConfigValues::FindEntry(const char* key) const
{
    const std::string_view wanted(key != nullptr ? key : "");
    const auto keyBefore = [](const Entry& entry, std::string_view key) { return std::string_view(entry.first) < key; };
    const auto found = std::lower_bound(values.begin(), values.end(), wanted, keyBefore);
    return found != values.end() && std::string_view(found->first) == wanted ? &*found : nullptr;
}

// A key of another kind counts as missing: a value written as 5 is an Integer, so GetFloat answers
// its fallback although HasKey is true.
const ConfigValues::Value* ConfigValues::Find(const char* key, Kind kind) const
{
    const Entry* entry = FindEntry(key);
    return entry != nullptr && entry->second.kind == kind ? &entry->second : nullptr;
}

int32_t ConfigValues::GetInt(const char* key, int32_t fallback) const
{
    MutexLock guard(lock);
    const Value* value = Find(key, Kind::Integer);
    return value != nullptr ? value->integer : fallback;
}

float ConfigValues::GetFloat(const char* key, float fallback) const
{
    MutexLock guard(lock);
    const Value* value = Find(key, Kind::Float);
    return value != nullptr ? static_cast<float>(value->number) : fallback;
}

bool ConfigValues::GetBool(const char* key, bool fallback) const
{
    MutexLock guard(lock);
    const Value* value = Find(key, Kind::Bool);
    return value != nullptr ? value->flag : fallback;
}

CoreString ConfigValues::GetText(const char* key, const CoreString& fallback) const
{
    MutexLock guard(lock);
    const Value* value = Find(key, Kind::Text);
    return value != nullptr ? value->text : fallback;
}

bool ConfigValues::HasKey(const char* key) const
{
    MutexLock guard(lock);
    return FindEntry(key) != nullptr;
}

uint32_t ConfigValues::Count() const
{
    MutexLock guard(lock);
    return static_cast<uint32_t>(values.size());
}

void ConfigValues::Subscribe(StringMap& map)
{
    if (subscribed)
        return;
    // The listener is registered with this object's address and no destructor removes it, so call
    // Unsubscribe, with the same map, before the object goes away.
    map.AddListener(ConfigValuesName::Section, &ConfigValues::OnSection, this);
    subscribed = true;
}

void ConfigValues::Unsubscribe(StringMap& map)
{
    if (!subscribed)
        return;
    map.RemoveListener(ConfigValuesName::Section, &ConfigValues::OnSection, this);
    subscribed = false;
}

void ConfigValues::OnSection(void* values, const char* section, JsonRead& reader)
{
    if (values != nullptr && section != nullptr && std::string_view(section) == ConfigValuesName::Section)
        static_cast<ConfigValues*>(values)->ReadSection(reader);
}

void ConfigValues::ReadSection(JsonRead& reader)
{
    const JsonValue* root = reader.Current();
    if (root == nullptr || !root->IsObject())
        return;
    const auto section = root->FindMember(ConfigValuesName::Section);
    // An empty object passes this test, so it empties the set and still notifies.
    if (section == root->MemberEnd() || !section->value.IsObject())
        return;
    // Positions of the members kept, sorted stably by key, so that of equal keys the first in
    // the document leads its run and is the one kept. The keys are compared where
    // the document holds them, and each kept value is made once, in its sorted place.
    const auto members = section->value.MemberBegin();
    const uint32_t memberCount = section->value.MemberCount();
    struct SortKey {
        uint64_t prefix;
        uint32_t index;
        Kind kind;
    };
    std::vector<SortKey> order;
    order.reserve(memberCount);
    for (uint32_t index = 0; index < memberCount; ++index) {
        // Skipped members never enter the order, so in {"a": null, "a": 5} the value 5 is kept.
        if (const std::optional<Kind> kind = KindOf(members[index].value))
            order.push_back(SortKey{KeyPrefix(NameOf(members[index])), index, *kind});
    }
    // For {"b": 1, "a": 2, "b": 3} the order becomes a=2, b=1, b=3, and the loop below drops b=3.
    std::stable_sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return NameOf(members[a.index]) < NameOf(members[b.index]);
    });
    Map fresh;
    fresh.reserve(order.size());
    const SortKey* previous = nullptr;
    for (const SortKey& key : order) {
        const std::string_view name = NameOf(members[key.index]);
        if (previous != nullptr && previous->prefix == key.prefix && NameOf(members[previous->index]) == name)
            continue;
        previous = &key;
        Entry& entry = fresh.emplace_back(std::piecewise_construct, std::forward_as_tuple(name.data(), name.size()),
                                          std::forward_as_tuple());
        ReadValue(members[key.index].value, key.kind, entry.second);
    }
    {
        MutexLock guard(lock);
        // The old values move into fresh and are destroyed when the function returns, after the
        // lock is released.
        values.swap(fresh);
    }
    // Without a notifier nobody listens, and the worker is not made for nothing.
    if (notifier.load(std::memory_order_acquire) != nullptr)
        BackgroundObjectWorker::Get().AddCompletion(&ConfigValues::NotifyScripts, nullptr);
}

void ConfigValues::NotifyScripts(void*)
{
    // Loaded again, and only once, because the notifier may have changed since the post; the
    // pointer tested is the one called.
    if (const Notifier function = notifier.load(std::memory_order_acquire))
        function();
}
