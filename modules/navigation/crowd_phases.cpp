// The phases of Crowd::Update. Job phases take a range [begin, end) of positions in the active
// list and write only those agents; reads of other agents go through the phase-start
// snapshot.

#include <algorithm>
#include <cmath>
#include <limits>

#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/obstacle_shapes.h"

using namespace CrowdTuning;

namespace {

// Stands for "never meets" in the neighbour search and for "length not known" in the remaining
// distance, so the comparisons with horizon and stoppingDistance fail without a special case.
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Bounds the cost of the check per agent. A blocked polygon further along is left until the agent
// has advanced far enough to bring it among the first eight. The same number decides whether a
// repaired path counts as short.
constexpr int ValidityCheckPolys = 8;
// How many polygons past the first blocked one are searched for a place to rejoin the old path.
constexpr int RepairWindow = 20;
constexpr int RepairIterations = 128;
constexpr int RepairMaxResult = 128;
// Each pass moves agents by averaged pushes, which can create new overlaps with other neighbours,
// so the push is repeated a fixed number of times per update.
constexpr int CollisionIterations = 4;

// Compares on the ground plane and ignores y. The result is squared, so callers must square their
// threshold too.
float DistanceSqr2D(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

float Length2D(const Vector3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// P(own, other): a more important other agent is avoided fully, an equal one half-way, a
// less important one not at all.
float PriorityWeight(uint8_t own, uint8_t other)
{
    if (other > own)
        return 1.0f;
    return other == own ? EqualPriorityWeight : 0.0f;
}

// With no corners the end counts as known because ComputeSteering then measures to the corridor
// target. With corners, the last one must carry the end flag; otherwise the corner list stopped
// short of the path end and the distance to it says nothing about arrival.
bool EndKnown(const CrowdAgent& agent)
{
    return agent.cornerCount == 0 || (agent.cornerFlags[agent.cornerCount - 1] & NavStraightPathEnd) != 0;
}

}  // namespace

// ---- Phase 1: path validity and replan triggers ----

void Crowd::ResetForRepath(CrowdAgent& agent, NavPolyRef ref)
{
    if (ref != 0)
        agent.corridor.Reset(ref, agent.position);
    else
        agent.corridor.ResetInvalid();
    agent.flags |= CrowdAgentFlags::NeedsRequest;
    agent.boundary.Reset();
    agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::PathPending);
    agent.remainingDistance = RemainingDistanceNotComputed;
    // Corners and neighbours belong to the abandoned path and situation. Zero counts keep later
    // phases from steering toward old corners or reading old neighbour indices.
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    agent.destinationPoly = 0;
    agent.agentState = CrowdAgentState::Idle;
    agent.desiredVelocity = Vector3f();
}

// Looks for the first polygon near the agent that its filter no longer passes and replaces just
// that stretch: the good start of the path is kept, a short search bridges the gap, and the old
// tail is joined on. When no bridge can be built, the agent either keeps its remaining good
// polygons or is reset by ResetForRepath.
void Crowd::CheckPathValidity(int begin, int end, NavMeshQuery& query)
{
    for (int a = begin; a < end; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        // An agent on a link is placed by AnimateOffMeshLinks, not by its corridor, so the check
        // waits until it has landed.
        if (agent.agentState == CrowdAgentState::OnOffMeshLink)
            continue;
        const NavQueryFilter& filter = agentFilters[slot];
        NavPolyRef ref = agent.corridor.FirstPoly();
        const Vector3f p0 = agent.position;
        // The agent's own polygon has stopped being passable, so it is moved to the nearest one
        // that passes within searchExtents. If there is none, no polygon is left to stand on and
        // the corridor becomes invalid.
        if (!filter.Passes(mesh->GetPolyUserValue(ref))) {
            NavPolyRef nearestRef = 0;
            Vector3f nearest;
            query.FindNearestPoly(agent.position, searchExtents, filter, &nearestRef, &nearest);
            if (nearestRef == 0) {
                ResetForRepath(agent, 0);
                continue;
            }
            ref = nearestRef;
            agent.position = nearest;
        }
        // An idle agent has no path to repair; its corridor is simply set again to the polygon and
        // position found above.
        if (agent.agentState == CrowdAgentState::Idle) {
            agent.corridor.Reset(ref, agent.position);
            continue;
        }
        const NavPolyRef* path = agent.corridor.Path();
        const int length = agent.corridor.Length();
        int k = -1;
        for (int i = 0; i < std::min(length, ValidityCheckPolys); ++i) {
            if (!filter.Passes(mesh->GetPolyUserValue(path[i]))) {
                k = i;
                break;
            }
        }
        if (k < 0)
            continue;
        // e is the last polygon kept from the old path. With k = 3 it is 2; k = 1 and k = 0 both
        // give 0, and then the repair starts from ref, which for k = 0 is the replacement found
        // above.
        const int e = std::max(k - 1, 0);
        // The last index that may be searched, cut at the path end. With length 40 and k = 2 it is
        // 22, so polygons 3 to 22 are tried; with length 10 it is 9, the final polygon.
        const int windowEnd = std::min(k + RepairWindow + 1, length) - 1;
        int j = -1;
        for (int i = k + 1; i <= windowEnd; ++i) {
            if (filter.Passes(mesh->GetPolyUserValue(path[i]))) {
                j = i;
                break;
            }
        }
        NavPolyRef goalRef = 0;
        // Stays the corridor's target while the old tail is kept, because the path still ends
        // where it did. It changes only when the final polygon itself has to be replaced.
        Vector3f goalPoint = agent.corridor.Target();
        if (j >= 0) {
            goalRef = path[j];
        } else if (windowEnd < length - 1) {
            // No passable polygon in the window, and the path goes on beyond it. With e above 0
            // the agent can still walk the good polygons and is checked again next update; with e
            // at 0 the very next step is blocked, so a new path is needed now.
            if (e == 0)
                ResetForRepath(agent, ref);
            continue;
        } else {
            // The blocked stretch reaches the path end, so the old goal polygon cannot be used.
            // The passable polygon nearest to the target becomes the new goal, and the repaired
            // path will end there.
            query.FindNearestPoly(agent.corridor.Target(), searchExtents, filter, &goalRef, &goalPoint);
            if (goalRef == 0) {
                if (e == 0)
                    ResetForRepath(agent, ref);
                continue;
            }
            // Marks the whole old tail as used up, so the join below copies nothing after the
            // search result.
            j = length - 1;
        }
        NavPolyRef startRef = ref;
        Vector3f startPoint = p0;
        // The search begins at the last good polygon, not at the agent, so its start point has to
        // be moved onto that polygon.
        if (e > 0) {
            startRef = path[e];
            query.ClosestPointOnPoly(startRef, p0, &startPoint);
        }
        NavPolyRef result[RepairMaxResult];
        int r = 0;
        NavStatus status = query.InitSlicedFindPath(startRef, goalRef, startPoint, goalPoint, filter);
        if (!NavStatusFailed(status))
            status = query.UpdateSlicedFindPath(RepairIterations, nullptr);
        int found = 0;
        if (!NavStatusFailed(status))
            status = query.FinalizeSlicedFindPath(&found);
        // A partial result does not reach goalRef, and joining the old tail to it would leave a
        // hole in the corridor. It is therefore not fetched, and the test below treats it like a
        // failure.
        if (!NavStatusFailed(status) && (status & NavPartialResult) == 0)
            status = query.GetPathResult(result, &r, RepairMaxResult);
        if (NavStatusFailed(status) || (status & NavPartialResult) != 0 || r <= 0) {
            ResetForRepath(agent, ref);
            continue;
        }
        // One entry for ref, e for the kept polygons, r - 1 for the search result without its
        // shared first polygon, and length - j - 1 for the tail. With e = 2, r = 4, length = 10
        // and j = 5 that is 1 + 2 + 3 + 4 = 10.
        const int newLength = e + r + length - j - 1;
        // The new path needs its own buffer because path points at the corridor's polygons, which
        // are still being read while the pieces are joined. If the allocation fails, the corridor
        // is left as it was.
        auto* repaired = static_cast<NavPolyRef*>(NavTempAlloc(sizeof(NavPolyRef) * size_t(newLength)));
        if (repaired == nullptr)
            continue;  // left for a later update
        int n = 0;
        repaired[n++] = ref;
        for (int i = 1; i <= e; ++i)
            repaired[n++] = path[i];
        // Starts at 1 because result[0] is the search's start polygon, already written as ref or
        // path[e]. The tail loop starts after j for the same reason: path[j] is where the search
        // ended.
        for (int i = 1; i < r; ++i)
            repaired[n++] = result[i];
        for (int i = j + 1; i < length; ++i)
            repaired[n++] = path[i];
        const bool partial = (agent.corridor.Flags() & PathCorridor::FlagPartial) != 0;
        // The repair is short and now ends on another polygon than before, so a full request
        // toward the wanted destination is raised as well. This must be decided before
        // SetCorridor, while path still shows the old end.
        if (n < ValidityCheckPolys && (agent.params.updateFlags & CrowdUpdateFlags::AutoRepath) != 0 &&
            path[length - 1] != repaired[n - 1])
            agent.flags |= CrowdAgentFlags::NeedsRequest;
        agent.corridor.SetCorridor(goalPoint, query, repaired, n, partial);
        NavTempFree(repaired);
    }
}

// Raises NeedsRequest for agents that have a destination and the AutoRepath flag, but whose
// corridor is invalid or is a stale partial path they have walked to its end. It only sets the
// flag; UpdateMainPhase issues the request.
void Crowd::TriggerReplans(int begin, int end)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        if (agent.agentState == CrowdAgentState::OnOffMeshLink ||
            (agent.flags & CrowdAgentFlags::HasDestination) == 0 ||
            (agent.params.updateFlags & CrowdUpdateFlags::AutoRepath) == 0)
            continue;
        const PathCorridor& corridor = agent.corridor;
        if (!corridor.IsValid()) {
            agent.flags |= CrowdAgentFlags::NeedsRequest;
            continue;
        }
        // A partial path is walked out before a new one is asked for: the next corner must be the
        // path end and lie less than one radius away. For a radius of 0.5 the squared distance
        // must be below 0.25.
        if ((corridor.Flags() & PathCorridor::FlagPartial) != 0 && corridor.IsStale() && agent.cornerCount > 0 &&
            (agent.cornerFlags[0] & NavStraightPathEnd) != 0 &&
            DistanceSqr2D(agent.cornerPoints[0], agent.position) < agent.params.radius * agent.params.radius)
            agent.flags |= CrowdAgentFlags::NeedsRequest;
    }
}

