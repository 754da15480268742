#pragma once
// Byte-order reversal of a vertex stream's components with a 16-byte shuffle, for the CPUs
// that have one (SSSE3). The scalar reversal in VertexData::SwapEndian covers what this leaves.

#include <cstdint>

// Reverses vertexCount vertices of a stream of the given stride in place, byte b of each vertex
// taking byte sourceOf[b] of the same vertex (stride entries). Returns how many leading vertices
// it did: 0 without the shuffle, or when a component would cross a 16-byte boundary of the
// repeating pattern; the caller reverses the rest.
uint32_t ReverseStreamWithShuffle(uint8_t* start, uint32_t stride, uint32_t vertexCount, const uint8_t* sourceOf);
