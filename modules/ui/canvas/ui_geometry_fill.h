#pragma once
// The geometry fill of canvas batching: turns the vertex job entries of one run into
// 60-byte UIMeshVertex records and 16-bit indices (relative to each batch's base vertex) in
// the canvas's mapped vertex and index buffers.
//
// Colours: a byte colour channel gives its word as stored; a float channel is clamped to
// [0, 1] and packed in the order the device reads (so that on devices that take colours in
// the swapped B, G, R, A order each channel keeps its meaning); a mesh without colours reads
// as opaque white. Each channel is then tinted by the entry colour of the same meaning, in
// linear space after linearising, and quantised back to its byte.
//
// Source data is read only inside the mesh's vertex and index ranges: a channel the mesh
// lacks gives its default (a missing position gives the origin, which draws nothing), and an
// entry whose range reaches past the mesh's data writes zeroed vertices and indices.
//
// Runs where the device runs buffer-writing jobs; reads only the entries and their meshes.

#include <cstdint>

#include "graphics/ui_mesh_vertex.h"
#include "modules/ui/canvas/ui_batch_record.h"

namespace UIBatching {

// The channels of the canvas vertex stream: position, normal, colour, uv0, uv1, tangent.
constexpr uint32_t CanvasVertexChannelMask = 159;
constexpr uint32_t CanvasVertexStride = sizeof(UIMeshVertex);
// The z of the default normal and the w of the default tangent.
constexpr float DefaultNormalZ = -1.0f;
// Below this length of the matrix's first column the normal matrix is not rescaled.
constexpr float NormalScaleEpsilon = 1.0e-5f;

struct FillSettings {
    uint8_t linearColour = 0;  // the active colour space is linear
    uint8_t swizzle = 0;       // the device takes vertex colours as B, G, R, A
};

// Writes the entry's vertices at firstOutputVertex.
void FillVertices(const UIMeshVertexJobEntry& entry, uint32_t firstOutputVertex, UIMeshVertex* vertices,
                  const FillSettings& settings);

// Writes every active entry in order (when both pointers are present) and releases the mesh
// reference of every active entry in any case. Answers the vertices and indices written.
struct FillTotals {
    uint32_t vertices = 0;
    uint32_t indices = 0;
};
FillTotals FillEntries(UIMeshVertexJobEntry* entries, int32_t count, void* vertexPointer, void* indexPointer,
                       const FillSettings& settings);

}  // namespace UIBatching
