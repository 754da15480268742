#pragma once
// AnalyticsSession: the process-wide object that carries the analytics client through the
// engine's lifecycle. It follows the session tracker's announcements (GlobalCallbacks list 23), fetches and applies the remote configuration, stamps the common header of every
// upload, turns event records into queued items, hands them to the event store or keeps them
// until the session runs, queues its own lifecycle events and keeps a small persistent record
// across runs.
//
// Phases: Idle -> Starting -> Configuring -> Running <-> Paused; Stopped at the end, from
// which a later start configures again. Phase requests made while another one runs are
// dropped (busy).
//
// Threads: announcements, phase requests and ApplyConfig run on the main thread. The store
// calls OnConfigText on its worker: there the text goes to the section listeners; the first
// time, the loading of the persistent record with the configuration request, and later
// ApplyConfig, are posted to the main thread through the BackgroundObjectWorker. pending is
// only touched under pendingLock.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_config.h"
#include "modules/web/analytics/analytics_memory.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/analytics_session_events.h"
#include "modules/web/analytics/analytics_store_listener.h"
#include "modules/web/analytics/analytics_upload_settings.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/device_info_event.h"

class AnalyticsEvent;
class AnalyticsEventStore;
class StringMap;
class WebRequestHeaders;
struct AnalyticsQueueItem;

enum class AnalyticsSessionPhase : int32_t { Idle = 0, Starting = 1, Configuring = 2, Running = 3, Paused = 4, Stopped = 5 };

// The texts and numbers of the running engine that the header and the configuration request
// carry; the module fills them at start-up, tests fill them directly.
struct AnalyticsEnvironment {
    CoreString engineVersion;
    CoreString appVersion;
    CoreString platformName;
    int32_t platformNumber = 0;
    CoreString systemText;
    bool buildFlag = false;
};

namespace AnalyticsSessionName {
// The file (or preference key) of the persistent record and the configuration's cache file.
constexpr const char* StateFile = "analytics_state";
constexpr const char* ConfigCacheFile = "config";
// The header that marks uploads of a development build.
constexpr const char* BuildHeader = "X-Debug-Mode";
// The configuration request's headers, in the order of their table.
constexpr const char* RequestHeaders[11] = {"Platform", "Sdk-Variant", "UserId", "Build-Config", "PlatformId",
                                            "DeviceId", "Sdk-Ver", "ProjectGuid-Id", "AppId", "SessionId",
                                            "If-None-Match"};
}  // namespace AnalyticsSessionName

class AnalyticsSession final : public AnalyticsStoreListener {
public:
    // The type number that item type texts carry (data formats other than 0).
    static constexpr int32_t TypePrefix = 1;

    // The process-wide session, made on first use; DestroyInstance ends and frees it.
    static AnalyticsSession& Get();
    static void DestroyInstance();

    // A session of its own (tests); it listens on list 23 until destroyed.
    AnalyticsSession();
    ~AnalyticsSession() override;
    AnalyticsSession(const AnalyticsSession&) = delete;
    AnalyticsSession& operator=(const AnalyticsSession&) = delete;

    // The store the session opens; null: the kind-1 store of the store manager (slot 20),
    // or one of the session's own when there is no manager.
    void SetStore(AnalyticsEventStore* value);

    bool Begin(const CoreString& firstId, const CoreString& secondId, int32_t startArg);
    // From the analytics settings (slot 22): false without them, or without custom
    // addresses in a process that is not interactive; otherwise Begin with the project's
    // identifier texts (projectId and projectGuid, which the module sets from the project
    // settings).
    bool ConfigureFromManager();
    void RequestState(int32_t phase);
    void Advance();
    void Pause();
    void Stop();
    bool End();
    // A session announcement of the tracker (0 stopped, 1 started, 2 paused, 3 resumed), and
    // its list-23 listener.
    void OnLifecycle(int32_t kind, uint64_t sessionId, uint64_t sessionTimeMs);
    static void OnAnnouncement(void* session, int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow,
                               uint32_t msHigh);

    // Stamps the record (with nowMs when the caller has read the clock for the same send),
    // turns it into an item and hands it off (forced: to the store even before Running).
    bool Queue(AnalyticsEvent& record, bool force);
    bool Queue(AnalyticsEvent& record, bool force, uint64_t nowMs);
    bool HandOff(AnalyticsQueueItem* item, bool force);

    void OnConfigDownloaded(const CoreString& file, const CoreString& tag, bool changed, int32_t status) override;
    void OnConfigText(const CoreString& file, const CoreString& content, bool changed) override;
    void ApplyConfig();
    void RequestConfig();
    // The configuration request's address and headers (RequestConfig sends them).
    CoreString ConfigAddress() const;
    void ConfigHeaders(WebRequestHeaders& headers) const;
    void ApplyUploadSettings();
    void LoadPersistentState();
    void SavePersistentState();
    // Queues a device-information event (after a version change when installedBefore) when
    // the device's identity differs from the one stored; see DeviceInfoEvent.
    void CheckDeviceInfo(bool installedBefore);
    // A report handed on by the engine: queued as a raw device-information event when text is
    // given and otherText is empty.
    void OnReport(const CoreString& text, int32_t code, const CoreString& otherText);
    // The engine's pending-report list exists only on runtime platform 11: false here.
    bool RegisterReportSink();

    AnalyticsSessionPhase Phase() const { return phase.load(std::memory_order_acquire); }
    size_t PendingCount() const;
    // The texts of the items waiting for Running, in order.
    std::vector<CoreString> PendingTexts() const;
    AnalyticsEventStore* Store() const { return store; }
    StringMap& SectionListeners() { return *sectionListeners; }

    AnalyticsEnvironment environment;
    int32_t dataFormat = 0;
    CoreString appId;
    CoreString projectId;
    CoreString projectGuid;
    uint64_t sessionId = 0;
    uint64_t sessionTimeMs = 0;
    bool sessionChanged = false;
    bool persistInStore = false;
    bool configApplied = false;
    std::atomic<bool> stateLoaded{false};
    bool enabled = true;
    bool busy = false;
    CoreString configAddressOverride;
    CoreString eventAddressOverride;
    AnalyticsUploadSettings uploadSettings;
    int32_t startArg = 0;
    AnalyticsHeader header;
    AnalyticsConfig config;
    AnalyticsPersistentState persistentState;
    ConfigValues values;
    // The identity of the last device check of this process (never stored).
    DeviceInfoKey deviceKey;

private:
    void OnStart();
    void OnConfiguring();
    void OnRunning();
    void EnterPaused();
    void OnStop();
    void QueueRunningTime();
    void QueueFirstRun();
    void LoadCachedConfig();
    static void ApplyConfigOnMainThread(void* session);
    static void LoadStateAndRequestConfig(void* session);

    std::atomic<AnalyticsSessionPhase> phase{AnalyticsSessionPhase::Idle};
    AnalyticsEventStore* store = nullptr;
    AnalyticsEventStore* storeOverride = nullptr;
    StringMap* sectionListeners = nullptr;
    bool configSubscribed = false;
    mutable Mutex pendingLock;
    std::vector<AnalyticsQueueItem*, StlAllocator<AnalyticsQueueItem*, AnalyticsMemoryLabel>> pending;
};
