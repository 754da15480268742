#include "modules/web/analytics/analytics_session_tracker.h"

#include "core/memory/labelled_new.h"
#include "core/services/preferences.h"
#include "core/services/preferences_cleared_event.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_memory.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/analytics/url_encode_form.h"

namespace {

AnalyticsSessionTracker*& Instance()
{
    static AnalyticsSessionTracker* tracker = nullptr;
    return tracker;
}

// What a deletion of all preferences would take with it, held across the deletion.
struct SavedValues {
    CoreString userText;
    uint64_t values[3] = {};
};
SavedValues& Saved()
{
    static SavedValues saved;
    return saved;
}

void AppendEncoded(CoreString& out, const char* prefix, const CoreString& value)
{
    out += prefix;
    out += UrlEncodeForm(value.data(), value.size());
}

}  // namespace

AnalyticsSessionTracker::PingSettings& AnalyticsSessionTracker::Ping()
{
    static PingSettings settings;
    return settings;
}

AnalyticsSessionTracker& AnalyticsSessionTracker::EnsureInstance()
{
    AnalyticsSessionTracker*& tracker = Instance();
    if (tracker == nullptr)
        tracker = NewLabelled<AnalyticsSessionTracker>(AnalyticsMemoryLabel);
    return *tracker;
}

void AnalyticsSessionTracker::DestroyInstance()
{
    AnalyticsSessionTracker*& tracker = Instance();
    if (tracker != nullptr)
        DeleteLabelled(tracker, AnalyticsMemoryLabel);
    tracker = nullptr;
}

AnalyticsSessionTracker::AnalyticsSessionTracker() { Subscribe(); }

AnalyticsSessionTracker::~AnalyticsSessionTracker()
{
    Unsubscribe();
    if (pingRequest != nullptr) {
        pingRequest->Cancel();
        DeleteLabelled(pingRequest, AnalyticsMemoryLabel);
    }
}

void AnalyticsSessionTracker::Subscribe()
{
    if (subscribed)
        return;
    subscribed = true;
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.RegisterWithUserData<GlobalList::ApplicationPaused>(&OnPauseChanged, this);
    lists.RegisterWithUserData<GlobalList::QuitAccepted>(&OnStopListener, this);
    lists.RegisterWithUserData<GlobalList::ReleaseRendererScene>(&OnStopListener, this);
    lists.RegisterWithUserData<GlobalList::AssembliesLoaded>(&OnStopListener, this);
    lists.RegisterWithUserData<GlobalList::SceneIntegrating>(&OnSceneLoaded, this);
    if (PreferencesClearedEvent::Listeners* cleared = PreferencesClearedEvent::Ensure())
        cleared->RegisterWithUserData(&OnPreferencesCleared, this);
}

void AnalyticsSessionTracker::Unsubscribe()
{
    if (!subscribed)
        return;
    subscribed = false;
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Unregister<GlobalList::ApplicationPaused>(&OnPauseChanged, this);
    lists.Unregister<GlobalList::QuitAccepted>(&OnStopListener, this);
    lists.Unregister<GlobalList::ReleaseRendererScene>(&OnStopListener, this);
    lists.Unregister<GlobalList::AssembliesLoaded>(&OnStopListener, this);
    lists.Unregister<GlobalList::SceneIntegrating>(&OnSceneLoaded, this);
    if (PreferencesClearedEvent::Listeners* cleared = PreferencesClearedEvent::Get())
        cleared->Unregister(&OnPreferencesCleared, this);
}

bool AnalyticsSessionTracker::PingsAllowed()
{
    const PingSettings& settings = Ping();
    return settings.allowed && !settings.address.empty() && CommandLine::IsInteractive();
}

void AnalyticsSessionTracker::TakePingTime()
{
    if (PingsAllowed())
        pingTime = static_cast<uint32_t>(AnalyticsClock::WallSeconds());
}

void AnalyticsSessionTracker::SetState(int32_t next)
{
    if (next == state || (state == Stopped && next != Started))
        return;
    const uint64_t now = AnalyticsTime::NowMs();
    state = next;
    if (next == Started || next == Resumed) {
        if (next == Started) {
            sessionId = AnalyticsPrefs::ReadInt64(AnalyticsTrackerKey::SessionId, 0);
            elapsedMs = AnalyticsPrefs::ReadInt64(AnalyticsTrackerKey::ElapsedMs, 0);
            lastPauseMs = AnalyticsPrefs::ReadInt64(AnalyticsTrackerKey::LastPauseMs, 0);
        } else if (PingsAllowed()) {
            const auto seconds = static_cast<uint32_t>(AnalyticsClock::WallSeconds());
            if (seconds - pingTime > PingAfterSeconds) {
                pingTime = 0;
                SendPing();
            }
        }
        lastChangeMs = now;
        const auto sincePause = static_cast<int64_t>(now - lastPauseMs);
        if (sessionId == 0 || elapsedMs == 0 || sincePause > static_cast<int64_t>(NewSessionAfterMs)) {
            elapsedMs = 0;
            sessionId = AnalyticsTime::NewId();
            AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::SessionId, sessionId);
            AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::ElapsedMs, elapsedMs);
        }
    } else {
        elapsedMs += now - lastChangeMs;
        lastPauseMs = now;
        AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::ElapsedMs, elapsedMs);
        AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::LastPauseMs, lastPauseMs);
        TakePingTime();
    }
    Announce();
}

