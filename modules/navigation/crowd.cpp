// The crowd's registries, requests and update order; the phases themselves are in
// crowd_phases.cpp.

#include "modules/navigation/crowd.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/obstacle_shapes.h"

// Regrow moves whole blocks as raw bytes and Purge frees them without running destructors, which
// the language allows only for trivially copyable records. A member with its own copy constructor
// or destructor would break both.
static_assert(std::is_trivially_copyable_v<CrowdAgent>, "agent records move by reallocation");
static_assert(std::is_trivially_copyable_v<CrowdObstacle>, "obstacle records move by reallocation");

using namespace CrowdTuning;

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// Reallocates block to count elements; on failure the old block stays and false is answered.
template <class T>
bool Regrow(T*& block, int count)
{
    // A count of 0 still asks for one element, so a null answer is not confused with a request for
    // zero bytes.
    void* grown = NavRealloc(block, sizeof(T) * size_t(std::max(count, 1)));
    if (grown == nullptr)
        return false;
    block = static_cast<T*>(grown);
    return true;
}

}  // namespace

// The check is an assert and vanishes when NDEBUG is defined, so callers must pass a handle that
// AddAgent gave out and RemoveAgent has not taken back.
#define CROWD_CHECK_HANDLE(handle)                                                                          \
    assert((handle) >= 0 && (handle) < agentCapacity && (agents[handle].flags & CrowdAgentFlags::Active) != 0 && \
           "crowd agent handle out of range or not active")

Crowd::Crowd() = default;

Crowd::~Crowd()
{
    // Purge only clears the path queue, because Init also calls it on a crowd that lives on; the
    // queue itself goes here.
    Purge();
    pathQueue.Destroy();
}

// ---- Lifetime ----

bool Crowd::Init(int capacity)
{
    // Starting from an empty crowd makes a repeated Init possible. It also destroys the queries,
    // so BindNavMesh has to come after Init; until then AddAgent refuses and Update does nothing.
    Purge();
    for (AvoidanceParams& set : avoidanceSets) {
        set = AvoidanceParams{};
        set.velocityBias = DefaultVelocityBias;
        set.desiredVelocityWeight = DefaultDesiredVelocityWeight;
        set.currentVelocityWeight = DefaultCurrentVelocityWeight;
        set.timeOfImpactWeight = DefaultTimeOfImpactWeight;
        set.divisions = 7;
        set.rings = 3;
        set.depth = 3;
    }
    defaultFilter = NavQueryFilter();
    if (!GrowAgents(capacity) || !GrowObstacles(capacity))
        return false;
    // This is only the starting size; ProcessMoveRequests enlarges the buffer when a longer path
    // arrives.
    pathBuffer = static_cast<NavPolyRef*>(NavAlloc(sizeof(NavPolyRef) * PathGrowthStep));
    if (pathBuffer == nullptr)
        return false;
    pathBufferCapacity = PathGrowthStep;
    return true;
}

// Leaves null pointers behind, which Update takes as the sign that the crowd cannot run its jobs.
void Crowd::ReleaseJobScratch()
{
    for (int k = 0; k < MaxJobs; ++k) {
        NavMeshQuery::Destroy(jobQueries[k]);
        jobQueries[k] = nullptr;
        ObstacleAvoidanceQuery::Destroy(avoidanceQueries[k]);
        avoidanceQueries[k] = nullptr;
    }
}

bool Crowd::BindNavMesh(const NavMesh* navMesh, const HeightMeshQuery* heightQuery, float searchSize, int maxNodes)
{
    mesh = navMesh;
    if (!pathQueue.Init(PathGrowthStep, maxNodes, navMesh))
        return false;
    NavMeshQuery::Destroy(crowdQuery);
    // The crowd's own query never gets more than CrowdQueryNodes nodes, while the path queue above
    // receives the full maxNodes for its long searches.
    crowdQuery = NavMeshQuery::Create(navMesh, std::min(maxNodes, CrowdQueryNodes));
    ReleaseJobScratch();
    bool scratch = true;
    // One query and one avoidance query per possible job, since jobs of a phase run at the same
    // time and must not share search state. The loop goes on after a failure, so every entry is
    // assigned.
    for (int k = 0; k < MaxJobs; ++k) {
        jobQueries[k] = NavMeshQuery::Create(navMesh, JobQueryNodes);
        avoidanceQueries[k] = ObstacleAvoidanceQuery::Create();
        scratch = scratch && jobQueries[k] != nullptr && avoidanceQueries[k] != nullptr;
    }
    searchExtents = Vector3f(searchSize * SearchExtentXZ, searchSize * SearchExtentY, searchSize * SearchExtentXZ);
    heightMeshQuery = heightQuery;
    // A crowd without its job scratch cannot update: it is refused like a missing query.
    return crowdQuery != nullptr && scratch;
}

void Crowd::Purge()
{
    // The corridors hold storage of their own and freeing the agent block runs no destructors, so
    // they are released first, in all slots whether active or not.
    for (int i = 0; i < agentCapacity; ++i)
        agents[i].corridor.Release();
    NavFree(agents);
    NavFree(offMeshStates);
    NavFree(agentFilters);
    NavFree(pathBuffer);
    NavFree(requestList);
    NavFree(occupiedLinks);
    NavFree(snapshot);
    ProximityGrid::Destroy(grid);
    NavMeshQuery::Destroy(crowdQuery);
    NavFree(obstacles);
    NavFree(activeAgents);
    NavFree(activeObstacles);
    ReleaseJobScratch();
    agents = nullptr;
    offMeshStates = nullptr;
    agentFilters = nullptr;
    pathBuffer = nullptr;
    requestList = nullptr;
    occupiedLinks = nullptr;
    snapshot = nullptr;
    grid = nullptr;
    crowdQuery = nullptr;
    obstacles = nullptr;
    activeAgents = nullptr;
    activeObstacles = nullptr;
    // A free-list head equal to the capacity means that no slot is free, so with both at 0 the
    // next add has to grow.
    agentCapacity = freeAgentHead = 0;
    obstacleCapacity = freeObstacleHead = 0;
    pathBufferCapacity = 0;
    occupiedLinkCount = activeAgentCount = activeObstacleCount = requestCount = 0;
    currentPathHandle = 0;
    pathQueue.Clear();
}

