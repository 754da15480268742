#include "modules/web/analytics/analytics_config.h"

#include "modules/web/analytics/analytics_upload_settings.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_read.h"

namespace {

// Body forms of the upload settings by the session's data format.
constexpr int32_t DocumentDataFormat = 0;
constexpr int32_t LinesBodyForm = 2;

}  // namespace

AnalyticsConfig::Addresses& AnalyticsConfig::DefaultAddresses()
{
    static Addresses addresses;
    return addresses;
}

const std::vector<uint32_t>& AnalyticsConfig::DefaultRetryDelays()
{
    static const std::vector<uint32_t> delays = {10, 30, 60, 300, 900, 3600};
    return delays;
}

AnalyticsConfig::AnalyticsConfig()
    : documentAddress(DefaultAddresses().document),
      linesAddress(DefaultAddresses().lines),
      configAddress(DefaultAddresses().config),
      retryDelays(DefaultRetryDelays())
{
}

void AnalyticsConfig::ReadJson(JsonRead& reader)
{
    reader.ReadField(AnalyticsConfigName::Enabled, 0, nullptr, [&] { enabled = reader.ReadBool(); });
    reader.ReadField(AnalyticsConfigName::DocumentAddress, 0, nullptr, [&] { reader.ReadString(documentAddress); });
    reader.ReadField(AnalyticsConfigName::LinesAddress, 0, nullptr, [&] { reader.ReadString(linesAddress); });
    reader.ReadField(AnalyticsConfigName::DataFormat, 0, nullptr, [&] { dataFormat = reader.ReadInt(); });
    reader.ReadField(AnalyticsConfigName::RefreshSeconds, 0, nullptr, [&] { refreshSeconds = reader.ReadUInt(); });
    reader.ReadField(AnalyticsConfigName::Dispatch, 0, nullptr, [&] {
        reader.ReadField(AnalyticsConfigName::Interval, 0, nullptr, [&] {
            const int32_t interval = reader.ReadInt();
            if (interval != 0)
                dispatchInterval = interval;
        });
        reader.ReadField(AnalyticsConfigName::Delays, 0, nullptr, [&] {
            const JsonValue* array = reader.Current();
            if (!array->IsArray())
                return;
            std::vector<uint32_t> delays;
            const uint32_t count = array->Size() < MaxDelayEntries ? array->Size() : MaxDelayEntries;
            for (uint32_t index = 0; index < count; ++index) {
                // Without a name the array's next element becomes current.
                reader.ReadField(nullptr, 0, nullptr, [&] {
                    const uint32_t delay = reader.ReadUInt();
                    if (delay != 0)
                        delays.push_back(delay);
                });
            }
            if (!delays.empty())
                retryDelays = std::move(delays);
        });
        reader.ReadField(AnalyticsConfigName::Limits, 0, nullptr, [&] {
            for (uint32_t index = 0; index < LimitCount; ++index)
                reader.ReadField(AnalyticsConfigName::LimitNames[index], 0, nullptr,
                                 [&] { limits[index] = reader.ReadUInt(); });
        });
    });
}

void AnalyticsConfig::Subscribe(StringMap& map)
{
    if (subscribed)
        return;
    map.AddListener(AnalyticsConfigName::Section, &AnalyticsConfig::OnSection, this);
    subscribed = true;
}

void AnalyticsConfig::Unsubscribe(StringMap& map)
{
    if (!subscribed)
        return;
    map.RemoveListener(AnalyticsConfigName::Section, &AnalyticsConfig::OnSection, this);
    subscribed = false;
}

void AnalyticsConfig::OnSection(void* config, const char*, JsonRead& reader)
{
    const JsonValue* root = reader.Current();
    if (root == nullptr || !root->IsObject())
        return;
    const auto member = root->FindMember(AnalyticsConfigName::Section);
    if (member == root->MemberEnd() || !member->value.IsObject())
        return;
    reader.ReadField(AnalyticsConfigName::Section, 0, nullptr,
                     [&] { static_cast<AnalyticsConfig*>(config)->ReadJson(reader); });
}

void BuildUploadSettings(AnalyticsUploadSettings& settings, const AnalyticsConfig& config, int32_t sessionDataFormat,
                         const CoreString& eventAddressOverride)
{
    settings.bodyForm = sessionDataFormat == DocumentDataFormat ? AnalyticsUploadSettings::DocumentForm : LinesBodyForm;
    settings.maxEventsPerRequest = config.limits[AnalyticsConfig::MaxEventsPerRequest];
    settings.maxBatchAgeSeconds = config.limits[AnalyticsConfig::MaxBatchAgeSeconds];
    settings.burstSize = config.limits[AnalyticsConfig::BurstSize];
    settings.burstPauseSeconds = config.limits[AnalyticsConfig::BurstPauseSeconds];
    settings.documentAddress = eventAddressOverride.empty() ? config.documentAddress : eventAddressOverride;
    settings.linesAddress = config.linesAddress;
    settings.retryDelays = config.retryDelays;
}
