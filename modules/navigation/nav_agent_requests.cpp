// The requests and queries scripts make through an agent: destinations and paths, the path's
// state, positions and velocities, off-mesh links and the spatial queries with the agent's
// filter. Each forwards to the agent's crowd slot or to the manager.

#include <cmath>
#include <limits>

#include "core/log/report.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/off_mesh_link.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// Returned in place of a distance or a destination when the agent has no crowd slot, so the answer
// cannot be confused with a finite one.
constexpr float Infinity = std::numeric_limits<float>::infinity();

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The end of the part of a path the agent can follow: from the agent's polygon (or the path's
// first when the agent's is not on it) as long as a link joins each polygon to the next. A
// polygon no link reaches from its predecessor, and every one after it, is left out.
uint32_t FollowableEnd(const NavMeshQuery& query, const NavPolyRef* polygons, uint32_t count, NavPolyRef current)
{
    // The count must be at least 1, which SetPath ensures, because start + 1 would otherwise lie
    // past the end. For polygons A, B, C, D with the agent on B and no link from C to D, start is
    // 1, the step from B to C succeeds, the step from C to D fails and 3 is returned. A stays in
    // the kept part although it lies behind the agent.
    uint32_t start = 0;
    while (start < count && polygons[start] != current)
        ++start;
    if (start == count)
        start = 0;
    uint32_t end = start + 1;
    // Only the success of the portal lookup matters here, so both end point outputs are null.
    while (end < count && NavStatusSucceeded(query.GetPortalPoints(polygons[end - 1], polygons[end], nullptr, nullptr)))
        ++end;
    return end;
}

}  // namespace

// A failure is reported as an error against this agent's instance, and the caller then returns its
// own fallback. Getters such as HasPath make the same two tests without reporting, so they can be
// called on an agent that is not placed yet.
bool NavAgent::RequireCrowd() const
{
    if (crowdHandle != -1 && GetCrowd() != nullptr)
        return true;
    ReportAt("This request needs an active navigation agent placed on a navigation mesh.", ReportMode::Error,
             GetInstanceId());
    return false;
}

// Returns where the transform's origin must be for its local point (0, offset, 0) to land on
// world, with the present rotation and scale included. With offset -1, no rotation and unit scale,
// world (3, 0, 4) gives (3, 1, 4).
Vector3f NavAgent::PositionForFootAt(Transform& transform, const Vector3f& world, float offset) const
{
    return world - (transform.TransformPoint(Vector3f(0.0f, offset, 0.0f)) - transform.GetPosition());
}

// Callers must have checked the crowd slot, since the crowd is used here without a test. The point
// placed on the simulated position lies baseOffset below the transform's origin, matching the
// conversion in GetNextPosition. With GetUpdatePosition off the transform is left where it is.
void NavAgent::FollowSimulatedPosition()
{
    Transform* transform = GetTransform();
    if (transform != nullptr && GetUpdatePosition())
        transform->MoveLocalPointTo(GetCrowd()->GetAgent(crowdHandle).position, Vector3f(0.0f, -baseOffset, 0.0f));
}

// ---- Destination and path control -------------------------------------------------------

bool NavAgent::SetDestination(const Vector3f& position)
{
    return RequireCrowd() && GetCrowd()->RequestMoveTarget(crowdHandle, position);
}

// The missing slot is answered silently with infinity in all three components, so a caller should
// test for that before doing arithmetic with the result.
Vector3f NavAgent::GetDestination() const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return Vector3f(Infinity, Infinity, Infinity);
    return GetCrowd()->GetAgentDestination(crowdHandle);
}

