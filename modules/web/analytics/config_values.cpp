#include "modules/web/analytics/config_values.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/threads/background_object_worker.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

std::atomic<ConfigValues::Notifier> notifier{nullptr};

}  // namespace

void ConfigValues::SetNotifier(Notifier function) { notifier.store(function, std::memory_order_release); }

const ConfigValues::Entry* ConfigValues::FindEntry(const char* key) const
{
    const std::string_view wanted(key != nullptr ? key : "");
    const auto keyBefore = [](const Entry& entry, std::string_view key) { return std::string_view(entry.first) < key; };
    const auto found = std::lower_bound(values.begin(), values.end(), wanted, keyBefore);
    return found != values.end() && std::string_view(found->first) == wanted ? &*found : nullptr;
}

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
    if (section == root->MemberEnd() || !section->value.IsObject())
        return;
    Map read;
    read.reserve(section->value.MemberCount());
    for (const auto& member : section->value.GetObject()) {
        Value value;
        const JsonValue& item = member.value;
        if (item.IsInt()) {
            value.kind = Kind::Integer;
            value.integer = item.GetInt();
        } else if (item.IsNumber()) {
            value.kind = Kind::Float;
            value.number = item.GetDouble();
        } else if (item.IsBool()) {
            value.kind = Kind::Bool;
            value.flag = item.GetBool();
        } else if (item.IsString()) {
            value.kind = Kind::Text;
            value.text.assign(item.GetString(), item.GetStringLength());
        } else {
            continue;
        }
        read.emplace_back(CoreString(member.name.GetString(), member.name.GetStringLength()), std::move(value));
    }
    // Positions sorted stably by key, so that of equal keys the first in the document leads its
    // run and is the one kept; the entries move once, into their sorted place. Most keys differ
    // within their first eight bytes, which compare as one big-endian word (zero-padded: a
    // shorter key orders first, as byte order wants); only equal words compare the whole keys.
    struct SortKey {
        uint64_t prefix;
        uint32_t index;
    };
    std::vector<SortKey> order(read.size());
    for (uint32_t index = 0; index < order.size(); ++index) {
        const CoreString& key = read[index].first;
        uint64_t prefix = 0;
        for (size_t at = 0; at < 8; ++at)
            prefix = (prefix << 8) | (at < key.size() ? static_cast<uint8_t>(key[at]) : 0u);
        order[index] = SortKey{prefix, index};
    }
    std::stable_sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return read[a.index].first < read[b.index].first;
    });
    Map fresh;
    fresh.reserve(read.size());
    for (const SortKey& key : order) {
        if (fresh.empty() || fresh.back().first != read[key.index].first)
            fresh.push_back(std::move(read[key.index]));
    }
    {
        MutexLock guard(lock);
        values.swap(fresh);
    }
    // Without a notifier nobody listens, and the worker is not made for nothing.
    if (notifier.load(std::memory_order_acquire) != nullptr)
        BackgroundObjectWorker::Get().AddCompletion(&ConfigValues::NotifyScripts, nullptr);
}

void ConfigValues::NotifyScripts(void*)
{
    if (const Notifier function = notifier.load(std::memory_order_acquire))
        function();
}