// ---- Phase 2: requests, topology, grid (main thread) ----

void Crowd::UpdateMainPhase(float dt)
{
    for (int a = 0; a < activeAgentCount; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        if ((agent.flags & CrowdAgentFlags::NeedsRequest) == 0)
            continue;
        RequestMoveTarget(slot, agent.requestedDestination);
        agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::NeedsRequest);
    }
    ProcessMoveRequests();
    UpdateTopologyOptimisation(dt);
    RebuildProximityGrid();
}

// Optimises at most one corridor per update, that of the walking agent that has waited longest.
// Timers of the agents passed over keep growing, so they gain precedence in later updates, while
// the chosen one starts again from zero.
void Crowd::UpdateTopologyOptimisation(float dt)
{
    int chosen = -1;
    // Doubles as the shortest wait: an agent whose timer has not passed this value is not chosen
    // even if nobody else is waiting. On equal timers the earlier agent in the active list wins.
    float longest = EqualPriorityWeight;
    for (int a = 0; a < activeAgentCount; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        // Corridors of fewer than three polygons are skipped, and their timers stand still.
        if (agent.agentState != CrowdAgentState::Walking || agent.corridor.Length() < 3)
            continue;
        agent.topologyTimer += dt;
        if (agent.topologyTimer > longest) {
            longest = agent.topologyTimer;
            chosen = activeAgents[a];
        }
    }
    if (chosen < 0)
        return;
    agents[chosen].corridor.OptimizePathTopology(*crowdQuery, agentFilters[chosen]);
    agents[chosen].topologyTimer = 0.0f;
}

