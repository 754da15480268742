/*
 * Answers path and proximity queries over one navigation mesh. A path search runs in steps:
 * InitSlicedFindPath seeds the open list, UpdateSlicedFindPath expands nodes within an iteration
 * budget, a finalise call turns the parent chain around, and GetPathResult copies the polygons out
 * and clears the search. FindStraightPath then reduces such a polygon path to corner points. The
 * search and FindDistanceToWall share the main node pool and the open list, so a distance query
 * must not come between search steps. MoveAlongSurface and FindLocalNeighbourhood use the small
 * pool instead and leave a running search alone.
 */
#include "modules/navigation/nav_mesh_query.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_geometry.h"

using namespace NavQueryTuning;

namespace {

// Distance and DistanceSqr measure in full 3D, y included; tests that must ignore height go
// through the 2D helpers such as DistancePtSegSqr2D.
float Distance(const Vector3f& a, const Vector3f& b) { return Magnitude(b - a); }
float DistanceSqr(const Vector3f& a, const Vector3f& b) { return SqrMagnitude(b - a); }
// t is not clamped here, so a caller that may leave the range 0 to 1 limits it first, as
// PortalPointsBetweenPolygons does.
Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }

// The first link of from's list that leads to to, or none.
const NavLink* FindLinkTo(const NavMesh& mesh, NavPolyRef from, NavPolyRef to)
{
    // Links form an index chain in the mesh; the walk ends when GetLink gives null for the last
    // record's next. The cost is linear in the number of links of from.
    for (const NavLink* link = mesh.GetFirstLink(from); link != nullptr; link = mesh.GetLink(link->next)) {
        if (link->ref == to)
            return link;
    }
    return nullptr;
}

// Smallest power of two that is not below value: 25 gives 32, 32 gives 32, and 0 or 1 gives 1. The
// value must not exceed 2^31, since power would wrap to 0 and the loop would not end; Init passes
// a quarter of a positive int, which is far below that.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

}  // namespace

// ---- Life ----

NavMeshQuery* NavMeshQuery::Create(const NavMesh* mesh, int maxNodes)
{
    // The query lives in NavAlloc memory and is built in place, so it has to be given back through
    // Destroy and not with delete.
    void* memory = NavAlloc(sizeof(NavMeshQuery));
    if (memory == nullptr)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    // A failed Init can leave some pools built; Destroy releases whatever exists, and the caller
    // sees only null.
    if (NavStatusFailed(query->Init(mesh, maxNodes))) {
        Destroy(query);
        return nullptr;
    }
    return query;
}

// Accepts null. The order matters: the pools are released while the object is still alive, then
// the destructor runs, and the raw block goes last.
void NavMeshQuery::Destroy(NavMeshQuery* query)
{
    if (query == nullptr)
        return;
    query->Release();
    query->~NavMeshQuery();
    NavFree(query);
}

// Drops the pools, the open list and the search state but keeps the mesh pointer. Init relies on
// it both to start over on a used query and to undo a half-finished setup.
void NavMeshQuery::Release()
{
    smallPool.Release();
    mainPool.Release();
    openList.Release();
    ClearState();
}

// Rejected arguments leave the query as it was; accepted ones discard its old pools and any search
// in progress before the new pools are built. With maxNodes 0 only the small pool exists, and
// InitSlicedFindPath and FindDistanceToWall then return an invalid parameter status.
NavStatus NavMeshQuery::Init(const NavMesh* queryMesh, int maxNodes)
{
    // Node indices are 16 bits wide.
    if (queryMesh == nullptr || maxNodes < 0 || maxNodes > NavMaxNodesLimit)
        return NavFailure | NavInvalidParam;
    Release();
    mesh = queryMesh;
    // Built even when maxNodes is 0, because MoveAlongSurface and FindLocalNeighbourhood need no
    // other pool.
    if (!smallPool.Construct(SmallPoolNodes, SmallPoolBuckets))
        return NavFailure | NavOutOfMemory;
    if (maxNodes == 0)
        return NavSuccess;
    // One hash bucket for about four nodes, rounded up to a power of two: 2048 nodes give 512
    // buckets, 100 nodes give 25 and so 32. Fewer than four nodes give a quarter of 0, which is
    // raised to 1 so that there is still a bucket.
    const uint32_t quarter = uint32_t(maxNodes) / 4u;
    const int buckets = int(NextPowerOfTwo(quarter > 0 ? quarter : 1u));
    if (!mainPool.Construct(maxNodes, buckets) || !openList.Construct(maxNodes)) {
        Release();
        return NavFailure | NavOutOfMemory;
    }
    return NavSuccess;
}

// Compares squared lengths, so the tuning constant is a squared distance too. FindStraightPath
// uses this test to merge corners and to recognise a funnel side that still sits on the apex.
bool NavMeshQuery::PointsCoincide(const Vector3f& a, const Vector3f& b)
{
    return DistanceSqr(a, b) < PointsCoincideSqr;
}

// ---- Points ----

Vector3f NavMeshQuery::ClosestPointOnPolyBoundaryInTile(const NavMeshTile& tile, const NavPoly& poly,
                                                        const Vector3f& pos) const
{
    // The arrays hold NavMaxVertsPerPoly entries, so vertCount must not exceed that, and it must
    // be at least 1 because the edge index below is taken modulo n.
    Vector3f verts[NavMaxVertsPerPoly];
    float edgeDistance[NavMaxVertsPerPoly];
    float edgeT[NavMaxVertsPerPoly];
    const int n = poly.vertCount;
    for (int i = 0; i < n; ++i)
        verts[i] = tile.Vertex(poly.verts[i]);
    // Fills distance and parameter for each edge in one pass. When it returns true the position
    // itself is the answer, with its own y untouched; a caller that wants the surface height asks
    // PolyHeightInTile afterwards.
    if (DistancePtPolyEdgesSqr(pos, verts, n, edgeDistance, edgeT))
        return pos;
    // Strict comparison: of two edges at the same distance, such as two that meet in the nearest
    // corner, the one with the lower index is kept.
    int nearest = 0;
    for (int i = 1; i < n; ++i) {
        if (edgeDistance[i] < edgeDistance[nearest])
            nearest = i;
    }
    // Edge i runs from vertex i to vertex i + 1, and the modulo closes the ring: with 5 vertices,
    // edge 4 ends at vertex 0.
    return Lerp(verts[nearest], verts[(nearest + 1) % n], edgeT[nearest]);
}

// Reads the height from the detail triangles, which follow the surface more closely than the
// polygon's own corners. A position over no triangle takes the height of the nearest triangle edge
// instead; a polygon without detail triangles gives FLT_MAX.
float NavMeshQuery::PolyHeightInTile(const NavMeshTile& tile, const NavPoly& poly, const Vector3f& pos) const
{
    // The index comes from pointer subtraction, so poly must be an element of this tile's polys
    // array and not a copy.
    const uint32_t polyIndex = uint32_t(&poly - tile.polys);
    const NavPolyDetail& detail = tile.detailMeshes[polyIndex];
    for (uint32_t k = 0; k < detail.triCount; ++k) {
        const NavDetailTri& tri = tile.detailTris[detail.triBase + k];
        const Vector3f a = tile.DetailVertex(poly, detail, tri.verts[0]);
        const Vector3f b = tile.DetailVertex(poly, detail, tri.verts[1]);
        const Vector3f c = tile.DetailVertex(poly, detail, tri.verts[2]);
        float h;
        if (ClosestHeightOnTriangle(pos, a, b, c, h))
            return h;
    }
    // Fallback for positions just outside the triangles, for example a boundary point moved off an
    // edge by rounding. Distances are measured in the ground plane, so the height of pos has no
    // influence on the edge chosen.
    float best = FLT_MAX;
    float height = FLT_MAX;
    for (uint32_t k = 0; k < detail.triCount; ++k) {
        const NavDetailTri& tri = tile.detailTris[detail.triBase + k];
        Vector3f v[3];
        for (int m = 0; m < 3; ++m)
            v[m] = tile.DetailVertex(poly, detail, tri.verts[m]);
        for (int m = 0; m < 3; ++m) {
            const Vector3f& p = v[m];
            const Vector3f& q = v[(m + 1) % 3];
            float t;
            const float d = DistancePtSegSqr2D(pos, p, q, t);
            if (d < best) {
                best = d;
                // Height interpolated along the edge: with p.y = 2, q.y = 6 and t = 0.25 the
                // result is 3.
                height = p.y + (q.y - p.y) * t;
            }
        }
    }
    return height;
}

