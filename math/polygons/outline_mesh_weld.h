#pragma once
// Welding of tessellated triangle corners into an indexed mesh: each corner takes the first
// earlier vertex (lowest index) within WeldEpsilon in x and in y, or becomes a new vertex.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector2.h"

namespace OutlineMeshWeld {

// Appends the cornerCount corners (vertex indices into 2-float positions) to verticesOut and
// indicesOut. False when a new vertex would make more than vertexLimit vertices (the caller's
// index width cannot name it) or memory runs out; the outputs then hold a partial mesh.
bool WeldCorners(const float* positions, const int32_t* corners, int32_t cornerCount, uint32_t vertexLimit,
                 DynamicArray<Vector2f>& verticesOut, DynamicArray<uint16_t>& indicesOut);

}  // namespace OutlineMeshWeld
