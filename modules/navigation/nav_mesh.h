#pragma once
// NavMesh: the tile store of the navigation mesh. It owns a pool of tile slots, a hash from
// grid position to tiles (1024 buckets), the pool of links between polygons and the pool of
// off-mesh links. Tiles point into the blobs their callers pass (never copied); a blob must
// stay alive and unchanged while its tile is in the store unless the store owns it
// (NavTileFreeData).
//
// Every polygon and off-mesh link is addressed by a salted NavPolyRef (nav_types.h); removing
// a tile or a link bumps the salt of its slot or record so that older references stop
// validating. All memory goes through NavAlloc, NavRealloc and NavFree.
//
// Threads: none of its own and no lock. The store changes only on the thread that owns it;
// queries on other threads must not run while it changes.
//
// Pools are arrays of records with an intrusive free list that grow to 4 and then double
// (NavRealloc); new records are chained in index order. Limits from the reference widths:
// 2^28 tile slots, 2^16 polygons per tile, 2^16 off-mesh link records.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_tile_data.h"
#include "modules/navigation/nav_types.h"

struct NavBorderEdgeWindow;

// Flags of AddTile: the store owns the blob and frees it (NavFree) when the tile goes.
constexpr uint32_t NavTileFreeData = 1u;

// Link side of links inside a tile and of off-mesh links.
constexpr uint8_t NavLinkInternal = 255;

// Sentinel of an off-mesh link without a cost override: real overrides are >= 0.
constexpr float NavNoCostOverride = -1.0f;

struct NavLink {
    NavPolyRef ref = 0;  // the polygon or off-mesh link it leads to
    int32_t next = -1;   // next link of the same list (or of the free list); -1 ends it
    uint8_t edge = 0;    // edge of the owning polygon, or the off-mesh endpoint index 0 or 1
    uint8_t side = 0;    // tile side 0..7 of a border link; NavLinkInternal otherwise
    uint8_t bmin = 0;    // portal on the edge, 0 = its first vertex, 255 = its second
    uint8_t bmax = 0;
};

struct NavMeshTile {
    int32_t surfaceId = 0;
    uint32_t salt = 1;
    const NavTileHeader* header = nullptr;  // null: the slot is free
    int32_t* polyFirstLink = nullptr;       // first link of each polygon or -1
    const NavPoly* polys = nullptr;
    const float* verts = nullptr;
    const NavPolyDetail* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    const NavDetailTri* detailTris = nullptr;
    const NavBVNode* bvTree = nullptr;  // null when the tile has no BV tree
    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    uint32_t flags = 0;
    int32_t next = -1;  // next slot of the bucket chain while live, of the free list while free

    Vector3f Vertex(uint32_t index) const { return {verts[3 * index], verts[3 * index + 1], verts[3 * index + 2]}; }
    // A detail triangle index: below the polygon's vertCount its own vertex, above an extra
    // detail vertex.
    Vector3f DetailVertex(const NavPoly& poly, const NavPolyDetail& detail, uint32_t index) const
    {
        if (index < poly.vertCount)
            return Vertex(poly.verts[index]);
        const uint32_t extra = detail.vertBase + (index - poly.vertCount);
        return {detailVerts[3 * extra], detailVerts[3 * extra + 1], detailVerts[3 * extra + 2]};
    }
};

struct NavOffMeshEndpoint {
    Vector3f pos;          // the position given
    Vector3f snapped;      // nearest point on the connected polygon
    NavPolyRef poly = 0;   // 0 while the endpoint is free
};

struct NavOffMeshLink {
    NavOffMeshEndpoint ends[2];
    float width = 0.0f;  // carried for the owner
    float costOverride = NavNoCostOverride;
    uint8_t direction = 0;  // bit 0: bidirectional
    uint32_t flags = 0;     // tested by query filters; 0 passes none
    uint8_t area = 0;
    uint8_t inUse = 0;  // the spare byte: set while the record is live
    int16_t linkType = 0;
    int32_t owner = 0;
    int32_t firstLink = -1;
    uint32_t salt = 1;
    int32_t next = -1;  // next live record while in use, next free one while free
    uint32_t spare = 0;
};

struct NavOffMeshLinkParams {
    Vector3f start;
    Vector3f end;
    float width = 0.0f;
    float costOverride = NavNoCostOverride;
    uint8_t direction = 0;
    uint32_t flags = 0;
    uint8_t area = 0;
    int16_t linkType = 0;
    int32_t owner = 0;
};