// At equal distance the second end is returned, since only a strictly nearer first end wins.
Vector3f NavMeshQuery::NearerSnappedEnd(const NavOffMeshLink& link, const Vector3f& pos) const
{
    const float d0 = DistanceSqr(pos, link.ends[0].snapped);
    const float d1 = DistanceSqr(pos, link.ends[1].snapped);
    return d0 < d1 ? link.ends[0].snapped : link.ends[1].snapped;
}

// Receives polygons in batches from QueryPolygons and keeps the best over all batches, so the
// nearest fields carry over from call to call.
void NavMeshQuery::CollectNearestPoly::ProcessPolygons(const NavMeshTile& tile, const NavPolyRef* refs,
                                                       const NavPoly* const* polys, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!filter.Passes(polys[i]->flags))
            continue;
        Vector3f point = query.ClosestPointOnPolyBoundaryInTile(tile, *polys[i], center);
        // The boundary point may carry the y of center, so the surface height has to be put in
        // before measuring; otherwise a floor far above or below center would look as near as the
        // one at its level.
        point.y = query.PolyHeightInTile(tile, *polys[i], point);
        const float distanceSqr = DistanceSqr(point, center);
        // nearestRef 0 means that nothing is held yet, so the first candidate is taken whatever
        // its distance. Later ones must be strictly nearer, which leaves ties with the earlier
        // polygon.
        if (nearestRef == 0 || distanceSqr < nearestDistanceSqr) {
            nearestRef = refs[i];
            nearestPoint = point;
            nearestDistanceSqr = distanceSqr;
        }
    }
}

// Returns success even when no polygon in the box passes the filter; the sign of that is a
// reference of 0 with a zero point, so callers have to check the reference.
NavStatus NavMeshQuery::FindNearestPoly(const Vector3f& center, const Vector3f& extents,
                                        const NavQueryFilter& filter, NavPolyRef* outRef, Vector3f* outPoint) const
{
    CollectNearestPoly collector(*this, filter, center);
    mesh->QueryPolygons(center, extents, collector);
    if (outRef != nullptr)
        *outRef = collector.nearestRef;
    if (outPoint != nullptr)
        *outPoint = collector.nearestRef != 0 ? collector.nearestPoint : Vector3f(0.0f, 0.0f, 0.0f);
    return NavSuccess;
}