void AnalyticsSessionTracker::OnStop()
{
    if (state == Stopped)
        return;
    const uint64_t now = AnalyticsTime::NowMs();
    elapsedMs += now - lastChangeMs;
    lastPauseMs = now;
    state = Stopped;
    AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::ElapsedMs, elapsedMs);
    AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::LastPauseMs, lastPauseMs);
    TakePingTime();
    Announce();
}

void AnalyticsSessionTracker::Announce() const
{
    GlobalCallbacks::Get().Invoke<GlobalList::AnalyticsSessionChanged>(
        state, static_cast<uint32_t>(sessionId), static_cast<uint32_t>(sessionId >> 32),
        static_cast<uint32_t>(elapsedMs), static_cast<uint32_t>(elapsedMs >> 32));
}

void AnalyticsSessionTracker::OnSaveRestore(int32_t stage)
{
    SavedValues& saved = Saved();
    const char* const keys[3] = {AnalyticsTrackerKey::SessionId, AnalyticsTrackerKey::ElapsedMs,
                                 AnalyticsTrackerKey::LastPauseMs};
    if (stage == PreferencesClearedEvent::BeforeDeletion) {
        saved.userText = Preferences::GetText(AnalyticsTrackerKey::UserText, "");
        for (int32_t i = 0; i < 3; ++i)
            saved.values[i] = AnalyticsPrefs::ReadInt64(keys[i], 0);
        return;
    }
    if (!saved.userText.empty())
        Preferences::SetText(AnalyticsTrackerKey::UserText, saved.userText.c_str());
    for (int32_t i = 0; i < 3; ++i)
        if (saved.values[i] != 0)
            AnalyticsPrefs::WriteInt64(keys[i], saved.values[i]);
}

void AnalyticsSessionTracker::SendPing()
{
    const PingSettings& settings = Ping();
    pingBody.clear();
    if (AnalyticsManager* manager = AnalyticsManager::Get())
        AppendEncoded(pingBody, AnalyticsPingName::UserId, manager->GetUserId());
    AppendEncoded(pingBody, AnalyticsPingName::Version, CoreString(AnalyticsPingName::ClientVersion));
    AppendEncoded(pingBody, AnalyticsPingName::System, settings.systemText);
    if (!userText.empty())
        AppendEncoded(pingBody, AnalyticsPingName::Extra, userText);
    else if (!settings.otherText.empty())
        AppendEncoded(pingBody, AnalyticsPingName::Extra, settings.otherText);
    if (!settings.projectId.empty())
        AppendEncoded(pingBody, AnalyticsPingName::Project, settings.projectId);
    if (pingRequest != nullptr) {
        pingRequest->Cancel();
        DeleteLabelled(pingRequest, AnalyticsMemoryLabel);
    }
    pingRequest = NewLabelled<AnalyticsRequest>(AnalyticsMemoryLabel);
    pingRequest->SetAddress(settings.address);
    pingRequest->SetBody(pingBody.data(), pingBody.size());
    pingRequest->AddHeader(AnalyticsPingName::ContentTypeHeader, CoreString(AnalyticsPingName::ContentType));
    pingRequest->Send();
}

void AnalyticsSessionTracker::OnPauseChanged(void* tracker, bool paused)
{
    static_cast<AnalyticsSessionTracker*>(tracker)->SetState(paused ? Paused : Resumed);
}

void AnalyticsSessionTracker::OnStopListener(void* tracker) { static_cast<AnalyticsSessionTracker*>(tracker)->OnStop(); }

void AnalyticsSessionTracker::OnSceneLoaded(void* tracker, int32_t, LoadQueue*, int32_t mode)
{
    if (mode == 2 || mode == 4)
        static_cast<AnalyticsSessionTracker*>(tracker)->SetState(Started);
}

void AnalyticsSessionTracker::OnPreferencesCleared(void* tracker, int32_t stage)
{
    static_cast<AnalyticsSessionTracker*>(tracker)->OnSaveRestore(stage);
}
