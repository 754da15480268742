#include "modules/web/analytics/analytics_classes.h"

#include "modules/web/analytics/analytics_events_manager.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_store_manager.h"
#include "modules/web/analytics/exception_reporter_manager.h"

void AnalyticsClasses::Register()
{
    AnalyticsStoreManager::RegisterClass();
    AnalyticsEventsManager::RegisterClass();
    AnalyticsManager::RegisterClass();
    ExceptionReporterManager::RegisterClass();
}

void AnalyticsClasses::RegisterTransfers()
{
    AnalyticsStoreManager::RegisterTransfers();
    AnalyticsEventsManager::RegisterTransfers();
    AnalyticsManager::RegisterTransfers();
    ExceptionReporterManager::RegisterTransfers();
}
