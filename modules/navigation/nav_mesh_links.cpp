// Links between polygons: inside a tile, across tile borders (matched by the height profiles
// of the border edges) and through the off-mesh links added at run time.

#include <cfloat>
#include <cmath>
#include <new>
#include <type_traits>

#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_pool.h"

namespace {

// Tolerances of border linking, fixed here.
constexpr float DetailVertexOnEdgeSqr = 0.01f * 0.01f;  // a detail vertex this close lies on the edge
constexpr float EdgeTLow = 0.001f;                      // detail vertices at the very ends add nothing
constexpr float EdgeTHigh = 0.999f;
constexpr float SideLineTolerance = 0.01f;  // also the overlap margin of the profiles
constexpr int EdgePointListCapacity = 64;
constexpr int MaxProfilePoints = 16;
// The most links one border edge gets to one target tile; ConnectExtLinks sizes its hit arrays by
// it.
constexpr int MaxConnectingPolys = 4;
constexpr uint32_t LinkPoolLimit = 1u << 30;

// The coordinate that runs along a border of side `side`: z for sides 0 and 4, x for 2 and 6.
float AlongSide(const Vector3f& v, int side) { return side == 0 || side == 4 ? v.z : v.x; }
// The coordinate constant along such a border.
float AcrossSide(const Vector3f& v, int side) { return side == 0 || side == 4 ? v.x : v.z; }

uint8_t PortalByte(float t)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return uint8_t(NavClampToInt(clamped * 255.0f, 0, 255));
}

// Room for Count points that are written before they are read. The point types zero
// themselves when made; the link searches fill such arrays for every border edge they look
// at, and zeroing them took about a third of the searches' time.
template <class T, int Count>
class ScratchPoints {
public:
    // No constructor or destructor of T ever runs on the storage, so a type that relies on either
    // cannot be used here.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "points are written over without being made");
    T* Data() { return std::launder(reinterpret_cast<T*>(storage)); }
    T& operator[](int i) { return Data()[i]; }

private:
    alignas(T) unsigned char storage[sizeof(T) * Count];
};

// A profile takes in detail vertices closer to its edge than DetailVertexOnEdgeSqr's root, so
// it reaches at most that far past the edge's end points along the side; with a cushion.
constexpr float ProfileReachPastEnds = 0.011f;

// The least and greatest u of a projected profile; the whole line when a point is not finite.
void ProfileRange(const NavEdgeProfilePoint* points, int count, float& low, float& high)
{
    low = FLT_MAX;
    high = -FLT_MAX;
    for (int i = 0; i < count; ++i) {
        // A NaN would fail both comparisons below and silently drop out of the range. Widening to
        // the whole line means the quick overlap test in FindConnectingPolys rejects nothing, and
        // EdgeProfilesConnect decides.
        if (!std::isfinite(points[i].u)) {
            low = -FLT_MAX;
            high = FLT_MAX;
            return;
        }
        low = points[i].u < low ? points[i].u : low;
        high = points[i].u > high ? points[i].u : high;
    }
}

}  // namespace

// The border edges of a target tile that face one side, gathered in polygon order from
// firstPoly on, as many whole polygons as fit. Linking a tile looks up the same target for
// each of its border edges: the window is gathered once per target and side, instead of a
// scan of every polygon of the target (and a profile of each of its border edges) per edge.
struct NavBorderEdgeWindow {
    static constexpr int Capacity = 96;
    struct Edge {
        int32_t poly;
        int32_t edge;
        float across;  // the edge's first end point, across the side
        float uLow;    // its end points' extent along the side
        float uHigh;
    };

    const NavMeshTile* target = nullptr;
    int side = -1;
    int32_t firstPoly = 0;
    int32_t endPoly = 0;  // one past the last polygon gathered
    int count = 0;
    Edge edges[Capacity];