// True means that the corridor now ends on the last polygon of the path given. False does not mean
// that nothing changed: an invalid or empty path clears the current one first, and a shortened
// path is still followed while the result is normally false.
bool NavAgent::SetPath(const NavPath& path)
{
    if (!RequireCrowd())
        return false;
    Crowd* crowd = GetCrowd();
    const uint32_t count = path.polygons.Size();
    if (path.status == NavPathStatus::Invalid || count == 0) {
        crowd->ResetPath(crowdHandle);
        return false;
    }
    // A path whose tail no link reaches (a tile changed since it was found, or a path put
    // together by hand) is followed as far as it goes, as a partial path towards the point of
    // its last reachable polygon nearest the target.
    const NavMeshQuery* query = GetNavMeshManager()->GetQuery();
    uint32_t usable = count;
    Vector3f target = path.target;
    // Without a query the links cannot be tested, and the path goes to the crowd whole with its
    // own target.
    if (query != nullptr) {
        // The link test begins at the agent's polygon, so a broken link behind the agent does not
        // shorten the path.
        usable = FollowableEnd(*query, path.polygons.Data(), count, crowd->GetAgent(crowdHandle).corridor.FirstPoly());
        if (usable < count)
            query->ClosestPointOnPoly(path.polygons[usable - 1], path.target, &target);
    }
    // The path counts as partial if it was shortened here or was already partial when it was
    // found. A complete path of five polygons with usable at 3 is handed over as three polygons
    // with the partial argument true.
    crowd->SetAgentPath(crowdHandle, path.source, target, path.polygons.Data(), static_cast<int>(usable),
                        usable < count || path.status == NavPathStatus::Partial);
    const PathCorridor& corridor = crowd->GetAgent(crowdHandle).corridor;
    return corridor.Length() > 0 && corridor.LastPoly() == path.polygons[count - 1];
}

// Takes the path from the crowd's corridor as it stands now, so source is the corridor's current
// position and not necessarily the source of a path given earlier to SetPath.
void NavAgent::CopyPath(NavPath& path) const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr) {
        path.polygons.Resize(0);
        path.status = NavPathStatus::Invalid;
        return;
    }
    const PathCorridor& corridor = GetCrowd()->GetAgent(crowdHandle).corridor;
    const uint32_t count = static_cast<uint32_t>(corridor.Length());
    // When the polygon list cannot be sized, the path is emptied and marked invalid, so old
    // polygons are never left paired with a new state.
    if (!path.SetPolygonCount(count)) {
        path.polygons.Resize(0);
        path.status = NavPathStatus::Invalid;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        path.polygons[i] = corridor.Path()[i];
    path.target = corridor.Target();
    path.source = corridor.Position();
    // Validity is tested before the partial flag, so a corridor that is both invalid and partial
    // is reported as invalid. GetPathStatus uses the same order, and the two should stay in step.
    if (!corridor.IsValid())
        path.status = NavPathStatus::Invalid;
    else
        path.status = (corridor.Flags() & PathCorridor::FlagPartial) != 0 ? NavPathStatus::Partial
                                                                          : NavPathStatus::Complete;
}

// Searches from the corridor's position with the agent's own filter and writes only to path; the
// agent's current route is not replaced. A target with a NaN or infinite component gives 0 without
// a report, whereas a missing crowd slot is reported.
int32_t NavAgent::CalculatePath(const Vector3f& target, NavPath& path) const
{
    if (!RequireCrowd() || !IsFinite(target))
        return 0;
    const NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return 0;
    Crowd* crowd = GetCrowd();
    return manager->CalculatePath(path, crowd->GetAgent(crowdHandle).corridor.Position(), target,
                                  crowd->GetAgentFilter(crowdHandle));
}

void NavAgent::ResetPath()
{
    if (RequireCrowd())
        GetCrowd()->ResetPath(crowdHandle);
}

void NavAgent::Stop()
{
    if (RequireCrowd())
        GetCrowd()->SetAgentStopped(crowdHandle, true);
}

void NavAgent::Resume()
{
    if (RequireCrowd())
        GetCrowd()->SetAgentStopped(crowdHandle, false);
}

// ---- Path state -------------------------------------------------------------------------

bool NavAgent::HasPath() const { return crowdHandle != -1 && GetCrowd() != nullptr && GetCrowd()->HasPath(crowdHandle); }

bool NavAgent::IsPathPending() const
{
    return crowdHandle != -1 && GetCrowd() != nullptr &&
           (GetCrowd()->GetAgent(crowdHandle).flags & CrowdAgentFlags::PathPending) != 0;
}

bool NavAgent::IsPathStale() const
{
    return crowdHandle != -1 && GetCrowd() != nullptr && GetCrowd()->GetAgent(crowdHandle).corridor.IsStale();
}