// Enlarges all per-agent arrays to n slots and chains the new slots into the free list. The list
// must be empty on entry because its head is overwritten: Init calls this after Purge, AddAgent
// only when no slot is left. Growth may move the arrays, so references to agents, filters and link
// states do not survive it.
bool Crowd::GrowAgents(int n)
{
    if (n <= agentCapacity)
        return true;
    // When one array fails, those already enlarged stay larger while agentCapacity keeps its old
    // value, so the existing slots remain usable and a later call can try again.
    if (!Regrow(agents, n) || !Regrow(requestList, n) || !Regrow(agentFilters, n) || !Regrow(offMeshStates, n) ||
        !Regrow(activeAgents, n) || !Regrow(occupiedLinks, n) || !Regrow(snapshot, n))
        return false;
    for (int i = agentCapacity; i < n; ++i) {
        // Reallocated memory past the old capacity is raw, so the records are constructed in
        // place. The index lists need no such step, as their counts bound what is read.
        new (&agents[i]) CrowdAgent();
        agents[i].corridor.Clear();
        agents[i].boundary.Reset();
        agents[i].flags = 0;
        // While a slot is free, neighbourCount holds the index of the next free slot. Growing from
        // 4 to 8 links 4 to 5, 5 to 6, 6 to 7 and 7 to 8; 8 equals the new capacity and ends the
        // list.
        agents[i].neighbourCount = i + 1;
        new (&offMeshStates[i]) CrowdOffMeshState();
        new (&agentFilters[i]) NavQueryFilter();
        new (&snapshot[i]) AgentSnapshot();
    }
    freeAgentHead = agentCapacity;
    agentCapacity = n;
    RecreateGrid();
    return true;
}

// Works like GrowAgents, with nextFree as the link, and likewise needs an empty free list on
// entry.
bool Crowd::GrowObstacles(int n)
{
    if (n <= obstacleCapacity)
        return true;
    if (!Regrow(obstacles, n) || !Regrow(activeObstacles, n))
        return false;
    for (int i = obstacleCapacity; i < n; ++i) {
        new (&obstacles[i]) CrowdObstacle();
        obstacles[i].nextFree = i + 1;
    }
    freeObstacleHead = obstacleCapacity;
    obstacleCapacity = n;
    RecreateGrid();
    return true;
}

void Crowd::RecreateGrid()
{
    // The grid is sized for agents and obstacles together, so growth of either one rebuilds it.
    // The old grid is destroyed only once the new one is ready; if that fails, the crowd keeps the
    // grid it had.
    ProximityGrid* made = ProximityGrid::Create();
    if (made == nullptr)
        return;
    if (!made->Init(GridEntriesPerSlot * (agentCapacity + obstacleCapacity))) {
        ProximityGrid::Destroy(made);
        return;
    }
    ProximityGrid::Destroy(grid);
    grid = made;
}

// ---- Agents ----

bool Crowd::AddAgent(int& handle, const Vector3f& position, const NavAgentParams& params)
{
    // The handle stays -1 on every failure. Everything that can fail comes before the slot leaves
    // the free list, so a refused agent costs no slot.
    handle = -1;
    if (crowdQuery == nullptr || crowdQuery->GetMesh() == nullptr)
        return false;
    // The default filter brings the area costs, the agent's own mask the areas it may stand on, so
    // the agent is not placed on a polygon it could not use.
    NavQueryFilter filter = defaultFilter;
    filter.includeMask = params.areaMask;
    NavPolyRef ref = 0;
    Vector3f nearest;
    // The search can succeed without finding a polygon, so a zero reference is tested as well.
    if (NavStatusFailed(crowdQuery->FindNearestPoly(position, searchExtents, filter, &ref, &nearest)) || ref == 0)
        return false;
    if (heightMeshQuery != nullptr)
        heightMeshQuery->SnapHeight(nearest);
    // Capacity doubles, and the lower bound of 1 gets an empty crowd started: 0, 1, 2, 4. The
    // agent reference is taken only after this, as growth may move the array.
    if (freeAgentHead >= agentCapacity && !GrowAgents(std::max(2 * agentCapacity, 1)))
        return false;

    const int slot = freeAgentHead;
    CrowdAgent& agent = agents[slot];
    if (!agent.corridor.Init(crowdQuery->GetMesh(), PathGrowthStep))
        return false;
    agentFilters[slot] = defaultFilter;
    // Set before UpdateAgentParameters runs, which then sees no change of mask and does not mark
    // the fresh corridor stale.
    agentFilters[slot].includeMask = params.areaMask;
    // The free-list link has to be read before neighbourCount becomes a real count further down.
    freeAgentHead = agent.neighbourCount;
    handle = slot;

    agent.corridor.Reset(ref, nearest);
    agent.boundary.Reset();
    // Clears all flags except the two highest bits, which carry over from the slot's earlier use.
    // Active must be set before UpdateAgentParameters, whose handle check asks for it.
    agent.flags = uint8_t((agent.flags & 0xC0) | CrowdAgentFlags::Active);
    UpdateAgentParameters(slot, params);
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.position = nearest;
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.newVelocity = Vector3f();
    agent.previousPosition = Vector3f();
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.remainingDistance = RemainingDistanceNotComputed;
    agent.destinationPoly = 0;
    agent.moveRequestState = MoveRequestState::None;
    agent.agentState = CrowdAgentState::Idle;
    agent.requestedDestination = nearest;
    offMeshStates[slot] = CrowdOffMeshState();
    return true;
}

