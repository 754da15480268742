#pragma once
// NavMeshQuery: questions over one NavMesh. Nearest polygons, closest points and heights; an
// A* path between two polygons computed in slices, and the corner points of a polygon path;
// a raycast along the surface, a bounded walk towards a target, the polygons around a point,
// the wall segments of a polygon and the distance to the nearest wall.
//
// Each user owns its own query: the search state lives in node pools of the query (a small
// pool of 64 nodes for the local operations, a main pool of maxNodes for the path search and
// FindDistanceToWall, which share it). No lock; one query serves one thread at a time, and the
// mesh must not change while an operation runs. Between slices of a search the mesh may
// change on the same thread: the search re-validates what it reads and fails when a polygon
// has gone.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_node_pool.h"
#include "modules/navigation/nav_types.h"

// Straight-path point flags; 0 marks an ordinary corner.
constexpr uint8_t NavStraightPathStart = 1;
constexpr uint8_t NavStraightPathEnd = 2;
constexpr uint8_t NavStraightPathOffMeshLink = 4;

struct NavRaycastHit {
    float t = 0.0f;  // fraction of the segment reached
    float normalX = 0.0f;
    float normalZ = 0.0f;
    float pathCost = 0.0f;
    NavPolyRef lastRef = 0;  // the last polygon entered
    // Across the edge where the ray stopped: 0 for a wall, the rejected neighbour when the
    // filter stopped it, the last polygon itself when the ray ended inside it or missed it.
    NavPolyRef hitRef = 0;
};

struct NavSlicedPathState {
    NavStatus status = NavFailure;  // a cleared state counts as failed
    NavNode* lastBestNode = nullptr;
    NavNode* pathStartNode = nullptr;
    float lastBestNodeCost = 0.0f;
    NavPolyRef startRef = 0;
    NavPolyRef endRef = 0;
    Vector3f startPos;
    Vector3f endPos;
    const NavQueryFilter* filter = nullptr;  // the caller's, for the whole search
};

// Constants that the behaviour leaves open, fixed here.
namespace NavQueryTuning {
constexpr float HeuristicScale = 0.999f;
constexpr float PortalProjectionLow = 0.1f;  // node positions keep off the portal ends
constexpr float PortalProjectionHigh = 0.9f;
constexpr float PortalLengthSqrEpsilon = 1.0e-6f;
constexpr float PointsCoincideSqr = 1.0e-6f;
constexpr float FirstPortalSqr = 1.0e-6f;
constexpr float MoveSearchMargin = 0.001f;
constexpr float WallNormalEpsilon = 1.0e-4f;
constexpr int SmallPoolNodes = 64;
constexpr int SmallPoolBuckets = 32;
constexpr int LocalQueueLimit = 48;
constexpr int MaxNeighboursPerEdge = 4;
constexpr int MaxWallIntervals = 16;
}  // namespace NavQueryTuning

class NavMeshQuery {
public:
    // None when memory runs out or maxNodes is outside 0..65535.
    static NavMeshQuery* Create(const NavMesh* mesh, int maxNodes);
    static void Destroy(NavMeshQuery* query);
    NavStatus Init(const NavMesh* mesh, int maxNodes);

    // ---- Points ----
    NavStatus FindNearestPoly(const Vector3f& center, const Vector3f& extents, const NavQueryFilter& filter,
                              NavPolyRef* outRef, Vector3f* outPoint) const;
    NavStatus ClosestPointOnPoly(NavPolyRef ref, const Vector3f& pos, Vector3f* outPoint) const;
    NavStatus ClosestPointOnPolyBoundary(NavPolyRef ref, const Vector3f& pos, Vector3f* outPoint) const;
    NavStatus GetPolyHeight(NavPolyRef ref, const Vector3f& pos, float* outHeight) const;
    NavStatus GetPortalPoints(NavPolyRef fromRef, NavPolyRef toRef, Vector3f* outLeft, Vector3f* outRight) const;

    // ---- Sliced path search ----
    NavStatus InitSlicedFindPath(NavPolyRef startRef, NavPolyRef endRef, const Vector3f& startPos,
                                 const Vector3f& endPos, const NavQueryFilter& filter);
    NavStatus UpdateSlicedFindPath(int maxIterations, int* outDoneIterations);
    NavStatus FinalizeSlicedFindPath(int* outPathCount);
    NavStatus FinalizeSlicedFindPathPartial(const NavPolyRef* existingPath, int existingCount, int* outPathCount);
    NavStatus GetPathResult(NavPolyRef* outPath, int* outCount, int maxPath);