void Crowd::RebuildProximityGrid()
{
    if (grid == nullptr)
        return;
    // Agents fill the grid first and obstacles get the room that is left. Obstacles are added only
    // when a equals activeAgentCount, which is why FindNeighbours can recover an obstacle's place
    // as id - activeAgentCount.
    const int a = std::min(activeAgentCount, int(ProximityGrid::MaxItems));
    const int b = std::min(activeObstacleCount, int(ProximityGrid::MaxItems) - a);
    float sumX = 0.0f, sumZ = 0.0f;
    for (int i = 0; i < a; ++i) {
        const CrowdAgent& agent = agents[activeAgents[i]];
        sumX += std::fabs(agent.velocity.x) * horizon + agent.params.radius * DoublingFactor;
        sumZ += std::fabs(agent.velocity.z) * horizon + agent.params.radius * DoublingFactor;
    }
    for (int k = 0; k < b; ++k) {
        const CrowdObstacle& obstacle = obstacles[activeObstacles[k]];
        sumX += std::fabs(obstacle.velocity.x) * horizon + obstacle.boundsExtents.x * DoublingFactor;
        sumZ += std::fabs(obstacle.velocity.z) * horizon + obstacle.boundsExtents.z * DoublingFactor;
    }
    float cellX = 1.0f, cellZ = 1.0f;
    // The cell size is the average area an item sweeps within the horizon, at least 1. A sum of 30
    // over 10 items gives 3; a sum of 4 gives 0.4 and is raised to 1. An empty crowd keeps 1 and
    // avoids the division by zero.
    if (a + b > 0) {
        cellX = std::max(sumX / float(a + b), 1.0f);
        cellZ = std::max(sumZ / float(a + b), 1.0f);
    }
    grid->Clear(cellX, cellZ);
    // Covers the item's whole way from now to the horizon, widened by its half size. With x = 10,
    // speed -2, a horizon of 2.5 and half size 0.5, the item spans 4.5 to 10.5; min and max handle
    // movement in either direction.
    auto add = [&](int id, const Vector3f& p, const Vector3f& v, float halfX, float halfZ) {
        const float ex = p.x + v.x * horizon, ez = p.z + v.z * horizon;
        grid->AddItem(uint16_t(id), std::min(p.x, ex) - halfX, std::min(p.z, ez) - halfZ, std::max(p.x, ex) + halfX,
                      std::max(p.z, ez) + halfZ);
    };
    for (int i = 0; i < a; ++i) {
        const CrowdAgent& agent = agents[activeAgents[i]];
        add(i, agent.position, agent.velocity, agent.params.radius, agent.params.radius);
    }
    for (int k = 0; k < b; ++k) {
        const CrowdObstacle& obstacle = obstacles[activeObstacles[k]];
        add(a + k, obstacle.position, obstacle.velocity, obstacle.boundsExtents.x, obstacle.boundsExtents.z);
    }
}

// ---- Phase 3: neighbours and boundaries ----