// Shared body of the two public closest point calls. They differ in whether the surface height is
// looked up and in the status for an unknown off-mesh link: the boundary call adds
// NavInvalidParam, the other returns a bare failure. On failure outPoint is left unwritten.
NavStatus NavMeshQuery::ClosestPoint(NavPolyRef ref, const Vector3f& pos, bool withHeight,
                                     NavStatus invalidOffMeshLink, Vector3f* outPoint) const
{
    // An off-mesh link has no area, so the closest point on it is one of its two snapped ends.
    if (NavRefIsOffMesh(ref)) {
        const NavOffMeshLink* link = mesh->GetOffMeshLinkByRef(ref);
        if (link == nullptr)
            return invalidOffMeshLink;
        if (outPoint != nullptr)
            *outPoint = NearerSnappedEnd(*link, pos);
        return NavSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavStatusFailed(mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return NavFailure | NavInvalidParam;
    Vector3f point = ClosestPointOnPolyBoundaryInTile(*tile, *poly, pos);
    // The lookup uses the clamped point and not pos, so that it reads the height at the place that
    // is returned.
    if (withHeight)
        point.y = PolyHeightInTile(*tile, *poly, point);
    if (outPoint != nullptr)
        *outPoint = point;
    return NavSuccess;
}

NavStatus NavMeshQuery::ClosestPointOnPolyBoundary(NavPolyRef ref, const Vector3f& pos, Vector3f* outPoint) const
{
    return ClosestPoint(ref, pos, false, NavFailure | NavInvalidParam, outPoint);
}

NavStatus NavMeshQuery::ClosestPointOnPoly(NavPolyRef ref, const Vector3f& pos, Vector3f* outPoint) const
{
    return ClosestPoint(ref, pos, true, NavFailure, outPoint);
}

// Unlike ClosestPointOnPoly, this does not clamp pos to the polygon first; a position outside gets
// the height of the nearest detail edge.
NavStatus NavMeshQuery::GetPolyHeight(NavPolyRef ref, const Vector3f& pos, float* outHeight) const
{
    if (NavRefIsOffMesh(ref)) {
        const NavOffMeshLink* link = mesh->GetOffMeshLinkByRef(ref);
        if (link == nullptr)
            return NavFailure | NavInvalidParam;
        // Blends the end heights by relative distance. With distances 1 and 3 and heights 0 and 8,
        // the result is 0 + 8 * (1 / 4) = 2. A sum of 0 means that both ends lie at pos, and the
        // division is avoided by taking the first height.
        const float d0 = Distance(pos, link->ends[0].snapped);
        const float d1 = Distance(pos, link->ends[1].snapped);
        const float sum = d0 + d1;
        const float y0 = link->ends[0].snapped.y;
        const float y1 = link->ends[1].snapped.y;
        if (outHeight != nullptr)
            *outHeight = sum > 0.0f ? y0 + (y1 - y0) * (d0 / sum) : y0;
        return NavSuccess;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavStatusFailed(mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return NavFailure | NavInvalidParam;
    if (outHeight != nullptr)
        *outHeight = PolyHeightInTile(*tile, *poly, pos);
    return NavSuccess;
}

NavStatus NavMeshQuery::GetPortalPoints(NavPolyRef fromRef, NavPolyRef toRef, Vector3f* outLeft,
                                        Vector3f* outRight) const
{
    // If either side is an off-mesh link, the portal is a single point and left and right come out
    // equal. ExpandNeighbour and FindStraightPath both have to cope with such a portal of zero
    // width.
    if (NavRefIsOffMesh(fromRef) || NavRefIsOffMesh(toRef)) {
        const NavLink* found = FindLinkTo(*mesh, fromRef, toRef);
        if (found == nullptr)
            return NavFailure;
        const NavOffMeshLink* record = mesh->GetOffMeshLinkByRef(NavRefIsOffMesh(fromRef) ? fromRef : toRef);
        if (record == nullptr)
            return NavFailure;
        // For an off-mesh link the edge field names the endpoint, 0 or 1, and the mask keeps it
        // inside the two-element array.
        const Vector3f point = record->ends[found->edge & 1].snapped;
        if (outLeft != nullptr)
            *outLeft = point;
        if (outRight != nullptr)
            *outRight = point;
        return NavSuccess;
    }
    const NavMeshTile* fromTile = nullptr;
    const NavPoly* fromPoly = nullptr;
    // toRef is checked as well, although only fromRef needs decoding: the vertices come from the
    // polygon that is being left.
    if (NavStatusFailed(mesh->GetTileAndPolyByRef(fromRef, &fromTile, &fromPoly)) ||
        !mesh->IsValidPolyRef(toRef))
        return NavFailure | NavInvalidParam;
    return PortalPointsBetweenPolygons(*fromTile, *fromPoly, fromRef, toRef, outLeft, outRight);
}

NavStatus NavMeshQuery::PortalPointsBetweenPolygons(const NavMeshTile& fromTile, const NavPoly& fromPoly,
                                                    NavPolyRef fromRef, NavPolyRef toRef, Vector3f* outLeft,
                                                    Vector3f* outRight) const
{
    // The caller must already have decoded fromRef. The edge is checked against vertCount because
    // the modulo below would otherwise hide an index that belongs to no edge.
    const NavLink* found = FindLinkTo(*mesh, fromRef, toRef);
    if (found == nullptr || found->edge >= fromPoly.vertCount)
        return NavFailure | NavInvalidParam;
    const Vector3f va = fromTile.Vertex(fromPoly.verts[found->edge]);
    const Vector3f vb = fromTile.Vertex(fromPoly.verts[(found->edge + 1) % fromPoly.vertCount]);
    Vector3f left = va;
    Vector3f right = vb;
    // A link across a tile border may cover just part of the edge, stored in 255ths. With bmin 51
    // and bmax 204 the portal runs from 0.2 to 0.8 of the way from va to vb. Internal links and
    // links over the full range use the vertices unchanged, which avoids rounding.
    if (found->side != NavLinkInternal && !(found->bmin == 0 && found->bmax == 255)) {
        const float tmin = found->bmin / 255.0f;
        const float tmax = found->bmax / 255.0f;
        left = Lerp(va, vb, tmin > 0.0f ? tmin : 0.0f);
        right = Lerp(va, vb, tmax < 1.0f ? tmax : 1.0f);
    }
    if (outLeft != nullptr)
        *outLeft = left;
    if (outRight != nullptr)
        *outRight = right;
    return NavSuccess;
}

// ---- Sliced path search ----

NavStatus NavMeshQuery::InitSlicedFindPath(NavPolyRef startRef, NavPolyRef endRef, const Vector3f& startPos,
                                           const Vector3f& endPos, const NavQueryFilter& filter)
{
    // Any earlier search is dropped first. The status is set to failure before the checks, so that
    // an early return leaves a state which the later calls recognise as failed.
    ClearState();
    state.status = NavFailure;
    state.startRef = startRef;
    state.endRef = endRef;
    state.startPos = startPos;
    state.endPos = endPos;
    // Only the address is kept, so the caller's filter must stay alive and unchanged until the
    // search has been finalised.
    state.filter = &filter;
    // A query made without a main pool cannot search.
    if (!mainPool.IsConstructed() || startRef == 0 || endRef == 0 || !mesh->IsValidPolyRef(startRef) ||
        !mesh->IsValidPolyRef(endRef))
        return NavFailure | NavInvalidParam;
    // Just the start polygon is tested here; the end polygon meets the filter when the search
    // tries to enter it, so a refused end leads to a partial path.
    if (!mesh->PassesFilter(startRef, filter))
        return NavFailure;
    // No nodes are made for this case. The finalise calls and GetPathResult repeat the same
    // comparison and report a path of one polygon.
    if (startRef == endRef) {
        state.status = NavSuccess;
        return NavSuccess;
    }
    mainPool.Clear();
    openList.Clear();
    Vector3f closest;
    if (NavStatusFailed(ClosestPointOnPoly(startRef, endPos, &closest)))
        return NavFailure | NavInvalidParam;
    // The estimate is a straight line from the start polygon to the goal, multiplied by
    // HeuristicScale. It is also the first value that later nodes have to beat to become the best
    // node.
    const float h = Distance(endPos, closest) * HeuristicScale;
    NavNode* start = mainPool.GetNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h;
    start->parentAndState = NavNodeOpen;
    // Its estimate above is to the polygon's inside; a later visit works out the boundary's.
    start->heuristic = std::numeric_limits<float>::quiet_NaN();
    // The start is also the first best node, so a search that can go nowhere still ends in a
    // partial path made of the start polygon.
    openList.Push(start);
    state.lastBestNode = start;
    state.lastBestNodeCost = h;
    state.status = NavInProgress;
    return state.status;
}

// The polygon references of an expansion are decoded once for the filter, the portal and the
// estimate; an off-mesh link takes the general calls, which give the same answers.
inline void NavMeshQuery::ExpandNeighbour(const NavLink& link, NavPolyRef parentRef, NavNode* cur,
                                          const NavMeshTile* curTile, const NavPoly* curPoly, float curAreaCost)
{
    const NavQueryFilter& filter = *state.filter;
    const NavPolyRef neighbour = link.ref;
    // Skips an empty link and the step straight back to the polygon that cur was entered from.
    if (neighbour == 0 || neighbour == parentRef)
        return;
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavRefIsOffMesh(neighbour)) {
        if (!mesh->PassesFilter(neighbour, filter))
            return;
    } else if (NavStatusFailed(mesh->GetTileAndPolyByRef(neighbour, &tile, &poly)) || !filter.Passes(poly->flags)) {
        return;
    }
    NavNode* node = mainPool.GetNode(neighbour);
    // A full pool does not stop the search: the flag is recorded, and the nodes already in the
    // pool can still be improved and expanded.
    if (node == nullptr) {
        state.status |= NavOutOfNodes;
        return;
    }
    // Taken before anything is changed. A node that was reached earlier keeps its position and its
    // estimate, so that its old and new totals are measured to the same point.
    const bool reached = node->IsOpen() || node->IsClosed();
    if (!reached) {
        Vector3f left, right;
        const NavStatus portal = curPoly != nullptr && poly != nullptr
                                     ? PortalPointsBetweenPolygons(*curTile, *curPoly, cur->ref, neighbour, &left, &right)
                                     : GetPortalPoints(cur->ref, neighbour, &left, &right);
        if (NavStatusFailed(portal))
            return;
        // A portal of nearly zero length, as an off-mesh link gives, has no useful projection, so
        // its left point is taken as it is.
        if (DistanceSqr(left, right) > PortalLengthSqrEpsilon) {
            float t;
            DistancePtSegSqr(cur->pos, left, right, t);
            // The crossing point is the place on the portal nearest to cur, held between the two
            // projection limits so that it keeps off the portal's corners.
            t = t < PortalProjectionLow ? PortalProjectionLow : (t > PortalProjectionHigh ? PortalProjectionHigh : t);
            node->pos = Lerp(left, right, t);
        } else {
            node->pos = left;
        }
    }
    // The leg lies inside cur's polygon, so it is charged at cur's area cost: 5 units at cost 2
    // add 10.
    float cost = cur->cost + Distance(cur->pos, node->pos) * curAreaCost;
    float heuristic = 0.0f;
    // Entering the goal polygon adds the last leg up to endPos, at that polygon's area cost, and
    // leaves the estimate at 0. The node's total is then the full path cost and can be compared
    // fairly in the open list.
    if (neighbour == state.endRef) {
        cost += Distance(node->pos, state.endPos) * mesh->GetAreaCost(neighbour, filter);
    } else if (reached && !std::isnan(node->heuristic)) {
        heuristic = node->heuristic;
    } else {
        Vector3f closest;
        if (poly != nullptr)
            closest = ClosestPointOnPolyBoundaryInTile(*tile, *poly, state.endPos);
        else if (NavStatusFailed(ClosestPointOnPolyBoundary(neighbour, state.endPos, &closest)))
            return;
        heuristic = Distance(closest, state.endPos) * HeuristicScale;
        node->heuristic = heuristic;
    }
    // Judged by the estimate alone and before the cost comparison below, so the best node is the
    // one nearest to the goal and not the cheapest. An estimate of 0 at the goal beats any
    // positive value, which is how a finished path comes to end there.
    if (heuristic < state.lastBestNodeCost) {
        state.lastBestNodeCost = heuristic;
        state.lastBestNode = node;
    }
    const float total = cost + heuristic;
    // An equal total does not replace the old route; without this, nodes could be queued again for
    // no gain.
    if ((node->IsOpen() || node->IsClosed()) && node->total <= total)
        return;
    node->SetParent(mainPool.GetNodeIndex(cur));
    // A closed node that became cheaper is opened again. Its flag is cleared first, so that the
    // branch below pushes it; a node still in the open list must only be moved, since a second
    // push would list it twice.
    node->parentAndState &= ~NavNodeClosed;
    node->cost = cost;
    node->total = total;
    if (node->IsOpen()) {
        openList.Modify(node);
    } else {
        node->parentAndState |= NavNodeOpen;
        openList.Push(node);
    }
}

// Runs at most maxIterations node expansions and can be called again while the status is in
// progress. A search that is already over reports 0 iterations and its stored status.
NavStatus NavMeshQuery::UpdateSlicedFindPath(int maxIterations, int* outDoneIterations)
{
    if (!NavStatusInProgress(state.status)) {
        if (outDoneIterations != nullptr)
            *outDoneIterations = 0;
        return state.status;
    }
    // The mesh may have changed since the last step, so both ends are checked again on each call;
    // a polygon that has gone fails the whole search.
    if (!mesh->IsValidPolyRef(state.startRef) || !mesh->IsValidPolyRef(state.endRef)) {
        state.status = NavFailure;
        if (outDoneIterations != nullptr)
            *outDoneIterations = 0;
        return state.status;
    }
    int iterations = 0;
    while (iterations < maxIterations && !openList.Empty()) {
        NavNode* cur = openList.Pop();
        cur->parentAndState = (cur->parentAndState & ~NavNodeOpen) | NavNodeClosed;
        ++iterations;
        // The goal ends the search when it is popped and not when it is first reached, because a
        // cheaper route to it could still turn up while it waits in the open list.
        if (cur->ref == state.endRef) {
            state.lastBestNode = cur;
            state.status = (state.status & NavStatusDetailMask) | NavSuccess;
            if (outDoneIterations != nullptr)
                *outDoneIterations = iterations;
            return state.status;
        }
        const NavNode* parent = mainPool.GetNodeAtIndex(cur->Parent());
        // A polygon is decoded once for its check, its area cost and its links.
        const NavMeshTile* curTile = nullptr;
        const NavPoly* curPoly = nullptr;
        const bool curValid = NavRefIsOffMesh(cur->ref)
                                  ? mesh->IsValidPolyRef(cur->ref)
                                  : NavStatusSucceeded(mesh->GetTileAndPolyByRef(cur->ref, &curTile, &curPoly));
        // References held in nodes can go stale between steps. The parent is checked too, since
        // its reference is compared with the neighbours during expansion.
        if (!curValid || (parent != nullptr && !mesh->IsValidPolyRef(parent->ref))) {
            state.status = NavFailure;
            if (outDoneIterations != nullptr)
                *outDoneIterations = iterations;
            return state.status;
        }
        const NavPolyRef parentRef = parent != nullptr ? parent->ref : 0;
        // The mask keeps the area index inside the cost table; it passes valid areas through
        // unchanged as long as NavAreaCount is a power of two.
        const float curAreaCost = curPoly != nullptr ? state.filter->areaCost[curPoly->area & (NavAreaCount - 1)]
                                                     : mesh->GetAreaCost(cur->ref, *state.filter);
        const NavLink* firstLink = curPoly != nullptr ? mesh->GetLink(curTile->polyFirstLink[NavRefPoly(cur->ref)])
                                                      : mesh->GetFirstLink(cur->ref);
        for (const NavLink* link = firstLink; link != nullptr; link = mesh->GetLink(link->next))
            ExpandNeighbour(*link, parentRef, cur, curTile, curPoly, curAreaCost);
    }
    // An empty open list also counts as success, even if the goal was not reached.
    // FinalizeSlicedFindPath finds that out by comparing the best node with endRef.
    if (openList.Empty())
        state.status = (state.status & NavStatusDetailMask) | NavSuccess;
    if (outDoneIterations != nullptr)
        *outDoneIterations = iterations;
    return state.status;
}

namespace {

// Turns the parent chain ending at last around, so that every node names the next one towards
// last; returns the first node. Bounded by the pool size, so that no chain can loop.
NavNode* ReverseChain(const NavNodePool& pool, NavNode* last, int* outCount)
{
    // Example with S as the parent of A and A as the parent of E: called with E, the loop makes A
    // point to E and S point to A, then returns S with a count of 3. Null is mapped to a parent
    // index and back by the pool, which is what ends the chain.
    NavNode* previous = nullptr;
    NavNode* node = last;
    int count = 0;
    while (node != nullptr && count < pool.GetNodeCount()) {
        // The old parent has to be read before SetParent overwrites it, or the rest of the chain
        // would be lost.
        NavNode* next = pool.GetNodeAtIndex(node->Parent());
        node->SetParent(pool.GetNodeIndex(previous));
        previous = node;
        node = next;
        ++count;
    }
    *outCount = count;
    return previous;
}

// Writes the references of a forward chain from first on. A buffer that the chain fills, or a
// maximum of 0 (nothing written), adds NavBufferTooSmall to the returned detail bits.
NavStatus WriteChain(const NavNodePool& pool, const NavNode* first, NavPolyRef* out, int max, int* outCount)
{
    NavStatus status = 0;
    int n = 0;
    for (const NavNode* node = first; node != nullptr && n < pool.GetNodeCount();
         node = pool.GetNodeAtIndex(node->Parent())) {
        if (n >= max || out == nullptr) {
            status |= NavBufferTooSmall;
            break;
        }
        out[n++] = node->ref;
        // Tested straight after the write, so a chain of 3 in a buffer of 3 is stored in full and
        // still carries the flag; callers cannot tell an exact fit from a cut.
        if (n >= max) {
            status |= NavBufferTooSmall;
            break;
        }
    }
    *outCount = n;
    return status;
}

// Recounts a chain that already runs forward, for a second finalise call; the pool size bounds it
// as in ReverseChain.
int ChainLength(const NavNodePool& pool, const NavNode* first)
{
    int count = 0;
    for (const NavNode* node = first; node != nullptr && count < pool.GetNodeCount();
         node = pool.GetNodeAtIndex(node->Parent()))
        ++count;
    return count;
}

}  // namespace

// May be called while the search is still in progress, and then yields the way to the best node so
// far. After success the state stays in place for GetPathResult; a failure clears it.
NavStatus NavMeshQuery::FinalizeSlicedFindPath(int* outPathCount)
{
    if (outPathCount != nullptr)
        *outPathCount = 0;
    if (NavStatusFailed(state.status)) {
        ClearState();
        return NavFailure;
    }
    if (state.startRef == state.endRef) {
        if (outPathCount != nullptr)
            *outPathCount = 1;
        return NavSuccess;
    }
    if (state.pathStartNode != nullptr) {
        // Finalised before: the chain already runs forward.
        if (outPathCount != nullptr)
            *outPathCount = ChainLength(mainPool, state.pathStartNode);
        return state.status;
    }
    if (state.lastBestNode == nullptr) {
        ClearState();
        return NavFailure;
    }
    // The best node is some other polygon when the goal was not reached, and the path then carries
    // NavPartialResult.
    if (state.lastBestNode->ref != state.endRef)
        state.status |= NavPartialResult;
    int count = 0;
    state.pathStartNode = ReverseChain(mainPool, state.lastBestNode, &count);
    state.lastBestNode = nullptr;  // the chain now runs forward; finalising again finds nothing to reverse
    state.status = (state.status & NavStatusDetailMask) | NavSuccess;
    if (outPathCount != nullptr)
        *outPathCount = count;
    return state.status;
}

// Ends the search on a polygon of an existing path instead of on the best node. Requires a search
// that has not been finalised, since finalising sets lastBestNode to null and this call then
// fails.
NavStatus NavMeshQuery::FinalizeSlicedFindPathPartial(const NavPolyRef* existingPath, int existingCount,
                                                      int* outPathCount)
{
    if (outPathCount != nullptr)
        *outPathCount = 0;
    if (existingPath == nullptr || existingCount <= 0)
        return NavFailure;
    if (NavStatusFailed(state.status)) {
        ClearState();
        return NavFailure;
    }
    if (state.startRef == state.endRef) {
        if (outPathCount != nullptr)
            *outPathCount = 1;
        return NavSuccess;
    }
    // Searches from the end of the old path backwards, so the polygon farthest along it that has a
    // node wins. With the path A, B, C, D and nodes for A, B and C, the new path leads to C.
    NavNode* found = nullptr;
    for (int i = existingCount - 1; i >= 0 && found == nullptr; --i)
        found = mainPool.FindNode(existingPath[i]);
    if (found == nullptr || state.lastBestNode == nullptr)
        return NavFailure;
    int count = 0;
    state.pathStartNode = ReverseChain(mainPool, found, &count);
    state.lastBestNode = nullptr;
    state.status = (state.status & NavStatusDetailMask) | NavSuccess;
    if (outPathCount != nullptr)
        *outPathCount = count;
    return state.status;
}

// Can be called once for each search: success and failure both clear the state. It needs a
// finalise call first, because without a forward chain it fails, except when start and end are the
// same polygon.
NavStatus NavMeshQuery::GetPathResult(NavPolyRef* outPath, int* outCount, int maxPath)
{
    if (outCount != nullptr)
        *outCount = 0;
    if (NavStatusFailed(state.status)) {
        ClearState();
        return NavFailure;
    }
    // The detail bits of the search, such as running out of nodes, are read before ClearState and
    // passed on with the result.
    NavStatus status = state.status & NavStatusDetailMask;
    int n = 0;
    if (state.startRef == state.endRef) {
        // Nothing is written past a zero maximum.
        if (maxPath < 1 || outPath == nullptr)
            status |= NavBufferTooSmall;
        else
            outPath[n++] = state.startRef;
    } else {
        if (state.pathStartNode == nullptr) {
            ClearState();
            return NavFailure;
        }
        status |= WriteChain(mainPool, state.pathStartNode, outPath, maxPath, &n);
    }
    ClearState();
    if (outCount != nullptr)
        *outCount = n;
    return status | NavSuccess;
}

// ---- Straight path ----

namespace {

// One side of the funnel: its portal point and where that point came from.
struct FunnelSide {
    Vector3f portal;
    // Polygon entered through the portal, or 0 when the point is the final goal; that 0 is what
    // turns a corner into NavStraightPathEnd.
    NavPolyRef ref;
    bool offMesh;
    // Place in the path where the portal point was taken, so that the walk can return there once
    // this point becomes a corner.
    int index;
};

// The output of FindStraightPath; nothing is written at or past maxPoints.
struct StraightPathOutput {
    Vector3f* points;
    uint8_t* flags;
    NavPolyRef* refs;
    int maxPoints;
    int count = 0;

    bool Full() const { return count >= maxPoints; }
    // Does not check for room; the caller tests Full first.
    void Append(const Vector3f& point, uint8_t flag, NavPolyRef ref)
    {
        points[count] = point;
        if (flags != nullptr)
            flags[count] = flag;
        if (refs != nullptr)
            refs[count] = ref;
        ++count;
    }
    // Changes only flag and reference and keeps the point. There must be at least one point
    // stored.
    void ReplaceLast(uint8_t flag, NavPolyRef ref)
    {
        if (flags != nullptr)
            flags[count - 1] = flag;
        if (refs != nullptr)
            refs[count - 1] = ref;
    }
};

}  // namespace

// Pulls a string through the portals between neighbouring path polygons. The funnel is an apex
// with a left and a right side; each portal narrows it, and when one side would cross the other,
// the crossed side's point becomes a corner and the new apex. Only outPoints is required among the
// outputs.
NavStatus NavMeshQuery::FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const NavPolyRef* path,
                                         int pathSize, Vector3f* outPoints, uint8_t* outFlags, NavPolyRef* outRefs,
                                         int* outCount, int maxPoints) const
{
    if (outCount != nullptr)
        *outCount = 0;
    if (path == nullptr || pathSize < 1 || path[0] == 0 || maxPoints < 1 || outPoints == nullptr)
        return NavFailure | NavInvalidParam;
    StraightPathOutput out{outPoints, outFlags, outRefs, maxPoints};
    auto finish = [&](NavStatus status) {
        if (outCount != nullptr)
            *outCount = out.count;
        return status;
    };
    // Emits a corner: 0 to go on, else the status that ends the call.
    auto emit = [&](const Vector3f& point, uint8_t flag, NavPolyRef ref) -> NavStatus {
        // Two corners in one place are merged, and the later flag and reference win, so that an
        // off-mesh or end mark is not lost. No new point is stored, so this works with a full
        // buffer too.
        if (out.count > 0 && PointsCoincide(point, out.points[out.count - 1])) {
            out.ReplaceLast(flag, ref);
            return 0;
        }
        if (out.Full())
            return NavSuccess | NavBufferTooSmall;
        out.Append(point, flag, ref);
        if (flag == NavStraightPathEnd)
            return NavSuccess | (out.Full() ? NavBufferTooSmall : 0);
        if (out.Full())
            return NavSuccess | NavBufferTooSmall;
        return 0;
    };

    out.Append(startPos, NavStraightPathStart, path[0]);
    Vector3f apex = startPos;
    int apexIndex = 0;
    FunnelSide leftSide{startPos, path[0], false, 0};
    FunnelSide rightSide{startPos, path[0], false, 0};

    // Every restart emits or settles a corner; the bound only guards against a funnel that
    // fails to advance on degenerate input.
    int64_t steps = 0;
    // Grows with the square of the path length because each restart can walk the path again: 10
    // polygons allow 4 * 10 * 11 + 64 = 504 steps. The 64-bit type keeps the product from
    // overflowing on long paths.
    const int64_t stepLimit = 4 * int64_t(pathSize) * (int64_t(pathSize) + 1) + 64;
    for (int i = 0; i < pathSize && steps < stepLimit; ++i, ++steps) {
        Vector3f left, right;
        bool toOffMesh = false;
        if (i + 1 < pathSize) {
            // A missing portal means that the path breaks after path[i]. The result then ends at
            // the point of that polygon nearest to the goal and is marked partial, unless that
            // polygon is invalid as well.
            if (NavStatusFailed(GetPortalPoints(path[i], path[i + 1], &left, &right))) {
                Vector3f point;
                if (NavStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, &point)))
                    return finish(NavFailure | NavInvalidParam);
                if (!out.Full())
                    out.Append(point, 0, path[i]);
                return finish(NavSuccess | NavPartialResult | (out.Full() ? NavBufferTooSmall : 0));
            }
            toOffMesh = NavRefIsOffMesh(path[i + 1]);
            if (i == 0) {
                float t;
                // When the start lies on the first portal, both sides would begin almost at the
                // apex and the areas below would say nothing, so the portal is skipped. If an
                // off-mesh link begins there, its mouth is stored with the link flag and replaces
                // a start point in the same place.
                if (DistancePtSegSqr2D(apex, left, right, t) < FirstPortalSqr) {
                    if (NavRefIsOffMesh(path[1])) {
                        if (out.count > 0 && PointsCoincide(out.points[out.count - 1], left))
                            --out.count;
                        if (!out.Full())
                            out.Append(left, NavStraightPathOffMeshLink, path[1]);
                    }
                    continue;
                }
            }
        } else {
            // After the last polygon the goal acts as a portal of zero width, which forces the
            // funnel to settle its remaining corners.
            left = endPos;
            right = endPos;
        }
        const NavPolyRef nextRef = i + 1 < pathSize ? path[i + 1] : 0;

        // The right side tightens while the new point turns one way (sign +1), the left side
        // the other way (sign -1); when a side would cross the other, the other's portal point
        // becomes a corner and the walk restarts after it.
        bool restart = false;
        // The first pass moves the right side with the left as the far one, the second swaps them.
        // The sign mirrors the area test, so that one piece of code serves both.
        FunnelSide* sides[2][2] = {{&rightSide, &leftSide}, {&leftSide, &rightSide}};
        const Vector3f* points[2] = {&right, &left};
        for (int s = 0; s < 2 && !restart; ++s) {
            FunnelSide& near = *sides[s][0];
            FunnelSide& far = *sides[s][1];
            const float sign = s == 0 ? 1.0f : -1.0f;
            const Vector3f& point = *points[s];
            // The new point would widen the funnel on this side, so the tighter point that is
            // already held stays.
            if (sign * TriArea2D(apex, near.portal, point) > 0.0f)
                continue;
            // A side still on the apex has no direction yet and accepts any point. Otherwise the
            // new point must not have passed the far side.
            if (PointsCoincide(apex, near.portal) || sign * TriArea2D(apex, far.portal, point) > 0.0f) {
                near.portal = point;
                near.ref = nextRef;
                near.offMesh = toOffMesh;
                near.index = i;
                continue;
            }
            apex = far.portal;
            apexIndex = far.index;
            const uint8_t flag = far.ref == 0 ? NavStraightPathEnd
                                              : (far.offMesh ? NavStraightPathOffMeshLink : uint8_t(0));
            const NavStatus ended = emit(apex, flag, far.ref);
            if (ended != 0)
                return finish(ended);
            // Both sides collapse onto the new apex, so the next portal sets them afresh through
            // the coincidence test above.
            near.portal = far.portal = apex;
            near.index = far.index = apexIndex;
            // The loop's increment then moves on: a corner taken at index 3 sets i to 3, and the
            // walk goes on with portal 4.
            i = apexIndex;
            restart = true;
        }
    }
    // A last corner in the same place as the goal is removed, so that the goal is stored once and
    // with the end flag.
    if (out.count > 0 && PointsCoincide(out.points[out.count - 1], endPos))
        --out.count;
    if (!out.Full())
        out.Append(endPos, NavStraightPathEnd, 0);
    return finish(NavSuccess | (out.Full() ? NavBufferTooSmall : 0));
}

