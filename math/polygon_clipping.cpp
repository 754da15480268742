/*
 * Cuts convex polygons against one plane and, from that, finds the projected extent of a clipped
 * volume. The clipper walks the edges once and puts out vertices in walking order, holding its
 * counts in locals until the whole polygon has fitted, so a refused clip never advances the
 * caller's counts. The bounds function runs it on one polygon after another through a single stack
 * buffer and grows a copy of the bounds, stored only at the end.
 */
#include "math/polygon_clipping.h"

#include <algorithm>

#include "math/projected_point.h"
#include "math/segment_intersection.h"

// Example: the square (0,0), (2,0), (2,2), (0,2) cut by x >= 1 starts behind. Edge 0 enters and
// emits (1,0) and (2,0), edge 1 emits (2,2), edge 2 leaves and emits (1,2), edge 3 emits nothing.
PolygonClipResult ClipPolygonByPlaneChecked(int vertexCount, const Vector3f* vertices, const Plane& plane,
                                            uint8_t& outCount, Vector3f* outVertices, int outCapacity,
                                            int& newPointCount, Vector3f* newPoints, int newPointCapacity)
{
    outCount = 0;
    if (vertexCount <= 2)
        return PolygonClipResult::Empty;
    if (vertexCount > MaxPolygonVertexCount)
        return PolygonClipResult::Refused;
    if (newPoints != nullptr && (newPointCount < 0 || newPointCount > newPointCapacity))
        return PolygonClipResult::Refused;  // the list's count does not fit its own room

    // The output count is a byte, so at most 255 vertices come out whatever room is given.
    const int capacity = std::min(outCapacity, MaxPolygonVertexCount);
    int emitted = 0;
    int found = newPointCount;
    const auto emit = [&](const Vector3f& p) {
        if (emitted >= capacity)
            return false;
        outVertices[emitted++] = p;
        return true;
    };
    // The new point is stored before emit can fail; found is a local copy, so after a refusal that
    // slot lies past the caller's count and counts as unused.
    const auto crossing = [&](const Vector3f& from, const Vector3f& to) {
        Vector3f point;
        if (!IntersectSegmentPlane(from, to, plane, point))
            return true;  // no crossing found: nothing is emitted for it
        if (newPoints != nullptr) {
            if (found >= newPointCapacity)
                return false;
            newPoints[found++] = point;
        }
        return emit(point);
    };

    // The strict comparison puts a vertex exactly on the plane in front, and a NaN distance too.
    const bool firstBehind = plane.SignedDistance(vertices[0]) < 0.0f;
    bool currentBehind = firstBehind;
    for (int i = 0; i < vertexCount; ++i) {
        const int nextIndex = i + 1 < vertexCount ? i + 1 : 0;
        const Vector3f& current = vertices[i];
        const Vector3f& next = vertices[nextIndex];
        // The closing edge reuses the first vertex's side, so every vertex is classified once and
        // both its edges agree on it.
        const bool nextBehind = nextIndex == 0 ? firstBehind : plane.SignedDistance(next) < 0.0f;
        bool fits = true;
        if (!currentBehind && !nextBehind)
            fits = emit(next);
        else if (!currentBehind)
            fits = crossing(current, next);
        else if (!nextBehind)
            fits = crossing(current, next) && emit(next);
        if (!fits)
            return PolygonClipResult::Refused;  // newPointCount not yet advanced: nothing kept
        currentBehind = nextBehind;
    }
    if (emitted == 0)
        return PolygonClipResult::Empty;
    outCount = uint8_t(emitted);
    newPointCount = found;
    return PolygonClipResult::Clipped;
}

bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, int outCapacity, int& newPointCount, Vector3f* newPoints,
                        int newPointCapacity)
{
    return ClipPolygonByPlaneChecked(vertexCount, vertices, plane, outCount, outVertices, outCapacity,
                                     newPointCount, newPoints, newPointCapacity) == PolygonClipResult::Clipped;
}

bool ClipAndProjectBounds(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount,
                          const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds)
{
    MinMaxAABB grown = bounds;
    Vector3f clipped[MaxPolygonVertexCount];
    int unusedNewPoints = 0;
    const Vector3f* polygon = vertices;
    for (int i = 0; i < polygonCount; ++i) {
        const int count = vertexCounts[i];
        uint8_t clippedCount = 0;
        // Cutting one corner off a convex polygon replaces one vertex by two, so a 255-vertex
        // polygon can need 256 and be refused.
        const PolygonClipResult result = ClipPolygonByPlaneChecked(
            count, polygon, plane, clippedCount, clipped, MaxPolygonVertexCount, unusedNewPoints, nullptr, 0);
        if (result == PolygonClipResult::Refused)
            return false;
        // Steps by the source count, not the clipped one, and also after an Empty result, or later
        // polygons would read the wrong vertices.
        polygon += count;
        for (int k = 0; k < clippedCount; ++k) {
            const Vector3f projected = ProjectPointGuarded(m, clipped[k]);
            // With the old bound as first argument, std::min and std::max keep it when the
            // projected coordinate is NaN.
            grown.min = Vector3f(std::min(grown.min.x, projected.x), std::min(grown.min.y, projected.y),
                                 std::min(grown.min.z, projected.z));
            grown.max = Vector3f(std::max(grown.max.x, projected.x), std::max(grown.max.y, projected.y),
                                 std::max(grown.max.z, projected.z));
        }
    }
    // Each side is clamped one way only: a grown x range of 2 to 3 becomes min 2 and max 1, an
    // inverted range.
    grown.min.x = std::max(grown.min.x, -1.0f);
    grown.min.y = std::max(grown.min.y, -1.0f);
    grown.max.x = std::min(grown.max.x, 1.0f);
    grown.max.y = std::min(grown.max.y, 1.0f);
    bounds = grown;
    return true;
}