    // Refills the window from polygon `from` on and overwrites what it held. A polygon without an
    // edge on the side adds nothing but still moves endPoly forward, so a window may span many
    // polygons or end up empty at the end of the tile.
    void Gather(const NavMeshTile* tile, int facing, int32_t from)
    {
        target = tile;
        side = facing;
        firstPoly = from;
        count = 0;
        // A border edge's neighbour code is the border bit with the side in the low bits, so one
        // comparison tests both.
        const uint16_t wanted = uint16_t(NavBorderEdge | facing);
        int32_t p = from;
        for (; p < tile->header->polyCount; ++p) {
            const NavPoly& poly = tile->polys[p];
            int facingEdges = 0;
            for (int j = 0; j < poly.vertCount; ++j)
                facingEdges += poly.neis[j] == wanted ? 1 : 0;
            // A polygon's edges are never split between two windows. With 94 edges held and a
            // polygon bringing 3, the window closes before it and endPoly names it as the start of
            // the next one. FindConnectingPolys relies on this for its limit of one hit per
            // polygon.
            if (count + facingEdges > Capacity)
                break;
            for (int j = 0; j < poly.vertCount; ++j) {
                if (poly.neis[j] != wanted)
                    continue;
                const Vector3f va = tile->Vertex(poly.verts[j]);
                const Vector3f vb = tile->Vertex(poly.verts[(j + 1) % poly.vertCount]);
                const float ua = AlongSide(va, facing);
                const float ub = AlongSide(vb, facing);
                // The end points may run either way along the side, so their extent is put in
                // order here, as the overlap test needs uLow <= uHigh.
                edges[count++] = Edge{p, j, AcrossSide(va, facing), ua < ub ? ua : ub, ua < ub ? ub : ua};
            }
        }
        endPoly = p;
    }
    // Compares the request and not the contents: the window is good while the target tile stays
    // unchanged. ConnectExtLinks therefore keeps it for the length of a single call.
    bool Holds(const NavMeshTile* tile, int facing, int32_t from) const
    {
        return target == tile && side == facing && firstPoly == from;
    }
    bool ReachesEnd() const { return endPoly >= target->header->polyCount; }
};

// Takes a link off the free list, growing the pool when the list is empty, and returns -1 when it
// cannot grow. Links are named by index, and no caller here keeps a NavLink reference across this
// call, since growing the pool may move it.
int32_t NavMesh::AllocLink()
{
    if (linkFreeHead == -1 && !NavGrowPool(links, linkCapacity, linkFreeHead, LinkPoolLimit))
        return -1;
    const int32_t index = linkFreeHead;
    // The free list runs through `next`, so the new head has to be read before the link is reset.
    linkFreeHead = links[index].next;
    links[index] = NavLink{};
    return index;
}

// Puts a link at the front of the free list. The caller must already have read its `next` and
// taken it out of its own list, because `next` is overwritten here and a list still running
// through the link would continue into the free list.
void NavMesh::FreeLink(int32_t index)
{
    links[index] = NavLink{};
    links[index].next = linkFreeHead;
    linkFreeHead = index;
}

// Frees a whole list and leaves its head at -1. Links that lead back from other lists are not
// touched.
void NavMesh::FreeLinkList(int32_t& head)
{
    while (head != -1) {
        const int32_t next = links[head].next;
        FreeLink(head);
        head = next;
    }
}

// Takes a link out of a list without freeing it; an index that is not in the list changes nothing.
// `at` points at the field that holds the current index, either the head or some link's `next`, so
// removing the first link needs no case of its own.
void NavMesh::RemoveLinkFromList(int32_t& head, int32_t index)
{
    for (int32_t* at = &head; *at != -1; at = &links[*at].next) {
        if (*at == index) {
            *at = links[index].next;
            return;
        }
    }
}

void NavMesh::BumpChangeCounter()
{
    // The sum is unsigned because a signed counter must not overflow. After 2147483647 the value
    // goes on through the negative numbers, and after -1 it becomes 1, so 0 never comes out of a
    // bump.
    const uint32_t next = uint32_t(changeCounter) + 1u;
    changeCounter = next == 0 ? 1 : int32_t(next);
}

// ---- Inside a tile ----

