// The navigation manager's queries over the whole mesh: each starts from the nearest polygon
// within the manager's query extents and refines surface heights through the height query.

#include <cmath>

#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_mesh_query.h"

namespace {

// One NaN or infinite component is enough to refuse a point before it reaches the mesh query.
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The full 3D length, so height differences count in the distances that the hits report.
float Distance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool NavMeshManager::FindNearest(const Vector3f& position, const NavQueryFilter& filter, NavPolyRef& ref,
                                 Vector3f& point) const
{
    // The reference is cleared first, so callers see 0 on every failing path. A true result also
    // proves that the query is set, and with it the mesh and the height query, which is why
    // callers use those without a check.
    ref = 0;
    if (query == nullptr || !IsFinite(position))
        return false;
    const NavStatus status = query->FindNearestPoly(position, queryExtents, filter, &ref, &point);
    // A search that succeeds but finds no polygon in the box leaves the reference at 0, which
    // counts as a failure here.
    return NavStatusSucceeded(status) && ref != 0;
}

// True means that the ray was blocked. False covers both a clear ray and a ray that could not
// start; in the clear case the hit still carries the end position and distance, in the other it
// stays empty.
bool NavMeshManager::Raycast(NavHit& hit, const Vector3f& source, const Vector3f& target,
                             const NavQueryFilter& filter) const
{
    hit.SetEmpty();
    NavPolyRef startRef = 0;
    Vector3f start;
    if (!IsFinite(target) || !FindNearest(source, filter, startRef, start))
        return false;
    NavRaycastHit ray;
    if (NavStatusFailed(query->Raycast(startRef, start, target, filter, &ray, nullptr, nullptr, 0)))
        return false;
    const float t = ray.t;
    // The ray parameter runs from the snapped start to the target. With start x 2, target x 10 and
    // t 0.25 the position is 10 * 0.25 + 2 * 0.75 = 4.
    Vector3f position = target * t + start * (1.0f - t);
    float height = 0.0f;
    // The blend above follows a straight line and ignores the ground, so the height is taken from
    // the last polygon the ray reached, then refined. If that polygon gives no height, the blended
    // one goes into the refinement.
    if (NavStatusSucceeded(query->GetPolyHeight(ray.lastRef, position, &height)))
        position.y = height;
    heightQuery->SnapHeight(position);
    hit.position = position;
    hit.normal = Vector3f(ray.normalX, 0.0f, ray.normalZ);
    // Measured from the caller's source and not from the snapped start, so the offset between the
    // two is part of the distance.
    hit.distance = Distance(source, position);
    hit.mask = ray.hitRef != 0 ? mesh->GetPolyUserValue(ray.hitRef) : 0;
    hit.hit = t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

bool NavMeshManager::FindClosestEdge(NavHit& hit, const Vector3f& position, const NavQueryFilter& filter) const
{
    hit.SetEmpty();
    NavPolyRef startRef = 0;
    Vector3f start;
    if (!FindNearest(position, filter, startRef, start))
        return false;
    uint32_t flags = 0;
    // The distance is measured from the snapped start, unlike in Raycast. The results go straight
    // into the hit, so a failure has to empty it again.
    const NavStatus status = query->FindDistanceToWall(startRef, start, filter, &hit.distance, &hit.position,
                                                       &hit.normal, &flags);
    if (NavStatusFailed(status)) {
        hit.SetEmpty();
        return false;
    }
    hit.mask = flags;
    hit.hit = 1;
    return true;
}

bool NavMeshManager::SamplePosition(NavHit& hit, const Vector3f& position, const NavQueryFilter& filter,
                                    float maxDistance) const
{
    hit.SetEmpty();
    // NaN fails the comparison, and a negative distance has no box to search.
    if (query == nullptr || !IsFinite(position) || !(maxDistance >= 0.0f))
        return false;
    NavPolyRef ref = 0;
    Vector3f nearest;
    // The box comes from the caller's distance here, not from the manager's query extents, so this
    // search can reach further or less far than the other queries.
    const Vector3f extents(maxDistance, maxDistance, maxDistance);
    if (!NavStatusSucceeded(query->FindNearestPoly(position, extents, filter, &ref, &nearest)) || ref == 0)
        return false;
    const float distance = Distance(position, nearest);
    // The box reaches beyond the sphere at its corners. With a maxDistance of 2, a point 1.5 away
    // on both x and z lies inside the box but about 2.12 away, and is refused.
    if (distance > maxDistance)
        return false;
    // Snapped only after the test, so the height refinement changes neither the acceptance nor the
    // reported distance.
    heightQuery->SnapHeight(nearest);
    hit.position = nearest;
    hit.distance = distance;
    hit.mask = mesh->GetPolyUserValue(ref);
    hit.hit = 1;
    return true;
}

// Returns the polygon count, 0 on failure. The exits before the search leave the path untouched,
// its old status included; once the search has started, the path is always overwritten.
int32_t NavMeshManager::CalculatePath(NavPath& path, const Vector3f& source, const Vector3f& target,
                                      const NavQueryFilter& filter) const
{
    if (query == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    NavPolyRef targetRef = 0, sourceRef = 0;
    Vector3f targetPoint, sourcePoint;
    if (!FindNearest(target, filter, targetRef, targetPoint) || !FindNearest(source, filter, sourceRef, sourcePoint))
        return 0;

    int count = 0;
    // The sliced search is run to its end within this call. Each step runs only if the one before
    // did not fail, so the first failure is the status that the rest of the method sees.
    NavStatus status = query->InitSlicedFindPath(sourceRef, targetRef, sourcePoint, targetPoint, filter);
    if (!NavStatusFailed(status))
        status = query->UpdateSlicedFindPath(SlicedPathIterations, nullptr);
    if (!NavStatusFailed(status))
        status = query->FinalizeSlicedFindPath(&count);
    if (NavStatusFailed(status))
        count = 0;
    path.ReservePolygons(static_cast<uint32_t>(count));
    if (!NavStatusFailed(status) && count > 0) {
        // The copy's status replaces the search's only on failure; otherwise the partial-result
        // bit tested below would be lost.
        const NavStatus copied =
            query->GetPathResult(path.polygons.Data(), &count, static_cast<int>(path.polygons.Capacity()));
        if (NavStatusFailed(copied))
            status = copied;
    }
    // Ties the polygon references to the state of the mesh they were computed on.
    path.stamp = mesh->GetChangeCounter();
    path.SetPolygonCount(NavStatusFailed(status) ? 0u : static_cast<uint32_t>(count));
    path.source = sourcePoint;
    path.target = targetPoint;

    if (NavStatusFailed(status) || count == 0) {
        path.status = NavPathStatus::Invalid;
        return 0;
    }
    // The search did not reach the target's polygon, so the path ends at the point of its last
    // polygon closest to the requested target. The count is above 0 here, so there is a last
    // polygon.
    if ((status & NavPartialResult) != 0) {
        Vector3f closest;
        if (NavStatusFailed(query->ClosestPointOnPoly(path.polygons[path.polygons.Size() - 1], target, &closest))) {
            path.status = NavPathStatus::Invalid;
            return 0;
        }
        path.target = closest;
        path.status = NavPathStatus::Partial;
        return count;
    }
    path.status = NavPathStatus::Complete;
    return count;
}

int32_t NavMeshManager::CalculatePathCorners(Vector3f* corners, int32_t capacity, const NavPath& path) const
{
    // A straight path needs room for at least its start and its end, hence the minimum capacity of
    // 2.
    if (query == nullptr || corners == nullptr || capacity < 2 || path.polygons.Size() == 0)
        return 0;
    int count = 0;
    const NavStatus status = query->FindStraightPath(path.source, path.target, path.polygons.Data(),
                                                     static_cast<int>(path.polygons.Size()), corners, nullptr,
                                                     nullptr, &count, capacity);
    return NavStatusFailed(status) ? 0 : count;
}

// Each polygon appends its own vertices, so neighbours share none and a vertex index belongs to
// one polygon. There is one area per triangle: areas holds a third as many entries as indices.
void NavMeshManager::CalculateTriangulation(NavTriangulation& out) const
{
    out.areas.ClearAndFree();
    out.indices.ClearAndFree();
    out.vertices.ClearAndFree();
    if (mesh == nullptr)
        return;
    const int32_t slots = mesh->GetPoolState().tileCapacity;
    for (int32_t slot = 0; slot < slots; ++slot) {
        const NavMeshTile* tile = mesh->GetTile(slot);
        // A slot without a header holds no tile at present; occupied slots need not be contiguous.
        if (tile->header == nullptr)
            continue;
        const NavPolyRef base = mesh->GetTileRef(tile);
        for (int32_t p = 0; p < tile->header->polyCount; ++p) {
            const NavPoly& poly = tile->polys[p];
            if (poly.vertCount < 3)
                continue;
            // The tile's base reference leaves the polygon bits at 0, so the index can be put in
            // with an or.
            const NavPolyRef ref = base | static_cast<NavPolyRef>(p);
            const int32_t first = static_cast<int32_t>(out.vertices.Size());
            for (uint32_t v = 0; v < poly.vertCount; ++v) {
                Vector3f vertex = tile->Vertex(poly.verts[v]);
                // Where the detail surface gives no height, the polygon's own vertex height stays.
                float height = 0.0f;
                if (NavStatusSucceeded(query->GetPolyHeight(ref, vertex, &height)))
                    vertex.y = height;
                out.vertices.PushBack(vertex);
            }
            // Splits the polygon into a fan around its first vertex. Five vertices starting at
            // index 10 give (10, 11, 12), (10, 12, 13) and (10, 13, 14).
            for (int32_t k = 2; k < poly.vertCount; ++k) {
                out.indices.PushBack(first);
                out.indices.PushBack(first + k - 1);
                out.indices.PushBack(first + k);
                out.areas.PushBack(poly.area);
            }
        }
    }
}
