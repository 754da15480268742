#include "math/polygons/outline_mesh_weld.h"

#include <cmath>

#include "math/polygons/outline_point.h"

bool OutlineMeshWeld::WeldCorners(const float* positions, const int32_t* corners, int32_t cornerCount,
                                  uint32_t vertexLimit, DynamicArray<Vector2f>& verticesOut,
                                  DynamicArray<uint16_t>& indicesOut)
{
    for (int32_t c = 0; c < cornerCount; ++c) {
        const float x = positions[2 * corners[c]];
        const float y = positions[2 * corners[c] + 1];
        // Linear search from the first vertex: the earliest match wins.
        uint32_t index = 0;
        while (index < verticesOut.Size() && !(std::fabs(verticesOut[index].x - x) <= OutlineConstants::WeldEpsilon &&
                                               std::fabs(verticesOut[index].y - y) <= OutlineConstants::WeldEpsilon))
            ++index;
        if (index == verticesOut.Size() && (index >= vertexLimit || !verticesOut.PushBack({x, y})))
            return false;
        if (!indicesOut.PushBack(uint16_t(index)))
            return false;
    }
    return true;
}
