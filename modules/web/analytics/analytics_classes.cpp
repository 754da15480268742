#include "modules/web/analytics/analytics_classes.h"

#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_store_manager.h"

void AnalyticsClasses::Register()
{
    AnalyticsStoreManager::RegisterClass();
    AnalyticsManager::RegisterClass();
}

void AnalyticsClasses::RegisterTransfers()
{
    AnalyticsStoreManager::RegisterTransfers();
    AnalyticsManager::RegisterTransfers();
}
