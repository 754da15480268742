/*
 * Turns one obstacle volume into carve hulls in two passes. The first flood-fills the polygons
 * whose bounds meet the volume box into groups over their neighbour links; the second clips each
 * group's detail triangles by the volume, welds the surviving points and raises edge planes from
 * their flattened convex outline. QueryPolyTriangles drives the collector, which answers through
 * its found flag and the point list behind the weld grid, so the flag is reset per polygon and the
 * grid per hull.
 */
#include "modules/navigation/carving/carve_hulls.h"

#include <cmath>

#include "math/vector2.h"
#include "modules/navigation/carving/carve_tuning.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/obstacle_shapes.h"

namespace {

constexpr uint8_t Unmarked = 0;
constexpr uint8_t Overlapping = 1;
constexpr uint8_t Grouped = 2;

bool Overlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Touching boxes count as overlapping, so a flat polygon of zero height still meets a box that
    // ends exactly at its level.
    return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y ||
             a.min.z > b.max.z || b.min.z > a.max.z);
}

// The vertical planes through the outline of the welded surface points; false below 3 points.
bool OutlinePlanes(DynamicArray<ClipPlane>& planes, const DynamicArray<Vector3f>& points)
{
    const uint32_t n = points.Size();
    DynamicArray<Vector2f> plane(LabelTempThread);
    DynamicArray<Vector2f> hull(LabelTempThread);
    if (!plane.Resize(n) || !hull.Resize(n + 1))
        return false;
    // Height is dropped and z travels as the 2D y until the outline is rebuilt at height 0.
    for (uint32_t i = 0; i < n; ++i)
        plane[i] = Vector2f(points[i].x, points[i].z);
    int32_t count = ConvexHull2D(hull.Data(), plane.Data(), int32_t(n));
    SimplifyPolygon2D(hull.Data(), count, CarveTuning::CarvingTolerance);
    if (count <= 2)
        return false;
    DynamicArray<Vector3f> outline(LabelTempThread);
    for (int32_t i = 0; i < count; ++i)
        outline.PushBack(Vector3f(hull[uint32_t(i)].x, 0.0f, hull[uint32_t(i)].y));
    // One plane per outline edge or nothing: with an edge missing, the prism would be open on that
    // side.
    return BuildEdgePlanes(planes, outline) == count;
}

}  // namespace

void CarvePointCollector::ProcessTriangles(const CarveSourceMesh& mesh, const CarveSourcePoly& poly,
                                           const int32_t* triangles, int32_t count)
{
    for (int32_t t = 0; t < count; ++t) {
        const uint16_t* tri = mesh.detailTriangles.Data() + 4u * uint32_t(triangles[t]);
        polygon.Resize(0);
        for (int32_t k = 0; k < 3; ++k)
            polygon.PushBack(mesh.vertices[uint32_t(poly.vertBase + tri[k])]);
        ClipPolygonByPlanes(polygon, volume.Data(), int32_t(volume.Size()), scratch);
        for (const Vector3f& point : polygon)
            grid.FindOrAdd(point);
        // Accumulated, not assigned: a polygon with more than 32 candidates arrives in several
        // batches, and a last batch without surface must not undo an earlier hit.
        found = found || !polygon.Empty();
    }
}

bool FindCarveHulls(NavCarveHullList& hulls, const DynamicArray<ClipPlane>& volume, const MinMaxAABB& volumeBox,
                    const CarveSourceMesh& source, const NavMeshTile& tile)
{
    const uint32_t polyCount = source.polys.Size();
    DynamicArray<uint8_t> marks(LabelTempThread);
    if (!marks.ResizeZeroFilled(polyCount, LabelTempThread))
        return false;
    uint32_t overlapping = 0;
    for (uint32_t i = 0; i < polyCount; ++i) {
        if (Overlap(source.GetPolyBounds(int32_t(i)), volumeBox)) {
            marks[i] = Overlapping;
            ++overlapping;
        }
    }
    const size_t firstHull = hulls.size();
    hulls.reserve(firstHull + overlapping);
    DynamicArray<int32_t> stack(LabelTempThread);
    for (uint32_t s = 0; s < polyCount; ++s) {
        if (marks[s] != Overlapping)
            continue;
        NavCarveHull& hull = hulls.emplace_back();
        // Marked when pushed, not when popped, so a polygon reachable from two neighbours enters
        // the stack once.
        marks[s] = Grouped;
        stack.PushBack(int32_t(s));
        while (!stack.Empty()) {
            const int32_t p = stack[stack.Size() - 1];
            stack.Resize(stack.Size() - 1);
            hull.polys.PushBack(p);
            const NavPoly& poly = tile.polys[p];
            for (int32_t k = 0; k < poly.vertCount; ++k) {
                const uint16_t code = poly.neis[k];
                // A neighbour code is the polygon index plus 1, with 0 for no neighbour: code 5
                // leads to polygon 4. Border codes name a tile side instead of a polygon.
                if (code == 0 || (code & NavBorderEdge) != 0 || uint32_t(code - 1) >= polyCount)
                    continue;
                if (marks[code - 1u] == Overlapping) {
                    marks[code - 1u] = Grouped;
                    stack.PushBack(int32_t(code - 1));
                }
            }
        }
    }
    if (hulls.size() == firstHull)
        return false;

    DynamicArray<Vector3f> points(LabelTempThread);
    WeldGrid64 grid(points, CarveTuning::CarvingTolerance);
    CarvePointCollector collector(volume, grid);
    for (size_t h = firstHull; h < hulls.size(); ++h) {
        NavCarveHull& hull = hulls[h];
        grid.Reset(CarveTuning::CarvingTolerance);
        for (uint32_t i = 0; i < hull.polys.Size();) {
            collector.found = false;
            source.QueryPolyTriangles(source.polys[uint32_t(hull.polys[i])], volumeBox.min, volumeBox.max, collector);
            if (collector.found) {
                ++i;
                continue;
            }
            // The last entry fills the gap, so i stays put and tests that entry next.
            hull.polys[i] = hull.polys[hull.polys.Size() - 1];
            hull.polys.Resize(hull.polys.Size() - 1);
        }
        if (points.Empty() || !OutlinePlanes(hull.planes, points)) {
            hull.planes.Resize(0);
            hull.polys.Resize(0);
        }
    }
    return true;
}