void Crowd::FindNeighbours(int begin, int end)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        agent.neighbourCount = 0;
        if (agent.agentState == CrowdAgentState::OnOffMeshLink ||
            (agent.params.updateFlags & CrowdUpdateFlags::ObstacleAvoidance) == 0 || grid == nullptr)
            continue;
        const AgentSnapshot& own = snapshot[a];
        // The furthest the agent itself can get within the horizon, plus its radius. Items moving
        // toward it are still found, since the grid holds their swept rectangles.
        const float range = agent.params.maxSpeed * horizon + own.radius;
        uint16_t ids[MaxNeighbourIds];
        const int n = grid->QueryItems(own.position.x - range, own.position.z - range, own.position.x + range,
                                       own.position.z + range, ids, MaxNeighbourIds);
        const float headingLength = Length2D(own.desiredVelocity);
        // A desired velocity near zero has no usable direction. The test for items behind is then
        // skipped, so a standing agent considers every side.
        const bool heading = headingLength > EpsilonMove;
        const float hx = heading ? own.desiredVelocity.x / headingLength : 0.0f;
        const float hz = heading ? own.desiredVelocity.z / headingLength : 0.0f;
        for (int i = 0; i < n; ++i) {
            const int id = ids[i];
            Vector3f position, velocity;
            float radius = 0.0f, bottom = 0.0f, top = 0.0f;
            if (id < activeAgentCount) {
                const AgentSnapshot& other = snapshot[id];
                // Besides itself, an agent ignores less important agents: they are the ones
                // expected to give way.
                if (id == a || other.priority < own.priority)
                    continue;
                position = other.position;
                velocity = other.velocity;
                radius = other.radius;
                bottom = position.y;
                top = position.y + other.height;
            } else {
                const int k = id - activeAgentCount;
                if (k >= activeObstacleCount)
                    continue;
                const CrowdObstacle& obstacle = obstacles[activeObstacles[k]];
                position = obstacle.position;
                velocity = obstacle.velocity;
                // The obstacle is treated as the circle around its bounds here. Half extents of 3
                // and 4 give a radius of 5; the exact shape is used later, in PlanVelocities and
                // ResolveCollisions.
                radius = std::sqrt(obstacle.boundsExtents.x * obstacle.boundsExtents.x +
                                   obstacle.boundsExtents.z * obstacle.boundsExtents.z);
                bottom = position.y - obstacle.boundsExtents.y;
                top = position.y + obstacle.boundsExtents.y;
            }
            const float dx = position.x - own.position.x, dz = position.z - own.position.z;
            // Drops items lying entirely behind the agent. The projection onto the heading must be
            // below minus both radii, so anything beside or touching the agent stays in.
            if (heading && dx * hx + dz * hz < -(radius + own.radius))
                continue;
            // Items on another level, such as a floor above, are left out when the height ranges
            // do not meet; ranges that just touch still count.
            if (bottom > own.position.y + own.height || own.position.y > top)
                continue;
            // Negative when the circles overlap, which also makes the time negative and sorts such
            // items to the front of the list.
            const float gap = std::sqrt(dx * dx + dz * dz) - radius - own.radius;
            // Assumes both close in at full speed, whatever their directions, so the time is a
            // lower bound. A gap of 5, a neighbour at speed 1 and a maxSpeed of 4 give 5 / 5 = 1.
            const float closing = Magnitude(velocity) + agent.params.maxSpeed;
            // Two standing items: contact now when they overlap, never otherwise.
            const float ttc = closing > 0.0f ? gap / closing : (gap <= 0.0f ? 0.0f : Infinity);
            if (!(ttc <= horizon))
                continue;
            // Insertion into a list kept in ascending time. With 0.2, 0.5 and 0.9 stored, a time
            // of 0.6 gets place 2 and 0.9 moves to 3. Equal times keep their order of arrival.
            int place = agent.neighbourCount;
            while (place > 0 && agent.neighbours[place - 1].timeToContact > ttc)
                --place;
            // The list is full and this item is later than everything in it.
            if (place >= CrowdAgent::MaxNeighbours)
                continue;
            // In a full list the shift starts at the final entry, which is overwritten; that drops
            // the latest neighbour and keeps the writes inside the array.
            const int last = std::min(agent.neighbourCount, CrowdAgent::MaxNeighbours - 1);
            for (int m = last; m > place; --m)
                agent.neighbours[m] = agent.neighbours[m - 1];
            agent.neighbours[place] = CrowdNeighbour{id, ttc};
            agent.neighbourCount = std::min(agent.neighbourCount + 1, CrowdAgent::MaxNeighbours);
        }
    }
}

void Crowd::UpdateNeighboursAndBoundaries(int begin, int end, NavMeshQuery& query)
{
    for (int a = begin; a < end; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        if (agent.agentState == CrowdAgentState::OnOffMeshLink ||
            (agent.params.updateFlags & CrowdUpdateFlags::ObstacleAvoidance) == 0)
            continue;
        // Close to the end of the path or to a link entrance the boundary is cleared.
        // PlanVelocities adds the boundary's segments as things to avoid, and these could hold the
        // agent off a goal or link near an edge.
        if (agent.corridor.FirstPoly() == agent.corridor.LastPoly() ||
            (agent.cornerCount > 0 && (agent.cornerFlags[0] & (NavStraightPathEnd | NavStraightPathOffMeshLink)) != 0)) {
            agent.boundary.Reset();
            continue;
        }
        // The refresh distance grows with speed, because a faster agent looks further. Until the
        // agent has moved that far from the boundary's centre, the earlier boundary is reused and
        // the mesh query is saved.
        const float range = Magnitude(agent.velocity) * horizon + agent.params.radius;
        const float refresh = range * BoundaryRefreshFraction;
        if (DistanceSqr2D(agent.boundary.Center(), agent.position) >= refresh * refresh)
            agent.boundary.Update(agent.corridor.FirstPoly(), agent.position, range, query, agentFilters[slot]);
    }
}

// ---- Phase 4: corners and steering ----

