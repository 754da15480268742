/*
 * Reads and writes one vertex channel at a time inside interleaved vertex memory. GetChannelView
 * turns a channel into a base pointer and a stride, and the copy, conversion, direction and
 * bone-box loops step through such views. A view with null data makes those loops return before
 * they touch memory, so a refused channel ends as a no-op rather than an error. No state is kept
 * between calls and views carry no length, so count has to fit both sides. Bone boxes accumulate
 * into the caller's array, which therefore needs starting values.
 */
#include "graphics/mesh/mesh_vertex_utilities.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"

StridedView GetChannelView(const VertexData& vertexData, int32_t channel, uint8_t format, uint32_t minimumDimension)
{
    if (!vertexData.HasChannel(channel))
        return {};
    const ChannelInfo& info = vertexData.channels[channel];
    if (info.format != format || info.dimension < minimumDimension)
        return {};
    if (vertexData.data == nullptr)
        return StridedView{nullptr, 1};
    // Callers read the elements as typed values: a channel that stored data places off its
    // component's alignment (a corrupt offset or stride) has no usable view.
    uint8_t* const data = vertexData.GetChannelData(channel);
    const uint32_t stride = vertexData.GetChannelStride(channel);
    // The alignment is that of one component, not of the whole element. Base and stride both have
    // to pass: with 4-byte components, an aligned base and a stride of 18 would still put vertex 1
    // off its alignment, while a stride of 20 keeps every vertex on it.
    const uint32_t alignment = GetChannelFormatSize(format);
    if (reinterpret_cast<uintptr_t>(data) % alignment != 0 || stride % alignment != 0)
        return {};
    return StridedView{data, stride};
}

void CopyToStrided(const void* source, uint32_t count, uint32_t elementSize, StridedView destination)
{
    if (source == nullptr || destination.data == nullptr)
        return;
    const auto* from = static_cast<const uint8_t*>(source);
    // A channel alone in its stream is as packed as the source: one copy, not one per vertex.
    if (destination.stride == elementSize) {
        std::memcpy(destination.data, from, uint64_t(count) * elementSize);
        return;
    }
    // Writes elementSize bytes per vertex and steps over the rest of the stride, so other channels
    // interleaved in the same stream keep their values.
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(destination.At<uint8_t>(index), from + uint64_t(index) * elementSize, elementSize);
}

void CopyFromStrided(StridedView source, uint32_t count, uint32_t elementSize, void* destination)
{
    if (source.data == nullptr || destination == nullptr)
        return;
    auto* to = static_cast<uint8_t*>(destination);
    if (source.stride == elementSize) {
        std::memcpy(to, source.data, uint64_t(count) * elementSize);
        return;
    }
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(to + uint64_t(index) * elementSize, source.At<uint8_t>(index), elementSize);
}

// Each value passes through a local before it is written, so source and destination may be the
// same view for a conversion in place. A null convert makes this a plain copy of 4-byte values.
void ConvertStrided(StridedView source, uint32_t count, StridedView destination, Value32Converter convert)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t value;
        std::memcpy(&value, source.At<uint8_t>(index), 4);
        value = convert != nullptr ? convert(value) : value;
        std::memcpy(destination.At<uint8_t>(index), &value, 4);
    }
}

StridedView ConvertStridedColors32(StridedView source, uint32_t count, StridedView destination,
                                   Value32Converter convert)
{
    if (count == 0)
        return destination;
    ConvertStrided(source, count, destination, convert);
    // The end is the view of the vertex after the last one written, with the same stride, so a
    // caller can append a further run there: 3 colours at stride 16 end 48 bytes on. Null data
    // stays null instead of being offset.
    return StridedView{destination.data != nullptr ? destination.At<uint8_t>(count) : nullptr, destination.stride};
}

// Red is the lowest byte: 0xFF0000FF gives r 1, g 0, b 0, a 1.
ColorRGBAf Color32ToColorRGBAf(uint32_t color)
{
    return ColorRGBAf(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                      float((color >> 16) & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
}

// The converter sees the packed value before it is split. With SwapRedBlue, 0xFF0000FF becomes
// 0xFFFF0000 and comes out as blue.
ColorRGBAf Color32ToColorRGBAfConverted(uint32_t color, Value32Converter convert)
{
    return Color32ToColorRGBAf(convert != nullptr ? convert(color) : color);
}

void ColorRGBAfToColor32(const ColorRGBAf& color, uint8_t* destination)
{
    auto byte = [](float value) {
        // NaN fails both comparisons and clamps to 0.
        const float clamped = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
        // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 128, and 1.0 gives
        // 255.5 and so 255. The clamp above keeps the result within a byte.
        return uint8_t(clamped * 255.0f + 0.5f);
    };
    destination[0] = byte(color.r);
    destination[1] = byte(color.g);
    destination[2] = byte(color.b);
    destination[3] = byte(color.a);
}

void ComputeIndexRange(const uint16_t* indices, uint32_t count, uint16_t& smallest, uint16_t& largest)
{
    smallest = 0xFFFF;
    largest = 0;
    for (uint32_t index = 0; index < count; ++index) {
        smallest = std::min(smallest, indices[index]);
        largest = std::max(largest, indices[index]);
    }
}

namespace {

Vector3f TransformDirection(const Matrix3x3& m, const float* v)
{
    const Vector3f w(m.data[0] * v[0] + m.data[3] * v[1] + m.data[6] * v[2],
                     m.data[1] * v[0] + m.data[4] * v[1] + m.data[7] * v[2],
                     m.data[2] * v[0] + m.data[5] * v[1] + m.data[8] * v[2]);
    const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    // A NaN length fails this comparison too and gives the zero vector, and the division never
    // sees a length of 0.
    return length > MinimumDirectionLength ? w / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Elements are 16 bytes with keepW and 12 without; in the shorter form whatever follows the three
// floats in the destination stays untouched. Each element is read whole before its result is
// written, so a channel can be transformed in place.
void TransformDirections(const Matrix3x3& matrix, StridedView source, uint32_t count, StridedView destination,
                         bool keepW)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index) {
        float in[4];
        std::memcpy(in, source.At<uint8_t>(index), keepW ? 16 : 12);
        const Vector3f out = TransformDirection(matrix, in);
        float* to = destination.At<float>(index);
        const float values[4] = {out.x, out.y, out.z, in[3]};
        std::memcpy(to, values, keepW ? 16 : 12);
    }
}

// Treats the point as having w 1: elements 12 to 14 add the translation, and the bottom row is
// ignored, so there is no perspective divide.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.data;
    return Vector3f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
}

// Bytes for the minimum and maximum corners together. With a 12-byte Vector3f the array holds 166
// corners, enough for 83 vertices, and 83 is also the largest count the size test in
// ComputeBoneBounds lets through (1992 + 3 < 2000).
constexpr uint32_t StackCornerBytes = 2000;

}  // namespace