// Gives back what the agent holds: its off-mesh link, its corridor, its place in the request list
// and, when it is being searched for, the path queue. The slot goes to the head of the free list,
// so the next AddAgent reuses it and an old copy of the handle would then name the new agent.
void Crowd::RemoveAgent(int& handle)
{
    CROWD_CHECK_HANDLE(handle);
    const int slot = handle;
    CrowdAgent& agent = agents[slot];
    CrowdOffMeshState& link = offMeshStates[slot];
    if (link.linkRef != 0) {
        ReleaseLink(link.linkRef);
        link.linkRef = 0;
        agent.agentState = CrowdAgentState::Walking;
        agent.remainingDistance = RemainingDistanceNotComputed;
    }
    agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::Active);
    agent.corridor.Release();
    agent.neighbourCount = freeAgentHead;
    freeAgentHead = slot;
    if (agent.moveRequestState != MoveRequestState::None) {
        for (int k = 0; k < requestCount; ++k) {
            if (requestList[k] != slot)
                continue;
            // The running search belongs to this agent; left alone, its result would be waited for
            // by nobody.
            if (agent.moveRequestState == MoveRequestState::WaitingForPath) {
                pathQueue.Clear();
                currentPathHandle = 0;
            }
            RemoveRequestAt(k);
            break;
        }
        agent.moveRequestState = MoveRequestState::None;
    }
    handle = -1;
}

// Called when an agent's mask or a cost changes, to have its path judged again. A complete
// corridor of a single polygon without corners has no route to reconsider and is left alone. A
// search under way began before the change, so its request is marked too.
void Crowd::MarkAreaChange(int slot)
{
    CrowdAgent& agent = agents[slot];
    if (agent.cornerCount > 0 || agent.corridor.Length() > 1 || (agent.corridor.Flags() & PathCorridor::FlagPartial) != 0)
        agent.corridor.SetStale(true);
    if (agent.moveRequestState == MoveRequestState::WaitingForPath)
        pathQueue.InvalidateRequest(currentPathHandle);
}

void Crowd::UpdateAgentParameters(int handle, const NavAgentParams& params)
{
    CROWD_CHECK_HANDLE(handle);
    CrowdAgent& agent = agents[handle];
    agent.params = params;
    // The quality byte indexes the five sets directly; nothing upstream bounds it.
    agent.params.obstacleAvoidanceType = std::min<uint8_t>(params.obstacleAvoidanceType, AvoidanceSetCount - 1);
    // Passing the same mask again must not make the path stale, or a caller that sends its
    // parameters regularly would keep causing replans.
    if (params.areaMask != agentFilters[handle].includeMask) {
        agentFilters[handle].includeMask = params.areaMask;
        MarkAreaChange(handle);
    }
}

// Answers the whole agent record, not only its corridor. The reference is good until AddAgent
// grows the arrays.
CrowdAgent& Crowd::GetAgentCorridor(int handle)
{
    CROWD_CHECK_HANDLE(handle);
    return agents[handle];
}
// Unlike its neighbours this one does not check the handle, so it also reads a slot that is not
// active; the index must still be below agentCapacity.
const CrowdAgent& Crowd::GetAgent(int handle) const { return agents[handle]; }
CrowdOffMeshState& Crowd::GetAgentOffMeshState(int handle)
{
    CROWD_CHECK_HANDLE(handle);
    return offMeshStates[handle];
}
NavQueryFilter& Crowd::GetAgentFilter(int handle)
{
    CROWD_CHECK_HANDLE(handle);
    return agentFilters[handle];
}

void Crowd::SetAgentOffMeshLinkRef(int handle, NavPolyRef ref)
{
    CROWD_CHECK_HANDLE(handle);
    // Only the agent's own record changes here. The sorted list behind IsLinkOccupied picks the
    // reference up when the next Update collects the active agents.
    offMeshStates[handle].linkRef = ref;
}

void Crowd::SetAgentStopped(int handle, bool stopped)
{
    CROWD_CHECK_HANDLE(handle);
    if (stopped)
        agents[handle].flags |= CrowdAgentFlags::Stopped;
    else
        agents[handle].flags = uint8_t(agents[handle].flags & ~CrowdAgentFlags::Stopped);
}

void Crowd::SetAgentVelocity(int handle, const Vector3f& velocity)
{
    CROWD_CHECK_HANDLE(handle);
    agents[handle].velocity = velocity;
}

Vector3f Crowd::GetAgentDestination(int handle) const
{
    CROWD_CHECK_HANDLE(handle);
    const CrowdAgent& agent = agents[handle];
    // Until the path arrives the corridor still ends at the old target, so the point of the
    // pending request is answered instead.
    return (agent.flags & CrowdAgentFlags::PathPending) != 0 ? agent.requestPoint : agent.corridor.Target();
}

Vector3f Crowd::GetAgentSteeringTarget(int handle) const
{
    CROWD_CHECK_HANDLE(handle);
    const CrowdAgent& agent = agents[handle];
    if (agent.agentState == CrowdAgentState::OnOffMeshLink)
        return offMeshStates[handle].linkEnd;
    if (agent.cornerCount == 0)
        return agent.corridor.Target();
    return agent.cornerPoints[0];
}

// Sums the straight pieces from position through the corners. From (0,0,0) over (3,0,0) to an end
// at (3,0,4) this is 3 + 4 = 7. Without corners, only a corridor of one polygon has a known
// length, the straight line to its target.
float Crowd::PathLengthAlongCorners(const Vector3f& position, const CrowdAgent& agent)
{
    if (agent.cornerCount == 0)
        return agent.corridor.Length() == 1 ? Magnitude(agent.corridor.Target() - position) : Infinity;
    // The corner list is limited to MaxCorners, so it may stop short of the path's end. The rest
    // is then unknown and the answer is infinity rather than a length that is too small.
    if ((agent.cornerFlags[agent.cornerCount - 1] & NavStraightPathEnd) == 0)
        return Infinity;
    float length = Magnitude(agent.cornerPoints[0] - position);
    for (int k = 1; k < agent.cornerCount; ++k)
        length += Magnitude(agent.cornerPoints[k] - agent.cornerPoints[k - 1]);
    return length;
}

