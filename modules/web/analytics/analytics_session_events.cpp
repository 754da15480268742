#include "modules/web/analytics/analytics_session_events.h"

#include "serialize/json_write.h"

namespace {

// The kinds of the session's records.
constexpr int32_t SessionRecordKind = 1;
constexpr int32_t RunningTimeKind = 0;

}  // namespace

SessionMarkerEvent::SessionMarkerEvent(bool start)
    : AnalyticsEvent(start ? StartTypeName : StopTypeName, SessionRecordKind)
{
}

VersionInfoEvent::VersionInfoEvent(bool firstRun)
    : AnalyticsEvent(firstRun ? FirstRunTypeName : ChangeTypeName, SessionRecordKind)
{
}

void VersionInfoEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    if (!engineVersion.empty())
        writer.TransferString(engineVersion, AnalyticsSessionJsonName::EngineVersion);
    if (!appVersion.empty())
        writer.TransferString(appVersion, AnalyticsSessionJsonName::AppVersion);
}

RunningTimeEvent::RunningTimeEvent(uint32_t seconds, int32_t timeZoneOffset)
    : AnalyticsEvent(TypeName, RunningTimeKind), seconds(seconds), timeZoneOffset(timeZoneOffset)
{
}

void RunningTimeEvent::WriteJson(JsonWrite& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.TransferUInt32(seconds, AnalyticsSessionJsonName::Seconds);
    writer.TransferInt32(timeZoneOffset, AnalyticsSessionJsonName::TimeZoneOffset);
}

void AnalyticsHeader::ToJsonText(CoreString& out) const
{
    JsonWrite writer(0);
    const auto platform = static_cast<uint32_t>(platformNumber);
    writer.TransferString(appId, AnalyticsSessionJsonName::AppId);
    writer.TransferString(userId, AnalyticsSessionJsonName::UserId);
    writer.TransferUInt64(sessionId, AnalyticsSessionJsonName::SessionId);
    writer.TransferString(platformName, AnalyticsSessionJsonName::PlatformName);
    writer.TransferUInt32(platform, AnalyticsSessionJsonName::PlatformNumber);
    writer.TransferString(engineVersionText, AnalyticsSessionJsonName::EngineVersionText);
    if (buildFlag) {
        const uint8_t set = 1;
        writer.TransferBool(set, AnalyticsSessionJsonName::BuildFlag);
    }
    if (!projectGuid.empty())
        writer.TransferString(projectGuid, AnalyticsSessionJsonName::ProjectGuid);
    if (!systemText.empty())
        writer.TransferString(systemText, AnalyticsSessionJsonName::SystemText);
    writer.ToText(out, false);
}
