// Fuzz target of the analytics texts that come from outside: the configuration server's
// configuration and the persistent state stored by an earlier run. The whole input is the
// text (cut at its first NUL byte), dispatched to the session's section, the event limits'
// section and the values section, each starting from its defaults, then parsed as the
// persistent state.
// Checked: a text that does not parse as an object changes nothing; the session's delays stay
// non-zero and within the array's first entries; a second dispatch gives the same state; the
// persistent state writes and reads back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/web/analytics/analytics_config.h"
#include "modules/web/analytics/analytics_event_limits.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

bool SameConfig(const AnalyticsConfig& a, const AnalyticsConfig& b)
{
    for (uint32_t index = 0; index < AnalyticsConfig::LimitCount; ++index) {
        if (a.limits[index] != b.limits[index])
            return false;
    }
    return a.enabled == b.enabled && a.documentAddress == b.documentAddress && a.linesAddress == b.linesAddress &&
           a.configAddress == b.configAddress && a.dataFormat == b.dataFormat &&
           a.refreshSeconds == b.refreshSeconds && a.dispatchInterval == b.dispatchInterval &&
           a.retryDelays == b.retryDelays;
}

bool DefaultLimits(const AnalyticsEventLimits& limits)
{
    const AnalyticsEventLimits defaults;
    return limits.Enabled() == defaults.Enabled() && limits.MaxNameLength() == defaults.MaxNameLength() &&
           limits.MaxEventsPerHour() == defaults.MaxEventsPerHour() &&
           limits.MaxParameters() == defaults.MaxParameters() && limits.MaxEventSize() == defaults.MaxEventSize();
}

bool SameState(const AnalyticsPersistentState& a, const AnalyticsPersistentState& b)
{
    return a.configTag == b.configTag && a.lastEngineVersion == b.lastEngineVersion &&
           a.lastAppVersion == b.lastAppVersion && a.deviceInfoHash == b.deviceInfoHash &&
           a.installed == b.installed && a.customWindowStart == b.customWindowStart &&
           a.customWindowCount == b.customWindowCount;
}

void CheckPersistentState(const std::string& text, bool parsed)
{
    AnalyticsPersistentState state;
    state.ParseText(text.c_str());
    if (!parsed && !SameState(state, AnalyticsPersistentState{}))
        std::abort();
    CoreString stored;
    state.ToJsonText(stored);
    AnalyticsPersistentState again;
    again.ParseText(stored.c_str());
    if (!SameState(state, again))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (FuzzLog::Capture(), CommonStringSet::Create(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    StringMap* map = StringMap::Create();
    AnalyticsConfig config;
    ConfigValues values;
    AnalyticsEventLimits limits;
    config.Subscribe(*map);
    values.Subscribe(*map);
    limits.Subscribe(*map);
    map->Dispatch(text.c_str());

    bool parsed = false;
    {
        JsonRead reader(text.c_str(), 0, LabelCoreRecords);
        parsed = reader.ParseErrorCode() == 0 && reader.Root().IsObject();
    }
    if (!parsed && (!SameConfig(config, AnalyticsConfig{}) || values.Count() != 0 || !DefaultLimits(limits)))
        std::abort();
    if (config.retryDelays != AnalyticsConfig::DefaultRetryDelays()) {
        if (config.retryDelays.empty() || config.retryDelays.size() > AnalyticsConfig::MaxDelayEntries)
            std::abort();
        for (const uint32_t delay : config.retryDelays) {
            if (delay == 0)
                std::abort();
        }
    }
    // A second dispatch of the same text gives the same state.
    const AnalyticsConfig first = config;
    const uint32_t count = values.Count();
    map->Dispatch(text.c_str());
    if (!SameConfig(config, first) || values.Count() != count)
        std::abort();

    limits.Unsubscribe(*map);
    values.Unsubscribe(*map);
    config.Unsubscribe(*map);
    map->Release();

    CheckPersistentState(text, parsed);
    return 0;
}