float Crowd::ComputeRemainingDistance(int handle) const
{
    const CrowdAgent& agent = agents[handle];
    if (agent.agentState == CrowdAgentState::OnOffMeshLink || crowdQuery == nullptr)
        return Infinity;
    // A scratch record takes the corners, so this const method leaves the agent's own corners
    // alone.
    CrowdAgent corners;
    agent.corridor.FindCorners(corners.cornerPoints, corners.cornerFlags, corners.cornerPolys, &corners.cornerCount,
                               CrowdAgent::MaxCorners, *crowdQuery);
    // PathLengthAlongCorners reads the corridor when there are no corners. The copy is bytewise
    // and shares the agent's path storage, so it must not be released here.
    corners.corridor = agent.corridor;
    return PathLengthAlongCorners(agent.position, corners);
}

float Crowd::GetAgentRemainingDistance(int handle) const
{
    CROWD_CHECK_HANDLE(handle);
    const float cached = agents[handle].remainingDistance;
    // A negative value marks a distance not yet computed. The result is not stored, so until the
    // cache is filled elsewhere each call works it out again.
    return cached >= 0.0f ? cached : ComputeRemainingDistance(handle);
}

bool Crowd::HasPath(int handle) const
{
    CROWD_CHECK_HANDLE(handle);
    const CrowdAgent& agent = agents[handle];
    return agent.cornerCount > 0 || agent.corridor.Length() > 1 || offMeshStates[handle].linkRef != 0;
}

// ---- Move requests ----

bool Crowd::RequestMoveTarget(int handle, const Vector3f& position)
{
    CROWD_CHECK_HANDLE(handle);
    CrowdAgent& agent = agents[handle];
    // The wish is recorded before the lookup, so the destination and its flag remain even when no
    // polygon is found and false is answered.
    agent.requestedDestination = position;
    agent.flags |= CrowdAgentFlags::HasDestination;
    NavPolyRef ref = 0;
    Vector3f nearest;
    if (crowdQuery == nullptr ||
        NavStatusFailed(crowdQuery->FindNearestPoly(position, searchExtents, agentFilters[handle], &ref, &nearest)) ||
        ref == 0) {
        agent.destinationPoly = 0;
        return false;
    }
    SubmitMoveRequest(handle, ref, nearest);
    // An agent in the middle of an off-mesh link keeps that state, since CompleteOffMeshLink is
    // what ends the crossing.
    if (agent.agentState != CrowdAgentState::OnOffMeshLink)
        agent.agentState = CrowdAgentState::Walking;
    return true;
}

// Turns a found destination into a queued search, depending on how far an earlier request has
// come. A request that was not sent yet is changed in place, a running search for another polygon
// is dropped and queued anew at the end of the list, and an idle agent first tries to do without a
// search.
void Crowd::SubmitMoveRequest(int slot, NavPolyRef ref, const Vector3f& point)
{
    CrowdAgent& agent = agents[slot];
    switch (agent.moveRequestState) {
    case MoveRequestState::Requesting:
        // The agent keeps its place in the list. ProcessMoveRequests looks requestedDestination up
        // again before it starts the search, so the newest wish is the one served.
        agent.destinationPoly = ref;
        return;
    case MoveRequestState::WaitingForPath:
        // A search towards the same polygon goes on, so repeated calls for a nearby point do not
        // keep restarting it.
        if (ref == agent.destinationPoly)
            return;
        pathQueue.Clear();
        currentPathHandle = 0;
        // The agent being served is always the first listed.
        if (requestCount > 0)
            RemoveRequestAt(0);
        break;
    case MoveRequestState::None:
        // If the corridor can take the new target by itself, no search is needed; only the cached
        // distance is out of date.
        if (agent.corridor.TryRetarget(ref, point)) {
            agent.remainingDistance = RemainingDistanceNotComputed;
            return;
        }
        break;
    }
    if (requestCount >= agentCapacity)
        return;  // cannot happen: an agent is listed at most once
    requestList[requestCount++] = slot;
    agent.flags |= CrowdAgentFlags::PathPending;
    agent.destinationPoly = ref;
    agent.moveRequestState = MoveRequestState::Requesting;
    agent.requestPoint = point;
}

// Closes the gap by shifting instead of swapping in the last entry, because the order of the list
// is the order of service.
void Crowd::RemoveRequestAt(int index)
{
    std::copy(requestList + index + 1, requestList + requestCount, requestList + index);
    --requestCount;
}