// Receives the polygons of a box query in batches of 1 to 32 polygons of one tile.
class NavPolyQueryCollector {
public:
    virtual ~NavPolyQueryCollector() = default;
    virtual void ProcessPolygons(const NavMeshTile& tile, const NavPolyRef* refs, const NavPoly* const* polys,
                                 int count) = 0;
};

constexpr int NavPolyQueryBatch = 32;
constexpr int NavMaxTilesAtPosition = 32;

// What the pools hold, for the owner's checks: capacities, free heads and free counts.
struct NavMeshPoolState {
    int32_t liveTiles = 0;
    int32_t tileCapacity = 0, tileFreeHead = -1, freeTiles = 0;
    int32_t linkCapacity = 0, linkFreeHead = -1, freeLinks = 0;
    int32_t offMeshCapacity = 0, offMeshFreeHead = -1, freeOffMeshLinks = 0, liveOffMeshLinks = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class NavMesh {
public:
    static NavMesh* Create();
    static void Destroy(NavMesh* mesh);

    NavStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return params; }

    // ---- Tiles ----
    NavStatus AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceId, NavPolyRef* outTileRef);
    NavStatus RemoveTile(NavPolyRef tileRef, uint8_t** outData, int32_t* outDataSize);

    void CalcTileLoc(const Vector3f& position, int32_t* outX, int32_t* outY) const;
    const NavMeshTile* GetTileAt(int32_t x, int32_t y, int32_t surfaceId) const;
    NavPolyRef GetTileRefAt(int32_t x, int32_t y, int32_t surfaceId) const;
    int GetTilesAt(int32_t x, int32_t y, const NavMeshTile** out, int max) const;
    int GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** out, int max) const;
    const NavMeshTile* GetTileByRef(NavPolyRef tileRef) const;
    const NavMeshTile* GetTile(int32_t index) const { return &tiles[index]; }
    NavPolyRef GetTileRef(const NavMeshTile* tile) const;

    // ---- References ----
    NavStatus GetTileAndPolyByRef(NavPolyRef ref, const NavMeshTile** outTile, const NavPoly** outPoly) const;
    void GetTileAndPolyByRefUnsafe(NavPolyRef ref, const NavMeshTile** outTile, const NavPoly** outPoly) const;
    bool IsValidPolyRef(NavPolyRef ref) const;
    uint32_t GetPolyUserValue(NavPolyRef ref) const;
    uint32_t GetPolyArea(NavPolyRef ref) const;
    void GetPolyUserValueAndArea(NavPolyRef ref, uint32_t* outFlags, uint32_t* outArea) const;
    const NavLink* GetFirstLink(NavPolyRef ref) const;
    const NavLink* GetLink(int32_t index) const { return index >= 0 ? &links[index] : nullptr; }
    // outNeis: vertCount rows of maxPerEdge references, zero-filled first. Returns the vertex
    // count, 0 for an invalid or off-mesh reference.
    int GetPolyVertsAndNeighbours(NavPolyRef ref, Vector3f* outVerts, NavPolyRef* outNeis, int maxPerEdge) const;
    // The cost factor of a polygon or off-mesh link for filter.
    float GetAreaCost(NavPolyRef ref, const NavQueryFilter& filter) const;
    // Whether a valid polygon or off-mesh link passes filter.
    bool PassesFilter(NavPolyRef ref, const NavQueryFilter& filter) const;

    // Always success. Positions or extents that are not finite visit no tile.
    NavStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, NavPolyQueryCollector& collector) const;
    void QueryPolygonsInTile(const NavMeshTile& tile, const Vector3f& center, const Vector3f& extents,
                             NavPolyQueryCollector& collector) const;

    // ---- Byte order ----
    static bool SwapTileHeaderEndian(uint8_t* data);
    static bool SwapTileDataEndian(uint8_t* data, int32_t dataSize);

    // ---- Links ----
    void ConnectIntLinks(NavMeshTile& tile);
    void ConnectExtLinks(NavMeshTile& tile, const NavMeshTile* target, int side);
    // The polygons of the target whose border edges on `side` meet the profile, in polygon
    // order, at most one per polygon; the target's edges come from the window (nav_mesh_links.cpp).
    int FindConnectingPolys(const Vector3f* profile, int count, const NavMeshTile* target, int side,
                            NavBorderEdgeWindow& window, NavPolyRef* outRefs, float* outRanges, int max) const;
    void BuildEdgeProfile(const NavMeshTile& tile, int polyIndex, int edge, Vector3f* outPoints, int* outCount,
                          int maxPoints) const;
    void UnlinkRef(NavPolyRef fromRef, NavPolyRef toRef);
    void UnconnectLinks(NavMeshTile& tile);
    void UnconnectOffMeshLinksOfTile(const NavMeshTile& tile);
    int32_t AllocLink();

    // ---- Off-mesh links ----
    NavPolyRef AddOffMeshLink(const NavOffMeshLinkParams& linkParams);
    NavStatus RemoveOffMeshLink(NavPolyRef ref);
    void ConnectOffMeshLink(int32_t index);
    void ConnectPendingOffMeshLinks();
    void DisconnectOffMeshLink(int32_t index);
    const NavOffMeshLink* GetOffMeshLinkByRef(NavPolyRef ref) const;
    NavStatus GetOffMeshLinkEndPoints(NavPolyRef prevRef, NavPolyRef linkRef, Vector3f* outStart,
                                      Vector3f* outEnd) const;
    NavStatus SetOffMeshLinkCostOverride(NavPolyRef ref, float cost);
    NavStatus SetOffMeshLinkUserValue(NavPolyRef ref, uint32_t flags);
    NavStatus GetOffMeshLinkOwner(NavPolyRef ref, int32_t* outOwner) const;
    int32_t GetChangeCounter() const { return changeCounter; }

    // The store's own nearest-polygon collector, which snaps off-mesh link ends: no filter,
    // the closest point over the detail triangles, the first polygon wins ties.
    class CollectNearestPoly : public NavPolyQueryCollector {
    public:
        explicit CollectNearestPoly(const Vector3f& center) : center(center) {}
        void ProcessPolygons(const NavMeshTile& tile, const NavPolyRef* refs, const NavPoly* const* polys,
                             int count) override;
        Vector3f center;
        NavPolyRef nearestRef = 0;
        Vector3f nearestPoint;
        float nearestDistanceSqr = 0.0f;
    };

    NavMeshPoolState GetPoolState() const;

