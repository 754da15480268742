#include "modules/web/analytics/analytics_session.h"

#include <cinttypes>
#include <cstdio>

#include "core/memory/labelled_new.h"
#include "core/services/preferences.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/background_object_worker.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_manager.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/analytics/string_map.h"
#include "modules/web/analytics/url_encode_form.h"
#include "modules/web/web_request_headers.h"
#include "runtime/per_user_folders.h"

namespace {

AnalyticsSession*& Instance()
{
    static AnalyticsSession* session = nullptr;
    return session;
}

CoreString Decimal(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return CoreString(text);
}

}  // namespace

AnalyticsSession& AnalyticsSession::Get()
{
    AnalyticsSession*& session = Instance();
    if (session == nullptr)
        session = NewLabelled<AnalyticsSession>(AnalyticsMemoryLabel);
    return *session;
}

void AnalyticsSession::DestroyInstance()
{
    AnalyticsSession*& session = Instance();
    if (session != nullptr)
        DeleteLabelled(session, AnalyticsMemoryLabel);
    session = nullptr;
}

AnalyticsSession::AnalyticsSession() : sectionListeners(StringMap::Create())
{
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement, this);
    values.Subscribe(*sectionListeners);
}

AnalyticsSession::~AnalyticsSession()
{
    GlobalCallbacks::Get().Unregister<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement, this);
    values.Unsubscribe(*sectionListeners);
    End();
    // A store that never reached End (the session never left Idle) is still ours to drop.
    if (store != nullptr) {
        store->SetListener(nullptr);
        store->Release();
        store = nullptr;
    }
    if (configSubscribed)
        config.Unsubscribe(*sectionListeners);
    sectionListeners->Release();
    for (AnalyticsQueueItem* item : pending)
        item->Release();
}

void AnalyticsSession::SetStore(AnalyticsEventStore* value) { storeOverride = value; }

bool AnalyticsSession::Begin(const CoreString& firstId, const CoreString& secondId, int32_t arg)
{
    if (firstId.empty()) {
        appId = "project-";
        appId += secondId;
    } else {
        appId = firstId;
    }
    projectId = firstId;
    projectGuid = secondId;
    startArg = arg;
    if (!busy && Phase() != AnalyticsSessionPhase::Starting)
        RequestState(static_cast<int32_t>(AnalyticsSessionPhase::Starting));
    return true;
}

bool AnalyticsSession::ConfigureFromManager()
{
    AnalyticsManager* manager = AnalyticsManager::Get();
    if (manager == nullptr)
        return false;
    if (manager->useCustomAddresses != 0) {
        if (!manager->configAddress.empty())
            configAddressOverride = manager->configAddress;
        if (!manager->eventAddress.empty())
            eventAddressOverride = manager->eventAddress;
    } else if (!CommandLine::IsInteractive()) {
        return false;
    }
    return Begin(projectId, projectGuid, 0);
}

void AnalyticsSession::RequestState(int32_t next)
{
    switch (static_cast<AnalyticsSessionPhase>(next)) {
    case AnalyticsSessionPhase::Starting: OnStart(); break;
    case AnalyticsSessionPhase::Configuring: OnConfiguring(); break;
    case AnalyticsSessionPhase::Running: OnRunning(); break;
    case AnalyticsSessionPhase::Paused: EnterPaused(); break;
    case AnalyticsSessionPhase::Stopped: OnStop(); break;
    default: break;
    }
}

void AnalyticsSession::Advance()
{
    if (busy)
        return;
    busy = true;
    switch (Phase()) {
    case AnalyticsSessionPhase::Starting: OnConfiguring(); break;
    case AnalyticsSessionPhase::Configuring:
        if (enabled)
            OnRunning();
        else
            EnterPaused();
        break;
    case AnalyticsSessionPhase::Paused:
        if (configApplied && !sessionChanged)
            OnRunning();
        else
            OnConfiguring();
        break;
    default: break;
    }
    busy = false;
}

void AnalyticsSession::Pause()
{
    if (busy)
        return;
    busy = true;
    const AnalyticsSessionPhase current = Phase();
    if (current == AnalyticsSessionPhase::Configuring || current == AnalyticsSessionPhase::Running)
        EnterPaused();
    busy = false;
}

