#include "modules/web/analytics/exception_reporter_manager.h"

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_memory.h"
#include "modules/web/analytics/exception_reporter.h"
#include "modules/web/analytics/system_report_values.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void ExceptionReporterManager::RegisterClass()
{
    RegisterNativeClass<ExceptionReporterManager, GlobalManager>(
        GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void ExceptionReporterManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ExceptionReporterManager>::routines);
}

ExceptionReporterManager::ExceptionReporterManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    GlobalCallbacks::Get().Register<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement);
}

ExceptionReporterManager::~ExceptionReporterManager()
{
    GlobalCallbacks::Get().Unregister<GlobalList::AnalyticsSessionChanged>(&OnAnnouncement);
    DestroyReporter();
}

ExceptionReporterManager* ExceptionReporterManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<ExceptionReporterManager*>(manager)
                                                                    : nullptr;
}

ExceptionReporter* ExceptionReporterManager::CreateReporter(const CoreString& serverAddress,
                                                            const CoreString& projectId)
{
    if (reporter != nullptr)
        return nullptr;
    reporter = NewLabelled<ExceptionReporter>(AnalyticsMemoryLabel, serverAddress, projectId);
    return reporter;
}

void ExceptionReporterManager::DestroyReporter()
{
    if (reporter != nullptr)
        DeleteLabelled(reporter, AnalyticsMemoryLabel);
    reporter = nullptr;
}

void ExceptionReporterManager::OnSessionState(int32_t state)
{
    switch (state) {
    case 0: DestroyReporter(); break;
    case 1: {
        const CoreString projectId = SystemReportValues::ProjectIdText();
        const AnalyticsManager* settings = AnalyticsManager::Get();
        if (!projectId.empty() && settings != nullptr && settings->exceptionReporting.enabled != 0)
            CreateReporter(settings->exceptionReporting.serverAddress, projectId);
        break;
    }
    case 2:
        if (reporter != nullptr)
            reporter->Flush();
        break;
    default: break;
    }
}

void ExceptionReporterManager::OnAnnouncement(int32_t state, uint32_t, uint32_t, uint32_t, uint32_t)
{
    if (ExceptionReporterManager* manager = Get())
        manager->OnSessionState(state);
}
