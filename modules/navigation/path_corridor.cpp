/*
 * Keeps an agent's path as an array of polygon references that starts at the polygon of position
 * and leads towards target. Init allocates the buffer and SetCorridor fills it, growing it when
 * needed. MovePosition, the two optimisers and MoveOverOffMeshLink then change only the front of
 * the path, and FindCorners reads the next corners from it. A stamp of the mesh's change counter
 * lets IsStale tell whether the mesh has changed since.
 */
#include "modules/navigation/path_corridor.h"

#include <cstring>

#include "modules/navigation/nav_alloc.h"

namespace {

// The furthest common polygon: the last path index that occurs in the list, with the smallest
// list index among its matches. False when they share none.
bool FindFurthestCommon(const NavPolyRef* path, int length, const NavPolyRef* list, int listCount, int& outPath,
                        int& outList)
{
    for (int i = length - 1; i >= 0; --i) {
        bool found = false;
        // Scans downwards without a break, so the match written last is the one with the smallest
        // list index.
        for (int j = listCount - 1; j >= 0; --j) {
            if (path[i] == list[j]) {
                outPath = i;
                outList = j;
                found = true;
            }
        }
        if (found)
            return true;
    }
    return false;
}

float HorizontalDistanceSqr(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return dx * dx + dz * dz;
}

}  // namespace

int MergeCorridorStartMoved(NavPolyRef* path, int length, int capacity, const NavPolyRef* visited, int visitedCount)
{
    int furthestPath = -1;
    int furthestVisited = -1;
    if (!FindFurthestCommon(path, length, visited, visitedCount, furthestPath, furthestVisited))
        return length;
    // The visited polygons from the common one onwards become the new front in reverse, the last
    // visited first. With path A B C D and visited A B E, the common polygon is B, keep is 2 and
    // the tail is C D, which gives E B C D.
    int keep = visitedCount - furthestVisited;
    if (keep > capacity)
        keep = capacity;
    int tail = length - (furthestPath + 1);
    if (keep + tail > capacity)
        tail = capacity - keep;
    // The tail moves before the front is written, because the front may cover entries the tail
    // still needs; the ranges can overlap, hence memmove.
    if (tail > 0)
        std::memmove(path + keep, path + furthestPath + 1, size_t(tail) * sizeof(NavPolyRef));
    for (int k = 0; k < keep; ++k)
        path[k] = visited[visitedCount - 1 - k];
    return keep + (tail > 0 ? tail : 0);
}

int MergeCorridorStartShortcut(NavPolyRef* path, int length, int capacity, const NavPolyRef* list, int listCount)
{
    int furthestPath = -1;
    int furthestList = -1;
    if (!FindFurthestCommon(path, length, list, listCount, furthestPath, furthestList) || furthestList <= 0)
        return length;
    // The list's entries before the common polygon replace the path's, and the common polygon
    // itself stays in the tail. With path A B C D and list A E C, keep is 2 and the tail is C D,
    // which gives A E C D. A match at list index 0 leaves nothing to put in front, so it was
    // refused above.
    int keep = furthestList;
    if (keep > capacity)
        keep = capacity;
    int tail = length - furthestPath;
    if (keep + tail > capacity)
        tail = capacity - keep;
    if (tail > 0)
        std::memmove(path + keep, path + furthestPath, size_t(tail) * sizeof(NavPolyRef));
    for (int k = 0; k < keep; ++k)
        path[k] = list[k];
    return keep + (tail > 0 ? tail : 0);
}

void PathCorridor::Clear()
{
    // The pointer is dropped without being freed; an allocated buffer has to go through Release
    // first.
    path = nullptr;
    length = 0;
    capacity = 0;
    flags = 0;
    stamp = 0;
}

bool PathCorridor::Init(const NavMesh* navMesh, int growthStep)
{
    mesh = navMesh;
    // At least 1, because SetCorridor divides by step and the first allocation must not be empty.
    step = growthStep > 0 ? growthStep : 1;
    NavFree(path);
    path = static_cast<NavPolyRef*>(NavAlloc(size_t(step) * sizeof(NavPolyRef)));
    capacity = path != nullptr ? step : 0;
    length = 0;
    if (path == nullptr) {
        flags = 0;
        return false;
    }
    flags = FlagValid;
    stamp = CurrentCounter();
    return true;
}

void PathCorridor::Release()
{
    NavFree(path);
    path = nullptr;
    length = 0;
    capacity = 0;
}

