/*
 * Keeps the area table in a fixed array and passes it through storedAreas only while it is
 * transferred. FillStoredAreas copies the array out before a read or write, and AfterFieldsRead
 * copies the records back. A cost set at run time goes into the table and then on to the
 * navigation manager, if there is one.
 */
#include "modules/navigation/nav_area_settings.h"

#include "core/log/report.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void NavAreaSettings::RegisterClass()
{
    RegisterNativeClass<NavAreaSettings, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot]);
}

void NavAreaSettings::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NavAreaSettings>::routines);
}

NavAreaSettings::NavAreaSettings(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

// The slot hands back a general object, so its type is checked before the cast; an empty slot and
// an object of another type both give null.
NavAreaSettings* GetNavAreaSettings()
{
    NativeObject* object = GetGlobalManager(NavAreaSettings::GlobalManagerSlot);
    return object != nullptr && object->IsDerivedFrom(NavAreaSettings::typeRecord)
               ? static_cast<NavAreaSettings*>(object)
               : nullptr;
}

void NavAreaSettings::WillDestroy()
{
    GlobalManagerTable::RemoveManager(this);
    GlobalManager::WillDestroy();
}

void NavAreaSettings::Reset()
{
    GlobalManager::Reset();
    // Every area is first set to an unnamed one of cost 1, so names and costs from before the
    // reset do not survive in areas 3 to 31.
    for (NavArea& area : areas) {
        area.name.clear();
        area.cost = 1.0f;
    }
    areas[0].name = DefaultArea0Name;
    areas[1].name = DefaultArea1Name;
    areas[2].name = DefaultArea2Name;
    areas[2].cost = DefaultArea2Cost;
}

float NavAreaSettings::GetAreaCost(uint32_t area) const
{
    if (area >= AreaCount) {
        ReportAt("The navigation area index must be below 32.", ReportMode::Error);
        return 0.0f;
    }
    return areas[area].cost;
}

void NavAreaSettings::SetAreaCost(uint32_t area, float cost)
{
    if (area >= AreaCount) {
        ReportAt("The navigation area index must be below 32.", ReportMode::Error);
        return;
    }
    // The table is updated even when no manager exists to receive the cost.
    areas[area].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(static_cast<int32_t>(area), cost);
}

int32_t NavAreaSettings::GetAreaFromName(std::string_view name) const
{
    // Real names are searched before the legacy one. A project that has itself named area 5
    // "Regular" gets 5 without a warning.
    for (uint32_t area = 0; area < AreaCount; ++area)
        if (std::string_view(areas[area].name) == name)
            return static_cast<int32_t>(area);
    if (name == LegacyArea0Name) {
        ReportAt("The navigation area name \"Regular\" is deprecated and means area 0.", ReportMode::Warning);
        return 0;
    }
    return -1;
}

void NavAreaSettings::FillStoredAreas()
{
    storedAreas.assign(areas, areas + AreaCount);
}

void NavAreaSettings::AfterFieldsRead()
{
    const size_t count = storedAreas.size() < AreaCount ? storedAreas.size() : AreaCount;
    for (size_t area = 0; area < count; ++area)
        areas[area] = storedAreas[area];
    storedAreas.clear();
    // Only the exact legacy name is replaced; any other stored name for area 0 is kept.
    if (areas[0].name == LegacyArea0Name)
        areas[0].name = DefaultArea0Name;
}
