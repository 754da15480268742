// The navigation manager's obstacle and off-mesh link component registries and the link
// services the components build their mesh links through.

#include "core/log/report.h"
#include "modules/navigation/carving/nav_carving.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/off_mesh_link.h"
#include "objects/entity.h"

// ---- Registries -------------------------------------------------------------------------

void NavMeshManager::WarnAgentAndObstacle(const Entity* entity)
{
    // The manager index decides enabled state here: -1 means the component sits on the entity
    // without being registered, so an agent or obstacle that is merely present raises no warning.
    if (entity == nullptr)
        return;
    const auto* agent = static_cast<const NavAgent*>(entity->QueryComponentByTypeRange(NavAgent::typeRecord));
    const auto* obstacle =
        static_cast<const NavObstacle*>(entity->QueryComponentByTypeRange(NavObstacle::typeRecord));
    if (agent == nullptr || obstacle == nullptr || agent->GetManagerIndex() == -1 ||
        obstacle->GetManagerIndex() == -1)
        return;
    ReportAt("A navigation agent and a navigation obstacle should not both be enabled on one object.",
             ReportMode::Warning, entity->GetInstanceId());
}

// The index is set before the warning check runs, because WarnAgentAndObstacle ignores an obstacle
// whose manager index is still -1.
void NavMeshManager::RegisterObstacle(NavObstacle& obstacle)
{
    obstacle.SetManagerIndex(static_cast<int32_t>(obstacles.Size()));
    NavObstacleEntry entry;
    entry.obstacle = &obstacle;
    obstacles.PushBack(entry);
    WarnAgentAndObstacle(obstacle.GetEntity());
}

// Removal swaps the last entry into the hole, so registry order is not kept and the moved obstacle
// must be told its new index. With four entries, removing index 1 moves entry 3 to slot 1 and
// shrinks the table to three.
void NavMeshManager::UnregisterObstacle(int32_t& managerIndex)
{
    const uint32_t index = static_cast<uint32_t>(managerIndex);
    if (managerIndex < 0 || index >= obstacles.Size())
        return;
    NavObstacleEntry& entry = obstacles[index];
    // Both handles are given back before the swap below overwrites this entry; afterwards nothing
    // would remember them.
    if (entry.carveHandle != -1 && carving != nullptr)
        carving->RemoveObstacle(entry.carveHandle);
    if (entry.crowdHandle != -1 && crowd != nullptr)
        crowd->RemoveObstacle(entry.crowdHandle);
    const uint32_t last = obstacles.Size() - 1;
    obstacles[index] = obstacles[last];
    obstacles[index].obstacle->SetManagerIndex(managerIndex);
    obstacles.Resize(last);
    // This must come last. When the removed entry is itself the last one, the swap writes its old
    // index back into it, and the caller's index has to end as -1.
    managerIndex = -1;
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link)
{
    link.SetManagerIndex(static_cast<int32_t>(offMeshLinks.Size()));
    offMeshLinks.PushBack(&link);
}

// Uses the same swap with the last element as the obstacles. An index of -1 returns early, so a
// second call after a removal does nothing.
void NavMeshManager::UnregisterOffMeshLink(int32_t& managerIndex)
{
    const uint32_t index = static_cast<uint32_t>(managerIndex);
    if (managerIndex < 0 || index >= offMeshLinks.Size())
        return;
    const uint32_t last = offMeshLinks.Size() - 1;
    offMeshLinks[index] = offMeshLinks[last];
    offMeshLinks[index]->SetManagerIndex(managerIndex);
    offMeshLinks.Resize(last);
    managerIndex = -1;
}

// ---- Off-mesh link services -------------------------------------------------------------

NavPolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t owner,
                                          bool biDirectional, uint8_t area)
{
    // The area bound also keeps the shift that makes the flags within the mask.
    if (mesh == nullptr || area >= OffMeshLink::AreaCount)
        return 0;
    NavOffMeshLinkParams link;
    link.start = start;
    link.end = end;
    link.width = params.agentRadius;
    link.costOverride = NavNoCostOverride;
    link.direction = biDirectional ? 1 : 0;
    // The flags hold one bit for the area, which query filters can match: area 3 gives 8.
    link.flags = 1u << area;
    link.area = area;
    link.linkType = 0;
    link.owner = owner;
    return mesh->AddOffMeshLink(link);
}

void NavMeshManager::SetOffMeshLinkActivated(NavPolyRef ref, bool activated)
{
    if (mesh == nullptr)
        return;
    // A link that is off has flags 0 but keeps its area, so switching it on can rebuild the bit
    // from the area: area 3 gives 8 again. A link already in the wanted state is not written.
    uint32_t flags = 0;
    uint32_t area = 0;
    mesh->GetPolyUserValueAndArea(ref, &flags, &area);
    if (flags != 0 && !activated)
        mesh->SetOffMeshLinkUserValue(ref, 0);
    else if (flags == 0 && activated)
        mesh->SetOffMeshLinkUserValue(ref, 1u << (area & 31u));
}

void NavMeshManager::SetOffMeshLinkCost(NavPolyRef ref, float cost)
{
    if (mesh != nullptr)
        mesh->SetOffMeshLinkCostOverride(ref, cost);
}

void NavMeshManager::RemoveOffMeshLink(NavPolyRef ref)
{
    if (mesh != nullptr)
        mesh->RemoveOffMeshLink(ref);
}

bool NavMeshManager::GetOffMeshLinkEnds(NavPolyRef ref, Vector3f& start, Vector3f& end, float& width) const
{
    // On false the three outputs are left as the caller passed them.
    const NavOffMeshLink* link = mesh != nullptr ? mesh->GetOffMeshLinkByRef(ref) : nullptr;
    if (link == nullptr)
        return false;
    start = link->ends[0].pos;
    end = link->ends[1].pos;
    width = link->width;
    return true;
}

bool NavMeshManager::IsOffMeshLinkOccupied(NavPolyRef ref) const
{
    return crowd != nullptr && crowd->IsLinkOccupied(ref);
}