// ---- Raycast ----

NavStatus NavMeshQuery::Raycast(NavPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                const NavQueryFilter& filter, NavRaycastHit* hit, NavPolyRef* outPath,
                                int* outPathCount, int maxPath) const
{
    // The caller's record is filled with defaults at once, so even a rejected start leaves no old
    // values in it.
    NavRaycastHit result;
    if (hit != nullptr)
        *hit = result;
    if (outPathCount != nullptr)
        *outPathCount = 0;
    if (startRef == 0 || !mesh->IsValidPolyRef(startRef))
        return NavFailure | NavInvalidParam;
    NavPolyRef cur = startRef;
    NavPolyRef next = 0;
    float lastT = 0.0f;
    float cost = 0.0f;
    int n = 0;
    NavStatus status = NavSuccess;
    // Walks from polygon to polygon along the segment in the ground plane, with no node pool. t is
    // the fraction of the segment covered; in each polygon tmax gives the place where the ray
    // leaves it and segMax the edge it leaves by.
    result.lastRef = startRef;
    bool stoppedAtEdge = false;
    // A ray only moves forward; the bound guards degenerate input that would bounce.
    constexpr int StepLimit = 1 << 20;
    for (int step = 0; step < StepLimit; ++step) {
        Vector3f verts[NavMaxVertsPerPoly];
        const int count = mesh->GetPolyVertsAndNeighbours(cur, verts, nullptr, 0);
        if (count == 0)
            break;
        float tmin, tmax;
        int segMin, segMax;
        // Any miss ends the walk in the current polygon, whatever the edge indices say.
        if (!IntersectSegmentPoly2D(startPos, endPos, verts, count, tmin, tmax, segMin, segMax))
            break;
        // Adds only the stretch gained since the last polygon, so a ray that touches a corner or
        // repeats a boundary is not charged twice. cost stays in fractions of the ray until the
        // length is multiplied in at the end.
        if (tmax > lastT) {
            cost += filter.areaCost[mesh->GetPolyArea(cur) & (NavAreaCount - 1)] * (tmax - lastT);
            lastT = tmax;
        }
        result.lastRef = cur;
        // The walk goes on when the buffer is full. The flag is also set when outPath is null, so
        // it then says nothing about the ray itself.
        if (n < maxPath && outPath != nullptr)
            outPath[n++] = cur;
        else
            status |= NavBufferTooSmall;
        // No exit edge means that the segment ends inside this polygon, so the whole ray is clear
        // and t is set to exactly 1.
        if (segMax == -1) {
            lastT = 1.0f;
            break;
        }
        const Vector3f va = verts[segMax];
        const Vector3f vb = verts[(segMax + 1) % count];
        next = 0;
        for (const NavLink* link = mesh->GetFirstLink(cur); link != nullptr; link = mesh->GetLink(link->next)) {
            if (NavRefIsOffMesh(link->ref) || link->edge != segMax)
                continue;
            // A link that covers the whole edge needs no range test and ends the search at once.
            if (link->side == NavLinkInternal || (link->bmin == 0 && link->bmax == 255)) {
                next = link->ref;
                break;
            }
            float along, from, to;
            // Partial links are compared along the one axis on which their border runs, z for
            // sides 0 and 4, x for sides 2 and 6. The exit point must fall between the two link
            // ends; links on other sides are passed over.
            if (link->side == 0 || link->side == 4) {
                along = startPos.z + (endPos.z - startPos.z) * tmax;
                from = va.z + (vb.z - va.z) * (link->bmin / 255.0f);
                to = va.z + (vb.z - va.z) * (link->bmax / 255.0f);
            } else if (link->side == 2 || link->side == 6) {
                along = startPos.x + (endPos.x - startPos.x) * tmax;
                from = va.x + (vb.x - va.x) * (link->bmin / 255.0f);
                to = va.x + (vb.x - va.x) * (link->bmax / 255.0f);
            } else {
                continue;
            }
            // The edge may run in either direction along the axis, so the two ends are put in
            // order before the comparison.
            const float lo = from < to ? from : to;
            const float hi = from < to ? to : from;
            if (along >= lo && along <= hi) {
                next = link->ref;
                break;
            }
        }
        if (next != 0 && mesh->PassesFilter(next, filter)) {
            cur = next;
            next = 0;
            continue;
        }
        // The normal is the edge turned by a quarter in the ground plane: an edge from (0, 0) to
        // (4, 0) in x and z gives (0, -1). An edge of zero length keeps the default normal.
        const float dx = vb.x - va.x;
        const float dz = vb.z - va.z;
        const float lengthSqr = dx * dx + dz * dz;
        if (lengthSqr > 0.0f) {
            const float length = std::sqrt(lengthSqr);
            result.normalX = dz / length;
            result.normalZ = -dx / length;
        }
        stoppedAtEdge = true;
        break;
    }
    result.t = lastT;
    // Example: a ray of length 10 that covers 0.4 at area cost 1 and 0.6 at cost 3 sums to 2.2,
    // which gives a path cost of 22.
    result.pathCost = Distance(startPos, endPos) * cost;
    // At an edge this is 0 if no link leads on, or the polygon behind it if the filter refused
    // that one. A ray that did not stop at an edge reports the polygon it ended in.
    result.hitRef = stoppedAtEdge ? next : cur;
    if (hit != nullptr)
        *hit = result;
    if (outPathCount != nullptr)
        *outPathCount = n;
    return status;
}