NavPathStatus NavAgent::GetPathStatus() const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return NavPathStatus::Invalid;
    const PathCorridor& corridor = GetCrowd()->GetAgent(crowdHandle).corridor;
    if (!corridor.IsValid())
        return NavPathStatus::Invalid;
    return (corridor.Flags() & PathCorridor::FlagPartial) != 0 ? NavPathStatus::Partial : NavPathStatus::Complete;
}

// Unlike the other path state getters, this one reports an error when the agent has no crowd slot,
// and then answers infinity.
float NavAgent::GetRemainingDistance() const
{
    if (!RequireCrowd())
        return Infinity;
    return GetCrowd()->GetAgentRemainingDistance(crowdHandle);
}

uint32_t NavAgent::GetCurrentAreaMask() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    Crowd* crowd = GetCrowd();
    if (crowdHandle == -1 || crowd == nullptr || manager == nullptr || manager->GetMesh() == nullptr)
        return 0;
    const CrowdAgent& agent = crowd->GetAgent(crowdHandle);
    // While the agent crosses a link, the area is that of the link recorded in the crossing state.
    // Otherwise it is the area of the corridor's first polygon.
    const NavPolyRef ref = agent.agentState == CrowdAgentState::OnOffMeshLink
                               ? crowd->GetAgentOffMeshState(crowdHandle).linkRef
                               : agent.corridor.FirstPoly();
    return manager->GetMesh()->GetPolyUserValue(ref);
}

// ---- Positions and velocities -----------------------------------------------------------

Vector3f NavAgent::GetNextPosition() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return Vector3f();
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return transform->GetPosition();
    // The crowd stores the position baseOffset below the transform's origin, so it is converted
    // back before being returned. With GetUpdatePosition off the result can differ from the
    // transform's actual position.
    return PositionForFootAt(*transform, GetCrowd()->GetAgent(crowdHandle).position, -baseOffset);
}

void NavAgent::SetNextPosition(const Vector3f& position)
{
    Transform* transform = GetTransform();
    if (crowdHandle == -1 || GetCrowd() == nullptr || transform == nullptr)
        return;
    // The reverse of the conversion in GetNextPosition. With baseOffset 1, no rotation and unit
    // scale, position (3, 5, 4) becomes foot (3, 4, 4).
    const Vector3f foot = position + (transform->TransformPoint(Vector3f(0.0f, -baseOffset, 0.0f)) -
                                      transform->GetPosition());
    GetCrowd()->MoveAgent(crowdHandle, foot);
    // Must follow MoveAgent, because it reads the position back from the crowd instead of using
    // the one requested.
    FollowSimulatedPosition();
}

void NavAgent::Move(const Vector3f& offset)
{
    if (!RequireCrowd())
        return;
    Crowd* crowd = GetCrowd();
    // The offset is a plain translation, so it is added directly to the simulated position and
    // needs no baseOffset conversion.
    crowd->MoveAgent(crowdHandle, crowd->GetAgent(crowdHandle).position + offset);
    FollowSimulatedPosition();
}

Vector3f NavAgent::GetSteeringTarget() const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr) {
        Transform* transform = GetTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f();
    }
    return GetCrowd()->GetAgentSteeringTarget(crowdHandle);
}

// Without a crowd slot this falls back to GetNextPosition, which in that case is the transform's
// own position, or a default vector when there is no transform.
Vector3f NavAgent::GetPathEndPosition() const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return GetNextPosition();
    return GetCrowd()->GetAgent(crowdHandle).corridor.Target();
}

Vector3f NavAgent::GetVelocity() const
{
    // After each update the crowd keeps the observed velocity in the previous-position slot.
    return crowdHandle != -1 && GetCrowd() != nullptr ? GetCrowd()->GetAgent(crowdHandle).previousPosition
                                                      : Vector3f();
}

void NavAgent::SetVelocity(const Vector3f& velocity)
{
    if (crowdHandle != -1 && GetCrowd() != nullptr)
        GetCrowd()->SetAgentVelocity(crowdHandle, velocity);
}

Vector3f NavAgent::GetDesiredVelocity() const
{
    return crowdHandle != -1 && GetCrowd() != nullptr ? GetCrowd()->GetAgent(crowdHandle).newVelocity : Vector3f();
}

// ---- Off-mesh links ---------------------------------------------------------------------