void Crowd::FindCornersAndOptimise(int begin, int end, NavMeshQuery& query)
{
    for (int a = begin; a < end; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        if (agent.agentState != CrowdAgentState::Walking)
            continue;
        const NavQueryFilter& filter = agentFilters[slot];
        const NavStatus status = agent.corridor.FindCorners(agent.cornerPoints, agent.cornerFlags, agent.cornerPolys,
                                                            &agent.cornerCount, CrowdAgent::MaxCorners, query);
        agent.remainingDistance = PathLengthAlongCorners(agent.position, agent);
        const Vector3f& at = agent.corridor.Position();
        if (agent.cornerCount == 0)
            continue;
        if (agent.cornerCount == 1) {
            // The corner search could not complete, so the corridor is marked invalid.
            // TriggerReplans acts on that in a later update.
            if ((status & NavPartialResult) != 0)
                agent.corridor.SetValid(false);
            else if (DistanceSqr2D(agent.cornerPoints[0], at) >= EpsilonDistanceSqr)
                agent.corridor.OptimizePathVisibility(agent.cornerPoints[0], query, filter);
            continue;
        }
        // The second corner practically coincides with the agent, so a ray to it would have no
        // usable direction.
        if (DistanceSqr2D(agent.cornerPoints[1], at) < EpsilonDistanceSqr)
            continue;
        NavRaycastHit direct, first, second;
        query.Raycast(agent.corridor.FirstPoly(), at, agent.cornerPoints[1], filter, &direct, nullptr, nullptr, 0);
        if (direct.pathCost < 1.0f)
            continue;
        query.Raycast(agent.corridor.FirstPoly(), at, agent.cornerPoints[0], filter, &first, nullptr, nullptr, 0);
        query.Raycast(agent.cornerPolys[0], agent.cornerPoints[0], agent.cornerPoints[1], filter, &second, nullptr,
                      nullptr, 0);
        // Cutting past the first corner pays only if it costs less under the agent's filter. A
        // direct cost of 9 against 6 + 5 = 11 is taken; if the straight line crosses expensive
        // ground and costs 12, the corner is kept.
        if (direct.pathCost < first.pathCost + second.pathCost)
            agent.corridor.OptimizePathVisibility(agent.cornerPoints[1], query, filter);
    }
}

// Turns the corners into a desired velocity: direction to the next corner, speed limited by
// stopping and braking, then a sideways share from separation. PlanVelocities reads the velocity
// and speed; Integrate reads the Braking flag, which is decided anew each update.
void Crowd::ComputeSteering(int begin, int end, float dt)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        agent.flags = uint8_t(agent.flags & ~CrowdAgentFlags::Braking);
        if (agent.agentState != CrowdAgentState::Walking) {
            agent.desiredSpeed = 0.0f;
            agent.desiredVelocity = Vector3f();
            continue;
        }
        Vector3f toward;
        // Without corners the agent heads straight for the corridor target; without a corridor the
        // direction stays zero.
        if (agent.cornerCount > 0)
            toward = agent.cornerPoints[0] - agent.position;
        else if (agent.corridor.Length() > 0)
            toward = agent.corridor.Target() - agent.position;
        toward.y = 0.0f;
        const float length = Length2D(toward);
        if (length > 0.0f)
            toward = toward / length;

        float speed = (agent.flags & CrowdAgentFlags::Stopped) != 0 ? 0.0f : agent.params.maxSpeed;
        // An unknown remaining distance is infinite and so does not stop the agent here. An agent
        // without corners on a single polygon is not stopped by this rule either.
        if (agent.params.stoppingDistance > agent.remainingDistance &&
            (agent.cornerCount > 0 || agent.corridor.Length() > 1))
            speed = 0.0f;

        if ((agent.params.updateFlags & CrowdUpdateFlags::AutoBraking) != 0) {
            const float r = agent.params.radius * DoublingFactor;
            const bool known = EndKnown(agent);
            // If the end is not known, dist stays r, so g equals r and none of the braking tests
            // below can pass.
            float dist = r;
            if (known) {
                const Vector3f& endPoint =
                    agent.cornerCount == 0 ? agent.corridor.Target() : agent.cornerPoints[agent.cornerCount - 1];
                dist = std::sqrt(DistanceSqr2D(endPoint, agent.position));
            }
            const float g = std::min(dist, r);
            const float v = Magnitude(agent.velocity);
            // The next step would reach or pass the target, so the agent is put on it at once
            // instead of oscillating around it. The first test covers the last stretch within r;
            // the second catches fast agents, for example speed 30 and dt 0.05 with a step of 1.5,
            // r = 1 and a target 1.2 away.
            if ((v * dt + EpsilonDistanceSqr > g && r > g) || (v * dt > r && known && v * dt > dist)) {
                speed = 0.0f;
                agent.corridor.SnapToTarget();
                agent.position = agent.corridor.Position();
                agent.velocity = Vector3f();
                agent.boundary.Reset();
                // Tells Integrate to follow the desired velocity directly, without the avoidance
                // result and without the acceleration limit on slowing down.
                agent.flags |= CrowdAgentFlags::Braking;
            } else if (r > g && v * r > agent.params.maxSpeed * g) {
                speed = v - v * v * dt / (g * DoublingFactor);
                agent.boundary.Reset();
                agent.flags |= CrowdAgentFlags::Braking;
            }
        }
        agent.desiredSpeed = speed;
        agent.desiredVelocity = toward * speed;
        agent.desiredVelocity.y = 0.0f;

        // Separation from the neighbours as they stood at the phase start.
        const AgentSnapshot& own = snapshot[a];
        const float range = agent.params.radius * SeparationFactor;
        Vector3f push;
        int count = 0;
        for (int k = 0; k < agent.neighbourCount; ++k) {
            const int id = agent.neighbours[k].index;
            if (id >= activeAgentCount)
                continue;
            const AgentSnapshot& other = snapshot[id];
            Vector3f delta = agent.position - other.position;
            delta.y = 0.0f;
            const float distSqr = delta.x * delta.x + delta.z * delta.z;
            // Neighbours at almost the same spot give no direction and would divide by nearly
            // zero; ResolveCollisions separates those.
            if (distSqr < EpsilonTime || distSqr > range * range)
                continue;
            const float dist = std::sqrt(distSqr);
            // Falls from PushStrength at distance zero to nothing at the edge of the range. At
            // half the range the factor is 1 - 0.25 = 0.75.
            const float w = (1.0f - (dist / range) * (dist / range)) * PushStrength;
            push += delta * (PriorityWeight(own.priority, other.priority) * DoublingFactor * w / dist);
            ++count;
        }
        if (float(count) > EpsilonDistanceSqr) {
            agent.desiredVelocity += push / float(count);
            const float sqr = SqrMagnitude(agent.desiredVelocity);
            // Separation must not make the agent exceed its chosen speed. With speed 0 the whole
            // velocity becomes zero, so a stopped agent is not set moving by its neighbours.
            if (sqr > speed * speed)
                agent.desiredVelocity = agent.desiredVelocity * (speed * speed / sqr);
        }
    }
}

