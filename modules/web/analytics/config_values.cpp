#include "modules/web/analytics/config_values.h"

#include <atomic>
#include <string_view>

#include "core/threads/background_object_worker.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

std::atomic<ConfigValues::Notifier> notifier{nullptr};

}  // namespace

void ConfigValues::SetNotifier(Notifier function) { notifier.store(function, std::memory_order_release); }

const ConfigValues::Value* ConfigValues::Find(const char* key, Kind kind) const
{
    const auto found = values.find(std::string_view(key != nullptr ? key : ""));
    return found != values.end() && found->second.kind == kind ? &found->second : nullptr;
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
    return values.find(std::string_view(key != nullptr ? key : "")) != values.end();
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
    {
        MutexLock guard(lock);
        values.clear();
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
            values.emplace(CoreString(member.name.GetString(), member.name.GetStringLength()), std::move(value));
        }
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
