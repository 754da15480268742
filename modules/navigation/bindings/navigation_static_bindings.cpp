// The static navigation calls: area costs and names, the manager's settings and queries, and
// the mesh export. Without a manager the queries find nothing and the settings read their
// defaults.

#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/navigation/bindings/nav_path_object.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/bindings/navigation_script_classes.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_query_results.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"

// The script side declares these records once, with this layout.
static_assert(sizeof(NavHit) == 36 && offsetof(NavHit, position) == 0 && offsetof(NavHit, normal) == 12 &&
                  offsetof(NavHit, distance) == 24 && offsetof(NavHit, mask) == 28 && offsetof(NavHit, hit) == 32,
              "NavHit as the script side declares it");
// Four 4-byte fields fill bytes 0 to 15, then two 12-byte vectors start at 16 and 28 and end at
// 40. Moving a field stops the build here, before scripts could read the wrong bytes.
static_assert(sizeof(OffMeshLinkData) == 40 && offsetof(OffMeshLinkData, valid) == 0 &&
                  offsetof(OffMeshLinkData, activated) == 4 && offsetof(OffMeshLinkData, ownerInstanceId) == 8 &&
                  offsetof(OffMeshLinkData, linkType) == 12 && offsetof(OffMeshLinkData, startPosition) == 16 &&
                  offsetof(OffMeshLinkData, endPosition) == 28,
              "OffMeshLinkData as the script side declares it");

namespace {

// Every area cost 1, only the areas of the mask included.
NavQueryFilter MaskFilter(int32_t areaMask)
{
    NavQueryFilter filter;
    // The cast keeps the bits: a script mask of -1 becomes all 32 bits set and includes every
    // area, while 5 includes areas 0 and 2.
    filter.includeMask = static_cast<uint32_t>(areaMask);
    return filter;
}

// The 32 area costs of the settings (1 without them) and the mask.
NavQueryFilter CostFilter(int32_t areaMask)
{
    // Starting from the mask filter leaves usable costs in place when there are no settings. The
    // costs are copied, so a later SetAreaCost affects the next filter and not this one.
    NavQueryFilter filter = MaskFilter(areaMask);
    if (const NavAreaSettings* settings = GetNavAreaSettings())
        for (uint32_t area = 0; area < NavAreaSettings::AreaCount; ++area)
            filter.areaCost[area] = settings->GetAreaCost(area);
    return filter;
}

// Without the settings the cost is dropped silently.
void SetAreaCost(int32_t area, float cost)
{
    if (NavAreaSettings* settings = GetNavAreaSettings())
        settings->SetAreaCost(static_cast<uint32_t>(area), cost);
}

float GetAreaCost(int32_t area)
{
    const NavAreaSettings* settings = GetNavAreaSettings();
    // Without settings this answers 0, although a path filter built in that state works with a
    // cost of 1.
    return settings != nullptr ? settings->GetAreaCost(static_cast<uint32_t>(area)) : 0.0f;
}

int32_t GetAreaFromName(ScriptStringArg name)
{
    const NavAreaSettings* settings = GetNavAreaSettings();
    // A null name is turned away before it is converted. The script gets -1 for it, the same
    // answer as for missing settings.
    if (settings == nullptr || name.IsNull())
        return -1;
    std::string text;
    name.ToStdStringInto(text);
    return settings->GetAreaFromName(text);
}

// The name of an area; null outside 0..31 or without the settings.
ScriptStringPtr GetAreaName(int32_t area)
{
    const NavAreaSettings* settings = GetNavAreaSettings();
    // The sign is tested before the cast below, which would turn -1 into 4294967295.
    if (settings == nullptr || area < 0 || area >= int32_t(NavAreaSettings::AreaCount))
        return nullptr;
    const CoreString& name = settings->GetArea(static_cast<uint32_t>(area)).name;
    // The length is passed explicitly, so the text need not end in a zero. The script string is
    // made while the settings still hold the name.
    return ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size()));
}

// The script's prediction time is the manager's avoidance horizon. Without a manager the value is
// not remembered, and the getter goes on answering the default.
void SetAvoidancePredictionTime(float seconds)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidanceHorizon(seconds);
}

float GetAvoidancePredictionTime()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetAvoidanceHorizon() : NavMeshManager::DefaultAvoidanceHorizon;
}

// Sets the manager's path iteration budget. As with the prediction time, a value set without a
// manager is lost.
void SetPathfindingIterationsPerFrame(int32_t iterations)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathIterationBudget(iterations);
}

int32_t GetPathfindingIterationsPerFrame()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetPathIterationBudget() : NavMeshManager::DefaultPathIterationBudget;
}

void GetQueryExtents(Vector3f* extents)
{
    // The result is written in both cases, as zero extents when there is no manager, so the
    // caller's vector never keeps old contents.
    const NavMeshManager* manager = GetNavMeshManager();
    *extents = manager != nullptr ? manager->GetQueryExtents() : Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t GetAgentCount()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetAgentCount() : 0;
}

int32_t GetObstacleCount()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetObstacleCount() : 0;
}

int32_t GetOffMeshLinkCount()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetOffMeshLinkCount() : 0;
}

int32_t GetLoadedDataCount()
{
    const NavMeshManager* manager = GetNavMeshManager();
    // What scripts call loaded data is the manager's number of instances.
    return manager != nullptr ? manager->GetInstanceCount() : 0;
}

