#pragma once
// ExceptionReporterManager (persistent id 304, global manager slot 23): makes the exception
// reporter when the session tracker announces a started session (list 23, state 1) of a
// project with an identifier whose analytics settings enable exception reporting, flushes it
// at a pause (state 2) and destroys it at a stop (state 0). It stores no fields.
//
// Main thread.

#include <cstdint>

#include "core/containers/core_string.h"
#include "objects/manager_object.h"

class ExceptionReporter;

class ExceptionReporterManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 304;
    static constexpr int32_t GlobalManagerSlot = 23;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ExceptionReporterManager(MemoryLabel label, CreateMode mode);
    ~ExceptionReporterManager() override;

    // The manager in slot 23, or null.
    static ExceptionReporterManager* Get();
    // A new reporter, or null when one exists already.
    ExceptionReporter* CreateReporter(const CoreString& serverAddress, const CoreString& projectId);
    ExceptionReporter* Reporter() const { return reporter; }
    void OnSessionState(int32_t state);

    template <class Visitor>
    void Fields(Visitor&)
    {
    }

private:
    // List 23's listener: forwards to the manager in slot 23.
    static void OnAnnouncement(int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow, uint32_t msHigh);
    void DestroyReporter();

    ExceptionReporter* reporter = nullptr;
};
