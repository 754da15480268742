#pragma once
// AnalyticsConfig: the analytics session's own section of the remote configuration: whether
// analytics is enabled, the upload addresses, the data format of the items, the upload limits
// and the delays between upload attempts. BuildUploadSettings turns it into the event store's
// upload settings.
//
// The addresses are settings of the process (DefaultAddresses), empty unless the game or a
// test sets them, so that no outside host is built in; the configuration text can replace the
// two upload addresses, never the configuration address.
//
// Written by its section listener on the event store's worker; the session reads it on the
// main thread only after it posted the configuration's application there.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"

class JsonRead;
class StringMap;
struct AnalyticsUploadSettings;

// The section's member names and the section name itself.
namespace AnalyticsConfigName {
constexpr const char* Section = "analytics";
constexpr const char* Enabled = "enabled";
constexpr const char* DocumentAddress = "documentAddress";
constexpr const char* LinesAddress = "linesAddress";
constexpr const char* DataFormat = "dataFormat";
constexpr const char* RefreshSeconds = "refreshSeconds";
constexpr const char* Dispatch = "dispatch";
constexpr const char* Interval = "interval";
constexpr const char* Delays = "delays";
constexpr const char* Limits = "limits";
constexpr const char* LimitNames[7] = {"maxItemsPerBatch", "maxEventsPerRequest", "reserved",
                                       "flushSeconds",     "maxBatchAgeSeconds",  "burstSize",
                                       "burstPauseSeconds"};
}  // namespace AnalyticsConfigName

struct AnalyticsConfig {
    static constexpr uint32_t LimitCount = 7;
    // Of a delay array only the first entries count.
    static constexpr uint32_t MaxDelayEntries = 20;
    // Positions in limits.
    enum Limit : uint32_t {
        MaxItemsPerBatch = 0,
        MaxEventsPerRequest = 1,
        Reserved = 2,
        FlushSeconds = 3,
        MaxBatchAgeSeconds = 4,
        BurstSize = 5,
        BurstPauseSeconds = 6,
    };

    struct Addresses {
        CoreString document;
        CoreString lines;
        CoreString config;
    };
    // The addresses every new configuration starts from; set before a session starts.
    static Addresses& DefaultAddresses();
    // The delays between upload attempts before a configuration names its own, in seconds.
    static const std::vector<uint32_t>& DefaultRetryDelays();

    AnalyticsConfig();

    // Reads the members of the section object, which is the reader's current value; an absent
    // member leaves its field as it was.
    void ReadJson(JsonRead& reader);

    // Listens for the section in the map (once; Unsubscribe only when subscribed).
    void Subscribe(StringMap& map);
    void Unsubscribe(StringMap& map);
    // The section listener: when the root's section member is an object, ReadJson from it.
    static void OnSection(void* config, const char* section, JsonRead& reader);

    bool enabled = true;
    CoreString documentAddress;
    CoreString linesAddress;
    CoreString configAddress;
    int32_t dataFormat = -1;        // negative: the session's own
    uint32_t refreshSeconds = 3600;
    int32_t dispatchInterval = 1800;
    std::vector<uint32_t> retryDelays;
    uint32_t limits[LimitCount] = {300, 30, 1, 300, 2592000, 20, 60};
    bool subscribed = false;
};

// The event store's upload settings from the configuration: the body form by the session's
// data format (1 for format 0, else 2), limits 2, 5, 6 and 7, the document address (the
// session's override when not empty), the lines address and the retry delays.
void BuildUploadSettings(AnalyticsUploadSettings& settings, const AnalyticsConfig& config, int32_t sessionDataFormat,
                         const CoreString& eventAddressOverride);
