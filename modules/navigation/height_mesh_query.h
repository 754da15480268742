#pragma once
// HeightMeshQuery: snaps a point to the highest surface below it, raised by a vertical reach.
// The surfaces are the height meshes and the terrain height sources of each navigation data
// instance, registered under its surfaceId; the lists stay owned by the NavMeshData and must
// outlive their registration.
//
// Height meshes come from files. Each is checked once when its surface is added, and a mesh
// that fails gives no height: every index lies below the vertex count (a trailing partial
// triangle is ignored), and every leaf's triangles lie within the mesh. A skip that would
// leave the node array ends the walk.
//
// Threads: SnapHeight only reads the query and its data and may run from many jobs at once;
// terrains are looked up under the global object lock, never loaded. SetParameters,
// AddSurface and RemoveSurface run on the main thread while no snap runs.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector3.h"
#include "modules/navigation/nav_mesh_data.h"

// The smallest radius the query keeps, and the tolerance of the navigation velocities and
// distances: world units.
constexpr float NavEpsilonV = 1.0e-4f;

class HeightMeshQuery {
public:
    // The half size of the sample square when the radius given is not above NavEpsilonV.
    static constexpr float DefaultRadius = 0.1f;

    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    // reach: how far above the point the search starts; radius: half size of the square in
    // which surfaces are sampled (world units).
    void SetParameters(float reach, float radius);
    float Reach() const { return reach; }
    float Radius() const { return radius; }

    // Registers (or replaces) the lists of surfaceId when either is non-empty; otherwise
    // registers nothing.
    void AddSurface(int32_t surfaceId, const NavDataVector<NavHeightMesh>* heightMeshes,
                    const DynamicArray<NavHeightSource>* heightSources);
    void RemoveSurface(int32_t surfaceId);
    bool HasSurface(int32_t surfaceId) const { return surfaces.count(surfaceId) != 0; }
    bool HasData() const { return !surfaces.empty(); }

    // Sets point.y to the closer of the highest mesh and terrain heights below point.y +
    // reach; on equal distances the terrain's. False with the point unchanged when neither
    // has one.
    bool SnapHeight(Vector3f& point) const;

    // Each answers whether a height below q.y was found, and the highest one in outHeight.
    bool SampleMeshes(const Vector3f& q, float& outHeight) const;
    bool SampleSources(const Vector3f& q, float& outHeight) const;

private:
    struct Surface {
        const NavDataVector<NavHeightMesh>* heightMeshes = nullptr;
        const DynamicArray<NavHeightSource>* heightSources = nullptr;
        std::vector<uint8_t, StlAllocator<uint8_t, Label73>> meshUsable;  // one per height mesh
    };
    using SurfaceMap =
        std::map<int32_t, Surface, std::less<int32_t>, StlAllocator<std::pair<const int32_t, Surface>, Label73>>;

    void SampleTriangle(const NavHeightMesh& mesh, uint32_t triangle, const Vector3f& q, float& best) const;

    SurfaceMap surfaces;
    float reach = 0.0f;
    float radius = 0.0f;
};

// Clips the convex polygon points[0..count) to the side normal . p + d >= 0, writing at most
// capacity points to out, and answers how many. Edges are walked from the last point to the
// first, then in order; a point exactly on the plane is kept once, as itself.
int ClipPolygonToPlaneSide(const Vector3f& normal, float d, const Vector3f* points, int count, Vector3f* out,
                           int capacity);

// Whether the mesh's indices and leaves stay inside its arrays.
bool HeightMeshIsUsable(const NavHeightMesh& mesh);
