#include "modules/physics3d/cloth_normals.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t LaneGroup = 4;
// Entries this far apart in a list rarely share a corner (measured on a grid: 4 beats both the
// list's order and longer strides, which lose the cache).
constexpr uint32_t EntryStride = 4;
static_assert(sizeof(Vector3f) == 3 * sizeof(float), "the positions are read as packed floats");

__m128 LoadPosition(const Vector3f* positions, uint16_t k)
{
    return _mm_loadu_ps(&positions[k].x);
}

// The unnormalised normal of triangle (a, b, c), its fourth lane cleared: a loaded position's
// fourth lane is the next particle's x (or the slack).
__m128 FaceNormal(__m128 a, __m128 b, __m128 c)
{
    const __m128 e1 = _mm_sub_ps(b, a), e2 = _mm_sub_ps(c, a);
    // (e1 * e2.yzx - e1.yzx * e2) is the cross product in the order z, x, y.
    const __m128 e1Rotated = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 e2Rotated = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 zxy = _mm_sub_ps(_mm_mul_ps(e1, e2Rotated), _mm_mul_ps(e1Rotated, e2));
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(_mm_shuffle_ps(zxy, zxy, _MM_SHUFFLE(3, 0, 2, 1)), xyz);
}

void AddTo(ClothNormalSum* sums, uint16_t k, __m128 n)
{
    float* sum = sums[k].lanes;
    _mm_store_ps(sum, _mm_add_ps(_mm_load_ps(sum), n));
}

// The scalar form, for the particles past the last whole group and for groups whose squared
// lengths the estimate cannot take (zero, below the normal range, not finite).
void NormalizeOne(const ClothNormalSum& sum, Vector3f& normal)
{
    normal = Vector3f{sum.lanes[0], sum.lanes[1], sum.lanes[2]};
    const float length = Magnitude(normal);
    if (length > 0.0f)
        normal *= 1.0f / length;
}

}  // namespace

void PairClothTriangles(const uint16_t* corners, uint32_t cornerCount, uint32_t particleCount,
                        ClothNormalTriangles& out)
{
    out.quads.Resize(0);
    out.singles.Resize(0);
    const auto inRange = [&](uint32_t t) {
        return corners[t] < particleCount && corners[t + 1] < particleCount && corners[t + 2] < particleCount;
    };
    for (uint32_t t = 0; t + 3 <= cornerCount;) {
        if (!inRange(t)) {
            t += 3;
            continue;
        }
        bool paired = false;
        if (t + 6 <= cornerCount && inRange(t + 3)) {
            // The first triangle turned to (x, u, v) and the second to (y, v, u), when the two
            // run along one edge in opposite directions.
            for (uint32_t r = 0; r < 3 && !paired; ++r) {
                const uint16_t x = corners[t + r], u = corners[t + (r + 1) % 3], v = corners[t + (r + 2) % 3];
                for (uint32_t s = 0; s < 3 && !paired; ++s) {
                    const uint16_t y = corners[t + 3 + s];
                    if (corners[t + 3 + (s + 1) % 3] == v && corners[t + 3 + (s + 2) % 3] == u) {
                        for (uint16_t k : {x, u, v, y})
                            out.quads.PushBack(k);
                        paired = true;
                    }
                }
            }
        }
        if (paired) {
            t += 6;
            continue;
        }
        for (uint32_t j = 0; j < 3; ++j)
            out.singles.PushBack(corners[t + j]);
        t += 3;
    }
}

void ComputeClothNormals(const Vector3f* positions, uint32_t count, const ClothNormalTriangles& triangles,
                         ClothNormalSum* sums, Vector3f* normals)
{
    std::memset(static_cast<void*>(sums), 0, sizeof(ClothNormalSum) * count);
    // Neighbouring entries of a list share corners, and adding into a sum the previous entry
    // has just stored waits for that store: the entries are taken EntryStride apart, so that
    // the sums in flight are independent.
    const uint16_t* quads = triangles.quads.begin();
    const uint32_t quadCount = triangles.quads.Size() / 4;
    for (uint32_t start = 0; start < EntryStride; ++start)
        for (uint32_t q = start; q < quadCount; q += EntryStride) {
            const uint16_t* corner = quads + 4 * q;
            const __m128 px = LoadPosition(positions, corner[0]), pu = LoadPosition(positions, corner[1]);
            const __m128 pv = LoadPosition(positions, corner[2]), py = LoadPosition(positions, corner[3]);
            const __m128 first = FaceNormal(px, pu, pv), second = FaceNormal(py, pv, pu);
            const __m128 both = _mm_add_ps(first, second);
            AddTo(sums, corner[0], first);
            AddTo(sums, corner[3], second);
            AddTo(sums, corner[1], both);
            AddTo(sums, corner[2], both);
        }
    const uint16_t* singles = triangles.singles.begin();
    const uint32_t singleCount = triangles.singles.Size() / 3;
    for (uint32_t start = 0; start < EntryStride; ++start)
        for (uint32_t t = start; t < singleCount; t += EntryStride) {
            const uint16_t* corner = singles + 3 * t;
            const __m128 n = FaceNormal(LoadPosition(positions, corner[0]), LoadPosition(positions, corner[1]),
                                        LoadPosition(positions, corner[2]));
            AddTo(sums, corner[0], n);
            AddTo(sums, corner[1], n);
            AddTo(sums, corner[2], n);
        }

    // One reciprocal square root estimate and one Newton step: y = r (1.5 - 0.5 x r r).
    const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
    const __m128 least = _mm_set1_ps(FLT_MIN), most = _mm_set1_ps(FLT_MAX);
    constexpr int AllLanes = 0xF;
    uint32_t k = 0;
    for (; k + LaneGroup <= count; k += LaneGroup) {
        const ClothNormalSum* s = sums + k;
        __m128 x = _mm_load_ps(s[0].lanes), y = _mm_load_ps(s[1].lanes), z = _mm_load_ps(s[2].lanes);
        __m128 w = _mm_load_ps(s[3].lanes);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(squared, least), _mm_cmple_ps(squared, most));
        if (_mm_movemask_ps(inRange) != AllLanes) {
            for (uint32_t j = 0; j < LaneGroup; ++j)
                NormalizeOne(s[j], normals[k + j]);
            continue;
        }
        __m128 r = _mm_rsqrt_ps(squared);
        r = _mm_mul_ps(r, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, squared), _mm_mul_ps(r, r))));
        x = _mm_mul_ps(x, r);
        y = _mm_mul_ps(y, r);
        z = _mm_mul_ps(z, r);
        w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        // Each 16-byte store spills one float into the next normal, which the next store
        // rewrites; the last of the group is stored in 8 and 4 bytes.
        float* out = &normals[k].x;
        _mm_storeu_ps(out, x);
        _mm_storeu_ps(out + 3, y);
        _mm_storeu_ps(out + 6, z);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 9), w);
        _mm_store_ss(out + 11, _mm_movehl_ps(w, w));
    }
    for (; k < count; ++k)
        NormalizeOne(sums[k], normals[k]);
}
