/*
 * Keeps a short list of the walls closest to an agent, sorted by squared horizontal distance.
 * Update clears the list, asks the mesh query for the polygons around the position and hands their
 * walls within range to AddSegment. AddSegment holds the order and the size limit.
 */
#include "modules/navigation/local_boundary.h"

#include <cfloat>

#include "modules/navigation/nav_geometry.h"

void LocalBoundary::Reset()
{
    center = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    count = 0;
}

void LocalBoundary::AddSegment(float distanceSqr, const Vector3f& start, const Vector3f& end)
{
    int at = 0;
    if (count == 0) {
        // A full list turns away a segment that is no nearer than its last one.
        at = 0;
    } else if (distanceSqr >= segments[count - 1].distanceSqr) {
        if (count >= MaxSegments)
            return;
        at = count;
    } else {
        while (at < count && segments[at].distanceSqr < distanceSqr)
            ++at;
        // Shifts the tail up by one and, when full, loses the farthest entry. With 8 stored and at
        // = 3, moved is 4: entries 3 to 6 go to 4 to 7, overwriting the old entry 7.
        const int moved = (count < MaxSegments ? count : MaxSegments - 1) - at;
        for (int index = at + moved; index > at; --index)
            segments[index] = segments[index - 1];
    }
    segments[at] = Segment{start, end, distanceSqr};
    if (count < MaxSegments)
        ++count;
}

void LocalBoundary::Update(NavPolyRef ref, const Vector3f& position, float range, NavMeshQuery& query,
                           const NavQueryFilter& filter)
{
    // Without a polygon the centre must go back to its no-boundary value too, so clearing the
    // count is not enough.
    if (ref == 0) {
        Reset();
        return;
    }
    center = position;
    count = 0;
    NavPolyRef polys[MaxPolys];
    int polyCount = 0;
    query.FindLocalNeighbourhood(ref, position, range, filter, polys, nullptr, &polyCount, MaxPolys);
    const NavMesh* mesh = query.GetMesh();
    const float rangeSqr = range * range;
    for (int p = 0; p < polyCount; ++p) {
        float walls[MaxWallsPerPoly * 6];
        NavPolyRef neighbours[MaxWallsPerPoly];
        int wallCount = 0;
        query.GetPolyWallSegments(polys[p], filter, walls, neighbours, &wallCount, MaxWallsPerPoly);
        for (int w = 0; w < wallCount; ++w) {
            const NavPolyRef neighbour = neighbours[w];
            const bool wall = neighbour == 0 || (mesh->GetPolyUserValue(neighbour) & filter.includeMask) == 0;
            if (!wall)
                continue;
            const Vector3f start(walls[w * 6], walls[w * 6 + 1], walls[w * 6 + 2]);
            const Vector3f end(walls[w * 6 + 3], walls[w * 6 + 4], walls[w * 6 + 5]);
            float t = 0.0f;
            const float distanceSqr = DistancePtSegSqr2D(center, start, end, t);
            if (distanceSqr <= rangeSqr)
                AddSegment(distanceSqr, start, end);
        }
    }
}