private:
    NavMesh() = default;

    int32_t BucketOf(int32_t x, int32_t y) const;
    NavOffMeshLink* OffMeshLinkOf(NavPolyRef ref);
    void FreeLink(int32_t index);
    void FreeLinkList(int32_t& head);
    void BumpChangeCounter();
    void RemoveLinkFromList(int32_t& head, int32_t index);

    int32_t bucketCount = 0;
    int32_t bucketMask = 0;
    int32_t* buckets = nullptr;

    int32_t tileFreeHead = -1;
    int32_t tileCapacity = 0;
    NavMeshTile* tiles = nullptr;
    int32_t liveTileCount = 0;

    int32_t linkFreeHead = -1;
    int32_t linkCapacity = 0;
    NavLink* links = nullptr;

    int32_t offMeshFreeHead = -1;
    int32_t offMeshCapacity = 0;
    NavOffMeshLink* offMeshLinks = nullptr;
    int32_t offMeshLiveHead = -1;

    int32_t changeCounter = 1;
    int32_t minX = 2147483647;
    int32_t minY = 2147483647;
    int32_t maxX = -2147483647 - 1;
    int32_t maxY = -2147483647 - 1;

    NavMeshParams params;
};

// Inline: every step of a path search decodes references.
inline NavStatus NavMesh::GetTileAndPolyByRef(NavPolyRef ref, const NavMeshTile** outTile, const NavPoly** outPoly) const
{
    if (ref == 0)
        return NavFailure;
    // An off-mesh reference decodes to no polygon: its index would otherwise name a polygon
    // of slot 0.
    if (NavRefTypeBits(ref) != 0)
        return NavFailure | NavInvalidParam;
    const uint32_t index = NavRefTile(ref);
    if (index >= uint32_t(tileCapacity))
        return NavFailure | NavInvalidParam;
    const NavMeshTile& tile = tiles[index];
    if (tile.salt != NavRefSalt(ref) || tile.header == nullptr ||
        NavRefPoly(ref) >= uint32_t(tile.header->polyCount))
        return NavFailure | NavInvalidParam;
    if (outTile != nullptr)
        *outTile = &tile;
    if (outPoly != nullptr)
        *outPoly = &tile.polys[NavRefPoly(ref)];
    return NavSuccess;
}