void NavMesh::ConnectIntLinks(NavMeshTile& tile)
{
    const int32_t polyCount = tile.header->polyCount;
    const NavPolyRef base = GetTileRef(&tile);
    // The heads are overwritten without freeing anything, so this has to run before any border or
    // off-mesh link is hung on the tile's polygons.
    for (int32_t i = 0; i < polyCount; ++i)
        tile.polyFirstLink[i] = -1;
    for (int32_t i = 0; i < polyCount; ++i) {
        const NavPoly& poly = tile.polys[i];
        // Each link is pushed at the front of the list, so walking the edges backwards leaves the
        // finished list in rising edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j) {
            const uint16_t code = poly.neis[j];
            if (code == 0 || (code & NavBorderEdge) != 0)
                continue;
            const int32_t index = AllocLink();
            if (index == -1)
                continue;
            NavLink& link = links[index];
            // Codes of inner neighbours count from 1, as 0 means no neighbour: code 5 leads to
            // polygon 4. The polygon index fills the low bits that the tile's base ref leaves at
            // zero.
            link.ref = base | NavPolyRef(code - 1);
            link.edge = uint8_t(j);
            link.side = NavLinkInternal;
            link.next = tile.polyFirstLink[i];
            tile.polyFirstLink[i] = index;
        }
    }
}

// ---- Across tile borders ----

void NavMesh::BuildEdgeProfile(const NavMeshTile& tile, int polyIndex, int edge, Vector3f* outPoints,
                               int* outCount, int maxPoints) const
{
    // Builds the height line of one edge from its two end points and the detail vertices that lie
    // on it in plan view, then thins it to maxPoints. The two ends stay even if maxPoints is
    // smaller, so outPoints needs room for at least two.
    const NavPoly& poly = tile.polys[polyIndex];
    const NavPolyDetail& detail = tile.detailMeshes[polyIndex];
    const Vector3f va = tile.Vertex(poly.verts[edge]);
    const Vector3f vb = tile.Vertex(poly.verts[(edge + 1) % poly.vertCount]);
    const float dx = vb.x - va.x;
    const float dz = vb.z - va.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // For an edge without length in plan view this makes every t below 0, which EdgeTLow rejects,
    // and the profile is just the two end points.
    const float invLength = length > 0.0f ? 1.0f / length : 0.0f;

    ScratchPoints<NavEdgePoint, EdgePointListCapacity> list;
    int count = 0;
    InsertEdgePoint(count, 0.0f, va, list.Data(), EdgePointListCapacity);
    InsertEdgePoint(count, 1.0f, vb, list.Data(), EdgePointListCapacity);
    for (uint32_t k = 0; k < detail.vertCount; ++k) {
        // Detail vertex indices begin with the polygon's own corners, so the extra vertices start
        // at vertCount.
        const Vector3f d = tile.DetailVertex(poly, detail, poly.vertCount + k);
        float segmentT;
        if (DistancePtSegSqr2D(d, va, vb, segmentT) >= DetailVertexOnEdgeSqr)
            continue;
        const float ex = d.x - va.x;
        const float ez = d.z - va.z;
        // The position comes from the plan distance to the first vertex: on an edge 4 long, a
        // vertex 1 away from va gets t = 0.25.
        const float t = std::sqrt(ex * ex + ez * ez) * invLength;
        if (t >= EdgeTLow && t <= EdgeTHigh)
            InsertEdgePoint(count, t, d, list.Data(), EdgePointListCapacity);
    }
    // Both ends always stay: only interior points are dropped, the flattest first.
    while (count > maxPoints && count > 2) {
        int drop = 1;
        float least = FLT_MAX;
        for (int j = 1; j <= count - 2; ++j) {
            float t;
            // The deviation is measured in three dimensions against the segment between the
            // point's present neighbours. Dropping a point gives its neighbours new ones, so the
            // search starts afresh on each round.
            const float deviation = DistancePtSegSqr(list[j].point, list[j - 1].point, list[j + 1].point, t);
            if (deviation < least) {
                least = deviation;
                drop = j;
            }
        }
        for (int j = drop; j + 1 < count; ++j)
            list[j] = list[j + 1];
        --count;
    }
    for (int j = 0; j < count; ++j)
        outPoints[j] = list[j].point;
    *outCount = count;
}