// ---- Phase 5: avoidance and integration ----

void Crowd::PlanVelocities(int begin, int end, ObstacleAvoidanceQuery& avoidance)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        if (agent.agentState == CrowdAgentState::OnOffMeshLink)
            continue;
        if ((agent.params.updateFlags & CrowdUpdateFlags::ObstacleAvoidance) == 0) {
            agent.newVelocity = agent.desiredVelocity;
            continue;
        }
        const AgentSnapshot& own = snapshot[a];
        avoidance.Reset(agent.position, agent.params.radius, agent.params.height);
        for (int k = 0; k < agent.neighbourCount; ++k) {
            const int id = agent.neighbours[k].index;
            if (id < activeAgentCount) {
                const AgentSnapshot& other = snapshot[id];
                float weight = PriorityWeight(own.priority, other.priority);
                // Sharing the effort works only if the other agent also reacts. If its list does
                // not contain this agent, for instance because eight sooner neighbours filled it,
                // this agent takes the full weight of 1. The lists come from the snapshot and hold
                // active-list positions, hence the search for a.
                if (std::find(other.neighbours, other.neighbours + other.neighbourCount, a) ==
                    other.neighbours + other.neighbourCount)
                    weight = 1.0f;
                avoidance.AddCircle(other.position, other.radius, weight, other.velocity);
                continue;
            }
            const CrowdObstacle& obstacle = obstacles[activeObstacles[id - activeAgentCount]];
            if (obstacle.kind == CrowdObstacleShape::Capsule)
                avoidance.AddCapsuleObstacle(obstacle.position, obstacle.size, obstacle.axisY, obstacle.velocity);
            else if (obstacle.kind == CrowdObstacleShape::Box)
                avoidance.AddBoxObstacle(obstacle.position, obstacle.size, obstacle.axisX, obstacle.axisY,
                                         obstacle.axisZ, obstacle.velocity);
        }
        for (int k = 0; k < agent.boundary.SegmentCount(); ++k) {
            const LocalBoundary::Segment& segment = agent.boundary.GetSegment(k);
            avoidance.AddBoundarySegment(segment.start, segment.end);
        }
        avoidance.SampleVelocityAdaptive(agent.velocity, agent.desiredVelocity, agent.params.radius,
                                         agent.params.height, agent.desiredSpeed, agent.newVelocity, horizon,
                                         avoidanceSets[agent.params.obstacleAvoidanceType]);
    }
}

// Moves the agent by its current velocity and only then adjusts that velocity toward the planned
// one, so a new plan affects the position from the next update on.
void Crowd::Integrate(int begin, int end, float dt)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        // Taken for link agents too, because ComputeObservedVelocities later measures every active
        // agent from here.
        agent.previousPosition = agent.position;
        if (agent.agentState == CrowdAgentState::OnOffMeshLink)
            continue;
        agent.position += agent.velocity * dt;
        const float step = agent.params.maxAcceleration * dt;
        if ((agent.flags & CrowdAgentFlags::Braking) == 0) {
            const Vector3f change = agent.newVelocity - agent.velocity;
            const float size = Magnitude(change);
            // Limits the change to what maxAcceleration allows in dt. With a limit of 8 and dt of
            // 0.05 the step is 0.4, so a change of length 1 is applied at 40 percent. A zero
            // change takes the first case and avoids dividing by zero.
            agent.velocity = size <= step ? agent.newVelocity : agent.velocity + change * (step / size);
        } else if (SqrMagnitude(agent.desiredVelocity) <= SqrMagnitude(agent.velocity)) {
            agent.velocity = agent.newVelocity = agent.desiredVelocity;
        } else {
            const Vector3f change = agent.desiredVelocity - agent.velocity;
            const float size = Magnitude(change);
            agent.velocity = size <= step ? agent.desiredVelocity : agent.velocity + change * (step / size);
            agent.desiredVelocity = agent.newVelocity = agent.velocity;
        }
    }
}

