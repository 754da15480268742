#pragma once
// The sphere reachability filter: which of the caller's dynamic objects (bounding spheres,
// not part of the data block) can be seen from the cells a camera query found visible. A
// sphere is kept when the cell of its centre is visible, or when a flood through the
// passable portals that the sphere touches reaches a visible cell; a centre in no cell is
// kept. One call uses only its own work area.

#include <cstdint>

#include "core/services/visibility_records.h"
#include "math/vector3.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

// The flood gives up (result 2, the sphere kept) once its stack holds more cells than this.
constexpr int32_t SphereFloodLimit = 2046;

// Lists the kept sphere indices in output (count reset first; it counts past its
// capacity). spheres holds sphereCount records of centre x, y, z and radius; indices, when
// given, names the spheres to test (at most its capacity of them). 0 success, 2 the work area
// cannot hold the flood state, the output overflowed or a flood gave up, 3 an index outside
// 0 .. sphereCount - 1 (the spheres appended before it stay), 6 no data block.
int32_t FilterObjectsByCells(WorkArea* area, IndexList* output, const float* spheres, int32_t sphereCount,
                             const IndexList* visibleCells, const IndexList* indices);

}  // namespace Visibility
