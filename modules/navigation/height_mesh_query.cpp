/*
 * Snaps a point's height to the highest ground found beneath a ceiling set slightly above it.
 * AddSurface registers each surface's triangle meshes and terrain sources under an id, holding
 * only pointers to them, so that data must outlive its registration. It also validates each mesh
 * once, which lets the samplers index vertices and triangles without checks. SnapHeight then asks
 * the mesh and terrain samplers separately and keeps the better answer.
 */
#include "modules/navigation/height_mesh_query.h"

#include <cfloat>
#include <cmath>

#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "objects/object_ref.h"

namespace {

// Clipping a convex polygon by one plane adds at most one vertex, so a triangle cut by four planes
// has at most 3 + 4 = 7 and fits.
constexpr int ClipCapacity = 16;

// Closed intervals: ranges that merely touch count as overlapping.
bool Overlaps(float aMin, float aMax, float bMin, float bMax) { return !(aMin > bMax || bMin > aMax); }

}  // namespace

// Keeps the part of a convex polygon where Dot(normal, p) + d >= 0 and returns its vertex count.
// The out array must not be the input array, since later points are still read while earlier
// results are written. Points beyond capacity are dropped.
int ClipPolygonToPlaneSide(const Vector3f& normal, float d, const Vector3f* points, int count, Vector3f* out,
                           int capacity)
{
    if (count <= 0)
        return 0;
    int written = 0;
    auto emit = [&](const Vector3f& point) {
        if (written < capacity)
            out[written++] = point;
    };
    // Starting from the last point makes the closing edge the first one handled. On a crossing
    // edge with distances 3 and -1, the cut lies at 3 / (3 + 1) = 0.75 of the way from prev to
    // cur.
    Vector3f prev = points[count - 1];
    float prevDistance = Dot(normal, prev) + d;
    for (int index = 0; index < count; ++index) {
        const Vector3f& cur = points[index];
        const float curDistance = Dot(normal, cur) + d;
        // Only a strict change of side crosses: an end point on the plane is output as itself,
        // so a polygon that only touches the plane keeps no repeated copies of that point.
        if ((prevDistance > 0.0f && curDistance < 0.0f) || (prevDistance < 0.0f && curDistance > 0.0f))
            emit(prev + (cur - prev) * (prevDistance / (prevDistance - curDistance)));
        if (curDistance >= 0.0f)
            emit(cur);
        prev = cur;
        prevDistance = curDistance;
    }
    return written;
}

bool HeightMeshIsUsable(const NavHeightMesh& mesh)
{
    const uint32_t vertexCount = mesh.vertices.Size();
    const uint32_t triangleCount = mesh.indices.Size() / 3;
    for (uint32_t index = 0; index < triangleCount * 3; ++index) {
        const int32_t vertex = mesh.indices[index];
        if (vertex < 0 || uint32_t(vertex) >= vertexCount)
            return false;
    }
    for (const NavHeightMeshNode& node : mesh.nodes) {
        // A negative start marks an inner node, whose value is a skip distance and not a triangle
        // range.
        if (node.start < 0)
            continue;
        // Summed in 64 bits, as two large 32-bit values could overflow and pass the test.
        if (node.count < 0 || int64_t(node.start) + int64_t(node.count) > int64_t(triangleCount))
            return false;
    }
    return true;
}

void HeightMeshQuery::SetParameters(float newReach, float newRadius)
{
    reach = newReach;
    radius = newRadius > NavEpsilonV ? newRadius : DefaultRadius;
}

void HeightMeshQuery::AddSurface(int32_t surfaceId, const NavDataVector<NavHeightMesh>* heightMeshes,
                                 const DynamicArray<NavHeightSource>* heightSources)
{
    const bool hasMeshes = heightMeshes != nullptr && !heightMeshes->empty();
    const bool hasSources = heightSources != nullptr && !heightSources->Empty();
    if (!hasMeshes && !hasSources)
        return;
    Surface& surface = surfaces[surfaceId];
    surface.heightMeshes = heightMeshes;
    surface.heightSources = heightSources;
    // The flags run parallel to the meshes by index, so those of an earlier registration under
    // this id must go first.
    surface.meshUsable.clear();
    if (hasMeshes)
        for (const NavHeightMesh& mesh : *heightMeshes)
            surface.meshUsable.push_back(HeightMeshIsUsable(mesh) ? 1 : 0);
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceId) { surfaces.erase(surfaceId); }

// Both candidates lie below the raised q.y, so the one nearer to it is the higher. With y = 10 and
// reach = 2, q.y is 12; heights 9.5 and 10.5 are 2.5 and 1.5 away, so 10.5 wins. When nothing is
// found, the point is left unchanged.
bool HeightMeshQuery::SnapHeight(Vector3f& point) const
{
    if (surfaces.empty())
        return false;
    const Vector3f q(point.x, point.y + reach, point.z);
    float meshHeight = 0.0f;
    float sourceHeight = 0.0f;
    const bool fromMeshes = SampleMeshes(q, meshHeight);
    const bool fromSources = SampleSources(q, sourceHeight);
    if (fromMeshes && fromSources)
        point.y = std::fabs(meshHeight - q.y) < std::fabs(sourceHeight - q.y) ? meshHeight : sourceHeight;
    else if (fromMeshes)
        point.y = meshHeight;
    else if (fromSources)
        point.y = sourceHeight;
    else
        return false;
    return true;
}

