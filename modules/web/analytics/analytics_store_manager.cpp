/*
 * Creates analytics stores on demand, one per kind, and steps the open ones every frame. The
 * constructor hooks OnFrame into the frame table, and OnFrame finds the manager again through its
 * global slot and walks the active list. The map holds a reference to each store, while the active
 * list holds bare pointers that Activate and Deactivate add and remove.
 */
#include "modules/web/analytics/analytics_store_manager.h"

#include <algorithm>

#include "core/memory/labelled_new.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "runtime/frame_hook_table.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void AnalyticsStoreManager::RegisterClass()
{
    RegisterNativeClass<AnalyticsStoreManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot],
                                                             {});
}

void AnalyticsStoreManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnalyticsStoreManager>::routines);
}

AnalyticsStoreManager::AnalyticsStoreManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    FrameHookTable::Get().FillHook(FrameHookSlot::Analytics, &OnFrame, HookFiller);
}

AnalyticsStoreManager::~AnalyticsStoreManager()
{
    // The hook goes first, and the bare pointers in the active list are dropped before the
    // references behind them are released.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    active.clear();
    for (auto& [kind, store] : stores)
        store->Release();
    stores.clear();
}

AnalyticsStoreManager* AnalyticsStoreManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    // An object of another type in the slot counts as no manager, so callers need only a null
    // check.
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<AnalyticsStoreManager*>(manager)
                                                                    : nullptr;
}

AnalyticsEventStore* AnalyticsStoreManager::GetOrCreateStore(int32_t kind)
{
    // With four kind names this leaves kinds 1 and 2; the range test also keeps the KindNames
    // lookup below in bounds.
    if (kind == 0 || kind == 3 || kind < 0 || kind >= AnalyticsStoreNames::KindCount)
        return nullptr;
    const auto found = stores.find(kind);
    if (found != stores.end())
        return found->second;
    AnalyticsEventStore* store =
        NewLabelled<AnalyticsEventStore>(AnalyticsMemoryLabel, kind, AnalyticsStoreNames::KindNames[kind]);
    stores.emplace(kind, store);
    return store;
}

void AnalyticsStoreManager::OnFrame()
{
    if (AnalyticsStoreManager* manager = Get())
        manager->StepStores();
}

void AnalyticsStoreManager::StepStores()
{
    // A step may close a store (through its listener), which edits the list: walk a copy.
    const auto stepped = active;
    for (AnalyticsEventStore* store : stepped) {
        // A store closed by an earlier step of this pass is still in the copy, so membership is
        // checked again before stepping. One activated during the pass is first stepped on the
        // next frame.
        if (IsActive(store) && store->Step())
            active.erase(std::find(active.begin(), active.end(), store));
    }
}

void AnalyticsStoreManager::Activate(AnalyticsEventStore* store)
{
    AnalyticsStoreManager* manager = Get();
    // Activating a store twice leaves one entry, so it is stepped once per frame.
    if (manager != nullptr && !manager->IsActive(store))
        manager->active.push_back(store);
}

void AnalyticsStoreManager::Deactivate(AnalyticsEventStore* store)
{
    AnalyticsStoreManager* manager = Get();
    if (manager == nullptr)
        return;
    const auto found = std::find(manager->active.begin(), manager->active.end(), store);
    if (found != manager->active.end())
        manager->active.erase(found);
}

bool AnalyticsStoreManager::IsActive(const AnalyticsEventStore* store) const
{
    return std::find(active.begin(), active.end(), store) != active.end();
}