// Finds polygons of `target` whose edges on `side` (the target's own side, not the caller's) meet
// the given profile. Returns the number of hits, at most `max`; hit k puts its ref in outRefs[k]
// and its shared stretch along the side in outRanges[2k] and [2k + 1]. The window is a cache that
// the caller passes again for the next edge.
int NavMesh::FindConnectingPolys(const Vector3f* profile, int count, const NavMeshTile* target, int side,
                                 NavBorderEdgeWindow& window, NavPolyRef* outRefs, float* outRanges, int max) const
{
    if (target == nullptr || count < 2)
        return 0;
    // Heights may differ by half a cell where two profiles meet; a cell size of 0.3 allows 0.15.
    // The agent's climb plays no part here.
    const float climb = params.cellSize * 0.5f;
    ScratchPoints<NavEdgeProfilePoint, MaxProfilePoints> projectedA;
    ProjectEdgeProfile(side, count, projectedA.Data(), profile);
    float lowA, highA;
    ProfileRange(projectedA.Data(), count, lowA, highA);
    const float line = AcrossSide(profile[0], side);
    const NavPolyRef base = GetTileRef(target);
    int hits = 0;
    int32_t from = 0;
    while (hits < max) {
        if (!window.Holds(target, side, from))
            window.Gather(target, side, from);
        // Edges are gathered polygon by polygon, so remembering the last polygon hit is enough to
        // skip its remaining edges. It can start over with each window because no polygon spans
        // two of them.
        int32_t hitPoly = -1;
        for (int e = 0; e < window.count && hits < max; ++e) {
            const NavBorderEdgeWindow::Edge& edge = window.edges[e];
            if (edge.poly == hitPoly)
                continue;  // at most one hit per polygon
            if (std::fabs(line - edge.across) > SideLineTolerance)
                continue;
            // Profiles that share no stretch along the side cannot meet.
            if (edge.uLow - ProfileReachPastEnds > highA || edge.uHigh + ProfileReachPastEnds < lowA)
                continue;
            ScratchPoints<Vector3f, MaxProfilePoints> pointsB;
            int countB = 0;
            BuildEdgeProfile(*target, edge.poly, edge.edge, pointsB.Data(), &countB, MaxProfilePoints);
            ScratchPoints<NavEdgeProfilePoint, MaxProfilePoints> projectedB;
            ProjectEdgeProfile(side, countB, projectedB.Data(), pointsB.Data());
            if (!EdgeProfilesConnect(projectedA.Data(), count, projectedB.Data(), countB, SideLineTolerance, climb))
                continue;
            // The shared stretch runs from the greater of the two first points to the lesser of
            // the two last ones: profiles over 2..6 and 4..9 give 4..6.
            const float lo = projectedA[0].u > projectedB[0].u ? projectedA[0].u : projectedB[0].u;
            const float hiA = projectedA[count - 1].u;
            const float hiB = projectedB[countB - 1].u;
            outRanges[2 * hits] = lo;
            outRanges[2 * hits + 1] = hiA < hiB ? hiA : hiB;
            outRefs[hits] = base | NavPolyRef(edge.poly);
            ++hits;
            hitPoly = edge.poly;
        }
        if (window.ReachesEnd())
            break;
        from = window.endPoly;
    }
    return hits;
}

