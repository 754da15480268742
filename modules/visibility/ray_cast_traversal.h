#pragma once
// The ray-cast depth query: one ray per pixel of the 64 x 64 view, each flooding the cells it
// passes from the camera's cell through the portals it hits. Objects a ray hits are visible,
// the cells it passes are visible cells, and where it stops gives the pixel's depth. Lives in
// the query's work area like the portal traversal.

#include <cstdint>

#include "math/vector3.h"
#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/portal_traversal.h"
#include "modules/visibility/query_view.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

constexpr int32_t RayCellStackCapacity = 256;
// Ray end points lie where the clip depth reaches this (the far plane).
constexpr float RayFarDepth = 1.0f;

struct RayCell {
    float entry = 0.0f;  // distance along the ray, 1 = the far point
    int32_t tile = -1;
    uint32_t cell = 0;
    uint32_t globalCell = 0;
};

struct RayCastTraversal {
    QueryScope* scope = nullptr;
    const QueryView* view = nullptr;
    ResultWriter* writer = nullptr;
    uint32_t* visitedCells = nullptr;
    uint32_t visitedWords = 0;
    RayCell* stack = nullptr;
    int32_t stackCount = 0;
    float inverseClip[16];
    Vector3f camera;
    Vector3f direction;
    RayBoxState ray;
    float reach = 0.0f;  // the farthest distance the ray reached, 1 = the far point
    float minimumScreenSize = 0.0f;
    float squaredDistanceScale = 1.0f;
    int32_t tileId = -1;
    TileView tile;
    float expansion = 0.0f;
    RayCell start;

    // From the scope's arena: the record, the cell stack and the visited-cell bits. Null when
    // the arena cannot hold them.
    static RayCastTraversal* Construct(QueryScope& scope, const QueryView& view, const TraversalOptions* options);
    // Gives back the three arena blocks, last taken first.
    static void Release(QueryScope& scope, RayCastTraversal* traversal);

    // 0, or 7 for an orthographic view, 5 without a start cell, 3 when the start tile has no
    // cell table, 2 when a ray's cell stack overflows.
    int32_t Run(ResultWriter& resultWriter);
    int32_t Start(RayCell& out);
    // False when the cell stack overflowed.
    bool CastRay();

private:
    void SelectTile(int32_t id);
    void TestCellObjects(const uint8_t* cell);
};

}  // namespace Visibility