bool Raycast(const Vector3f* source, const Vector3f* target, NavHit* hit, int32_t areaMask)
{
    // Emptied before anything can fail, so a script that reuses its record does not see the
    // previous hit when there is no manager.
    hit->SetEmpty();
    const NavMeshManager* manager = GetNavMeshManager();
    // The test short-circuits: without a manager the answer is false and the hit stays empty. The
    // filter carries the mask but not the settings' area costs.
    return manager != nullptr && manager->Raycast(*hit, *source, *target, MaskFilter(areaMask));
}

bool FindClosestEdge(const Vector3f* source, NavHit* hit, int32_t areaMask)
{
    hit->SetEmpty();
    const NavMeshManager* manager = GetNavMeshManager();
    // As in Raycast, area costs play no part; the mask alone selects the areas.
    return manager != nullptr && manager->FindClosestEdge(*hit, *source, MaskFilter(areaMask));
}

bool SamplePosition(const Vector3f* source, NavHit* hit, float maxDistance, int32_t areaMask)
{
    hit->SetEmpty();
    const NavMeshManager* manager = GetNavMeshManager();
    // The manager takes the distance after the filter, the reverse of the script's argument order.
    return manager != nullptr && manager->SamplePosition(*hit, *source, MaskFilter(areaMask), maxDistance);
}

bool CalculatePath(const Vector3f* source, const Vector3f* target, int32_t areaMask, ScriptObjectPtr pathObject)
{
    // The path argument is checked before the manager is fetched, so a null path raises even when
    // there is no manager.
    NavPath& path = NavPathObject::PathArgumentOrThrow(pathObject);
    const NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr) {
        // The script may pass in a path that holds an earlier result. It is emptied and marked
        // invalid, so that a false answer does not leave an old route looking current.
        path.polygons.Resize(0);
        path.status = NavPathStatus::Invalid;
        return false;
    }
    // The manager answers a number, and zero or less counts as failure. This is the one query here
    // that weighs areas by their costs.
    return manager->CalculatePath(path, *source, *target, CostFilter(areaMask)) > 0;
}

// Hands back vertices and indices only; the areas are left out. Without a manager the
// triangulation stays empty and both arrays have length zero.
void Triangulate(ScriptArrayPtr* vertices, ScriptArrayPtr* indices)
{
    NavTriangulation triangulation;
    if (const NavMeshManager* manager = GetNavMeshManager())
        manager->CalculateTriangulation(triangulation);
    *vertices = NavigationScript::MakeVectorArray(triangulation.vertices.Data(), triangulation.vertices.Size());
    *indices = NavigationScript::MakeInt32Array(triangulation.indices.Data(), triangulation.indices.Size());
}

ScriptObjectPtr CalculateTriangulation()
{
    NavTriangulation triangulation;
    if (const NavMeshManager* manager = GetNavMeshManager())
        manager->CalculateTriangulation(triangulation);
    // The same data as Triangulate with the areas added, as one object. The native triangulation
    // is a local, so the builder has to copy its contents.
    return NavigationScript::MakeTriangulation(triangulation);
}

#define NAV_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Navigation::" name)

// The string is what the script side looks up, and it may differ from the function's name:
// RaycastInternal leads to Raycast, and the other queries with that ending work the same way.
const NativeCallBinding Entries[] = {
    NAV_ENTRY("SetAreaCost", SetAreaCost),
    NAV_ENTRY("GetAreaCost", GetAreaCost),
    NAV_ENTRY("GetAreaFromName", GetAreaFromName),
    NAV_ENTRY("GetAreaName", GetAreaName),
    NAV_ENTRY("SetAvoidancePredictionTime", SetAvoidancePredictionTime),
    NAV_ENTRY("GetAvoidancePredictionTime", GetAvoidancePredictionTime),
    NAV_ENTRY("SetPathfindingIterationsPerFrame", SetPathfindingIterationsPerFrame),
    NAV_ENTRY("GetPathfindingIterationsPerFrame", GetPathfindingIterationsPerFrame),
    NAV_ENTRY("GetQueryExtents", GetQueryExtents),
    NAV_ENTRY("GetAgentCount", GetAgentCount),
    NAV_ENTRY("GetObstacleCount", GetObstacleCount),
    NAV_ENTRY("GetOffMeshLinkCount", GetOffMeshLinkCount),
    NAV_ENTRY("GetLoadedDataCount", GetLoadedDataCount),
    NAV_ENTRY("RaycastInternal", Raycast),
    NAV_ENTRY("FindClosestEdgeInternal", FindClosestEdge),
    NAV_ENTRY("SamplePositionInternal", SamplePosition),
    NAV_ENTRY("CalculatePathInternal", CalculatePath),
    NAV_ENTRY("Triangulate", Triangulate),
    NAV_ENTRY("CalculateTriangulation", CalculateTriangulation),
    NativeCallBinding::EndMark(),
};

#undef NAV_ENTRY

}  // namespace

// The end mark is part of the span, as registration relies on it to stop.
std::span<const NativeCallBinding> NavigationBindings::StaticEntries() { return Entries; }

// Adds up what the five calls report. A table left out here would never be registered, even though
// its accessor exists.
uint32_t NavigationBindings::RegisterAll()
{
    uint32_t count = RegisterNativeCallTable(StaticEntries());
    count += RegisterNativeCallTable(PathEntries());
    count += RegisterNativeCallTable(AgentEntries());
    count += RegisterNativeCallTable(ObstacleEntries());
    count += RegisterNativeCallTable(OffMeshLinkEntries());
    return count;
}