// Links the border edges of `tile` to polygons of `target`, in that direction alone; the way back
// takes a second call with the tiles exchanged. A side of -1 takes border edges of every side,
// otherwise only those on the given one. Tiles of different surfaces are not linked.
void NavMesh::ConnectExtLinks(NavMeshTile& tile, const NavMeshTile* target, int side)
{
    if (target == nullptr || target->surfaceId != tile.surfaceId)
        return;
    // Shared by all edges of this call. Edges that face the same side reuse what was gathered,
    // while a change of side or a step to a later window gathers again.
    NavBorderEdgeWindow window;
    for (int32_t i = 0; i < tile.header->polyCount; ++i) {
        const NavPoly& poly = tile.polys[i];
        for (int n = 0; n < poly.vertCount; ++n) {
            const uint16_t code = poly.neis[n];
            if ((code & NavBorderEdge) == 0)
                continue;
            const int dir = code & 0xFF;
            if (side != -1 && side != dir)
                continue;
            const Vector3f va = tile.Vertex(poly.verts[n]);
            const Vector3f vb = tile.Vertex(poly.verts[(n + 1) % poly.vertCount]);
            // An edge with no length along its side has no portal to divide.
            const float span = AlongSide(vb, dir) - AlongSide(va, dir);
            if (span == 0.0f)
                continue;
            ScratchPoints<Vector3f, MaxProfilePoints> profile;
            int profileCount = 0;
            BuildEdgeProfile(tile, i, n, profile.Data(), &profileCount, MaxProfilePoints);
            NavPolyRef hits[MaxConnectingPolys];
            float ranges[2 * MaxConnectingPolys];
            // Sides are numbered 0 to 7 around the tile, so the facing side is four further on: an
            // edge on side 2 looks for edges on side 6, and one on 6 for edges on 2.
            const int hitCount =
                FindConnectingPolys(profile.Data(), profileCount, target, (dir + 4) % 8, window, hits, ranges,
                                    MaxConnectingPolys);
            for (int k = 0; k < hitCount; ++k) {
                const int32_t index = AllocLink();
                if (index == -1)
                    continue;
                NavLink& link = links[index];
                link.ref = hits[k];
                link.edge = uint8_t(n);
                link.side = uint8_t(dir);
                float tmin = (ranges[2 * k] - AlongSide(va, dir)) / span;
                float tmax = (ranges[2 * k + 1] - AlongSide(va, dir)) / span;
                // When the edge runs against the axis, the span is negative and the limits come
                // out reversed. For an edge from 10 to 2 and a shared stretch of 4..6, tmin is
                // 0.75 and tmax 0.5, which are exchanged so that bmin <= bmax.
                if (tmin > tmax) {
                    const float swap = tmin;
                    tmin = tmax;
                    tmax = swap;
                }
                link.bmin = PortalByte(tmin);
                link.bmax = PortalByte(tmax);
                link.next = tile.polyFirstLink[i];
                tile.polyFirstLink[i] = index;
            }
        }
    }
}

// ---- Tearing down ----

NavOffMeshLink* NavMesh::OffMeshLinkOf(NavPolyRef ref)
{
    return const_cast<NavOffMeshLink*>(GetOffMeshLinkByRef(ref));
}

// Removes the first link that leads from fromRef to toRef, leaving any link the other way alone. A
// stale fromRef or a missing link is no error: callers also ask for way-back links that were never
// made, such as those at the far end of a one-way link.
void NavMesh::UnlinkRef(NavPolyRef fromRef, NavPolyRef toRef)
{
    int32_t* head = nullptr;
    NavOffMeshLink* record = nullptr;
    if (NavRefIsOffMesh(fromRef)) {
        record = OffMeshLinkOf(fromRef);
        if (record == nullptr)
            return;
        head = &record->firstLink;
    } else {
        const NavMeshTile* tile = nullptr;
        const NavPoly* poly = nullptr;
        if (NavStatusFailed(GetTileAndPolyByRef(fromRef, &tile, &poly)))
            return;
        // The lookup hands out a const tile, so the writable one is reached through its position
        // in the store.
        head = &tiles[tile - tiles].polyFirstLink[NavRefPoly(fromRef)];
    }
    for (int32_t* at = head; *at != -1; at = &links[*at].next) {
        const int32_t index = *at;
        if (links[index].ref != toRef)
            continue;
        *at = links[index].next;
        // An off-mesh record that loses its link at an end has that end marked free, which is what
        // ConnectPendingOffMeshLinks looks for. The edge is read before FreeLink wipes it.
        if (record != nullptr)
            record->ends[links[index].edge & 1].poly = 0;
        FreeLink(index);
        return;
    }
}