void PathCorridor::Reset(NavPolyRef ref, const Vector3f& point)
{
    stamp = CurrentCounter();
    if (capacity < 1) {
        length = 0;
        flags = 0;
        return;
    }
    path[0] = ref;
    length = 1;
    // A zero reference still fills path[0] with length 1, but the corridor is not valid and
    // position and target keep their old values.
    if (ref != 0) {
        position = point;
        target = point;
        flags = FlagValid;
    } else {
        flags = 0;
    }
}

void PathCorridor::ResetInvalid() { Reset(0, position); }

void PathCorridor::SnapToTarget()
{
    position = target;
    if (length > 0) {
        path[0] = path[length - 1];
        length = 1;
    }
}

void PathCorridor::SetValid(bool valid) { flags = valid ? uint8_t(flags | FlagValid) : uint8_t(flags & ~FlagValid); }

void PathCorridor::SetStale(bool stale) { stamp = stale ? 0 : CurrentCounter(); }

// A stamp of 0 is reserved for SetStale(true) and is stale whatever the mesh's counter says.
bool PathCorridor::IsStale() const { return stamp == 0 || mesh == nullptr || stamp != mesh->GetChangeCounter(); }

void PathCorridor::SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const NavPolyRef* newPath,
                               int count, bool partial)
{
    if (count < 0)
        count = 0;
    if (count > capacity) {
        // Rounds up to a multiple of step: 10 references with a step of 8 give 17 / 8 * 8 = 16.
        // The sum is 64-bit so it cannot overflow, and a size above INT32_MAX is treated like a
        // failed allocation.
        const int64_t grown = (int64_t(count) + step - 1) / step * step;
        void* larger = grown <= INT32_MAX ? NavRealloc(path, size_t(grown) * sizeof(NavPolyRef)) : nullptr;
        if (larger != nullptr) {
            path = static_cast<NavPolyRef*>(larger);
            capacity = int(grown);
        } else {
            // The old buffer stays: the path keeps the references that fit.
            count = capacity;
        }
    }
    target = newTarget;
    if (count > 0)
        std::memmove(path, newPath, size_t(count) * sizeof(NavPolyRef));
    length = count;
    // Both flags are replaced, but the stamp is not touched: a corridor that was stale stays stale
    // until SetStale(false), Reset or Init.
    flags = uint8_t((count > 0 ? FlagValid : 0) | (partial ? FlagPartial : 0));
    if (count > 0) {
        float height = 0.0f;
        if ((query.GetPolyHeight(path[count - 1], target, &height) & NavSuccess) != 0)
            target.y = height;
    }
}

bool PathCorridor::TryRetarget(NavPolyRef ref, const Vector3f& point)
{
    // Moving the target without a new search is only right while it stays in the path's last
    // polygon and the mesh is unchanged; otherwise nothing is altered and the caller has to find a
    // path.
    if (length == 0 || path[length - 1] != ref || IsStale())
        return false;
    target = point;
    return true;
}

void PathCorridor::MovePosition(const Vector3f& point, NavMeshQuery& query, const NavQueryFilter& filter)
{
    // Only the horizontal distance counts, so a point that differs in height alone moves nothing.
    if (HorizontalDistanceSqr(position, point) == 0.0f || length == 0)
        return;
    Vector3f result;
    NavPolyRef visited[PathCorridorTuning::MaxVisited];
    int visitedCount = 0;
    const NavStatus status = query.MoveAlongSurface(path[0], position, point, filter, &result, visited, &visitedCount,
                                                    PathCorridorTuning::MaxVisited);
    if ((status & NavSuccess) == 0) {
        SetValid(false);
        return;
    }
    // The merge has to come before the height query, since it puts the polygon the move ended in
    // at path[0]. If the query fails, the old height is kept.
    length = MergeCorridorStartMoved(path, length, capacity, visited, visitedCount);
    float height = position.y;
    if (length > 0 && (query.GetPolyHeight(path[0], result, &height) & NavSuccess) == 0)
        height = position.y;
    position = Vector3f(result.x, height, result.z);
}