// Serves the requests in list order, spending at most pathIterationBudget search iterations per
// call. A request goes from Requesting to WaitingForPath and leaves the list once its state is
// None, whether it succeeded, failed or was cancelled. A search that uses up the budget stays
// listed and continues in the next call.
void Crowd::ProcessMoveRequests()
{
    int budget = pathIterationBudget;
    int k = 0;
    while (k < requestCount && budget > 0) {
        const int slot = requestList[k];
        CrowdAgent& agent = agents[slot];
        // This is how a cancellation arrives: ResetPath only clears PathPending, and the listed
        // request is dropped here on its next visit.
        if ((agent.flags & CrowdAgentFlags::Active) == 0 || (agent.flags & CrowdAgentFlags::PathPending) == 0) {
            if (agent.moveRequestState == MoveRequestState::WaitingForPath) {
                pathQueue.Clear();
                currentPathHandle = 0;
            }
            agent.moveRequestState = MoveRequestState::None;
        }
        if (agent.moveRequestState == MoveRequestState::Requesting) {
            NavPolyRef ref = 0;
            Vector3f point;
            // Looked up again because the filter or the mesh may differ from when the request was
            // made. If nothing is found, ref stays 0 and the request ends below.
            crowdQuery->FindNearestPoly(agent.requestedDestination, searchExtents, agentFilters[slot], &ref, &point);
            agent.destinationPoly = ref;
            const NavPolyRef first = agent.corridor.FirstPoly();
            uint32_t handle = 0;
            if (ref != 0 && first != 0)
                handle = pathQueue.Request(first, ref, agent.corridor.Position(), point, agentFilters[slot]);
            if (handle != 0) {
                currentPathHandle = handle;
                agent.moveRequestState = MoveRequestState::WaitingForPath;
                // While the search runs, the corridor shrinks to the polygon the search starts
                // from, so the agent has no old route to follow and the result can be joined at
                // that polygon. first is a local copy, as the corridor's own path is being
                // replaced.
                agent.corridor.SetCorridor(agent.corridor.Position(), *crowdQuery, &first, 1, false);
            } else {
                agent.moveRequestState = MoveRequestState::None;
            }
        }
        // A request submitted just now is searched in the same visit, within what is left.
        if (agent.moveRequestState == MoveRequestState::WaitingForPath) {
            int used = 0;
            pathQueue.Update(budget, &used);
            budget -= used;
            const NavStatus status = pathQueue.GetRequestStatus(currentPathHandle);
            // A failed search leaves the corridor marked invalid, so the agent does not pass for
            // one that has arrived.
            if (NavStatusFailed(status)) {
                agent.corridor.SetValid(false);
                agent.moveRequestState = MoveRequestState::None;
            } else if (NavStatusSucceeded(status)) {
                const int n = pathQueue.GetPathSize(currentPathHandle);
                if (n > pathBufferCapacity) {
                    // Rounds up to whole steps: with a step of 256, a path of 300 polygons would
                    // give 512. If the allocation fails the old buffer stays, and the fetch is
                    // told the old capacity.
                    const int capacity = PathGrowthStep * ((n + PathGrowthStep - 1) / PathGrowthStep);
                    if (Regrow(pathBuffer, capacity))
                        pathBufferCapacity = capacity;
                }
                int count = 0;
                Vector3f end;
                int32_t stamp = 0;
                const NavStatus fetched =
                    pathQueue.GetPathResult(currentPathHandle, pathBuffer, &count, &end, &stamp, pathBufferCapacity);
                if (!NavStatusFailed(fetched) && count > 0) {
                    const bool partial = (status & NavPartialResult) != 0;
                    const NavPolyRef* corridorPath = agent.corridor.Path();
                    const int m = agent.corridor.Length();
                    // The result is used only if it starts where the corridor now ends; otherwise
                    // the two would not connect.
                    if (m > 0 && agent.corridor.LastPoly() == pathBuffer[0]) {
                        if (m > 1) {
                            // The agent may have moved while it waited, leaving more than one
                            // polygon in the corridor. With corridor A B C and result C D E, the
                            // prefix is A B, the result shifts up by 2 and the buffer reads A B C
                            // D E, with the shared C stored once. Both parts are limited by the
                            // buffer's capacity.
                            const int prefix = std::min(m - 1, pathBufferCapacity);
                            const int kept = std::min(count, pathBufferCapacity - prefix);
                            // The result moves towards higher indices within the same buffer, so
                            // it is copied from the back to avoid overwriting what is still to be
                            // read.
                            std::copy_backward(pathBuffer, pathBuffer + kept, pathBuffer + prefix + kept);
                            std::copy(corridorPath, corridorPath + prefix, pathBuffer);
                            count = prefix + kept;
                        }
                        // A partial or shortened path ends in another polygon than the one asked
                        // for. Its target is then brought onto the last polygon reached, since the
                        // corridor's end has to lie in it.
                        if (pathBuffer[count - 1] == agent.destinationPoly) {
                            agent.corridor.SetCorridor(end, *crowdQuery, pathBuffer, count, partial);
                        } else {
                            Vector3f closest;
                            if (!NavStatusFailed(crowdQuery->ClosestPointOnPoly(pathBuffer[count - 1], end, &closest)))
                                agent.corridor.SetCorridor(closest, *crowdQuery, pathBuffer, count, partial);
                        }
                    }
                    // The corridor takes the stamp the search saw (the mesh's counter when it
                    // started, 0 when it must count as stale): stale unless it is still current.
                    if (stamp == 0 || stamp != mesh->GetChangeCounter())
                        agent.corridor.SetStale(true);
                    else
                        agent.corridor.SetStale(false);
                }
                agent.moveRequestState = MoveRequestState::None;
            }
        }
        if (agent.moveRequestState == MoveRequestState::None) {
            agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::PathPending);
            // The queue is emptied for the next request. Removal moves the following entry to
            // index k, so the loop continues without advancing.
            pathQueue.Clear();
            currentPathHandle = 0;
            RemoveRequestAt(k);
            continue;
        }
        ++k;
    }
}

// ---- Installed paths, resets, moves ----

void Crowd::ResetAndInvalidate(int slot, NavPolyRef ref)
{
    // The common way out for a path that cannot be used: the corridor keeps one polygon at the
    // agent's position and is marked invalid, and the agent goes idle.
    CrowdAgent& agent = agents[slot];
    agent.corridor.Reset(ref, agent.position);
    agent.corridor.SetValid(false);
    agent.agentState = CrowdAgentState::Idle;
    agent.remainingDistance = RemainingDistanceNotComputed;
}

