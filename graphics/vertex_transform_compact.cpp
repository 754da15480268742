#include "graphics/vertex_transform_compact.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t PositionBytes = 12;
constexpr uint32_t NormalBytes = 12;
constexpr uint32_t ColorBytes = 4;
constexpr uint32_t TexCoordBytes = 8;
constexpr uint32_t TangentBytes = 16;

struct Columns {
    __m128 c0, c1, c2, c3;
};

Columns LoadColumns(const Matrix4x4f& m, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    const auto column = [&](int c) { return _mm_setr_ps(m.Get(0, c), m.Get(1, c), m.Get(2, c), 0.0f); };
    return {_mm_mul_ps(column(0), s), _mm_mul_ps(column(1), s), _mm_mul_ps(column(2), s), column(3)};
}

// c0 x + c1 y + c2 z of the three floats at in (any alignment), summed in the scalar order.
inline __m128 Combine(const Columns& c, const uint8_t* in)
{
    float v[3];
    std::memcpy(v, in, sizeof(v));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(c.c0, _mm_set1_ps(v[0])), _mm_mul_ps(c.c1, _mm_set1_ps(v[1])));
    return _mm_add_ps(sum, _mm_mul_ps(c.c2, _mm_set1_ps(v[2])));
}

inline uint8_t* Store3(uint8_t* out, __m128 value)
{
    float lanes[4];
    _mm_storeu_ps(lanes, value);
    std::memcpy(out, lanes, 12);
    return out + 12;
}

inline const uint8_t* Bytes(const CompactVertexSource& source) { return static_cast<const uint8_t*>(source.data); }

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

void TransformVerticesCompact(uint8_t*& out, const Matrix4x4f& matrix, uint32_t count,
                              const CompactVertexSources& sources)
{
    const uint8_t* position = Bytes(sources.positions);
    if (position == nullptr)
        return;
    const float length = std::sqrt(matrix.data[0] * matrix.data[0] + matrix.data[1] * matrix.data[1] +
                                   matrix.data[2] * matrix.data[2]);
    const float directionScale = length > MinimumCompactColumnLength ? 1.0f / length : 1.0f;
    const Columns point = LoadColumns(matrix, 1.0f);
    const Columns direction = LoadColumns(matrix, directionScale);
    const uint8_t* normal = Bytes(sources.normals);
    const uint8_t* color = Bytes(sources.colors);
    const uint8_t* uv0 = Bytes(sources.texCoords0);
    const uint8_t* uv1 = Bytes(sources.texCoords1);
    const uint8_t* tangent = Bytes(sources.tangents);
    uint8_t* cursor = out;
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        cursor = Store3(cursor, _mm_add_ps(Combine(point, position), point.c3));
        position += sources.positions.stride;
        if (normal != nullptr) {
            cursor = Store3(cursor, Combine(direction, normal));
            normal += sources.normals.stride;
        }
        if (color != nullptr) {
            std::memcpy(cursor, color, ColorBytes);
            cursor += ColorBytes;
            color += sources.colors.stride;
        }
        if (uv0 != nullptr) {
            std::memcpy(cursor, uv0, TexCoordBytes);
            cursor += TexCoordBytes;
            uv0 += sources.texCoords0.stride;
        }
        if (uv1 != nullptr) {
            std::memcpy(cursor, uv1, TexCoordBytes);
            cursor += TexCoordBytes;
            uv1 += sources.texCoords1.stride;
        }
        if (tangent != nullptr) {
            cursor = Store3(cursor, Combine(direction, tangent));
            std::memcpy(cursor, tangent + 12, 4);
            cursor += 4;
            tangent += sources.tangents.stride;
        }
    }
    out = cursor;
}
