#pragma once
// CPU vertex transform and index copy routines shared by the device's dynamic batch, the batched
// drawing of render-node runs and mesh combining: vertices are copied out of a mesh's streams
// into a packed destination, positions transformed as points and normals and tangents as
// directions, the other channels copied unchanged; 16-bit indices are copied with a new base.
//
// Packed output vertex, in this order: position (3 floats); normal (3 floats) when the source
// has one or option FillNormal is set; colour word when FillColor; two zero floats when
// FillTexCoord; the copied channels' bytes; tangent (4 floats) when the source has one or
// FillTangent is set.
//
// Every routine writes only through the destination the caller sized, and is safe to call from
// several job threads at once on disjoint destinations.

#include <cstdint>

#include "graphics/vertex_format.h"
#include "math/matrix4x4.h"

// Fill options of the transform kernel. The first four are the generation flags of a batched
// mesh, one per channel a pass needs, the device supports and the mesh lacks.
namespace VertexFill {
constexpr uint32_t FillNormal = 1;
constexpr uint32_t FillColor = 2;
constexpr uint32_t FillTexCoord = 4;
constexpr uint32_t FillTangent = 8;
// Normals go through the inverse transpose (transforms with non-uniform scale).
constexpr uint32_t InverseTransposeNormals = 16;
constexpr uint32_t FillMask = FillNormal | FillColor | FillTexCoord | FillTangent;
}  // namespace VertexFill

constexpr int32_t VertexSourceStreamCount = 4;

// Where a mesh's vertices are: its channel layout and, per stream, the first vertex's bytes and
// the stride. The pointers belong to the mesh data and must outlive the copy.
struct VertexSourceDescriptor {
    ChannelInfo channels[VertexChannel::Count] = {};
    const uint8_t* streams[VertexSourceStreamCount] = {};
    uint32_t strides[VertexSourceStreamCount] = {};
};

// Bytes of one channel entry (component count times component size); 0 for an absent channel.
uint32_t VertexChannelByteSize(const ChannelInfo& channel);

// The general kernel: count vertices from source (position 3 floats at its start, normal at
// normalOffset and tangent at tangentOffset within the same vertex, -1 for absent), stride bytes
// apart; extraBytes of extra data per vertex (a multiple of 4, copied as 32-bit words) from
// extraSource, extraStride apart. Writes count packed vertices; the caller sizes out.
void TransformVerticesBatched(void* out, const Matrix4x4f& matrix, uint32_t count, const void* source,
                              int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const void* extraSource,
                              uint32_t extraStride, uint32_t extraBytes, uint32_t options);

// Bytes of the packed vertex TransformVertices writes for a source, the channels of channelMask
// and the fill options.
uint32_t PackedVertexStride(const VertexSourceDescriptor& source, uint32_t channelMask, uint32_t options);

// The channel layout of the packed vertex TransformVertices writes (everything in stream 0, in
// the order above; a filled colour is 4 UNorm8 components, filled texture coordinates 2 floats,
// the copied channels keep their formats and their places relative to one another). Answers its
// stride, PackedVertexStride's.
uint32_t BuildDestinationLayout(const VertexSourceDescriptor& source, uint32_t channelMask, uint32_t options,
                                ChannelInfo (&layout)[VertexChannel::Count]);

// Copies vertexCount vertices from firstVertex of source into destination, transformed by
// matrix: the position always, the normal (channel 1) and tangent (channel 7) when channelMask
// has them, the channels 2..6 of channelMask that the source has copied as they are. Answers the
// vertices written: vertexCount, or 0 (nothing written) when the source does not fit the kernel
// (position not 3 floats at the start of its stream, a direction in another stream or not in
// floats, copied channels not packed in one stream or not a multiple of 4 bytes) or when stride
// is not the packed size.
uint32_t TransformVertices(void* destination, const Matrix4x4f& matrix, const VertexSourceDescriptor& source,
                           uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t options,
                           uint32_t stride);

// How a copied run of indices joins the indices before it.
enum class IndexJoin : int32_t {
    List = 0,         // lists: a straight copy
    StripFirst = 1,   // the first piece of a strip
    StripAppend = 2,  // a strip piece after another: destination[-1] is the last index written
};

// Copies count 16-bit indices adding (newBase - oldBase). A strip piece appended to another is
// joined by two degenerate indices (the previous last, then its own first); any strip piece of
// odd count repeats its last index, so the next piece keeps its winding. Answers the indices
// written (at most count + 3).
uint32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t oldBase,
                               uint32_t newBase, IndexJoin join);

// Mesh combining: TransformVertices with the normal and tangent of channelMask filled with fixed
// defaults (the kernel's constant directions) where the source lacks them, then the indices
// appended with vertexOffset added (a straight copy for offset 0). Answers the vertices written
// (0, and no indices, when the source does not fit the kernel).
uint32_t TransformAndAppend(void* destinationVertices, uint16_t* destinationIndices, uint32_t channelMask,
                            const Matrix4x4f& matrix, const VertexSourceDescriptor& source, uint32_t firstVertex,
                            uint32_t vertexCount, uint32_t stride, const uint16_t* indices, uint32_t indexCount,
                            uint32_t vertexOffset);

// True when the layout has none of channels 0, 1 and 7 and its channels 3..6 take a multiple of
// 4 bytes, so its vertices can be copied as words without a transform.
bool IsCopyOnlyLayout(const ChannelInfo (&channels)[VertexChannel::Count]);
