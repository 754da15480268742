#pragma once
// The events the analytics session queues of its own accord: the start and stop of a
// session, the first run of an installation and a change of the engine or application
// version, the running time of a session; and the common header that every upload carries.

#include <cstdint>

#include "core/containers/core_string.h"
#include "modules/web/analytics/analytics_event.h"

namespace AnalyticsSessionJsonName {
constexpr const char* EngineVersion = "engine_version";
constexpr const char* AppVersion = "app_version";
constexpr const char* Seconds = "duration";
constexpr const char* TimeZoneOffset = "timezone_offset";
constexpr const char* AppId = "appid";
constexpr const char* UserId = "userid";
constexpr const char* SessionId = "sessionid";
constexpr const char* PlatformName = "platform";
constexpr const char* PlatformNumber = "platformid";
constexpr const char* EngineVersionText = "sdk_ver";
constexpr const char* BuildFlag = "debug_build";
constexpr const char* ProjectGuid = "projectid";
constexpr const char* SystemText = "deviceid";
}  // namespace AnalyticsSessionJsonName

// A session's start or stop: only the time stamp.
class SessionMarkerEvent final : public AnalyticsEvent {
public:
    static constexpr const char* StartTypeName = "session_start";
    static constexpr const char* StopTypeName = "session_stop";
    explicit SessionMarkerEvent(bool start);
};

// The first run of an installation, or a change of version: each version only when not empty.
class VersionInfoEvent final : public AnalyticsEvent {
public:
    static constexpr const char* FirstRunTypeName = "first_run";
    static constexpr const char* ChangeTypeName = "version_change";
    explicit VersionInfoEvent(bool firstRun);
    void WriteJson(JsonStreamWriter& writer) const override;

    CoreString engineVersion;
    CoreString appVersion;
};

class RunningTimeEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "running_time";
    RunningTimeEvent(uint32_t seconds, int32_t timeZoneOffset);
    void WriteJson(JsonStreamWriter& writer) const override;

    uint32_t seconds;
    int32_t timeZoneOffset;
};

// The common header of every upload, written as one object; the build flag only when set, the
// project and system texts only when not empty.
struct AnalyticsHeader {
    void ToJsonText(CoreString& out) const;

    CoreString appId;
    CoreString userId;
    uint64_t sessionId = 0;
    CoreString engineVersionText;
    bool buildFlag = false;
    CoreString platformName;
    int32_t platformNumber = 0;
    CoreString projectGuid;
    CoreString systemText;
};
