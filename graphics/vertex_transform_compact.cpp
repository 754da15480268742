#include "graphics/vertex_transform_compact.h"

#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t PositionBytes = 12;
constexpr uint32_t NormalBytes = 12;
constexpr uint32_t ColorBytes = 4;
constexpr uint32_t TexCoordBytes = 8;
constexpr uint32_t TangentBytes = 16;

// Which optional parts a run has, one bit each: the loop is compiled once per combination, so
// no vertex tests for its parts.
constexpr uint32_t HasNormals = 1;
constexpr uint32_t HasColors = 2;
constexpr uint32_t HasTexCoords0 = 4;
constexpr uint32_t HasTexCoords1 = 8;
constexpr uint32_t HasTangents = 16;
constexpr uint32_t PartCombinations = 32;

struct Columns {
    __m128 c0, c1, c2, c3;
};

// The matrix is column-major: each column is four contiguous floats. The fourth lane of every
// product is never stored.
inline Columns LoadColumns(const Matrix4x4f& m)
{
    return {_mm_loadu_ps(m.data + 0), _mm_loadu_ps(m.data + 4), _mm_loadu_ps(m.data + 8), _mm_loadu_ps(m.data + 12)};
}

inline Columns ScaledColumns(const Columns& c, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    return {_mm_mul_ps(c.c0, s), _mm_mul_ps(c.c1, s), _mm_mul_ps(c.c2, s), c.c3};
}

// c0 x + c1 y + c2 z of the three floats at in (any alignment), summed in the scalar order.
inline __m128 Combine(const Columns& c, const uint8_t* in)
{
    // Each float read on its own, straight into its lanes.
    float x, y, z;
    std::memcpy(&x, in, sizeof(x));
    std::memcpy(&y, in + 4, sizeof(y));
    std::memcpy(&z, in + 8, sizeof(z));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(c.c0, _mm_set1_ps(x)), _mm_mul_ps(c.c1, _mm_set1_ps(y)));
    return _mm_add_ps(sum, _mm_mul_ps(c.c2, _mm_set1_ps(z)));
}

// Three floats of value at out. With Wide, a part of the same vertex follows and is written
// after, so one 16-byte store may cover its first four bytes.
template <bool Wide>
inline uint8_t* Store3(uint8_t* out, __m128 value)
{
    if constexpr (Wide) {
        _mm_storeu_ps(reinterpret_cast<float*>(out), value);
    } else {
        float lanes[4];
        _mm_storeu_ps(lanes, value);
        std::memcpy(out, lanes, 12);
    }
    return out + 12;
}

inline const uint8_t* Bytes(const CompactVertexSource& source) { return static_cast<const uint8_t*>(source.data); }

// The direction columns: the point columns divided by the first column's length (unless that is
// too short to divide by).
Columns DirectionColumns(const Matrix4x4f& matrix, const Columns& point)
{
    const float length = std::sqrt(matrix.data[0] * matrix.data[0] + matrix.data[1] * matrix.data[1] +
                                   matrix.data[2] * matrix.data[2]);
    return ScaledColumns(point, length > MinimumCompactColumnLength ? 1.0f / length : 1.0f);
}

