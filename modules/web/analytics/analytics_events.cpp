#include "modules/web/analytics/analytics_events.h"

#include <cmath>

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/analytics/string_map.h"
#include "objects/build_configuration.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"

AnalyticsEvents* AnalyticsEvents::Create(AnalyticsSession& session)
{
    AnalyticsEvents* service = NewLabelled<AnalyticsEvents>(AnalyticsMemoryLabel, session);
    service->Register();
    return service;
}

AnalyticsEvents::AnalyticsEvents(AnalyticsSession& owner) : session(owner) {}

AnalyticsEvents::~AnalyticsEvents() { Unregister(); }

void AnalyticsEvents::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, AnalyticsMemoryLabel);
}

void AnalyticsEvents::Register()
{
    registered = true;
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::SceneIntegrated>(&OnSceneEvent, this);
    if (configStore == nullptr) {
        configStore = &session.SectionListeners();
        configStore->AddReference();
    }
    limits.Subscribe(*configStore);
}

void AnalyticsEvents::Unregister()
{
    if (!registered)
        return;
    registered = false;
    GlobalCallbacks::Get().Unregister<GlobalList::SceneIntegrated>(&OnSceneEvent, this);
    limits.Unsubscribe(*configStore);
    configStore->Release();
    configStore = nullptr;
}

int32_t AnalyticsEvents::IsReady() const
{
    const AnalyticsSessionPhase phase = session.Phase();
    const bool ready =
        limits.Enabled() && phase != AnalyticsSessionPhase::Idle && phase != AnalyticsSessionPhase::Stopped;
    return ready ? AnalyticsResult::Ok : AnalyticsResult::NotReady;
}

void AnalyticsEvents::Queue(AnalyticsEvent& record) { session.Queue(record, false); }

int32_t AnalyticsEvents::SendCustomEvent(AnalyticsCustomEvent& event)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    if (const int32_t checked = limits.CheckCustomEvent(event); checked != AnalyticsResult::Ok)
        return checked;
    // The hourly window and the event's stamp are of one instant: one clock read serves both.
    const uint64_t now = AnalyticsTime::NowMs();
    if (!limits.AllowEventThisHour(session.persistentState, now))
        return AnalyticsResult::HourlyLimit;
    session.Queue(event, false, now);
    return AnalyticsResult::Ok;
}

int32_t AnalyticsEvents::SendNamedEvent(const char* name)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    AnalyticsCustomEvent event(name);
    return SendCustomEvent(event);
}

int32_t AnalyticsEvents::SendTransaction(const char* productId, double amount, const char* currency,
                                         const char* receipt, const char* signature, bool flag)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    if (productId == nullptr || *productId == '\0' || currency == nullptr || *currency == '\0')
        return AnalyticsResult::IncompleteTransaction;
    AnalyticsTransactionEvent event(productId, amount, currency, receipt != nullptr ? receipt : "",
                                    signature != nullptr ? signature : "", AnalyticsTime::NewId(), flag);
    Queue(event);
    return AnalyticsResult::Ok;
}

int32_t AnalyticsEvents::SendTransactionWithoutReceipt(const char* productId, double amount, const char* currency)
{
    return SendTransaction(productId, amount, currency, "", "", false);
}

int32_t AnalyticsEvents::SetUserText(const char* text)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    AnalyticsUserEvent event;
    event.attributeText = text != nullptr ? text : "";
    Queue(event);
    return AnalyticsResult::Ok;
}

int32_t AnalyticsEvents::SetUserChoice(int32_t choice)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    AnalyticsUserEvent event;
    event.attributeChoice = AnalyticsEventsName::Choices[choice == 0 ? 0 : choice == 1 ? 1 : 2];
    Queue(event);
    return AnalyticsResult::Ok;
}

int32_t AnalyticsEvents::SetUserNumber(int32_t number)
{
    if (const int32_t ready = IsReady(); ready != AnalyticsResult::Ok)
        return ready;
    AnalyticsUserEvent event;
    event.attributeNumber = number;
    Queue(event);
    return AnalyticsResult::Ok;
}

void AnalyticsEvents::SendLoadTiming(const float (&values)[4], const char* name)
{
    if (IsReady() != AnalyticsResult::Ok)
        return;
    int64_t milliseconds[4];
    for (int32_t i = 0; i < 4; ++i) {
        // Truncation toward zero; a value beyond the 64-bit range (or not a number) is 0
        // rather than undefined.
        const double scaled = std::trunc(double(values[i]) * LoadTimingFactor);
        milliseconds[i] = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18 ? static_cast<int64_t>(scaled) : 0;
    }
    AnalyticsLoadTimingEvent event;
    event.Set(name != nullptr ? name : "", milliseconds[0], milliseconds[1], milliseconds[2], milliseconds[3]);
    Queue(event);
}

void AnalyticsEvents::SendSceneEvent(int32_t sceneHandle)
{
    SceneManager* scenes = SceneManager::Get();
    Scene* scene = scenes != nullptr ? scenes->FindSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr || IsReady() != AnalyticsResult::Ok)
        return;
    // The scene's number is its place in the build's scene list: a scene's handle is a
    // run-time instance id, negative for every scene, and -1 marks a scene outside the list.
    const int32_t number = scene->GetBuildIndex();
    if (scene->GetName().empty() || number < 0)
        return;
    const BuildConfiguration* build = BuildConfiguration::Get();
    AnalyticsCustomEvent event(AnalyticsEventsName::SceneEvent);
    event.params.AddString(AnalyticsEventsName::SceneName, scene->GetName().c_str());
    event.params.AddInt32(AnalyticsEventsName::SceneNumber, number);
    event.params.AddUInt32(AnalyticsEventsName::SceneCount,
                           build != nullptr ? static_cast<uint32_t>(build->scenePaths.size()) : 0u);
    Queue(event);
}

void AnalyticsEvents::OnSceneEvent(void* service, int32_t sceneHandle, LoadQueue*, int32_t)
{
    static_cast<AnalyticsEvents*>(service)->SendSceneEvent(sceneHandle);
}