// Frees all links of a tile's polygons together with the links that lead back to them. It must run
// before the tile's salt changes: the links back are found by comparing refs that carry the
// present salt.
void NavMesh::UnconnectLinks(NavMeshTile& tile)
{
    const NavPolyRef base = GetTileRef(&tile);
    for (int32_t i = 0; i < tile.header->polyCount; ++i) {
        // Detached first: a link may lead back into this very list.
        int32_t head = tile.polyFirstLink[i];
        tile.polyFirstLink[i] = -1;
        while (head != -1) {
            const int32_t next = links[head].next;
            // The way back of a link within the tile goes with its own polygon's list.
            const NavPolyRef target = links[head].ref;
            const bool withinTile = !NavRefIsOffMesh(target) && NavRefTile(target) == NavRefTile(base) &&
                                    NavRefSalt(target) == NavRefSalt(base);
            if (!withinTile)
                UnlinkRef(target, base | NavPolyRef(i));
            FreeLink(head);
            head = next;
        }
    }
}

// Frees the ends of off-mesh links that stand on this tile. The polygons' lists are not enough to
// find them, since a polygon at the far end of a one-way link has no link to the record, so all
// live records are walked.
void NavMesh::UnconnectOffMeshLinksOfTile(const NavMeshTile& tile)
{
    const uint32_t slot = uint32_t(&tile - tiles);
    for (int32_t r = offMeshLiveHead; r != -1; r = offMeshLinks[r].next) {
        NavOffMeshLink& record = offMeshLinks[r];
        const NavPolyRef recordRef = NavEncodeOffMeshRef(record.salt, uint32_t(r));
        for (int e = 0; e < 2; ++e) {
            const NavPolyRef polyRef = record.ends[e].poly;
            // The slot alone would not do: the salt tells this tile from another one that used the
            // same slot.
            if (polyRef == 0 || NavRefIsOffMesh(polyRef) || NavRefTile(polyRef) != slot ||
                NavRefSalt(polyRef) != tile.salt)
                continue;
            // `at` moves on only past links that are kept. After a removal it already holds the
            // index of the following link.
            for (int32_t* at = &record.firstLink; *at != -1;) {
                const int32_t index = *at;
                if (links[index].edge != e) {
                    at = &links[index].next;
                    continue;
                }
                const NavPolyRef target = links[index].ref;
                *at = links[index].next;
                FreeLink(index);
                UnlinkRef(target, recordRef);
            }
            record.ends[e].poly = 0;
        }
    }
}

// ---- Off-mesh links ----

const NavOffMeshLink* NavMesh::GetOffMeshLinkByRef(NavPolyRef ref) const
{
    // Resolves a ref to its live record, or null when it is not an off-mesh ref, its index is out
    // of range, or the record was removed. RemoveOffMeshLink changes the salt, so an old ref fails
    // here even after the slot is used again.
    if (!NavRefIsOffMesh(ref) || NavRefTile(ref) != 0)
        return nullptr;
    const uint32_t index = NavRefPoly(ref);
    if (index >= uint32_t(offMeshCapacity))
        return nullptr;
    const NavOffMeshLink& record = offMeshLinks[index];
    if (record.inUse == 0 || record.salt != NavRefSalt(ref))
        return nullptr;
    return &record;
}

// Returns the new link's ref, or 0 when no tile is live or the pool is full. A nonzero ref does
// not mean the link is connected: an end that finds no polygon nearby stays free for a later try.
NavPolyRef NavMesh::AddOffMeshLink(const NavOffMeshLinkParams& linkParams)
{
    if (liveTileCount == 0)
        return 0;
    if (offMeshFreeHead == -1 && !NavGrowPool(offMeshLinks, offMeshCapacity, offMeshFreeHead, NavOffMeshLinkLimit))
        return 0;
    const int32_t index = offMeshFreeHead;
    NavOffMeshLink& record = offMeshLinks[index];
    offMeshFreeHead = record.next;
    // The salt has to outlive the reset, or refs to the slot's earlier links could match again.
    const uint32_t salt = record.salt;
    record = NavOffMeshLink{};
    record.salt = salt;
    record.inUse = 1;
    record.next = offMeshLiveHead;
    offMeshLiveHead = index;

    record.ends[0].pos = linkParams.start;
    record.ends[1].pos = linkParams.end;
    record.width = linkParams.width;
    // Zero is a real override; a negative cost means none.
    record.costOverride = linkParams.costOverride >= 0.0f ? linkParams.costOverride : NavNoCostOverride;
    record.direction = linkParams.direction;
    record.flags = linkParams.flags;
    record.area = linkParams.area;
    record.linkType = linkParams.linkType;
    record.owner = linkParams.owner;
    record.firstLink = -1;

    // Connecting reads the end positions, the direction and firstLink, so it comes after they are
    // all set.
    ConnectOffMeshLink(index);
    BumpChangeCounter();
    return NavEncodeOffMeshRef(record.salt, uint32_t(index));
}