// ---- Surface walk ----

NavStatus NavMeshQuery::MoveAlongSurface(NavPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                         const NavQueryFilter& filter, Vector3f* outResultPos,
                                         NavPolyRef* outVisited, int* outVisitedCount, int maxVisited)
{
    if (outVisitedCount != nullptr)
        *outVisitedCount = 0;
    if (startRef == 0 || !mesh->IsValidPolyRef(startRef))
        return NavFailure | NavInvalidParam;
    if (!mesh->PassesFilter(startRef, filter))
        return NavFailure;
    NavStatus status = NavSuccess;
    // The small pool is wiped on each call, so nodes from an earlier walk or neighbourhood query
    // do not survive this one.
    smallPool.Clear();
    NavNode* start = smallPool.GetNode(startRef);
    start->parentAndState = NavNodeClosed;

    Vector3f bestPos = startPos;
    float bestDist = FLT_MAX;
    NavNode* bestNode = nullptr;
    // The search stays within a circle around the middle of the move, with half its length plus a
    // margin as radius. A move of 4 units searches 2 units plus the margin, which covers both ends
    // and keeps the flood small.
    const Vector3f searchPos = Lerp(startPos, endPos, 0.5f);
    const float searchRadius = Distance(startPos, endPos) * 0.5f + MoveSearchMargin;
    const float searchRadSqr = searchRadius * searchRadius;

    NavNode* queue[LocalQueueLimit];
    int head = 0;
    int tail = 0;
    queue[tail++] = start;
    while (head < tail) {
        NavNode* cur = queue[head++];
        Vector3f verts[NavMaxVertsPerPoly];
        NavPolyRef neis[NavMaxVertsPerPoly * MaxNeighboursPerEdge];
        const int n = mesh->GetPolyVertsAndNeighbours(cur->ref, verts, neis, MaxNeighboursPerEdge);
        if (n == 0)
            continue;
        // The end lies in this polygon, so the move succeeds in full. endPos is returned as given,
        // with no height lookup.
        if (PointInConvexPoly2D(endPos, verts, n)) {
            bestNode = cur;
            bestPos = endPos;
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++) {
            int taken = 0;
            for (int k = 0; k < MaxNeighboursPerEdge; ++k) {
                const NavPolyRef neighbour = neis[j * MaxNeighboursPerEdge + k];
                if (neighbour == 0)
                    continue;
                NavNode* node = smallPool.GetNode(neighbour);
                // Nodes are closed as soon as they are queued, so a polygon enters the queue at
                // most once. A full pool just makes the neighbour unreachable.
                if (node == nullptr || node->IsClosed() || !mesh->PassesFilter(neighbour, filter))
                    continue;
                float t;
                if (DistancePtSegSqr2D(searchPos, verts[j], verts[i], t) > searchRadSqr)
                    continue;
                ++taken;
                node->parentAndState = NavNodeClosed;
                node->SetParent(smallPool.GetNodeIndex(cur));
                // When the queue is full the node stays closed but is not explored, so the array
                // cannot be overrun and the search simply ends earlier.
                if (tail < LocalQueueLimit)
                    queue[tail++] = node;
            }
            // No new polygon was taken through this edge, so it is a place where the move may have
            // to stop. The point on such an edge nearest to endPos is kept, which is what makes a
            // blocked move slide along a wall.
            if (taken == 0) {
                float t;
                const float d = DistancePtSegSqr2D(endPos, verts[j], verts[i], t);
                if (d < bestDist) {
                    bestDist = d;
                    bestPos = Lerp(verts[j], verts[i], t);
                    bestNode = cur;
                }
            }
        }
    }
    if (outResultPos != nullptr)
        *outResultPos = bestPos;

    // Without a best node, as when the start has no vertices, the result stays at startPos and the
    // visited list is empty.
    int n = 0;
    if (bestNode != nullptr) {
        int chainLength = 0;
        status |= WriteChain(smallPool, ReverseChain(smallPool, bestNode, &chainLength), outVisited, maxVisited, &n);
    }
    if (outVisitedCount != nullptr)
        *outVisitedCount = n;
    return status;
}

