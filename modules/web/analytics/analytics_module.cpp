#include "modules/web/analytics/analytics_module.h"

#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "modules/web/analytics/analytics_classes.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/analytics_session_tracker.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/exception_reporter.h"
#include "modules/web/analytics/system_report.h"
#include "modules/web/analytics/system_report_values.h"
#include "modules/web/bindings/analytics_bindings.h"

namespace AnalyticsModule {

void StaticInit()
{
    AnalyticsClasses::Register();
    ExceptionReporter::InstallLogListener();
    SystemReportHolder::RegisterInitialisation();
    ConfigValues::SetNotifier(&AnalyticsBindings::NotifyValuesUpdated);
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&AnalyticsBindings::RegisterModuleCalls);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&AnalyticsBindings::RegisterEventCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&AnalyticsClasses::RegisterTransfers);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void FillSessionEnvironment()
{
    namespace Values = SystemReportValues;
    AnalyticsSession& session = AnalyticsSession::Get();
    session.projectId = Values::ProjectIdText();
    session.projectGuid = Values::ProjectGuidText();
    AnalyticsEnvironment& environment = session.environment;
    environment.engineVersion = Values::EngineVersionText();
    environment.appVersion = Values::AppVersionText();
    environment.platformName = Values::PlatformNameText();
    environment.platformNumber = Values::RuntimePlatformNumber();
    environment.systemText = Values::SystemInfoText3();
    environment.buildFlag = Values::BuildFlag();
    AnalyticsSessionTracker::PingSettings& ping = AnalyticsSessionTracker::Ping();
    ping.systemText = Values::SystemInfoText1();
    ping.otherText = Values::SystemInfoText3();
    ping.projectId = session.projectId;
}

void OnManagersLoaded()
{
    // A project without analytics settings never starts a session: no tracker, nothing
    // stored in the preferences.
    if (AnalyticsManager::Get() == nullptr)
        return;
    FillSessionEnvironment();
    AnalyticsSessionTracker::EnsureInstance();
}

// The analytics manager is among the managers that start-up phase 2 loads after graphics and
// managers are announced ready (list 12), so the tracker is made once the phase has ended.
void Initialise() { GlobalCallbacks::Get().Register<GlobalList::Phase2Done>(&OnManagersLoaded); }

void Shutdown()
{
    GlobalCallbacks::Get().Unregister<GlobalList::Phase2Done>(&OnManagersLoaded);
    AnalyticsSessionTracker::DestroyInstance();
    AnalyticsSession::DestroyInstance();
}

}  // namespace AnalyticsModule