void NavMesh::CollectNearestPoly::ProcessPolygons(const NavMeshTile& tile, const NavPolyRef* refs,
                                                  const NavPoly* const* polys, int count)
{
    for (int i = 0; i < count; ++i) {
        Vector3f point;
        if (!ClosestPointOnPolyDetail(tile, *polys[i], center, point))
            continue;
        const Vector3f d = point - center;
        const float distanceSqr = Dot(d, d);
        // The best result is kept in the members, so it carries over when polygons arrive in
        // several batches. nearestRef 0 stands for nothing found yet, and of two equally near
        // polygons the first one stays.
        if (nearestRef == 0 || distanceSqr < nearestDistanceSqr) {
            nearestRef = refs[i];
            nearestPoint = point;
            nearestDistanceSqr = distanceSqr;
        }
    }
}

void NavMesh::ConnectOffMeshLink(int32_t index)
{
    const NavPolyRef recordRef = NavEncodeOffMeshRef(offMeshLinks[index].salt, uint32_t(index));
    const float radius = params.agentRadius;
    const float climb = params.agentClimb;
    for (int e = 0; e < 2; ++e) {
        // Ends that already stand on a polygon are passed over, which lets
        // ConnectPendingOffMeshLinks call this again for a half-connected link without doubling
        // its links.
        if (offMeshLinks[index].ends[e].poly != 0)
            continue;
        const Vector3f pos = offMeshLinks[index].ends[e].pos;
        CollectNearestPoly collector(pos);
        QueryPolygons(pos, Vector3f(radius, climb, radius), collector);
        if (collector.nearestRef == 0)
            continue;
        const Vector3f d = collector.nearestPoint - pos;
        // The query covers a box, but the reach is a circle in plan view. With a radius of 0.5, a
        // point off by 0.4 in both x and z is refused, as 0.32 exceeds 0.25.
        if (d.x * d.x + d.z * d.z > radius * radius || std::fabs(d.y) > climb)
            continue;
        const NavMeshTile* tile = nullptr;
        const NavPoly* poly = nullptr;
        if (NavStatusFailed(GetTileAndPolyByRef(collector.nearestRef, &tile, &poly)))
            continue;
        const int32_t own = AllocLink();
        if (own == -1)
            continue;  // stays free; the next AddTile retries it
        NavOffMeshLink& record = offMeshLinks[index];
        record.ends[e].snapped = collector.nearestPoint;
        // The end is marked as taken only after its link was allocated, so an end with a polygon
        // has a link in the record's list.
        record.ends[e].poly = collector.nearestRef;
        links[own].ref = collector.nearestRef;
        links[own].edge = uint8_t(e);
        links[own].side = NavLinkInternal;
        links[own].next = record.firstLink;
        record.firstLink = own;
        // A polygon enters a one-way link only at its start.
        if (e == 0 || (record.direction & 1) != 0) {
            const int32_t back = AllocLink();
            if (back == -1)
                continue;
            int32_t& head = tiles[tile - tiles].polyFirstLink[NavRefPoly(collector.nearestRef)];
            links[back].ref = recordRef;
            links[back].edge = uint8_t(e);
            links[back].side = NavLinkInternal;
            links[back].next = head;
            head = back;
        }
    }
}

void NavMesh::ConnectPendingOffMeshLinks()
{
    for (int32_t r = offMeshLiveHead; r != -1; r = offMeshLinks[r].next) {
        if (offMeshLinks[r].ends[0].poly == 0 || offMeshLinks[r].ends[1].poly == 0)
            ConnectOffMeshLink(r);
    }
}

