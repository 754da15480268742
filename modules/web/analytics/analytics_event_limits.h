#pragma once
// AnalyticsEventLimits: the limits that custom events must pass before they are queued (name
// length, parameter count, counted parameter size, events per hour), which the remote
// configuration may change through its limits section, and the result codes of the event
// calls.
//
// The section is read on the event store's worker while the main thread checks events, so
// the flag and the four limits are relaxed atomics: each check reads each limit once, and a
// change takes effect from the next check. The hourly window itself lives in the persistent
// state, which is kept across runs.

#include <atomic>
#include <cstdint>

class AnalyticsCustomEvent;
class AnalyticsPersistentState;
class JsonRead;
class StringMap;

namespace AnalyticsResult {
constexpr int32_t Ok = 0;
constexpr int32_t NoService = 1;
constexpr int32_t NotReady = 2;
constexpr int32_t TooManyParameters = 3;
constexpr int32_t TooLarge = 4;
constexpr int32_t HourlyLimit = 5;
constexpr int32_t IncompleteTransaction = 6;
}  // namespace AnalyticsResult

namespace AnalyticsLimitsName {
constexpr const char* Section = "events";
constexpr const char* Enabled = "enabled";
constexpr const char* Limits = "limits";
constexpr const char* Custom = "custom";
constexpr const char* MaxNameLength = "maxNameLength";
constexpr const char* MaxEventsPerHour = "maxEventsPerHour";
constexpr const char* MaxParameters = "maxParameters";
constexpr const char* MaxEventSize = "maxEventSize";
}  // namespace AnalyticsLimitsName

class AnalyticsEventLimits {
public:
    static constexpr uint64_t WindowMilliseconds = 3600000;

    // Listens for the limits section in the map (once; Unsubscribe only when subscribed).
    void Subscribe(StringMap& map);
    void Unsubscribe(StringMap& map);
    // The section listener: the section's enable flag, and the four limits of its custom
    // block inside the limits block; anything missing, or a block that is not an object,
    // leaves its values.
    static void OnConfigSection(void* limits, const char* section, JsonRead& reader);

    // The name, parameter and size checks, in that order: 4, 3, 4, or 0 when they pass.
    int32_t CheckCustomEvent(const AnalyticsCustomEvent& event) const;
    // One fixed window per hour in the state: inside it an event counts while the count stays
    // within the limit (false changes nothing); an hour later, or with the clock set back, a
    // new window opens at count 1 whatever the limit.
    bool AllowEventThisHour(AnalyticsPersistentState& state, uint64_t nowMs) const;

    bool Enabled() const { return enabled.load(std::memory_order_relaxed); }
    uint32_t MaxNameLength() const { return maxNameLength.load(std::memory_order_relaxed); }
    uint32_t MaxEventsPerHour() const { return maxEventsPerHour.load(std::memory_order_relaxed); }
    uint32_t MaxParameters() const { return maxParameters.load(std::memory_order_relaxed); }
    uint32_t MaxEventSize() const { return maxEventSize.load(std::memory_order_relaxed); }

private:
    bool subscribed = false;
    std::atomic<bool> enabled{true};
    std::atomic<uint32_t> maxNameLength{100};
    std::atomic<uint32_t> maxEventsPerHour{100};
    std::atomic<uint32_t> maxParameters{10};
    std::atomic<uint32_t> maxEventSize{500};
};