void Crowd::SetAgentPath(int handle, const Vector3f& start, const Vector3f& end, const NavPolyRef* path, int count,
                         bool partial)
{
    CROWD_CHECK_HANDLE(handle);
    if (crowdQuery == nullptr)
        return;
    CrowdAgent& agent = agents[handle];
    const NavQueryFilter& filter = agentFilters[handle];
    CrowdOffMeshState& link = offMeshStates[handle];
    // A new path breaks off a link crossing. The corridor no longer tells where the agent stands,
    // so the polygon nearest to its position becomes the base for the steps below.
    if (link.linkRef != 0) {
        ReleaseLink(link.linkRef);
        link.linkRef = 0;
        NavPolyRef ref = 0;
        Vector3f nearest;
        crowdQuery->FindNearestPoly(agent.position, searchExtents, filter, &ref, &nearest);
        ResetAndInvalidate(handle, ref);
    }
    // Dropped up front, so that none of the early returns leaves corners of the old path behind.
    agent.cornerCount = 0;
    const NavPolyRef cur = agent.corridor.FirstPoly();
    if (count <= 0 || path == nullptr) {
        ResetAndInvalidate(handle, cur);
        return;
    }
    // k becomes the index at which the agent's polygon occurs in the path, or count if it does
    // not. For path A B C D and an agent on C, k is 2 and the corridor takes C D. Without a
    // current polygon, k stays 0 and the whole path is taken.
    int k = 0;
    if (cur != 0) {
        k = count;
        for (int i = 0; i < count; ++i) {
            if (path[i] == cur) {
                k = i;
                break;
            }
        }
    }
    if (k < count) {
        for (int i = k; i < count; ++i) {
            // Only the part still ahead is tested against the agent's filter; a single refused
            // polygon rejects the path.
            if (!filter.Passes(mesh->GetPolyUserValue(path[i]))) {
                ResetAndInvalidate(handle, cur);
                return;
            }
        }
        agent.corridor.SetCorridor(end, *crowdQuery, path + k, count - k, partial);
    } else {
        // The agent is not on the path, so the corridor is laid from the path's start and then
        // moved to the agent's position. The path is accepted only if that move ends in the
        // agent's own polygon, which shows that the two connect.
        agent.corridor.Reset(path[0], start);  // the corridor position becomes start
        agent.corridor.SetCorridor(end, *crowdQuery, path, count, partial);
        agent.corridor.MovePosition(agent.position, *crowdQuery, filter);
        if (agent.corridor.FirstPoly() != cur) {
            ResetAndInvalidate(handle, cur);
            return;
        }
    }
    // Computed at once, so the steering target and HasPath reflect the new path before the next
    // Update.
    agent.corridor.FindCorners(agent.cornerPoints, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount,
                               CrowdAgent::MaxCorners, *crowdQuery);
    agent.remainingDistance = RemainingDistanceNotComputed;
    agent.agentState = CrowdAgentState::Walking;
    agent.requestedDestination = end;
    agent.requestPoint = end;
}

void Crowd::ResetPath(int handle)
{
    CROWD_CHECK_HANDLE(handle);
    CrowdAgent& agent = agents[handle];
    CrowdOffMeshState& link = offMeshStates[handle];
    if (link.linkRef != 0) {
        ReleaseLink(link.linkRef);
        link.linkRef = 0;
        agent.agentState = CrowdAgentState::Walking;
    }
    // A request still listed is cancelled by this alone; ProcessMoveRequests removes it and stops
    // its search.
    agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::PathPending);
    agent.cornerCount = 0;
    agent.corridor.Reset(agent.corridor.FirstPoly(), agent.position);
    agent.remainingDistance = RemainingDistanceNotComputed;
    agent.agentState = CrowdAgentState::Idle;
    agent.desiredVelocity = Vector3f();
    agent.flags = uint8_t(agent.flags & ~(CrowdAgentFlags::Stopped | CrowdAgentFlags::HasDestination |
                                          CrowdAgentFlags::NeedsRequest));
    agent.destinationPoly = 0;
    agent.requestedDestination = agent.position;
}

bool Crowd::MoveAgent(int handle, const Vector3f& position)
{
    CROWD_CHECK_HANDLE(handle);
    if (crowdQuery == nullptr)
        return false;
    CrowdAgent& agent = agents[handle];
    // The corridor carries the move out on the mesh, and the agent takes the position it arrived
    // at, which may differ from the one asked for.
    agent.corridor.MovePosition(position, *crowdQuery, agentFilters[handle]);
    agent.position = agent.corridor.Position();
    agent.remainingDistance = RemainingDistanceNotComputed;
    // The answer only tells whether the height was snapped: without a height query it is false
    // although the agent has moved.
    return heightMeshQuery != nullptr && heightMeshQuery->SnapHeight(agent.position);
}

void Crowd::WarpAgentPosition(int handle, const Vector3f& position)
{
    CROWD_CHECK_HANDLE(handle);
    if (crowdQuery == nullptr)
        return;
    CrowdAgent& agent = agents[handle];
    agent.position = position;
    agent.remainingDistance = RemainingDistanceNotComputed;
    // An agent that is walking or on a link changes position only and keeps its corridor. An idle
    // one has no route to preserve, so its corridor is moved along and cut down to the polygon it
    // ends in.
    if (agent.agentState != CrowdAgentState::Idle)
        return;
    agent.corridor.MovePosition(position, *crowdQuery, agentFilters[handle]);
    agent.corridor.Reset(agent.corridor.FirstPoly(), agent.corridor.Position());
    agent.position = agent.corridor.Position();
    agent.cornerCount = 0;
}

void Crowd::CompleteOffMeshLink(int handle, bool moveToEnd)
{
    CROWD_CHECK_HANDLE(handle);
    CrowdOffMeshState& link = offMeshStates[handle];
    if (link.linkRef == 0)
        return;
    CrowdAgent& agent = agents[handle];
    ReleaseLink(link.linkRef);
    // Only the reference is cleared; linkEnd stays readable for the move below.
    link.linkRef = 0;
    agent.agentState = CrowdAgentState::Walking;
    agent.remainingDistance = RemainingDistanceNotComputed;
    if (moveToEnd)
        agent.position = link.linkEnd;
}

// ---- Filters and avoidance sets ----

void Crowd::SetAreaCost(int area, float cost)
{
    if (area < 0 || area >= 32)
        return;
    // Agents added later inherit the cost from here. Active agents get it too, replacing a cost
    // set for one agent alone, and only those whose value really changes are marked for a new look
    // at their path.
    defaultFilter.areaCost[area] = cost;
    for (int i = 0; i < agentCapacity; ++i) {
        if ((agents[i].flags & CrowdAgentFlags::Active) == 0 || agentFilters[i].areaCost[area] == cost)
            continue;
        agentFilters[i].areaCost[area] = cost;
        MarkAreaChange(i);
    }
}