void AnalyticsSession::Stop()
{
    if (busy)
        return;
    busy = true;
    const AnalyticsSessionPhase current = Phase();
    if (current != AnalyticsSessionPhase::Idle && current != AnalyticsSessionPhase::Stopped)
        OnStop();
    busy = false;
}

bool AnalyticsSession::End()
{
    if (Phase() == AnalyticsSessionPhase::Idle || store == nullptr || busy)
        return false;
    Stop();
    if (configSubscribed) {
        config.Unsubscribe(*sectionListeners);
        configSubscribed = false;
    }
    store->SetListener(nullptr);
    store->Release();
    store = nullptr;
    return true;
}

void AnalyticsSession::OnLifecycle(int32_t kind, uint64_t id, uint64_t timeMs)
{
    sessionChanged = id != sessionId;
    sessionId = id;
    sessionTimeMs = timeMs;
    if (kind == 0) {
        End();
        return;
    }
    if (kind == 2) {
        Pause();
        return;
    }
    const AnalyticsSessionPhase current = Phase();
    if ((current == AnalyticsSessionPhase::Idle || current == AnalyticsSessionPhase::Stopped) && !ConfigureFromManager())
        return;
    // The report sink is never registered here: this runtime platform has no pending-report
    // list, so a started session only advances.
    Advance();
}

void AnalyticsSession::OnAnnouncement(void* session, int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow,
                                      uint32_t msHigh)
{
    static_cast<AnalyticsSession*>(session)->OnLifecycle(state, (uint64_t{idHigh} << 32) | idLow,
                                                         (uint64_t{msHigh} << 32) | msLow);
}

bool AnalyticsSession::Queue(AnalyticsEvent& record, bool force)
{
    return Queue(record, force, AnalyticsTime::NowMs());
}

bool AnalyticsSession::Queue(AnalyticsEvent& record, bool force, uint64_t nowMs)
{
    AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
    record.timestamp = nowMs;
    record.ToJsonText(item->text, dataFormat, TypePrefix);
    item->flags = static_cast<uint32_t>(record.kind);
    return HandOff(item, force);
}

bool AnalyticsSession::HandOff(AnalyticsQueueItem* item, bool force)
{
    if (store != nullptr && (force || Phase() == AnalyticsSessionPhase::Running)) {
        const bool added = store->AddEvent(item);
        item->Release();
        return added;
    }
    MutexLock guard(pendingLock);
    pending.push_back(item);
    return true;
}

size_t AnalyticsSession::PendingCount() const
{
    MutexLock guard(pendingLock);
    return pending.size();
}

std::vector<CoreString> AnalyticsSession::PendingTexts() const
{
    MutexLock guard(pendingLock);
    std::vector<CoreString> texts;
    for (const AnalyticsQueueItem* item : pending)
        texts.push_back(item->text);
    return texts;
}

void AnalyticsSession::OnStart()
{
    phase.store(AnalyticsSessionPhase::Starting, std::memory_order_release);
    configApplied = false;
    header.appId = appId;
    if (AnalyticsManager* manager = AnalyticsManager::Get())
        header.userId = manager->GetUserId();
    header.engineVersionText = environment.engineVersion;
    header.platformName = environment.platformName;
    header.platformNumber = environment.platformNumber;
    header.projectGuid = projectGuid;
    header.systemText = environment.systemText;
    header.buildFlag = environment.buildFlag;
    persistInStore = !GetPersistentDataFolder().empty();
    if (store == nullptr) {
        if (storeOverride != nullptr) {
            store = storeOverride;
        } else if (AnalyticsStoreManager* manager = AnalyticsStoreManager::Get()) {
            store = manager->GetOrCreateStore(1);
        }
        if (store == nullptr)
            store = NewLabelled<AnalyticsEventStore>(AnalyticsMemoryLabel, 1, AnalyticsStoreNames::KindNames[1]);
        else
            store->AddRef();
    }
    if (!configSubscribed) {
        config.Subscribe(*sectionListeners);
        configSubscribed = true;
    }
    if (!store->IsOpen())
        store->Open(appId, static_cast<uint32_t>(startArg));
    store->SetListener(this);
}

void AnalyticsSession::OnConfiguring()
{
    const AnalyticsSessionPhase previous = phase.exchange(AnalyticsSessionPhase::Configuring);
    if (previous == AnalyticsSessionPhase::Paused && !configApplied)
        return;
    configApplied = false;
    if (stateLoaded.load())
        RequestConfig();
    else
        LoadCachedConfig();
}

