#include "modules/web/analytics/string_map.h"

#include "core/memory/labelled_new.h"
#include "serialize/json_read.h"

StringMap* StringMap::Create() { return NewLabelled<StringMap>(AnalyticsMemoryLabel); }

void StringMap::AddReference() { references.fetch_add(1, std::memory_order_relaxed); }

void StringMap::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, AnalyticsMemoryLabel);
}

void StringMap::AddListener(std::string_view section, Listener listener, void* userData)
{
    MutexLock guard(lock);
    auto found = sections.find(section);
    if (found == sections.end())
        found = sections.emplace(CoreString(section), CallbackArray64{}).first;
    CallbackListOf<Signature>::RegisterWithUserData(found->second, listener, userData);
}

void StringMap::RemoveListener(std::string_view section, Listener listener, void* userData)
{
    MutexLock guard(lock);
    const auto found = sections.find(section);
    if (found != sections.end())
        CallbackListOf<Signature>::Unregister(found->second, listener, userData);
}

uint32_t StringMap::ListenerCount(std::string_view section) const
{
    MutexLock guard(lock);
    const auto found = sections.find(section);
    return found != sections.end() ? found->second.Count() : 0;
}

void StringMap::Dispatch(const char* text)
{
    JsonRead reader(text, 0, AnalyticsMemoryLabel);
    const JsonValue& root = reader.Root();
    if (reader.ParseErrorCode() != 0 || !root.IsObject())
        return;
    MutexLock guard(lock);
    for (const auto& [name, listeners] : sections) {
        if (!root.HasMember(name.c_str()))
            continue;
        CallbackListOf<Signature>::Invoke(listeners, name.c_str(), reader);
    }
}