    // outFlags and outRefs may be null.
    NavStatus FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const NavPolyRef* path,
                               int pathSize, Vector3f* outPoints, uint8_t* outFlags, NavPolyRef* outRefs,
                               int* outCount, int maxPoints) const;

    // ---- Local operations ----
    NavStatus Raycast(NavPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                      const NavQueryFilter& filter, NavRaycastHit* hit, NavPolyRef* outPath, int* outPathCount,
                      int maxPath) const;
    NavStatus MoveAlongSurface(NavPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                               const NavQueryFilter& filter, Vector3f* outResultPos, NavPolyRef* outVisited,
                               int* outVisitedCount, int maxVisited);
    NavStatus FindLocalNeighbourhood(NavPolyRef startRef, const Vector3f& center, float radius,
                                     const NavQueryFilter& filter, NavPolyRef* outRefs, NavPolyRef* outParents,
                                     int* outCount, int maxResult);
    // Each segment is 6 floats (from, to); portals are stored only when outSegmentRefs is given.
    NavStatus GetPolyWallSegments(NavPolyRef ref, const NavQueryFilter& filter, float* outSegments,
                                  NavPolyRef* outSegmentRefs, int* outCount, int maxSegments) const;
    // outHitPos is kept as passed in when no wall is found.
    NavStatus FindDistanceToWall(NavPolyRef startRef, const Vector3f& center, const NavQueryFilter& filter,
                                 float* outDistance, Vector3f* outHitPos, Vector3f* outHitNormal,
                                 uint32_t* outHitFlags);

    static bool PointsCoincide(const Vector3f& a, const Vector3f& b);

    const NavMesh* GetMesh() const { return mesh; }
    const NavNodePool& GetMainPool() const { return mainPool; }

    // The query's nearest-polygon collector: filtered, the boundary point with its height from
    // GetPolyHeight, the first polygon wins ties.
    class CollectNearestPoly : public NavPolyQueryCollector {
    public:
        CollectNearestPoly(const NavMeshQuery& query, const NavQueryFilter& filter, const Vector3f& center)
            : query(query), filter(filter), center(center) {}
        void ProcessPolygons(const NavMeshTile& tile, const NavPolyRef* refs, const NavPoly* const* polys,
                             int count) override;
        const NavMeshQuery& query;
        const NavQueryFilter& filter;
        Vector3f center;
        NavPolyRef nearestRef = 0;
        Vector3f nearestPoint;
        float nearestDistanceSqr = 0.0f;
    };

private:
    NavMeshQuery() = default;
    void Release();
    void ClearState() { state = NavSlicedPathState{}; }
    // curTile and curPoly: the current node's polygon, null for an off-mesh link.
    void ExpandNeighbour(const NavLink& link, NavPolyRef parentRef, NavNode* cur, const NavMeshTile* curTile,
                         const NavPoly* curPoly, float curAreaCost);
    // GetPortalPoints between two valid polygons, the first already decoded.
    NavStatus PortalPointsBetweenPolygons(const NavMeshTile& fromTile, const NavPoly& fromPoly, NavPolyRef fromRef,
                                          NavPolyRef toRef, Vector3f* outLeft, Vector3f* outRight) const;
    Vector3f ClosestPointOnPolyBoundaryInTile(const NavMeshTile& tile, const NavPoly& poly, const Vector3f& pos) const;
    float PolyHeightInTile(const NavMeshTile& tile, const NavPoly& poly, const Vector3f& pos) const;
    Vector3f NearerSnappedEnd(const NavOffMeshLink& link, const Vector3f& pos) const;
    // The boundary point of a polygon (with its surface height when asked) or the nearer
    // snapped end of an off-mesh link.
    NavStatus ClosestPoint(NavPolyRef ref, const Vector3f& pos, bool withHeight, NavStatus invalidOffMeshLink,
                           Vector3f* outPoint) const;

    const NavMesh* mesh = nullptr;
    NavSlicedPathState state;
    NavNodePool smallPool;
    NavNodePool mainPool;
    NavNodeQueue openList;
};