void AnalyticsSession::LoadCachedConfig()
{
    if (store != nullptr)
        store->ReadFileAsync(AnalyticsSessionName::ConfigCacheFile);
}

void AnalyticsSession::OnConfigText(const CoreString&, const CoreString& content, bool changed)
{
    if (Phase() == AnalyticsSessionPhase::Stopped)
        return;
    if (changed)
        sectionListeners->Dispatch(content.c_str());
    if (stateLoaded.load()) {
        BackgroundObjectWorker::Get().AddCompletion(&ApplyConfigOnMainThread, this);
        return;
    }
    stateLoaded.store(true);
    // The record is read and written by the event calls and the store's download list
    // belongs to the main thread, so both the load and the request happen there.
    BackgroundObjectWorker::Get().AddCompletion(&LoadStateAndRequestConfig, this);
}

void AnalyticsSession::LoadStateAndRequestConfig(void* session)
{
    auto& self = *static_cast<AnalyticsSession*>(session);
    self.LoadPersistentState();
    self.RequestConfig();
}

void AnalyticsSession::OnConfigDownloaded(const CoreString&, const CoreString& tag, bool, int32_t)
{
    if (Phase() == AnalyticsSessionPhase::Stopped)
        return;
    if (!tag.empty())
        persistentState.configTag = tag;
    LoadCachedConfig();
}

void AnalyticsSession::ApplyConfigOnMainThread(void* session) { static_cast<AnalyticsSession*>(session)->ApplyConfig(); }

void AnalyticsSession::ApplyConfig()
{
    enabled = config.enabled;
    if (!enabled) {
        MutexLock guard(pendingLock);
        for (AnalyticsQueueItem* item : pending)
            item->Release();
        pending.clear();
    }
    if (config.dataFormat >= 0)
        dataFormat = config.dataFormat;
    configApplied = true;
    if (Phase() == AnalyticsSessionPhase::Configuring && !busy) {
        busy = true;
        if (enabled)
            OnRunning();
        else
            EnterPaused();
        busy = false;
    }
}

CoreString AnalyticsSession::ConfigAddress() const
{
    const CoreString& base = configAddressOverride.empty() ? config.configAddress : configAddressOverride;
    CoreString address = base;
    if (!projectId.empty()) {
        address += '/';
        address += UrlEncodeForm(appId.data(), appId.size());
    }
    return address;
}

void AnalyticsSession::ConfigHeaders(WebRequestHeaders& headers) const
{
    const char* const* names = AnalyticsSessionName::RequestHeaders;
    headers.Set(names[0], environment.platformName);
    headers.Set(names[1], CoreString());
    headers.Set(names[2], header.userId);
    headers.Set(names[3], header.buildFlag ? "true" : "false");
    headers.Set(names[4], Decimal(static_cast<uint32_t>(header.platformNumber)));
    headers.Set(names[5], header.systemText);
    headers.Set(names[6], header.engineVersionText);
    headers.Set(names[7], projectGuid);
    headers.Set(names[8], appId);
    headers.Set(names[9], Decimal(sessionId));
    if (!persistentState.configTag.empty())
        headers.Set(names[10], persistentState.configTag);
}

void AnalyticsSession::RequestConfig()
{
    if (configAddressOverride.empty())
        configAddressOverride = config.configAddress;
    WebRequestHeaders headers;
    ConfigHeaders(headers);
    if (store != nullptr)
        store->StartDownload(AnalyticsSessionName::ConfigCacheFile, ConfigAddress(), &headers);
}

void AnalyticsSession::ApplyUploadSettings()
{
    WebRequestHeaders headers;
    if (environment.buildFlag)
        headers.Set(AnalyticsSessionName::BuildHeader, "true");
    BuildUploadSettings(uploadSettings, config, dataFormat, eventAddressOverride);
    store->SetUploadSettings(uploadSettings, headers);
}

void AnalyticsSession::LoadPersistentState()
{
    CoreString text;
    if (persistInStore) {
        if (store == nullptr || !store->ReadFile(AnalyticsSessionName::StateFile, text))
            return;
    } else {
        text = Preferences::GetText(AnalyticsSessionName::StateFile, "");
    }
    persistentState.ParseText(text.c_str());
}

