#pragma once
// AnalyticsSessionTracker: decides when an analytics session starts, pauses, resumes and
// ends; keeps the session identifier, the accumulated active time and the last pause in the
// preferences, so that a restart within 30 minutes of the last pause continues the session;
// and announces every change on GlobalCallbacks list 23 (state, id low and high, elapsed
// milliseconds low and high). After more than 30 minutes in the background a resume sends a
// small usage ping, when pings are allowed. Its stored values survive a deletion of all
// preferences.
//
// Pings are allowed when the process is interactive and the ping settings allow them and
// name an address (PingSettings, off and empty unless the project start-up or a test sets
// them: the ping carries the user identifier, so the project opts in).
//
// Main thread: every entry point runs from a callback list; no lock.

#include <cstdint>

#include "core/containers/core_string.h"
#include "modules/web/analytics/analytics_request.h"

class LoadQueue;

namespace AnalyticsTrackerKey {
constexpr const char* SessionId = "analytics_session_id";
constexpr const char* ElapsedMs = "analytics_session_elapsed";
constexpr const char* LastPauseMs = "analytics_session_paused";
constexpr const char* UserText = "analytics_session_user";
}  // namespace AnalyticsTrackerKey

namespace AnalyticsPingName {
// The query's pieces, in order, and the ping's media type.
constexpr const char* UserId = "user=";
constexpr const char* Version = "&version=";
constexpr const char* System = "&os=";
constexpr const char* Extra = "&extra=";
constexpr const char* Project = "&project=";
constexpr const char* ContentTypeHeader = "Content-Type";
constexpr const char* ContentType = "application/x-www-form-urlencoded";
// The build's client version text.
constexpr const char* ClientVersion = "1.0.0.0";
}  // namespace AnalyticsPingName

class AnalyticsSessionTracker {
public:
    enum State : int32_t { Stopped = 0, Started = 1, Paused = 2, Resumed = 3 };
    static constexpr uint64_t NewSessionAfterMs = 1800000;
    static constexpr uint32_t PingAfterSeconds = 1800;

    struct PingSettings {
        bool allowed = false;
        CoreString address;
        CoreString systemText;    // the platform's first text
        CoreString otherText;     // the platform's third text, sent without a user text
        CoreString projectId;
    };
    static PingSettings& Ping();

    // The process-wide tracker, made (and subscribed) on first use; DestroyInstance frees it.
    static AnalyticsSessionTracker& EnsureInstance();
    static void DestroyInstance();

    AnalyticsSessionTracker();
    ~AnalyticsSessionTracker();
    AnalyticsSessionTracker(const AnalyticsSessionTracker&) = delete;
    AnalyticsSessionTracker& operator=(const AnalyticsSessionTracker&) = delete;

    void Subscribe();
    void Unsubscribe();
    void SetState(int32_t next);
    void OnStop();
    void OnSaveRestore(int32_t stage);
    void SetUserText(const char* text) { userText = text != nullptr ? text : ""; }

    int32_t State() const { return state; }
    uint64_t SessionId() const { return sessionId; }
    uint64_t ElapsedMs() const { return elapsedMs; }
    const AnalyticsRequest* PingRequest() const { return pingRequest; }

private:
    static void OnPauseChanged(void* tracker, bool paused);
    static void OnStopListener(void* tracker);
    static void OnSceneLoaded(void* tracker, int32_t sceneHandle, LoadQueue* queue, int32_t mode);
    static void OnPreferencesCleared(void* tracker, int32_t stage);
    static bool PingsAllowed();
    void TakePingTime();
    void Announce() const;
    void SendPing();

    bool subscribed = false;
    int32_t state = Stopped;
    uint64_t sessionId = 0;
    uint64_t elapsedMs = 0;
    uint64_t lastChangeMs = 0;
    uint64_t lastPauseMs = 0;
    CoreString userText;
    uint32_t pingTime = 0;
    CoreString pingBody;
    AnalyticsRequest* pingRequest = nullptr;
};