// Raises best to the triangle's highest point inside the square column of half-width radius around
// q. A triangle whose top there reaches q.y is ignored whole, even if part of it is lower. Indices
// are unchecked here, so the mesh must have passed HeightMeshIsUsable.
void HeightMeshQuery::SampleTriangle(const NavHeightMesh& mesh, uint32_t triangle, const Vector3f& q,
                                     float& best) const
{
    Vector3f a[ClipCapacity];
    Vector3f b[ClipCapacity];
    for (int corner = 0; corner < 3; ++corner)
        a[corner] = mesh.vertices[uint32_t(mesh.indices[triangle * 3 + uint32_t(corner)])];
    int count = 3;
    // With q.x = 5 and radius = 0.5, d is -4.5 and x >= 4.5 is kept; the next clip keeps x <= 5.5.
    // The buffers swap roles each time, so the fourth result ends up in a.
    count = ClipPolygonToPlaneSide(Vector3f(1, 0, 0), -(q.x - radius), a, count, b, ClipCapacity);
    if (count < 3)
        return;
    count = ClipPolygonToPlaneSide(Vector3f(-1, 0, 0), q.x + radius, b, count, a, ClipCapacity);
    if (count < 3)
        return;
    count = ClipPolygonToPlaneSide(Vector3f(0, 0, 1), -(q.z - radius), a, count, b, ClipCapacity);
    if (count < 3)
        return;
    count = ClipPolygonToPlaneSide(Vector3f(0, 0, -1), q.z + radius, b, count, a, ClipCapacity);
    if (count < 3)
        return;
    // A flat polygon is highest at one of its vertices, so no interior point needs testing.
    float top = a[0].y;
    for (int index = 1; index < count; ++index)
        top = a[index].y > top ? a[index].y : top;
    if (best < top && top < q.y)
        best = top;
}

// As best rises, it also lifts the floor of the vertical overlap tests, so later meshes and nodes
// lying wholly below it are skipped.
bool HeightMeshQuery::SampleMeshes(const Vector3f& q, float& outHeight) const
{
    const float lowest = -FLT_MAX;
    float best = lowest;
    const float minX = q.x - radius, maxX = q.x + radius;
    const float minZ = q.z - radius, maxZ = q.z + radius;
    for (const auto& [surfaceId, surface] : surfaces) {
        if (surface.heightMeshes == nullptr)
            continue;
        const NavDataVector<NavHeightMesh>& meshes = *surface.heightMeshes;
        for (size_t meshIndex = 0; meshIndex < meshes.size() && meshIndex < surface.meshUsable.size(); ++meshIndex) {
            if (surface.meshUsable[meshIndex] == 0)
                continue;
            const NavHeightMesh& mesh = meshes[meshIndex];
            const Vector3f boundsMin = mesh.bounds.center - mesh.bounds.extents;
            const Vector3f boundsMax = mesh.bounds.center + mesh.bounds.extents;
            if (!Overlaps(boundsMin.x, boundsMax.x, minX, maxX) || !Overlaps(boundsMin.y, boundsMax.y, best, q.y) ||
                !Overlaps(boundsMin.z, boundsMax.z, minZ, maxZ))
                continue;
            const uint32_t triangleCount = mesh.indices.Size() / 3;
            // Without a node tree, each triangle is tested directly.
            if (mesh.nodes.Empty()) {
                for (uint32_t triangle = 0; triangle < triangleCount; ++triangle)
                    SampleTriangle(mesh, triangle, q, best);
                continue;
            }
            // 64-bit position: a skip read from the file may be as large as 2^31.
            const int64_t nodeCount = mesh.nodes.Size();
            int64_t index = 0;
            while (index < nodeCount) {
                const NavHeightMeshNode& node = mesh.nodes[uint32_t(index)];
                const bool overlap = Overlaps(node.min.x, node.max.x, minX, maxX) &&
                                     Overlaps(node.min.y, node.max.y, best, q.y) &&
                                     Overlaps(node.min.z, node.max.z, minZ, maxZ);
                const bool leaf = node.start >= 0;
                if (leaf && overlap)
                    for (int32_t offset = 0; offset < node.count; ++offset)
                        SampleTriangle(mesh, uint32_t(node.start + offset), q, best);
                // Walks the tree without a stack. A leaf or an overlapped inner node moves on to
                // the next entry; a missed inner node jumps its subtree, so start = -7 advances by
                // 7. Negative starts give a step of at least 1, so the loop ends.
                index += (overlap || leaf) ? 1 : -int64_t(node.start);
            }
        }
    }
    outHeight = best > lowest ? best : q.y;
    return best > lowest;
}

// Applies the mesh sampler's rule to terrain: the highest height strictly below q.y wins. On
// failure outHeight holds the sentinel -FLT_MAX, so the return value must be checked before using
// it.
bool HeightMeshQuery::SampleSources(const Vector3f& q, float& outHeight) const
{
    const TerrainInterface* terrain = GetTerrainManagerSlot();
    if (terrain == nullptr)
        return false;
    const float lowest = -FLT_MAX;
    float best = lowest;
    for (const auto& [surfaceId, surface] : surfaces) {
        if (surface.heightSources == nullptr)
            continue;
        for (const NavHeightSource& source : *surface.heightSources) {
            // Jobs call this: the lookup takes the global object lock and never loads.
            NativeObject* terrainData = ObjectRef::ResolveForReadLocked(source.terrainData.instanceId, 1);
            float height = 0.0f;
            if (terrain->SampleHeight(terrainData, source.position, q, height) && best < height && height < q.y)
                best = height;
        }
    }
    outHeight = best;
    return best > lowest;
}
