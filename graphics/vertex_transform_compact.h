#pragma once
// The compact vertex transform: sprite-like vertices whose attributes come from separate
// sources, each with its own stride (0 repeats one value for every vertex), transformed into a
// packed destination while they are copied into a dynamic buffer.
//
// Packed output vertex, in this order, each part only when its source is given: position (3
// floats, always); normal (3 floats); colour (one 32-bit word); first texture coordinates (2
// floats); second texture coordinates (2 floats); tangent (4 floats). Positions go through the
// whole matrix; normals and tangents through its 3x3 divided by the length of its first
// column, so they keep unit length under uniform scale (a first column shorter than
// MinimumCompactColumnLength divides by nothing). A tangent's w is copied.
//
// Writes only through the destination the caller sized (CompactVertexStride x count); safe on
// several job threads at once on disjoint destinations.

#include <cstdint>

#include "math/matrix4x4.h"

constexpr float MinimumCompactColumnLength = 1e-5f;

// One attribute source: the first vertex's value and the bytes to the next; null is absent.
struct CompactVertexSource {
    const void* data = nullptr;
    uint32_t stride = 0;
};

struct CompactVertexSources {
    CompactVertexSource positions;
    CompactVertexSource normals;
    CompactVertexSource colors;
    CompactVertexSource texCoords0;
    CompactVertexSource texCoords1;
    CompactVertexSource tangents;
};

// Bytes of one packed vertex for the sources given.
uint32_t CompactVertexStride(const CompactVertexSources& sources);

// Writes count packed vertices at out and advances out past them. Nothing without positions.
void TransformVerticesCompact(uint8_t*& out, const Matrix4x4f& matrix, uint32_t count,
                              const CompactVertexSources& sources);

// TransformVerticesCompact for one choice of parts (which sources are given, positions among
// them), picked once: many short runs with the same parts call it without the choosing.
using CompactVertexTransform = void (*)(uint8_t*& out, const Matrix4x4f& matrix, uint32_t count,
                                        const CompactVertexSources& sources);
// The transform for the parts sources gives; null without positions.
CompactVertexTransform SelectCompactVertexTransform(const CompactVertexSources& sources);