void Crowd::SetAgentAreaCost(int handle, int area, float cost)
{
    CROWD_CHECK_HANDLE(handle);
    if (area < 0 || area >= 32 || agentFilters[handle].areaCost[area] == cost)
        return;
    agentFilters[handle].areaCost[area] = cost;
    MarkAreaChange(handle);
}

void Crowd::SetAgentAreaCosts(int handle, const float* costs, int n)
{
    CROWD_CHECK_HANDLE(handle);
    // A negative n copies nothing and one above 32 copies 32; costs past the count keep their
    // values.
    const int count = std::clamp(n, 0, 32);
    std::copy(costs, costs + count, agentFilters[handle].areaCost);
}

AvoidanceParams& Crowd::GetAvoidanceParams(int index)
{
    // An index out of range answers the nearest set, since a reference has to refer to something;
    // the setter ignores such an index instead.
    return avoidanceSets[std::clamp(index, 0, AvoidanceSetCount - 1)];
}

void Crowd::SetAvoidanceParams(int index, const AvoidanceParams& params)
{
    if (index >= 0 && index < AvoidanceSetCount)
        avoidanceSets[index] = params;
}

// ---- Obstacles ----

bool Crowd::AddObstacle(int& handle)
{
    handle = -1;
    if (freeObstacleHead >= obstacleCapacity && !GrowObstacles(std::max(2 * obstacleCapacity, 1)))
        return false;
    const int slot = freeObstacleHead;
    // Read before the record is reset, which wipes the link to the next free slot.
    freeObstacleHead = obstacles[slot].nextFree;
    obstacles[slot] = CrowdObstacle();
    // A kind other than Free is what marks the slot as taken, so a new obstacle counts as a
    // capsule until its shape is set.
    obstacles[slot].kind = CrowdObstacleShape::Capsule;
    handle = slot;
    return true;
}

void Crowd::RemoveObstacle(int& handle)
{
    assert(handle >= 0 && handle < obstacleCapacity && obstacles[handle].kind != CrowdObstacleShape::Free &&
           "crowd obstacle handle out of range or free");
    // Free makes CollectActiveObstacles skip the slot, and nextFree now carries the list of free
    // slots.
    obstacles[handle].kind = CrowdObstacleShape::Free;
    obstacles[handle].nextFree = freeObstacleHead;
    freeObstacleHead = handle;
    handle = -1;
}

void Crowd::SetObstacleMotion(int handle, const Vector3f& position, const Vector3f& velocity)
{
    obstacles[handle].position = position;
    obstacles[handle].velocity = velocity;
}

void Crowd::SetObstacleShape(int handle, CrowdObstacleShape kind, const Vector3f& size, const Vector3f& axisX,
                             const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacle& obstacle = obstacles[handle];
    obstacle.kind = kind;
    obstacle.size = size;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    // The extents depend on size and axes but not on position, so they are computed here once and
    // SetObstacleMotion need not touch them.
    if (kind == CrowdObstacleShape::Box)
        BoxAABBExtents(obstacle.boundsExtents, size, axisX, axisY, axisZ);
    else
        CapsuleAABBExtents(obstacle.boundsExtents, size, axisX, axisY, axisZ);
}

void Crowd::SetObstacleCapsule(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                               const Vector3f& axisZ)
{
    SetObstacleShape(handle, CrowdObstacleShape::Capsule, size, axisX, axisY, axisZ);
}

void Crowd::SetObstacleBox(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                           const Vector3f& axisZ)
{
    SetObstacleShape(handle, CrowdObstacleShape::Box, size, axisX, axisY, axisZ);
}

// ---- Occupied links ----

bool Crowd::IsLinkOccupied(NavPolyRef ref) const
{
    // The binary search relies on occupiedLinks being sorted, which MarkLinkOccupied and
    // ReleaseLink maintain.
    return std::binary_search(occupiedLinks, occupiedLinks + occupiedLinkCount, ref);
}

void Crowd::MarkLinkOccupied(NavPolyRef ref)
{
    // Finds the sorted place: adding 5 to 3, 9 shifts the 9 up and gives 3, 5, 9. A reference
    // already present is not stored twice.
    NavPolyRef* place = std::lower_bound(occupiedLinks, occupiedLinks + occupiedLinkCount, ref);
    if (place != occupiedLinks + occupiedLinkCount && *place == ref)
        return;
    if (occupiedLinkCount >= agentCapacity)
        return;  // cannot happen: one link per agent slot
    std::copy_backward(place, occupiedLinks + occupiedLinkCount, occupiedLinks + occupiedLinkCount + 1);
    *place = ref;
    ++occupiedLinkCount;
}

void Crowd::ReleaseLink(NavPolyRef ref)
{
    NavPolyRef* place = std::lower_bound(occupiedLinks, occupiedLinks + occupiedLinkCount, ref);
    // Releasing a reference that is not listed does nothing, which happens when the link was set
    // after the last Update built the list.
    if (place == occupiedLinks + occupiedLinkCount || *place != ref)
        return;
    std::copy(place + 1, occupiedLinks + occupiedLinkCount, place);
    --occupiedLinkCount;
}

// ---- Update ----

void Crowd::CollectActiveAgents()
{
    // Rebuilds the list of active slots in ascending order and, from the agents' own link
    // references, the list of occupied links. Anything changed between updates is thus taken in
    // here.
    activeAgentCount = 0;
    occupiedLinkCount = 0;
    for (int i = 0; i < agentCapacity; ++i) {
        if ((agents[i].flags & CrowdAgentFlags::Active) == 0)
            continue;
        activeAgents[activeAgentCount++] = i;
        if (offMeshStates[i].linkRef != 0)
            MarkLinkOccupied(offMeshStates[i].linkRef);
    }
}

void Crowd::CollectActiveObstacles()
{
    activeObstacleCount = 0;
    for (int i = 0; i < obstacleCapacity; ++i) {
        if (obstacles[i].kind != CrowdObstacleShape::Free)
            activeObstacles[activeObstacleCount++] = i;
    }
}