bool NavAgent::IsOnOffMeshLink() const
{
    return crowdHandle != -1 && GetCrowd() != nullptr &&
           GetCrowd()->GetAgent(crowdHandle).agentState == CrowdAgentState::OnOffMeshLink;
}

// Fills in only what the mesh knows about the link and leaves both end points to the caller, as
// the two callers take them from different sources. A null manager, mesh or link gives back the
// default record, which callers recognise by valid being 0.
OffMeshLinkData NavAgent::DescribeLink(NavPolyRef ref) const
{
    OffMeshLinkData data;
    const NavMeshManager* manager = GetNavMeshManager();
    const NavMesh* mesh = manager != nullptr ? manager->GetMesh() : nullptr;
    const NavOffMeshLink* link = mesh != nullptr ? mesh->GetOffMeshLinkByRef(ref) : nullptr;
    if (link == nullptr)
        return data;
    data.valid = 1;
    data.activated = link->flags != 0 ? 1 : 0;
    data.ownerInstanceId = link->owner;
    data.linkType = link->linkType;
    return data;
}

OffMeshLinkData NavAgent::GetCurrentOffMeshLinkData() const
{
    if (!IsOnOffMeshLink())
        return OffMeshLinkData();
    const CrowdOffMeshState& state = GetCrowd()->GetAgentOffMeshState(crowdHandle);
    OffMeshLinkData data = DescribeLink(state.linkRef);
    if (data.valid != 0) {
        // The ends come from the state of the crossing in progress, not from a new lookup in the
        // mesh as in GetNextOffMeshLinkData.
        data.startPosition = state.linkStart;
        data.endPosition = state.linkEnd;
    }
    return data;
}

OffMeshLinkData NavAgent::GetNextOffMeshLinkData() const
{
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return OffMeshLinkData();
    const PathCorridor& corridor = GetCrowd()->GetAgent(crowdHandle).corridor;
    if (!corridor.IsValid())
        return OffMeshLinkData();
    // A link at the corridor's start is the one being crossed, not the next one.
    for (int i = 1; i < corridor.Length(); ++i) {
        const NavPolyRef ref = corridor.Path()[i];
        if (!NavRefIsOffMesh(ref))
            continue;
        OffMeshLinkData data = DescribeLink(ref);
        if (data.valid == 0)
            return OffMeshLinkData();
        const NavMesh* mesh = GetNavMeshManager()->GetMesh();
        // The polygon before the link is passed along with it. It always exists because the scan
        // starts at index 1. The first link found settles the answer: if its ends cannot be
        // obtained, later links are not tried.
        const NavStatus status =
            mesh->GetOffMeshLinkEndPoints(corridor.Path()[i - 1], ref, &data.startPosition, &data.endPosition);
        if ((status & NavFailure) != 0)
            return OffMeshLinkData();
        return data;
    }
    return OffMeshLinkData();
}

void NavAgent::CompleteOffMeshLink()
{
    if (RequireCrowd())
        GetCrowd()->CompleteOffMeshLink(crowdHandle, true);
}

// Works as a pair of calls made while the agent is on a link. The deactivating call records the
// link and its owner; the activating call acts on that record, not on a fresh lookup of the
// current link, and then clears it. The deactivating call therefore has to come first.
void NavAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (!IsOnOffMeshLink())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetMesh() == nullptr)
        return;
    if (!activated) {
        rememberedLinkRef = GetCrowd()->GetAgentOffMeshState(crowdHandle).linkRef;
        int32_t owner = 0;
        manager->GetMesh()->GetOffMeshLinkOwner(rememberedLinkRef, &owner);
        linkOwnerRef.instanceId = owner;
    }
    // The owner is kept as an instance id and looked up on each call, not held as a pointer
    // between the two. An owner that is an OffMeshLink component switches itself; for anything
    // else the manager switches the link by its reference.
    NativeObject* owner = linkOwnerRef.Dereference();
    if (owner != nullptr && owner->IsDerivedFrom(OffMeshLink::typeRecord))
        static_cast<OffMeshLink*>(owner)->SetActivated(activated);
    else
        manager->SetOffMeshLinkActivated(rememberedLinkRef, activated);
    if (activated) {
        linkOwnerRef = ObjectRef{};
        rememberedLinkRef = 0;
    }
}

// ---- Spatial queries with the agent's filter --------------------------------------------