// ---- Phase 6: collisions (main thread) ----

void Crowd::ResolveCollisions()
{
    for (int iteration = 0; iteration < CollisionIterations; ++iteration) {
        for (int a = 0; a < activeAgentCount; ++a) {
            const int slot = activeAgents[a];
            CrowdAgent& agent = agents[slot];
            if (agent.agentState == CrowdAgentState::OnOffMeshLink)
                continue;
            agent.displacement = Vector3f();
            int count = 0;
            for (int k = 0; k < agent.neighbourCount; ++k) {
                const int id = agent.neighbours[k].index;
                if (id < activeAgentCount) {
                    const CrowdAgent& other = agents[activeAgents[id]];
                    Vector3f delta = agent.position - other.position;
                    delta.y = 0.0f;
                    const float sum = agent.params.radius + other.params.radius;
                    const float distSqr = delta.x * delta.x + delta.z * delta.z;
                    if (distSqr > sum * sum)
                        continue;
                    const float dist = std::sqrt(distSqr);
                    // At practically the same point there is no direction to push in. Each agent
                    // steps sideways from its desired velocity, and comparing slots picks opposite
                    // sides, so two agents heading the same way part instead of moving together.
                    if (dist < EpsilonDistanceSqr) {
                        const Vector3f& d = agent.desiredVelocity;
                        const Vector3f side = activeAgents[id] >= slot ? Vector3f(d.z, 0.0f, -d.x)
                                                                       : Vector3f(-d.z, 0.0f, d.x);
                        agent.displacement += side * EpsilonMove;
                    } else {
                        const float weight = PriorityWeight(agent.params.priority, other.params.priority);
                        // Moves along the line between the centres by a share of the overlap.
                        // Radii summing to 1 at distance 0.8 overlap by 0.2, which is then scaled
                        // by the priority weight and PushStrength; a more important agent is
                        // yielded to fully.
                        agent.displacement += delta * (weight * (sum - dist) * PushStrength / dist);
                    }
                    ++count;
                    continue;
                }
                const CrowdObstacle& obstacle = obstacles[activeObstacles[id - activeAgentCount]];
                // The agent's height range, from its feet up, selects the slice of the obstacle
                // that can touch it.
                const float yMin = agent.position.y, yMax = agent.position.y + agent.params.height;
                float depth = 0.0f;
                bool contact = false;
                if (obstacle.kind == CrowdObstacleShape::Capsule) {
                    contact = CapsuleSlicePenetration(depth, obstacle.position, obstacle.size, obstacle.axisY,
                                                      agent.position, agent.params.radius, yMin, yMax);
                } else if (obstacle.kind == CrowdObstacleShape::Box) {
                    Vector3f corners[8];
                    const float half[3] = {obstacle.size.x, obstacle.size.y, obstacle.size.z};
                    OrientedBoxCorners(corners, obstacle.position, half, obstacle.axisX, obstacle.axisY,
                                       obstacle.axisZ);
                    contact = BoxSlicePenetration(depth, corners, agent.position, agent.params.radius, yMin, yMax);
                }
                if (!contact)
                    continue;
                Vector3f away = agent.position - obstacle.position;
                away.y = 0.0f;
                const float length = Length2D(away);
                // An agent at the obstacle's centre has no outward direction, so a fixed one is
                // used rather than dividing by zero.
                away = length > EpsilonDistanceSqr ? away / length : Vector3f(1.0f, 0.0f, 0.0f);
                agent.displacement += away * (depth * PushStrength);
                ++count;
            }
            // Averages the pushes, so that several contacts on one side do not add up to an
            // exaggerated jump.
            if (float(count) > EpsilonDistanceSqr)
                agent.displacement = agent.displacement / float(count);
        }
        for (int a = 0; a < activeAgentCount; ++a) {
            CrowdAgent& agent = agents[activeAgents[a]];
            if (agent.agentState != CrowdAgentState::OnOffMeshLink)
                agent.position += agent.displacement;
        }
    }
}

// ---- Phase 7: corridors and heights ----

void Crowd::MoveCorridors(int begin, int end, NavMeshQuery& query)
{
    for (int a = begin; a < end; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        if (agent.agentState == CrowdAgentState::OnOffMeshLink) {
            agent.remainingDistance = Infinity;
            continue;
        }
        agent.corridor.MovePosition(agent.position, query, agentFilters[slot]);
        agent.position = agent.corridor.Position();
        // Keeps an idle agent's corridor to the one polygon it stands on, even after others have
        // pushed it across polygon borders.
        if (agent.agentState == CrowdAgentState::Idle)
            agent.corridor.Reset(agent.corridor.FirstPoly(), agent.corridor.Position());
        agent.corridor.FindCorners(agent.cornerPoints, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount,
                                   CrowdAgent::MaxCorners, query);
        agent.remainingDistance = PathLengthAlongCorners(agent.position, agent);
    }
}

// Has to follow MoveCorridors, which overwrites agent.position with the corridor's position and
// would discard a snapped height. Without height data the positions stay as they are.
void Crowd::SnapHeights(int begin, int end)
{
    if (heightMeshQuery == nullptr || !heightMeshQuery->HasData())
        return;
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        if (agent.agentState != CrowdAgentState::OnOffMeshLink)
            heightMeshQuery->SnapHeight(agent.position);
    }
}

// ---- Phase 8: off-mesh links (main thread) ----