// Decides how many jobs share the agents. Without workers, or with fewer than AgentsPerJob agents,
// one job does it all. With 3 workers the limit is 4 * 4 = 16 jobs, lowered further by MaxJobs or
// by the number of full AgentsPerJob groups.
int Crowd::JobCount(int activeAgents, int workers)
{
    if (workers < 1)
        return 1;
    const int m = activeAgents / AgentsPerJob;
    if (m < 1)
        return 1;
    return std::min({4 * (workers + 1), MaxJobs, m});
}

// Divides what is left by the jobs left, so the sizes differ by at most one and add up exactly.
// Ten agents in 4 jobs give sizes 2, 2, 3, 3 starting at 0, 2, 4, 7.
void Crowd::SplitJobRanges(int count, int jobs, int* begins, int* sizes)
{
    int begin = 0;
    for (int k = 0; k < jobs; ++k) {
        const int size = (count - begin) / (jobs - k);
        begins[k] = begin;
        sizes[k] = size;
        begin += size;
    }
}

void Crowd::Update(float dt)
{
    if (agents == nullptr || crowdQuery == nullptr)
        return;
    CollectActiveAgents();
    if (activeAgentCount == 0)
        return;
    CollectActiveObstacles();
    // The phases use the scratch of their job without testing it, so the update is refused as a
    // whole if a piece is missing.
    for (int k = 0; k < MaxJobs; ++k) {
        if (jobQueries[k] == nullptr || avoidanceQueries[k] == nullptr)
            return;
    }
    RunUpdatePhases(dt);
}

void Crowd::RunPhaseJob(void* userData, uint32_t index)
{
    const PhaseJob* job = static_cast<const PhaseJob*>(userData);
    job->crowd->RunPhaseRange(job->phase, job->dt, int(index));
}

void Crowd::RunJobPhase(Phase phase, float dt)
{
    // The jobs get a pointer to this local record, so the function must not return before the
    // fence has seen them all finish.
    PhaseJob job{this, phase, dt};
    JobQueue* queue = JobQueue::Get();
    // With one job or no job queue, the ranges run one after the other on the calling thread, with
    // the same split and the same result slots.
    if (jobCount <= 1 || queue == nullptr) {
        for (int k = 0; k < jobCount; ++k)
            RunPhaseRange(phase, dt, k);
        return;
    }
    JobFence fence;
    queue->ScheduleJobForEach(fence, &Crowd::RunPhaseJob, &job, jobCount, nullptr, 1);
    fence.Sync();
}

void Crowd::RunUpdatePhases(float dt)
{
    // Job count and ranges are fixed once for the whole update, so a given agent belongs to the
    // same job in each phase. Every job phase ends at its fence before the next step begins, and
    // the steps between them run on the calling thread with no job active.
    jobCount = JobCount(activeAgentCount, JobQueue::GetWorkerCount());
    int begins[MaxJobs];
    int sizes[MaxJobs];
    SplitJobRanges(activeAgentCount, jobCount, begins, sizes);
    for (int k = 0; k < jobCount; ++k)
        ranges[k] = JobRange{begins[k], sizes[k]};

    RunJobPhase(Phase::Validity, dt);
    UpdateMainPhase(dt);
    // Jobs write to their own agents while others may need to look at these. The snapshot gives
    // them values that hold still, and it is taken again before each of the next phases so that it
    // contains what the previous one wrote.
    TakeSnapshot();
    RunJobPhase(Phase::Neighbours, dt);
    TakeSnapshot();
    RunJobPhase(Phase::Steering, dt);
    TakeSnapshot();
    RunJobPhase(Phase::Planning, dt);
    ResolveCollisions();
    RunJobPhase(Phase::Corridors, dt);
    TriggerOffMeshLinks(dt);
    AnimateOffMeshLinks(dt);
    RunJobPhase(Phase::ObservedVelocity, dt);
}

// Copies what agents need to know about each other. The array follows the order of activeAgents,
// not the slot numbers, so slot is stored to lead back to the agent record.
void Crowd::TakeSnapshot()
{
    for (int i = 0; i < activeAgentCount; ++i) {
        const CrowdAgent& agent = agents[activeAgents[i]];
        AgentSnapshot& copy = snapshot[i];
        copy.position = agent.position;
        copy.velocity = agent.velocity;
        copy.desiredVelocity = agent.desiredVelocity;
        copy.radius = agent.params.radius;
        copy.height = agent.params.height;
        copy.priority = agent.params.priority;
        copy.slot = activeAgents[i];
        copy.neighbourCount = agent.neighbourCount;
        for (int k = 0; k < agent.neighbourCount; ++k)
            copy.neighbours[k] = agent.neighbours[k].index;
    }
}

// Runs one phase for one job's share. begin and end are positions in activeAgents, not agent
// handles, and the job number also selects the query that no other job uses. Within a phase the
// calls run in order for the whole range before the next one starts.
void Crowd::RunPhaseRange(Phase phase, float dt, int job)
{
    const int begin = ranges[job].begin;
    const int end = begin + ranges[job].count;
    NavMeshQuery& query = *jobQueries[job];
    switch (phase) {
    case Phase::Validity:
        CheckPathValidity(begin, end, query);
        TriggerReplans(begin, end);
        break;
    case Phase::Neighbours:
        FindNeighbours(begin, end);
        UpdateNeighboursAndBoundaries(begin, end, query);
        break;
    case Phase::Steering:
        FindCornersAndOptimise(begin, end, query);
        ComputeSteering(begin, end, dt);
        break;
    case Phase::Planning:
        // The avoidance query is kept from update to update, so what it holds from the last use is
        // cleared before planning.
        avoidanceQueries[job]->Clear();
        PlanVelocities(begin, end, *avoidanceQueries[job]);
        Integrate(begin, end, dt);
        break;
    case Phase::Corridors:
        MoveCorridors(begin, end, query);
        SnapHeights(begin, end);
        break;
    case Phase::ObservedVelocity:
        ComputeObservedVelocities(begin, end, dt);
        break;
    }
}
