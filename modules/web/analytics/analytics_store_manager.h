#pragma once
// AnalyticsStoreManager (persistent id 301, global manager slot 20): keeps one analytics
// store per store kind and steps the open ones once per frame from frame hook 9. It stores
// no fields.
//
// Main thread.

#include <cstdint>
#include <map>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"
#include "objects/manager_object.h"

class AnalyticsEventStore;

class AnalyticsStoreManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 301;
    static constexpr int32_t GlobalManagerSlot = 20;
    static constexpr const char* HookFiller = "AnalyticsStoreManager";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // Fills the class transfer table; every engine start-up does it anew.
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnalyticsStoreManager(MemoryLabel label, CreateMode mode);
    ~AnalyticsStoreManager() override;

    // The manager in slot 20, or null.
    static AnalyticsStoreManager* Get();
    // The store of the kind, made on first use; null for kinds 0 and 3 and outside the
    // kind-name table. The manager keeps the reference it made.
    AnalyticsEventStore* GetOrCreateStore(int32_t kind);
    // Frame hook 9: steps every active store; a store whose step answers done leaves the list.
    static void OnFrame();
    void StepStores();

    // An opened store joins the active list of the manager in slot 20 (nothing without one);
    // a closed one leaves it.
    static void Activate(AnalyticsEventStore* store);
    static void Deactivate(AnalyticsEventStore* store);
    bool IsActive(const AnalyticsEventStore* store) const;

    template <class Visitor>
    void Fields(Visitor&)
    {
    }

private:
    std::map<int32_t, AnalyticsEventStore*, std::less<int32_t>,
             StlAllocator<std::pair<const int32_t, AnalyticsEventStore*>, AnalyticsMemoryLabel>>
        stores;
    std::vector<AnalyticsEventStore*, StlAllocator<AnalyticsEventStore*, AnalyticsMemoryLabel>> active;
};