void Crowd::TriggerOffMeshLinks(float dt)
{
    for (int a = 0; a < activeAgentCount; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        if (agent.agentState == CrowdAgentState::OnOffMeshLink)
            continue;
        const int n = agent.cornerCount;
        const float trigger = agent.params.radius * LinkTriggerFactor;
        if (n > 0 && (agent.cornerFlags[n - 1] & NavStraightPathOffMeshLink) != 0) {
            const float distSqr = DistanceSqr2D(agent.cornerPoints[n - 1], agent.position);
            // Near enough means inside the trigger radius or within one step. At speed 6 and dt
            // 0.05 the step is 0.3, so a fast agent does not run past the entrance between two
            // updates.
            if (distSqr < trigger * trigger || distSqr < dt * dt * SqrMagnitude(agent.velocity))
                agent.agentState = CrowdAgentState::WaitingForLink;
            else if (agent.agentState == CrowdAgentState::WaitingForLink)
                agent.agentState = CrowdAgentState::Walking;
        } else if (agent.agentState == CrowdAgentState::WaitingForLink) {
            // The last corner is no longer a link, for example after a new path, so the agent
            // resumes walking.
            agent.agentState = CrowdAgentState::Walking;
        }
        if (agent.agentState != CrowdAgentState::WaitingForLink)
            continue;
        // n is above 0 here: an agent without a link as its last corner was set back to walking
        // above and has already left the loop body.
        const NavPolyRef link = agent.cornerPolys[n - 1];
        // The agent stays in WaitingForLink. ComputeSteering gives that state no desired speed, so
        // it holds its place and tries again next update.
        if (IsLinkOccupied(link))
            continue;
        CrowdOffMeshState& state = offMeshStates[slot];
        // Comes before the link is marked occupied, so that a failure leaves the link free for
        // others. The invalid corridor then lets TriggerReplans ask for a new path.
        if (!agent.corridor.MoveOverOffMeshLink(link, &state.linkStart, &state.linkEnd, *crowdQuery)) {
            agent.corridor.SetValid(false);
            continue;
        }
        MarkLinkOccupied(link);
        state.startPosition = agent.position;
        state.linkRef = link;
        state.travelled = 0.0f;
        // Measured on the ground plane, so a purely vertical link has length 0;
        // AnimateOffMeshLinks finishes such a link in its first step.
        state.length = std::sqrt(DistanceSqr2D(state.linkStart, state.linkEnd));
        agent.agentState = CrowdAgentState::OnOffMeshLink;
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

// Carries agents over their links in two straight parts: from where they stood to the link start,
// then on to the link end. The distance travelled selects the part, and linkRef 0 marks a slot
// with no crossing. Without AutoTraverseOffMeshLinks the position is left to the caller.
void Crowd::AnimateOffMeshLinks(float dt)
{
    for (int a = 0; a < activeAgentCount; ++a) {
        const int slot = activeAgents[a];
        CrowdAgent& agent = agents[slot];
        CrowdOffMeshState& state = offMeshStates[slot];
        if ((agent.flags & CrowdAgentFlags::Stopped) != 0 || state.linkRef == 0 ||
            (agent.params.updateFlags & CrowdUpdateFlags::AutoTraverseOffMeshLinks) == 0)
            continue;
        state.travelled += agent.params.maxSpeed * DoublingFactor * dt;
        // The approach part takes its distance out of the link length and is capped at a fraction
        // of it, so short links keep room for the crossing itself.
        const float approach = std::min(agent.params.radius * LinkTriggerFactor, state.length * LinkApproachFraction);
        Vector3f direction;
        if (state.travelled < approach) {
            const float u = approach > 0.0f ? state.travelled / approach : 1.0f;
            agent.position = state.startPosition + (state.linkStart - state.startPosition) * u;
            direction = state.linkStart - state.startPosition;
        } else {
            const float span = state.length - approach;
            // With length 4 and approach 1, a travelled distance of 2.5 gives 1.5 / 3 = 0.5,
            // halfway across. For a link of length 0 the span is 0 and u becomes 1, the link end.
            const float u = span != 0.0f ? (state.travelled - approach) / span : 1.0f;
            agent.position = state.linkStart + (state.linkEnd - state.linkStart) * u;
            direction = state.linkEnd - state.linkStart;
            if (state.travelled >= state.length) {
                // Finished: the position runs past the link end (u >= 1), then the corridor
                // brings it onto the mesh.
                CompleteOffMeshLink(slot, false);
                agent.corridor.MovePosition(agent.position, *crowdQuery, agentFilters[slot]);
                agent.position = agent.corridor.Position();
                // The direction from the link end to the landing point, so the agent leaves the
                // link still moving onward.
                direction = agent.position - state.linkEnd;
            }
        }
        direction.y = 0.0f;
        const float length = Length2D(direction);
        if (length > 0.0f)
            direction = direction / length;
        // Integrate does not move link agents, so this velocity does not affect the crossing. It
        // shows other agents where this one is heading and is the speed it starts with after
        // landing.
        agent.velocity = agent.newVelocity = direction * agent.params.maxSpeed;
    }
}

// ---- Phase 9: observed velocities ----

void Crowd::ComputeObservedVelocities(int begin, int end, float dt)
{
    for (int a = begin; a < end; ++a) {
        CrowdAgent& agent = agents[activeAgents[a]];
        agent.previousPosition = (agent.position - agent.previousPosition) / dt;
    }
}