bool NavAgent::Raycast(const Vector3f& target, NavHit& hit) const
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (!RequireCrowd() || manager == nullptr)
        return false;
    Crowd* crowd = GetCrowd();
    return manager->Raycast(hit, crowd->GetAgent(crowdHandle).corridor.Position(), target,
                            crowd->GetAgentFilter(crowdHandle));
}

bool NavAgent::FindClosestEdge(NavHit& hit) const
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (!RequireCrowd() || manager == nullptr)
        return false;
    Crowd* crowd = GetCrowd();
    return manager->FindClosestEdge(hit, crowd->GetAgent(crowdHandle).corridor.Position(),
                                    crowd->GetAgentFilter(crowdHandle));
}

bool NavAgent::SampleAlongPath(uint32_t areaMask, float maxDistance, NavHit& hit) const
{
    // Walks the agent's corner points with one raycast per segment until something blocks it or
    // maxDistance is used up. True means blocked; false means that the walk ended freely.
    const NavMeshManager* manager = GetNavMeshManager();
    if (!RequireCrowd() || manager == nullptr || manager->GetMesh() == nullptr)
        return false;
    Crowd* crowd = GetCrowd();
    const CrowdAgent& agent = crowd->GetAgent(crowdHandle);
    // Completes a result without a raycast, at zero distance and with no normal. Its return value
    // mirrors the hit flag, so callers can return it directly.
    auto stopAt = [&](const Vector3f& position, int32_t hitFlag) {
        hit.position = position;
        hit.normal = Vector3f();
        hit.distance = 0.0f;
        hit.mask = GetCurrentAreaMask();
        hit.hit = hitFlag;
        return hitFlag != 0;
    };
    // The negated comparison also stops a NaN distance here, which maxDistance <= 0 would let
    // through.
    if (agent.cornerCount == 0 || !(maxDistance > 0.0f))
        return stopAt(agent.position, 0);

    // The filter is a copy, so narrowing its mask for this query leaves the agent's own filter as
    // it was. If the polygon underfoot already fails the narrowed filter, the result is a hit at
    // the starting position.
    NavQueryFilter filter = crowd->GetAgentFilter(crowdHandle);
    filter.includeMask &= areaMask;
    Vector3f previous = agent.corridor.Position();
    if (!filter.Passes(manager->GetMesh()->GetPolyUserValue(agent.corridor.FirstPoly())))
        return stopAt(previous, 1);

    float travelled = 0.0f;
    for (int c = 0; c < agent.cornerCount; ++c) {
        const Vector3f& corner = agent.cornerPoints[c];
        const float segment = Magnitude(corner - previous);
        const float remaining = maxDistance - travelled;
        const bool last = segment >= remaining;
        // Cuts the final segment at the distance limit. With maxDistance 5 and segments of 3 and
        // 4, the first is walked whole, 2 remains, and the second ends 2 / 4 = 0.5 of the way to
        // its corner.
        const Vector3f end = last ? previous + (corner - previous) * (remaining / segment) : corner;
        if (manager->Raycast(hit, previous, end, filter)) {
            // The raycast measures from the start of its own segment, so the length of the earlier
            // segments is added to give the distance along the path.
            hit.distance += travelled;
            return true;
        }
        if (last) {
            hit.distance = maxDistance;
            return false;
        }
        travelled += segment;
        previous = corner;
    }
    return false;
}

void NavAgent::SetAreaCost(uint32_t area, float cost)
{
    // Tested before the crowd slot, so a bad index is reported even for an agent that is not
    // placed. The same limit in GetAreaCost keeps the index inside areaCost.
    if (area >= 32) {
        ReportAt("The navigation area index is out of range.", ReportMode::Error, GetInstanceId());
        return;
    }
    if (RequireCrowd())
        GetCrowd()->SetAgentAreaCost(crowdHandle, static_cast<int>(area), cost);
}

float NavAgent::GetAreaCost(uint32_t area) const
{
    if (area >= 32) {
        ReportAt("The navigation area index is out of range.", ReportMode::Error, GetInstanceId());
        return 0.0f;
    }
    if (crowdHandle == -1 || GetCrowd() == nullptr)
        return 0.0f;
    return GetCrowd()->GetAgentFilter(crowdHandle).areaCost[area];
}
