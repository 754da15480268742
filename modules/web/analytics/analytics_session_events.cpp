#include "modules/web/analytics/analytics_session_events.h"

#include "serialize/json_stream_writer.h"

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

void VersionInfoEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    if (!engineVersion.empty())
        writer.StringMember(AnalyticsSessionJsonName::EngineVersion, engineVersion.c_str());
    if (!appVersion.empty())
        writer.StringMember(AnalyticsSessionJsonName::AppVersion, appVersion.c_str());
}

RunningTimeEvent::RunningTimeEvent(uint32_t seconds, int32_t timeZoneOffset)
    : AnalyticsEvent(TypeName, RunningTimeKind), seconds(seconds), timeZoneOffset(timeZoneOffset)
{
}

void RunningTimeEvent::WriteJson(JsonStreamWriter& writer) const
{
    AnalyticsEvent::WriteJson(writer);
    writer.UInt32Member(AnalyticsSessionJsonName::Seconds, seconds);
    writer.Int32Member(AnalyticsSessionJsonName::TimeZoneOffset, timeZoneOffset);
}

void AnalyticsHeader::ToJsonText(CoreString& out) const
{
    namespace Name = AnalyticsSessionJsonName;
    out.clear();
    JsonStreamWriter writer(out);
    writer.StartObject();
    writer.StringMember(Name::AppId, appId.c_str());
    writer.StringMember(Name::UserId, userId.c_str());
    writer.UInt64Member(Name::SessionId, sessionId);
    writer.StringMember(Name::PlatformName, platformName.c_str());
    writer.UInt32Member(Name::PlatformNumber, static_cast<uint32_t>(platformNumber));
    writer.StringMember(Name::EngineVersionText, engineVersionText.c_str());
    if (buildFlag)
        writer.BoolMember(Name::BuildFlag, true);
    if (!projectGuid.empty())
        writer.StringMember(Name::ProjectGuid, projectGuid.c_str());
    if (!systemText.empty())
        writer.StringMember(Name::SystemText, systemText.c_str());
    writer.EndObject();
}
