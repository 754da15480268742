#include "modules/web/analytics/analytics_events_manager.h"

#include "core/startup/global_callbacks.h"
#include "modules/web/analytics/analytics_events.h"
#include "modules/web/analytics/analytics_session.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void AnalyticsEventsManager::RegisterClass()
{
    RegisterNativeClass<AnalyticsEventsManager, GlobalManager>(
        GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void AnalyticsEventsManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnalyticsEventsManager>::routines);
}

AnalyticsEventsManager::AnalyticsEventsManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement, this);
}

AnalyticsEventsManager::~AnalyticsEventsManager()
{
    GlobalCallbacks::Get().Unregister<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement, this);
    if (events != nullptr)
        events->Release();
    events = nullptr;
}

AnalyticsEventsManager* AnalyticsEventsManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<AnalyticsEventsManager*>(manager)
                                                                    : nullptr;
}

AnalyticsEvents* AnalyticsEventsManager::GetOrCreateEvents()
{
    if (events == nullptr)
        events = AnalyticsEvents::Create(AnalyticsSession::Get());
    return events;
}

void AnalyticsEventsManager::OnSessionState(int32_t state)
{
    if (state == 1 && events == nullptr)
        GetOrCreateEvents();
}

void AnalyticsEventsManager::OnAnnouncement(void* manager, int32_t state, uint32_t, uint32_t, uint32_t, uint32_t)
{
    static_cast<AnalyticsEventsManager*>(manager)->OnSessionState(state);
}
