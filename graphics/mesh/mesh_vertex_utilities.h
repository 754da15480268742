#pragma once
// Strided views of single vertex channels and the small loops over them: copies between packed
// arrays and strided channels, colour conversions, index ranges, normal and tangent transforms
// and the per-bone boxes of skinned vertices. Every loop writes only through the destination
// range its caller sized; none allocates except ComputeBoneBounds (LabelTempThread, beyond a small stack
// buffer).

#include <cstdint>

#include "graphics/mesh/blend_shape_set.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/color.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"

// The channel value of vertex 0 and the bytes from one vertex to the next. {null, 0}: the
// channel is absent or not in the form asked for; {null, 1}: right, but there is no data block.
struct StridedView {
    uint8_t* data = nullptr;
    uint32_t stride = 0;

    bool IsValid() const { return data != nullptr; }
    template <class T>
    T* At(uint32_t vertex) const
    {
        return reinterpret_cast<T*>(data + uint64_t(vertex) * stride);
    }
};

// The view of a channel of vertexData when it has format and at least minimumDimension
// components; none when stored data places the channel off its component's alignment.
StridedView GetChannelView(const VertexData& vertexData, int32_t channel, uint8_t format, uint32_t minimumDimension);

// count packed elements of elementSize bytes (4, 8, 12 or 16) into a strided channel.
void CopyToStrided(const void* source, uint32_t count, uint32_t elementSize, StridedView destination);
// count strided elements of elementSize bytes into a packed array.
void CopyFromStrided(StridedView source, uint32_t count, uint32_t elementSize, void* destination);
// count 4-byte values, each through convert, between a strided source and a strided destination.
using Value32Converter = uint32_t (*)(uint32_t);
void ConvertStrided(StridedView source, uint32_t count, StridedView destination, Value32Converter convert);
// The same over 32-bit colours; answers the destination end, and does nothing for count 0.
StridedView ConvertStridedColors32(StridedView source, uint32_t count, StridedView destination,
                                   Value32Converter convert);

// Bytes 0 and 2 of a 32-bit colour exchanged, 1 and 3 kept (RGBA to BGRA and back).
inline uint32_t SwapRedBlue(uint32_t color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}
ColorRGBAf Color32ToColorRGBAf(uint32_t color);
ColorRGBAf Color32ToColorRGBAfConverted(uint32_t color, Value32Converter convert);
// Each component clamped to [0, 1], x 255, + 0.5, truncated, written as bytes r, g, b, a.
void ColorRGBAfToColor32(const ColorRGBAf& color, uint8_t* destination);

// The smallest and largest of count indices; 0xFFFF and 0 for none.
void ComputeIndexRange(const uint16_t* indices, uint32_t count, uint16_t& smallest, uint16_t& largest);

// Below this length a transformed direction becomes the zero vector.
constexpr float MinimumDirectionLength = 1e-6f;
// count directions through the column-major 3x3 matrix, each normalised (the zero vector when
// too short); tangents keep their w.
void TransformNormals(const Matrix3x3& matrix, StridedView source, uint32_t count, StridedView destination);
void TransformTangents(const Matrix3x3& matrix, StridedView source, uint32_t count, StridedView destination);

// Extends boxes[bone] by each vertex transformed by its bone's matrix, for every influence with
// a weight above 0; with blend-shape vertices, by both corners of the box each vertex sweeps at
// full weight. The caller fills the boxes first and has checked the bone indices against
// boneCount (Mesh::SkinBoneIndicesBelow). Blend-shape records naming no vertex are skipped.
void ComputeBoneBounds(const Matrix4x4f* boneMatrices, uint32_t boneCount, StridedView positions,
                       const BoneWeights4* skin, uint32_t vertexCount,
                       const DynamicArray<BlendShapeVertex>& blendShapes,
                       MinMaxAABB* boxes);

// An empty box: its minimum above and its maximum below every value.
MinMaxAABB EmptyMinMaxAABB();