template <uint32_t Parts>
void TransformRun(uint8_t*& out, const Matrix4x4f& matrix, uint32_t count, const CompactVertexSources& sources)
{
    constexpr bool Normals = (Parts & HasNormals) != 0;
    constexpr bool Tangents = (Parts & HasTangents) != 0;
    // Whether anything follows the position, and the normal, within a vertex.
    constexpr bool AfterPosition = Parts != 0;
    constexpr bool AfterNormal = (Parts & ~HasNormals) != 0;
    const Columns point = LoadColumns(matrix);
    Columns direction{};
    if constexpr (Normals || Tangents)
        direction = DirectionColumns(matrix, point);
    const uint8_t* position = Bytes(sources.positions);
    const uint8_t* normal = Bytes(sources.normals);
    const uint8_t* color = Bytes(sources.colors);
    const uint8_t* uv0 = Bytes(sources.texCoords0);
    const uint8_t* uv1 = Bytes(sources.texCoords1);
    const uint8_t* tangent = Bytes(sources.tangents);
    // Copied out: the stores below could otherwise be the sources' strides for all the compiler
    // knows, and it would read them again for every vertex.
    const uint32_t positionStride = sources.positions.stride;
    const uint32_t normalStride = sources.normals.stride;
    const uint32_t colorStride = sources.colors.stride;
    const uint32_t uv0Stride = sources.texCoords0.stride;
    const uint32_t uv1Stride = sources.texCoords1.stride;
    const uint32_t tangentStride = sources.tangents.stride;
    uint8_t* cursor = out;
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        cursor = Store3<AfterPosition>(cursor, _mm_add_ps(Combine(point, position), point.c3));
        position += positionStride;
        if constexpr (Normals) {
            cursor = Store3<AfterNormal>(cursor, Combine(direction, normal));
            normal += normalStride;
        }
        if constexpr ((Parts & HasColors) != 0) {
            std::memcpy(cursor, color, ColorBytes);
            cursor += ColorBytes;
            color += colorStride;
        }
        if constexpr ((Parts & HasTexCoords0) != 0) {
            std::memcpy(cursor, uv0, TexCoordBytes);
            cursor += TexCoordBytes;
            uv0 += uv0Stride;
        }
        if constexpr ((Parts & HasTexCoords1) != 0) {
            std::memcpy(cursor, uv1, TexCoordBytes);
            cursor += TexCoordBytes;
            uv1 += uv1Stride;
        }
        if constexpr (Tangents) {
            // The w (handedness) follows the direction, so it is written over the fourth lane.
            cursor = Store3<true>(cursor, Combine(direction, tangent));
            std::memcpy(cursor, tangent + 12, 4);
            cursor += 4;
            tangent += tangentStride;
        }
    }
    out = cursor;
}

template <uint32_t... Parts>
constexpr auto MakeRunTable(std::integer_sequence<uint32_t, Parts...>)
{
    return std::array<CompactVertexTransform, sizeof...(Parts)>{&TransformRun<Parts>...};
}

constexpr auto RunTable = MakeRunTable(std::make_integer_sequence<uint32_t, PartCombinations>{});

uint32_t PartsOf(const CompactVertexSources& sources)
{
    return (sources.normals.data != nullptr ? HasNormals : 0) | (sources.colors.data != nullptr ? HasColors : 0) |
           (sources.texCoords0.data != nullptr ? HasTexCoords0 : 0) |
           (sources.texCoords1.data != nullptr ? HasTexCoords1 : 0) |
           (sources.tangents.data != nullptr ? HasTangents : 0);
}

}  // namespace

uint32_t CompactVertexStride(const CompactVertexSources& sources)
{
    uint32_t stride = PositionBytes;
    stride += sources.normals.data != nullptr ? NormalBytes : 0;
    stride += sources.colors.data != nullptr ? ColorBytes : 0;
    stride += sources.texCoords0.data != nullptr ? TexCoordBytes : 0;
    stride += sources.texCoords1.data != nullptr ? TexCoordBytes : 0;
    stride += sources.tangents.data != nullptr ? TangentBytes : 0;
    return stride;
}

CompactVertexTransform SelectCompactVertexTransform(const CompactVertexSources& sources)
{
    return sources.positions.data != nullptr ? RunTable[PartsOf(sources)] : nullptr;
}

void TransformVerticesCompact(uint8_t*& out, const Matrix4x4f& matrix, uint32_t count,
                              const CompactVertexSources& sources)
{
    if (const CompactVertexTransform transform = SelectCompactVertexTransform(sources))
        transform(out, matrix, count, sources);
}
