#include "modules/web/analytics/analytics_manager.h"

#include <atomic>

#include "core/hash/guid.h"
#include "core/services/preferences.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {
std::atomic<AnalyticsManager::ProjectUserIdReader> projectUserIdReader{nullptr};
}  // namespace

void AnalyticsManager::RegisterClass()
{
    RegisterNativeClass<AnalyticsManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void AnalyticsManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnalyticsManager>::routines);
}

AnalyticsManager::AnalyticsManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) { AttachModules(); }

AnalyticsManager::~AnalyticsManager() { modules.clear(); }

AnalyticsManager* AnalyticsManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<AnalyticsManager*>(manager)
                                                                    : nullptr;
}

void AnalyticsManager::SetProjectUserIdReader(ProjectUserIdReader reader)
{
    projectUserIdReader.store(reader, std::memory_order_release);
}

void AnalyticsManager::AttachModules()
{
    enabled = 0;
    useCustomAddresses = 0;
    for (ServiceSettings* record : std::initializer_list<ServiceSettings*>{&exceptionReporting, &simpleService,
                                                                            &addressService, &extendedService}) {
        modules.push_back(record);
        record->Attach(*this);
    }
}

void AnalyticsManager::Disable()
{
    enabled = 0;
    for (ServiceSettings* record : modules)
        record->Disable();
}

CoreString AnalyticsManager::GetUserId()
{
    if (!userId.empty())
        return userId;
    userId = Preferences::GetText(UserIdKey, "");
    if (!userId.empty() && userId != InvalidUserId)
        return userId;
    const ProjectUserIdReader reader = projectUserIdReader.load(std::memory_order_acquire);
    userId = reader != nullptr ? reader() : CoreString();
    if (userId.empty()) {
        Hash128 guid;
        CreateGuid(guid);
        userId = guid.ToGuidString();
    }
    Preferences::SetText(UserIdKey, userId.c_str());
    return userId;
}
