#pragma once
// AnalyticsEventsManager (persistent id 303, global manager slot 21): owns the analytics
// event service. It makes the service when the session tracker announces a started session,
// or earlier when a script first asks for it, and keeps it until the manager goes. It
// stores no fields.
//
// Main thread.

#include <cstdint>

#include "objects/manager_object.h"

class AnalyticsEvents;

class AnalyticsEventsManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 303;
    static constexpr int32_t GlobalManagerSlot = 21;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnalyticsEventsManager(MemoryLabel label, CreateMode mode);
    ~AnalyticsEventsManager() override;

    // The manager in slot 21, or null.
    static AnalyticsEventsManager* Get();
    // The service, made (over the process-wide session) when there is none yet.
    AnalyticsEvents* GetOrCreateEvents();
    AnalyticsEvents* Events() const { return events; }
    // A session announcement (list 23): state 1 (started) makes the service; others change
    // nothing.
    void OnSessionState(int32_t state);
    static void OnAnnouncement(void* manager, int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow,
                               uint32_t msHigh);

    template <class Visitor>
    void Fields(Visitor&)
    {
    }

private:
    AnalyticsEvents* events = nullptr;
};
