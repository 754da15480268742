// Batch transforms of point and direction arrays: four vectors per loop pass, then the
// remainder one by one. Each vector is x, y, z (12 bytes) at its stride; only those three
// floats are read and written, so the arrays may be packed and in may equal out.

#include <cstring>
#include <xmmintrin.h>

#include "math/matrix4x4.h"

namespace {

struct Columns {
    __m128 c0;
    __m128 c1;
    __m128 c2;
    __m128 c3;
};

Columns LoadColumns(const Matrix4x4f& m)
{
    return {_mm_loadu_ps(m.data + 0), _mm_loadu_ps(m.data + 4), _mm_loadu_ps(m.data + 8),
            _mm_loadu_ps(m.data + 12)};
}

// c0 x + c1 y + c2 z (+ c3 for points), all loads and stores of exactly three floats.
template <bool IsPoint>
inline void TransformOne(const Columns& m, const unsigned char* in, unsigned char* out)
{
    float v[3];
    std::memcpy(v, in, sizeof(v));
    __m128 sum = _mm_mul_ps(m.c0, _mm_set1_ps(v[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(m.c1, _mm_set1_ps(v[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(m.c2, _mm_set1_ps(v[2])));
    if constexpr (IsPoint)
        sum = _mm_add_ps(sum, m.c3);
    float result[4];
    _mm_storeu_ps(result, sum);
    std::memcpy(out, result, sizeof(float) * 3);
}

template <bool IsPoint>
void TransformArray(const Matrix4x4f& matrix, const void* in, size_t inStride, void* out, size_t outStride,
                    size_t count)
{
    const Columns m = LoadColumns(matrix);
    const auto* source = static_cast<const unsigned char*>(in);
    auto* destination = static_cast<unsigned char*>(out);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        TransformOne<IsPoint>(m, source, destination);
        TransformOne<IsPoint>(m, source + inStride, destination + outStride);
        TransformOne<IsPoint>(m, source + 2 * inStride, destination + 2 * outStride);
        TransformOne<IsPoint>(m, source + 3 * inStride, destination + 3 * outStride);
        source += 4 * inStride;
        destination += 4 * outStride;
    }
    for (; i < count; ++i) {
        TransformOne<IsPoint>(m, source, destination);
        source += inStride;
        destination += outStride;
    }
}

}  // namespace

void Matrix4x4f::TransformDirections(const Vector3f* in, Vector3f* out, size_t count) const
{
    TransformArray<false>(*this, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void Matrix4x4f::TransformDirectionsStrided(const void* in, size_t inStride, void* out, size_t outStride,
                                            size_t count) const
{
    TransformArray<false>(*this, in, inStride, out, outStride, count);
}

void Matrix4x4f::TransformPointsStrided(const void* in, size_t inStride, void* out, size_t outStride,
                                        size_t count) const
{
    TransformArray<true>(*this, in, inStride, out, outStride, count);
}