NavStatus PathCorridor::FindCorners(Vector3f* cornerPoints, uint8_t* cornerFlags, NavPolyRef* cornerPolys,
                                    int* outCount, int maxCorners, const NavMeshQuery& query) const
{
    int count = 0;
    const NavStatus status = query.FindStraightPath(position, target, path, length, cornerPoints, cornerFlags,
                                                    cornerPolys, &count, maxCorners);
    if (count <= 0) {
        *outCount = 0;
        return NavSuccess;
    }
    int first = 0;
    // Drops leading corners the agent has already reached, but stops at the start of an off-mesh
    // link however close it is, so the caller still sees the link.
    while (first < count && (cornerFlags[first] & NavStraightPathOffMeshLink) == 0 &&
           HorizontalDistanceSqr(cornerPoints[first], position) < PathCorridorTuning::CornerReachedSqr)
        ++first;
    if (first > 0) {
        count -= first;
        std::memmove(cornerPoints, cornerPoints + first, size_t(count) * sizeof(Vector3f));
        std::memmove(cornerFlags, cornerFlags + first, size_t(count));
        std::memmove(cornerPolys, cornerPolys + first, size_t(count) * sizeof(NavPolyRef));
    }
    // Nothing past the first off-mesh link is reported, as the agent must cross it first: with a
    // link at index 1 of 4 corners, 2 remain.
    for (int index = 0; index < count; ++index) {
        if ((cornerFlags[index] & NavStraightPathOffMeshLink) != 0) {
            count = index + 1;
            break;
        }
    }
    *outCount = count;
    return NavSuccess | (status & NavPartialResult);
}

void PathCorridor::OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query,
                                          const NavQueryFilter& filter)
{
    if (length == 0)
        return;
    NavRaycastHit hit;
    NavPolyRef crossed[PathCorridorTuning::MaxRaycastPolys];
    int crossedCount = 0;
    query.Raycast(path[0], position, next, filter, &hit, crossed, &crossedCount, PathCorridorTuning::MaxRaycastPolys);
    // The count is tested first, so hit.t is read only when the ray reported polygons. A ray
    // stopped before the threshold leaves the path as it was.
    if (crossedCount > 1 && hit.t > PathCorridorTuning::VisibilityHitThreshold)
        length = MergeCorridorStartShortcut(path, length, capacity, crossed, crossedCount);
}

bool PathCorridor::OptimizePathTopology(NavMeshQuery& query, const NavQueryFilter& filter)
{
    // With fewer than 3 polygons there is nothing between the two ends to replace.
    if (length < 3)
        return false;
    NavStatus status = query.InitSlicedFindPath(path[0], path[length - 1], position, target, filter);
    if ((status & NavFailure) != 0)
        return false;
    // The iteration limit bounds the cost of one call, so the search may end unfinished; the
    // partial result is then joined to the path at the furthest polygon they share.
    status = query.UpdateSlicedFindPath(PathCorridorTuning::TopologyIterations, nullptr);
    if ((status & NavFailure) != 0)
        return false;
    int found = 0;
    status = query.FinalizeSlicedFindPathPartial(path, length, &found);
    if ((status & NavSuccess) == 0)
        return false;
    NavPolyRef result[PathCorridorTuning::MaxTopologyResult];
    int resultCount = 0;
    status = query.GetPathResult(result, &resultCount, PathCorridorTuning::MaxTopologyResult);
    if ((status & NavSuccess) == 0 || resultCount < 1)
        return false;
    length = MergeCorridorStartShortcut(path, length, capacity, result, resultCount);
    return true;
}

bool PathCorridor::MoveOverOffMeshLink(NavPolyRef linkRef, Vector3f* outStart, Vector3f* outEnd,
                                       const NavMeshQuery& query)
{
    if (length == 0)
        return false;
    NavPolyRef prev = 0;
    NavPolyRef cur = path[0];
    int k = 0;
    // k ends one past the link and prev holds the polygon before it. With path A B L C and link L,
    // k is 3 and prev is B, so the path becomes C. If the link is already path[0], the loop does
    // not run, prev stays 0 and nothing is cut.
    while (k < length && cur != linkRef) {
        prev = cur;
        cur = path[k];
        ++k;
    }
    if (k == length)
        return false;
    if (k > 0) {
        std::memmove(path, path + k, size_t(length - k) * sizeof(NavPolyRef));
        length -= k;
    }
    const NavMesh* navMesh = query.GetMesh();
    if (navMesh == nullptr || (navMesh->GetOffMeshLinkEndPoints(prev, linkRef, outStart, outEnd) & NavSuccess) == 0)
        return false;
    position = *outEnd;
    return true;
}
