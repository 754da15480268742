#include "modules/web/analytics/analytics_event_limits.h"

#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

void ReadLimit(JsonRead& reader, const char* name, std::atomic<uint32_t>& limit)
{
    reader.ReadField(name, 0, nullptr, [&] { limit.store(reader.ReadUInt(), std::memory_order_relaxed); });
}

}  // namespace

void AnalyticsEventLimits::Subscribe(StringMap& map)
{
    if (subscribed)
        return;
    map.AddListener(AnalyticsLimitsName::Section, &AnalyticsEventLimits::OnConfigSection, this);
    subscribed = true;
}

void AnalyticsEventLimits::Unsubscribe(StringMap& map)
{
    if (!subscribed)
        return;
    map.RemoveListener(AnalyticsLimitsName::Section, &AnalyticsEventLimits::OnConfigSection, this);
    subscribed = false;
}

void AnalyticsEventLimits::OnConfigSection(void* record, const char*, JsonRead& reader)
{
    const JsonValue* root = reader.Current();
    if (root == nullptr || !root->IsObject() || !root->HasMember(AnalyticsLimitsName::Section))
        return;
    auto& limits = *static_cast<AnalyticsEventLimits*>(record);
    // A named lookup inside a value that is not an object finds nothing, so each block that is
    // not an object leaves what it would have held.
    reader.ReadField(AnalyticsLimitsName::Section, 0, nullptr, [&] {
        reader.ReadField(AnalyticsLimitsName::Enabled, 0, nullptr,
                         [&] { limits.enabled.store(reader.ReadBool(), std::memory_order_relaxed); });
        reader.ReadField(AnalyticsLimitsName::Limits, 0, nullptr, [&] {
            reader.ReadField(AnalyticsLimitsName::Custom, 0, nullptr, [&] {
                ReadLimit(reader, AnalyticsLimitsName::MaxNameLength, limits.maxNameLength);
                ReadLimit(reader, AnalyticsLimitsName::MaxEventsPerHour, limits.maxEventsPerHour);
                ReadLimit(reader, AnalyticsLimitsName::MaxParameters, limits.maxParameters);
                ReadLimit(reader, AnalyticsLimitsName::MaxEventSize, limits.maxEventSize);
            });
        });
    });
}

int32_t AnalyticsEventLimits::CheckCustomEvent(const AnalyticsCustomEvent& event) const
{
    if (event.name.size() > MaxNameLength())
        return AnalyticsResult::TooLarge;
    if (event.params.Count() > MaxParameters())
        return AnalyticsResult::TooManyParameters;
    if (event.params.Size() > MaxEventSize())
        return AnalyticsResult::TooLarge;
    return AnalyticsResult::Ok;
}

bool AnalyticsEventLimits::AllowEventThisHour(AnalyticsPersistentState& state, uint64_t nowMs) const
{
    if (nowMs - state.customWindowStart < WindowMilliseconds) {
        if (uint64_t(state.customWindowCount) + 1 > MaxEventsPerHour())
            return false;
        ++state.customWindowCount;
        return true;
    }
    state.customWindowStart = nowMs;
    state.customWindowCount = 1;
    return true;
}
