#pragma once
// LocalBoundary: the nearest wall segments around an agent, at most eight, sorted by
// ascending squared horizontal distance from the centre they were gathered around. A centre of
// the largest float in every component means no boundary.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/nav_types.h"

class LocalBoundary {
public:
    static constexpr int MaxSegments = 8;
    static constexpr int MaxPolys = 16;
    static constexpr int MaxWallsPerPoly = 18;

    struct Segment {
        Vector3f start;
        Vector3f end;
        float distanceSqr = 0.0f;
    };

    LocalBoundary() { Reset(); }

    void Reset();
    void AddSegment(float distanceSqr, const Vector3f& start, const Vector3f& end);
    // The walls of the polygons within range of position, as seen through filter: edges
    // without a neighbour and portals to neighbours the filter excludes.
    void Update(NavPolyRef ref, const Vector3f& position, float range, NavMeshQuery& query,
                const NavQueryFilter& filter);

    const Vector3f& Center() const { return center; }
    int SegmentCount() const { return count; }
    const Segment& GetSegment(int index) const { return segments[index]; }

private:
    Vector3f center;
    Segment segments[MaxSegments];
    int count = 0;
};