// Takes the record off both polygons but leaves it live with its ends free, so
// ConnectPendingOffMeshLinks would connect it again; RemoveOffMeshLink therefore goes on to take
// it off the live list.
void NavMesh::DisconnectOffMeshLink(int32_t index)
{
    NavOffMeshLink& record = offMeshLinks[index];
    const NavPolyRef recordRef = NavEncodeOffMeshRef(record.salt, uint32_t(index));
    int32_t head = record.firstLink;
    record.firstLink = -1;
    while (head != -1) {
        const int32_t next = links[head].next;
        UnlinkRef(links[head].ref, recordRef);
        FreeLink(head);
        head = next;
    }
    record.ends[0].poly = 0;
    record.ends[1].poly = 0;
}

NavStatus NavMesh::RemoveOffMeshLink(NavPolyRef ref)
{
    if (GetOffMeshLinkByRef(ref) == nullptr)
        return NavFailure | NavInvalidParam;
    const int32_t index = int32_t(NavRefPoly(ref));
    // This must come before the salt changes, because the polygons' links back hold the ref with
    // the old salt. Likewise the live list is repaired before `next` is put to use for the free
    // list.
    DisconnectOffMeshLink(index);
    for (int32_t* at = &offMeshLiveHead; *at != -1; at = &offMeshLinks[*at].next) {
        if (*at == index) {
            *at = offMeshLinks[index].next;
            break;
        }
    }
    NavOffMeshLink& record = offMeshLinks[index];
    record.salt = NavNextSalt(record.salt);
    record.inUse = 0;
    record.next = offMeshFreeHead;
    offMeshFreeHead = index;
    BumpChangeCounter();
    return NavSuccess;
}

// Gives the end points in the order of travel when coming from polygon prevRef. If prevRef stands
// at end 1, outStart gets the position of end 1 and outEnd that of end 0. These are the positions
// the link was added with, not the snapped ones, and either output may be null.
NavStatus NavMesh::GetOffMeshLinkEndPoints(NavPolyRef prevRef, NavPolyRef linkRef, Vector3f* outStart,
                                           Vector3f* outEnd) const
{
    const NavOffMeshLink* record = GetOffMeshLinkByRef(linkRef);
    if (record == nullptr)
        return NavFailure | NavInvalidParam;
    for (const NavLink* link = GetLink(record->firstLink); link != nullptr; link = GetLink(link->next)) {
        if (link->ref != prevRef)
            continue;
        const int from = link->edge & 1;
        if (outStart != nullptr)
            *outStart = record->ends[from].pos;
        if (outEnd != nullptr)
            *outEnd = record->ends[1 - from].pos;
        return NavSuccess;
    }
    // The link exists but does not touch prevRef; the missing NavInvalidParam tells this from a
    // bad linkRef.
    return NavFailure;
}

NavStatus NavMesh::SetOffMeshLinkCostOverride(NavPolyRef ref, float cost)
{
    NavOffMeshLink* record = OffMeshLinkOf(ref);
    if (record == nullptr)
        return NavFailure | NavInvalidParam;
    // As in AddOffMeshLink, a negative cost removes the override.
    record->costOverride = cost >= 0.0f ? cost : NavNoCostOverride;
    BumpChangeCounter();
    return NavSuccess;
}

NavStatus NavMesh::SetOffMeshLinkUserValue(NavPolyRef ref, uint32_t flags)
{
    NavOffMeshLink* record = OffMeshLinkOf(ref);
    if (record == nullptr)
        return NavFailure | NavInvalidParam;
    record->flags = flags;
    BumpChangeCounter();
    return NavSuccess;
}

NavStatus NavMesh::GetOffMeshLinkOwner(NavPolyRef ref, int32_t* outOwner) const
{
    const NavOffMeshLink* record = GetOffMeshLinkByRef(ref);
    if (record == nullptr)
        return NavFailure | NavInvalidParam;
    if (outOwner != nullptr)
        *outOwner = record->owner;
    return NavSuccess;
}
