#pragma once
// Welding of duplicate vertices, run before collision meshes are built: vertices with equal
// positions (compared as floats) and, when attributes are given, attributes within the weld
// tolerance in their first four values and bit-equal in their last four become one. The
// unique vertices keep their first-seen order, moved to the front; remap gets, per original
// vertex, the index of the unique vertex it became, and the indices are rewritten through it.
//
// Indices and remap are 16-bit, so a mesh of more than MaxWeldVertices vertices is refused
// (false, one report) before anything changes, as is a mesh whose attribute count differs
// from its vertex count or whose indices name a vertex it lacks.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

// Eight 32-bit values per vertex: four compared within the tolerance, four bit for bit.
struct WeldAttributes {
    float near[4];
    uint32_t exact[4];
};
static_assert(sizeof(WeldAttributes) == 32);

inline constexpr float WeldTolerance = 1.0e-4f;
inline constexpr uint32_t MaxWeldVertices = 65536;

// The hash bucket of a position in a table of tableSize (a power of two) heads.
uint32_t WeldBucket(const Vector3f& position, uint32_t tableSize);

// False when nothing was welded (the arrays keep their length and the indices are untouched)
// or the mesh was refused; true after welding. attributes may be null.
bool WeldVertices(DynamicArray<Vector3f>& positions, DynamicArray<WeldAttributes>* attributes,
                  DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap);
bool WeldPositions(DynamicArray<Vector3f>& positions, DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap);
