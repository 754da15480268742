#pragma once
// AnalyticsEvents: the one service through which custom events, transactions, user
// attributes, scene events and load timings enter the analytics client. Custom events must
// pass the limits that the remote configuration may change (AnalyticsEventLimits) and the
// hourly window kept in the session's persistent record; every call answers a result code
// (AnalyticsResult) and nothing is logged. Accepted records go to the session's queue.
//
// Ready: the configuration leaves the service enabled and the session has started (it holds
// events until it runs) and has not stopped.
//
// Reference counted (script handles hold references); the last Release frees it. Main
// thread, except the limits section, which the store's worker reads into the limits.

#include <atomic>
#include <cstdint>

#include "modules/web/analytics/analytics_event_limits.h"
#include "modules/web/analytics/analytics_memory.h"

class AnalyticsCustomEvent;
class AnalyticsEvent;
class AnalyticsSession;
class LoadQueue;
class StringMap;

namespace AnalyticsEventsName {
// The scene event and its parameters; the three words of SetUserChoice.
constexpr const char* SceneEvent = "scene_loaded";
constexpr const char* SceneName = "scene_name";
constexpr const char* SceneNumber = "scene_number";
constexpr const char* SceneCount = "scene_count";
constexpr const char* Choices[3] = {"male", "female", "unspecified"};
}  // namespace AnalyticsEventsName

class AnalyticsEvents {
public:
    // Load timings arrive in seconds and are sent in whole milliseconds.
    static constexpr double LoadTimingFactor = 1000.0;

    // A service of the session with one reference and the default limits, listening for its
    // configuration section and the scene loads.
    static AnalyticsEvents* Create(AnalyticsSession& session);
    void AddReference() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    int32_t IsReady() const;
    int32_t SendCustomEvent(AnalyticsCustomEvent& event);
    int32_t SendNamedEvent(const char* name);
    int32_t SendTransaction(const char* productId, double amount, const char* currency, const char* receipt,
                            const char* signature, bool flag);
    int32_t SendTransactionWithoutReceipt(const char* productId, double amount, const char* currency);
    int32_t SetUserText(const char* text);
    int32_t SetUserChoice(int32_t choice);
    int32_t SetUserNumber(int32_t number);
    void SendLoadTiming(const float (&values)[4], const char* name);
    void SendSceneEvent(int32_t sceneHandle);

    const AnalyticsEventLimits& Limits() const { return limits; }
    AnalyticsSession& Session() const { return session; }

private:
    explicit AnalyticsEvents(AnalyticsSession& session);
    ~AnalyticsEvents();
    template <class T, class... Args>
    friend T* NewLabelled(MemoryLabel label, Args&&... args);
    template <class T>
    friend void DeleteLabelled(T* object, MemoryLabel label);

    void Register();
    void Unregister();
    void Queue(AnalyticsEvent& record);
    static void OnSceneEvent(void* service, int32_t sceneHandle, LoadQueue* queue, int32_t mode);

    AnalyticsSession& session;
    std::atomic<int32_t> refCount{1};
    bool registered = false;
    StringMap* configStore = nullptr;
    AnalyticsEventLimits limits;
};