void AnalyticsSession::SavePersistentState()
{
    CoreString text;
    persistentState.ToJsonText(text);
    if (persistInStore) {
        if (store != nullptr)
            store->WriteText(AnalyticsSessionName::StateFile, text);
    } else {
        Preferences::SetText(AnalyticsSessionName::StateFile, text.c_str());
    }
}

void AnalyticsSession::OnRunning()
{
    phase.store(AnalyticsSessionPhase::Running, std::memory_order_release);
    const bool newSession = sessionChanged || sessionId != header.sessionId;
    if (newSession) {
        store->ResetRetry();
        header.sessionId = sessionId;
    }
    CoreString identity;
    header.ToJsonText(identity);
    store->StartQueue(identity, config.limits[AnalyticsConfig::MaxItemsPerBatch],
                      config.limits[AnalyticsConfig::FlushSeconds]);
    ApplyUploadSettings();
    const bool installed = persistentState.installed;
    if (newSession) {
        SessionMarkerEvent start(true);
        Queue(start, true);
        if (!installed)
            QueueFirstRun();
    }
    CheckDeviceInfo(installed);
    SavePersistentState();
    {
        MutexLock guard(pendingLock);
        for (AnalyticsQueueItem* item : pending) {
            store->AddEvent(item);
            item->Release();
        }
        pending.clear();
    }
    sessionChanged = false;
}

void AnalyticsSession::QueueFirstRun()
{
    VersionInfoEvent firstRun(true);
    firstRun.engineVersion = environment.engineVersion;
    firstRun.appVersion = environment.appVersion;
    Queue(firstRun, true);
    persistentState.installed = true;
    persistentState.lastEngineVersion = environment.engineVersion;
    persistentState.lastAppVersion = environment.appVersion;
}

void AnalyticsSession::CheckDeviceInfo(bool installedBefore)
{
    DeviceInfoEvent event = DeviceInfoEvent::ConstructIdentity(environment.engineVersion, environment.appVersion);
    const uint32_t stored = persistentState.deviceInfoHash;
    const bool sameKey = deviceKey.TakeFrom(event);
    uint32_t result = stored;
    if (!sameKey && event.identityHash != stored) {
        event.FillBody();
        result = event.identityHash;
    }
    if (result == stored)
        return;
    persistentState.deviceInfoHash = result;
    bool versionDiffered = false;
    if (installedBefore) {
        VersionInfoEvent change(false);
        if (environment.engineVersion != persistentState.lastEngineVersion) {
            change.engineVersion = environment.engineVersion;
            versionDiffered = true;
        }
        if (environment.appVersion != persistentState.lastAppVersion) {
            change.appVersion = environment.appVersion;
            versionDiffered = true;
        }
        if (versionDiffered)
            Queue(change, true);
    }
    Queue(event, true);
    if (!installedBefore || versionDiffered) {
        persistentState.lastEngineVersion = environment.engineVersion;
        persistentState.lastAppVersion = environment.appVersion;
    }
}

void AnalyticsSession::OnReport(const CoreString& text, int32_t code, const CoreString& otherText)
{
    if (!otherText.empty() || text.empty())
        return;
    DeviceInfoEvent event = DeviceInfoEvent::ConstructRaw(text, code);
    Queue(event, false);
}

bool AnalyticsSession::RegisterReportSink() { return false; }

void AnalyticsSession::EnterPaused()
{
    QueueRunningTime();
    phase.store(AnalyticsSessionPhase::Paused, std::memory_order_release);
    store->Flush();
    store->PauseQueue(true);
}

void AnalyticsSession::OnStop()
{
    if (Phase() == AnalyticsSessionPhase::Running)
        QueueRunningTime();
    SessionMarkerEvent stop(false);
    Queue(stop, true);
    store->Flush();
    phase.store(AnalyticsSessionPhase::Stopped, std::memory_order_release);
    store->StopQueue();
    store->StopUploader();
}

void AnalyticsSession::QueueRunningTime()
{
    const auto seconds = static_cast<uint32_t>(sessionTimeMs / 1000);
    if (seconds == 0)
        return;
    RunningTimeEvent event(seconds, AnalyticsTime::TimeZoneOffset());
    Queue(event, false);
}