// The matrix is applied as given. Under non-uniform scale, normals stay perpendicular only if the
// caller passes the inverse transpose.
void TransformNormals(const Matrix3x3& matrix, StridedView source, uint32_t count, StridedView destination)
{
    TransformDirections(matrix, source, count, destination, false);
}

void TransformTangents(const Matrix3x3& matrix, StridedView source, uint32_t count, StridedView destination)
{
    TransformDirections(matrix, source, count, destination, true);
}

MinMaxAABB EmptyMinMaxAABB()
{
    return MinMaxAABB(Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

void ComputeBoneBounds(const Matrix4x4f* boneMatrices, uint32_t boneCount, StridedView positions,
                       const BoneWeights4* skin, uint32_t vertexCount,
                       const DynamicArray<BlendShapeVertex>& blendShapes,
                       MinMaxAABB* boxes)
{
    if (positions.data == nullptr || skin == nullptr || boxes == nullptr)
        return;
    const bool shaped = blendShapes.Size() != 0;
    const uint64_t cornerBytes = uint64_t(vertexCount) * sizeof(Vector3f);
    Vector3f stackCorners[2 * (StackCornerBytes / sizeof(Vector3f) / 2)];
    Vector3f* minimum = nullptr;
    Vector3f* maximum = nullptr;
    void* heap = nullptr;
    if (shaped) {
        if (2 * cornerBytes + 3 < StackCornerBytes) {
            minimum = stackCorners;
        } else {
            heap = MemAlloc(size_t(2 * cornerBytes), alignof(Vector3f), LabelTempThread, AllocOptionAllowFailure);
            // Without the scratch memory the boxes stay exactly as the caller filled them.
            if (heap == nullptr)
                return;
            minimum = static_cast<Vector3f*>(heap);
        }
        // One block holds both arrays, all minimum corners first, then all maximum corners. Each
        // vertex starts as a point at its base position, so one that no shape moves keeps a box of
        // zero size.
        maximum = minimum + vertexCount;
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
            minimum[vertex] = maximum[vertex] = *positions.At<Vector3f>(vertex);
        for (const BlendShapeVertex& shape : blendShapes) {
            if (shape.vertexIndex >= vertexCount)
                continue;
            // Each record is measured from the base position, and deltas of several shapes are not
            // summed: base x 1 with deltas +2 and -3 sweeps from -2 to 3.
            const Vector3f moved = *positions.At<Vector3f>(shape.vertexIndex) + shape.positionDelta;
            Vector3f& low = minimum[shape.vertexIndex];
            Vector3f& high = maximum[shape.vertexIndex];
            low = Vector3f(std::min(low.x, moved.x), std::min(low.y, moved.y), std::min(low.z, moved.z));
            high = Vector3f(std::max(high.x, moved.x), std::max(high.y, moved.y), std::max(high.z, moved.z));
        }
    }
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        const BoneWeights4& weights = skin[vertex];
        for (int32_t influence = 0; influence < 4; ++influence) {
            const int32_t bone = weights.boneIndex[influence];
            // Written as a negated comparison so that a NaN weight is skipped as well. The sign
            // test comes before the cast, which would turn a negative bone into a huge index.
            if (!(weights.weight[influence] > 0.0f) || bone < 0 || uint32_t(bone) >= boneCount)
                continue;
            // The weight only selects the bone and does not scale the point: a vertex bound at 0.1
            // extends that bone's box as far as one bound at 1.
            const Matrix4x4f& matrix = boneMatrices[bone];
            if (shaped) {
                boxes[bone].Encapsulate(TransformPoint(matrix, minimum[vertex]));
                boxes[bone].Encapsulate(TransformPoint(matrix, maximum[vertex]));
            } else {
                boxes[bone].Encapsulate(TransformPoint(matrix, *positions.At<Vector3f>(vertex)));
            }
        }
    }
    if (heap != nullptr)
        MemFree(heap, LabelTempThread);
}
