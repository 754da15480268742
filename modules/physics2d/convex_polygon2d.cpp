/*
 * Decides whether a point set yields a usable polygon by rebuilding the hull in stack arrays and
 * testing the result. Near points are welded, the survivors are gift-wrapped from an extreme
 * point, and the hull's edges and area are then checked; the input is left as it is.
 */
#include "modules/physics2d/convex_polygon2d.h"

#include <cmath>

#include "modules/physics2d/engine/physics2d_constants.h"
#include "modules/physics2d/engine/physics2d_types.h"

bool ValidateConvexPolygon2D(const Vector2f* points, int32_t count)
{
    if (points == nullptr || count < 3 || count > PolygonMaxVertices)
        return false;
    Vector2f accepted[PolygonMaxVertices];
    int32_t unique = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        bool distinct = true;
        // A near duplicate is skipped, not refused: four points with one welded still pass as a
        // triangle.
        for (int32_t j = 0; j < unique && distinct; ++j)
            distinct = DistanceSquared2D(points[i], accepted[j]) >= PolygonWeldThresholdSquared;
        if (distinct)
            accepted[unique++] = points[i];
    }
    if (unique < 3)
        return false;
    int32_t start = 0;
    for (int32_t i = 1; i < unique; ++i) {
        if (accepted[i].x > accepted[start].x || (accepted[i].x == accepted[start].x && accepted[i].y < accepted[start].y))
            start = i;
    }
    Vector2f hull[PolygonMaxVertices];
    int32_t hullCount = 0;
    int32_t current = start;
    for (;;) {
        // The wrap has used as many vertices as there are points without returning to start;
        // stopping here also keeps hull within its bounds.
        if (hullCount == unique)
            return false;
        hull[hullCount++] = accepted[current];
        int32_t candidate = 0;
        for (int32_t j = 1; j < unique; ++j) {
            if (candidate == current) {
                candidate = j;
                continue;
            }
            const Vector2f r = accepted[candidate] - accepted[current];
            const Vector2f v = accepted[j] - accepted[current];
            const float c = Cross2D(r, v);
            // On a collinear tie the farther point wins, so (1, 0.5) between (1, 0) and (1, 1)
            // never becomes a vertex.
            if (c < 0.0f || (c == 0.0f && LengthSquared2D(v) > LengthSquared2D(r)))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            break;
    }
    if (hullCount < 3)
        return false;
    // Edges the engine could not take a normal of, and slivers without area.
    Vector2f mean;
    for (int32_t i = 0; i < hullCount; ++i)
        mean += hull[i];
    mean = mean * (1.0f / static_cast<float>(hullCount));
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i) {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[i + 1 < hullCount ? i + 1 : 0];
        if (!(DistanceSquared2D(a, b) > PolygonWeldThresholdSquared))
            return false;
        // Triangles fanned from the mean keep the products small for a polygon far from the
        // origin.
        area += 0.5f * Cross2D(a - mean, b - mean);
    }
    return std::isfinite(area) && std::fabs(area) > ConvexPolygonMinimumArea2D;
}