// ---- Neighbourhood ----

NavStatus NavMeshQuery::FindLocalNeighbourhood(NavPolyRef startRef, const Vector3f& center, float radius,
                                               const NavQueryFilter& filter, NavPolyRef* outRefs,
                                               NavPolyRef* outParents, int* outCount, int maxResult)
{
    if (outCount != nullptr)
        *outCount = 0;
    if (startRef == 0 || !mesh->IsValidPolyRef(startRef))
        return NavFailure | NavInvalidParam;
    NavStatus status = NavSuccess;
    // Breadth-first walk over the small pool. Nodes are closed when first accepted within the
    // radius, and the fixed queue bounds the work.
    smallPool.Clear();
    NavNode* start = smallPool.GetNode(startRef);
    start->parentAndState = NavNodeClosed;
    NavNode* queue[LocalQueueLimit];
    int head = 0;
    int tail = 0;
    queue[tail++] = start;
    int n = 0;
    // With no room for even the start, the walk still runs but stores nothing; n stays 0 and the
    // flag tells the caller.
    if (maxResult < 1 || outRefs == nullptr) {
        status |= NavBufferTooSmall;
    } else {
        outRefs[0] = startRef;
        if (outParents != nullptr)
            outParents[0] = 0;
        n = 1;
    }
    const float radiusSqr = radius * radius;
    while (head < tail) {
        NavNode* cur = queue[head++];
        for (const NavLink* link = mesh->GetFirstLink(cur->ref); link != nullptr; link = mesh->GetLink(link->next)) {
            const NavPolyRef neighbour = link->ref;
            if (neighbour == 0 || NavRefIsOffMesh(neighbour))
                continue;
            NavNode* node = smallPool.GetNode(neighbour);
            if (node == nullptr || node->IsClosed() || !mesh->PassesFilter(neighbour, filter))
                continue;
            // A neighbour counts as near when the portal leading to it, and not its centre, lies
            // within the radius.
            Vector3f left, right;
            if (NavStatusFailed(GetPortalPoints(cur->ref, neighbour, &left, &right)))
                continue;
            float t;
            if (DistancePtSegSqr2D(center, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon refused for overlapping is not tried
            // again from another side.
            node->parentAndState = NavNodeClosed;
            node->SetParent(smallPool.GetNodeIndex(cur));

            Vector3f verts[NavMaxVertsPerPoly];
            const int nv = mesh->GetPolyVertsAndNeighbours(neighbour, verts, nullptr, 0);
            // Keeps the result flat: a polygon that overlaps a stored one in the ground plane,
            // such as another floor reached by a ramp, is neither stored nor expanded. Stored
            // polygons linked from cur are exempt from the test.
            bool overlaps = false;
            for (int k = 0; k < n && !overlaps; ++k) {
                if (FindLinkTo(*mesh, cur->ref, outRefs[k]) != nullptr)
                    continue;
                Vector3f pastVerts[NavMaxVertsPerPoly];
                const int np = mesh->GetPolyVertsAndNeighbours(outRefs[k], pastVerts, nullptr, 0);
                if (OverlapPolyPoly2D(verts, nv, pastVerts, np))
                    overlaps = true;
            }
            if (overlaps)
                continue;
            // A neighbour that does not fit is still queued below; the walk then goes on without
            // storing, and the flag reports the loss.
            if (n < maxResult && outRefs != nullptr) {
                outRefs[n] = neighbour;
                if (outParents != nullptr)
                    outParents[n] = cur->ref;
                ++n;
            } else {
                status |= NavBufferTooSmall;
            }
            if (tail < LocalQueueLimit)
                queue[tail++] = node;
        }
    }
    if (outCount != nullptr)
        *outCount = n;
    return status;
}

// ---- Walls ----

namespace {

// A covered stretch of one edge in 255ths. A ref of 0 marks the two end markers that
// GetPolyWallSegments adds.
struct WallInterval {
    int tmin;
    int tmax;
    NavPolyRef ref;
};

// Keeps the list in order along the edge by inserting before the first interval that starts at or
// after the new one's end. With 100 to 150 stored, 20 to 60 goes in front and 200 to 230 behind.
// When the array is full the interval is dropped.
void InsertInterval(WallInterval* intervals, int& count, int capacity, int tmin, int tmax, NavPolyRef ref)
{
    if (count >= capacity)
        return;
    int at = 0;
    while (at < count && tmax > intervals[at].tmin)
        ++at;
    for (int i = count; i > at; --i)
        intervals[i] = intervals[i - 1];
    intervals[at] = WallInterval{tmin, tmax, ref};
    ++count;
}

}  // namespace

// Lists the polygon's edges as segments, splitting border edges where links cover part of them.
// Passing outSegmentRefs also asks for the segments that lead to a neighbour, with its reference;
// pure walls have 0.
NavStatus NavMeshQuery::GetPolyWallSegments(NavPolyRef ref, const NavQueryFilter& filter, float* outSegments,
                                            NavPolyRef* outSegmentRefs, int* outCount, int maxSegments) const
{
    if (outCount != nullptr)
        *outCount = 0;
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavRefIsOffMesh(ref) || NavStatusFailed(mesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return NavFailure | NavInvalidParam;
    const bool storePortals = outSegmentRefs != nullptr;
    NavStatus status = NavSuccess;
    int n = 0;
    auto store = [&](const Vector3f& from, const Vector3f& to, NavPolyRef segmentRef) {
        if (n >= maxSegments || outSegments == nullptr) {
            status |= NavBufferTooSmall;
            return;
        }
        // Each segment takes six floats, the two end points one after the other, so outSegments
        // needs room for 6 * maxSegments values.
        float* segment = outSegments + 6 * n;
        segment[0] = from.x;
        segment[1] = from.y;
        segment[2] = from.z;
        segment[3] = to.x;
        segment[4] = to.y;
        segment[5] = to.z;
        if (storePortals)
            outSegmentRefs[n] = segmentRef;
        ++n;
    };
    const NavPolyRef base = mesh->GetTileRef(tile);
    const int count = poly->vertCount;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Vector3f vj = tile->Vertex(poly->verts[j]);
        const Vector3f vi = tile->Vertex(poly->verts[i]);
        const uint16_t code = poly->neis[j];
        if ((code & NavBorderEdge) != 0) {
            WallInterval intervals[MaxWallIntervals];
            int intervalCount = 0;
            for (const NavLink* link = mesh->GetLink(tile->polyFirstLink[NavRefPoly(ref)]); link != nullptr;
                 link = mesh->GetLink(link->next)) {
                // Off-mesh links leave from no edge: their edge field is an endpoint index.
                if (link->edge != j || link->ref == 0 || NavRefIsOffMesh(link->ref) ||
                    !mesh->PassesFilter(link->ref, filter))
                    continue;
                InsertInterval(intervals, intervalCount, MaxWallIntervals, link->bmin, link->bmax, link->ref);
            }
            // Markers just outside both ends turn the space before the first and after the last
            // link into ordinary gaps. With one link from 51 to 204, the list is (-1, 0), (51,
            // 204), (255, 256), and the walls found are 0 to 51 and 204 to 255.
            InsertInterval(intervals, intervalCount, MaxWallIntervals, -1, 0, 0);
            InsertInterval(intervals, intervalCount, MaxWallIntervals, 255, 256, 0);
            for (int k = 1; k < intervalCount; ++k) {
                if (storePortals && intervals[k].ref != 0) {
                    store(Lerp(vj, vi, intervals[k].tmin / 255.0f), Lerp(vj, vi, intervals[k].tmax / 255.0f),
                          intervals[k].ref);
                }
                const int from = intervals[k - 1].tmax;
                const int to = intervals[k].tmin;
                // Links that touch leave no gap, so no wall of zero length is stored between them.
                if (from != to)
                    store(Lerp(vj, vi, from / 255.0f), Lerp(vj, vi, to / 255.0f), 0);
            }
            continue;
        }
        NavPolyRef neighbour = 0;
        if (code != 0) {
            // An inner edge stores its neighbour's index plus 1, leaving 0 for no neighbour: code
            // 5 means polygon 4 of the same tile.
            const NavPolyRef target = base | NavPolyRef(code - 1);
            if (storePortals)
                neighbour = target;
            else if (mesh->PassesFilter(target, filter))
                continue;
        }
        store(vj, vi, neighbour);
    }
    if (outCount != nullptr)
        *outCount = n;
    return status;
}

NavStatus NavMeshQuery::FindDistanceToWall(NavPolyRef startRef, const Vector3f& center,
                                           const NavQueryFilter& filter, float* outDistance, Vector3f* outHitPos,
                                           Vector3f* outHitNormal, uint32_t* outHitFlags)
{
    if (!mainPool.IsConstructed() || startRef == 0 || !mesh->IsValidPolyRef(startRef))
        return NavFailure | NavInvalidParam;
    // Wipes the pool and the open list that the sliced search works with, so a path still wanted
    // from that search has to be fetched before this call.
    mainPool.Clear();
    openList.Clear();
    NavNode* start = mainPool.GetNode(startRef);
    start->pos = center;
    start->cost = 0.0f;
    start->total = 0.0f;
    start->parentAndState = NavNodeOpen;
    // Its estimate above is to the polygon's inside; a later visit works out the boundary's.
    start->heuristic = std::numeric_limits<float>::quiet_NaN();
    openList.Push(start);

    // The squared distance of the nearest wall so far. It starts without limit and shrinks, and
    // edges beyond it are no longer crossed, which is what ends the search.
    float radiusSqr = FLT_MAX;
    NavStatus status = NavSuccess;
    // Starts from the caller's own value, so that outHitPos is written back unchanged if no wall
    // is found.
    Vector3f hitPos = outHitPos != nullptr ? *outHitPos : Vector3f();
    float nx = 0.0f, nz = 0.0f;
    bool foundWall = false;
    while (!openList.Empty()) {
        NavNode* cur = openList.Pop();
        cur->parentAndState = (cur->parentAndState & ~NavNodeOpen) | NavNodeClosed;
        const NavNode* parent = mainPool.GetNodeAtIndex(cur->Parent());
        const NavPolyRef parentRef = parent != nullptr ? parent->ref : 0;
        Vector3f verts[NavMaxVertsPerPoly];
        NavPolyRef neis[NavMaxVertsPerPoly * MaxNeighboursPerEdge];
        const int n = mesh->GetPolyVertsAndNeighbours(cur->ref, verts, neis, MaxNeighboursPerEdge);
        if (n == 0)
            continue;
        // Walls come before neighbours: a wall found in this polygon shrinks the radius for the
        // expansion below.
        for (int i = 0, j = n - 1; i < n; j = i++) {
            // An edge with several neighbours counts as open if just one of them passes the
            // filter; all others are walls.
            bool passable = false;
            for (int k = 0; k < MaxNeighboursPerEdge && !passable; ++k) {
                const NavPolyRef neighbour = neis[j * MaxNeighboursPerEdge + k];
                passable = neighbour != 0 && mesh->PassesFilter(neighbour, filter);
            }
            if (passable)
                continue;
            float t;
            const float d = DistancePtSegSqr2D(center, verts[j], verts[i], t);
            // At equal distance the later wall replaces the earlier one, and position, edge
            // direction and flags change together with it.
            if (d <= radiusSqr) {
                radiusSqr = d;
                foundWall = true;
                if (outHitFlags != nullptr)
                    *outHitFlags = mesh->GetPolyUserValue(cur->ref);
                hitPos = Lerp(verts[j], verts[i], t);
                // The edge turned by a quarter in the ground plane, left unnormalised; it serves
                // as a direction check and as a fallback for the normal.
                nx = verts[i].z - verts[j].z;
                nz = verts[j].x - verts[i].x;
            }
        }
        for (int i = 0, j = n - 1; i < n; j = i++) {
            for (int k = 0; k < MaxNeighboursPerEdge; ++k) {
                const NavPolyRef neighbour = neis[j * MaxNeighboursPerEdge + k];
                if (neighbour == 0 || neighbour == parentRef)
                    continue;
                float t;
                if (DistancePtSegSqr2D(center, verts[j], verts[i], t) > radiusSqr)
                    continue;
                if (!mesh->PassesFilter(neighbour, filter))
                    continue;
                NavNode* node = mainPool.GetNode(neighbour);
                if (node == nullptr) {
                    status |= NavOutOfNodes;
                    continue;
                }
                if (node->IsClosed())
                    continue;
                // A node's position is the middle of the edge it was first reached through and
                // stays fixed while it is open, so that its totals can be compared.
                if (!node->IsOpen())
                    node->pos = Lerp(verts[j], verts[i], 0.5f);
                // Total is the travelled length alone, with no estimate, so polygons are visited
                // from near to far around center.
                const float total = cur->total + Distance(cur->pos, node->pos);
                if (node->IsOpen() && node->total <= total)
                    continue;
                node->SetParent(mainPool.GetNodeIndex(cur));
                node->total = total;
                if (node->IsOpen()) {
                    openList.Modify(node);
                } else {
                    node->parentAndState |= NavNodeOpen;
                    openList.Push(node);
                }
            }
        }
    }
    Vector3f normal(0.0f, 0.0f, 0.0f);
    if (foundWall) {
        const float dx = center.x - hitPos.x;
        const float dz = center.z - hitPos.z;
        // Normally the normal points from the wall to center. If center lies on the wall or behind
        // it, that direction is useless or reversed, and the edge's own perpendicular is taken.
        if (dx * nx + dz * nz > WallNormalEpsilon) {
            const float length = std::sqrt(dx * dx + dz * dz);
            normal = Vector3f(dx / length, 0.0f, dz / length);
        } else {
            const float length = std::sqrt(nx * nx + nz * nz);
            if (length > 0.0f)
                normal = Vector3f(nx / length, 0.0f, nz / length);
        }
    }
    if (outHitPos != nullptr)
        *outHitPos = hitPos;
    if (outHitNormal != nullptr)
        *outHitNormal = normal;
    // With no wall found, radiusSqr is still FLT_MAX and the distance is its root, a very large
    // number and not 0.
    if (outDistance != nullptr)
        *outDistance = std::sqrt(radiusSqr);
    return status;
}
