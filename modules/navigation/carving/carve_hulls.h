#pragma once
// Carve hulls: the groups of connected source polygons whose walkable surface an obstacle
// volume reaches, each with the vertical prism over that surface's outline. The hull cuts
// with the outline of the surface inside the volume, not the volume's own outline, so an
// obstacle on a slope cuts its footprint on the slope. Coordinates are relative to the tile
// centre.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/minmax_aabb.h"
#include "modules/navigation/carving/carve_source_mesh.h"
#include "modules/navigation/carving/convex_clip.h"
#include "modules/navigation/carving/nav_poly_mesh_builder.h"
#include "modules/navigation/carving/weld_grid.h"

struct NavMeshTile;

using NavCarveHullList = std::vector<NavCarveHull, StlAllocator<NavCarveHull, LabelTempThread>>;

// Welds every detail triangle vertex that survives the clip by the volume; flags whether any
// did.
class CarvePointCollector : public TriangleBatchCallback {
public:
    CarvePointCollector(const DynamicArray<ClipPlane>& volume, WeldGrid64& grid) : volume(volume), grid(grid) {}
    void ProcessTriangles(const CarveSourceMesh& mesh, const CarveSourcePoly& poly, const int32_t* triangles,
                          int32_t count) override;

    bool found = false;

private:
    const DynamicArray<ClipPlane>& volume;
    WeldGrid64& grid;
    DynamicArray<Vector3f> polygon{LabelTempThread};
    DynamicArray<Vector3f> scratch{LabelTempThread};
};

// Appends one hull per connected group of polygons whose bounds overlap the volume box; false
// when none does. A hull whose polygons hold no surface inside the volume ends with no
// polygons and cuts nothing.
bool FindCarveHulls(NavCarveHullList& hulls, const DynamicArray<ClipPlane>& volume, const MinMaxAABB& volumeBox,
                    const CarveSourceMesh& source, const NavMeshTile& tile);
