#include "modules/terrain/data/patch_error_scan.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "core/containers/dynamic_array.h"

namespace {

constexpr int32_t CellsPerPatch = 16;

// Samples along z scanned together: the four row buffers of a chunk stay in the first-level
// cache. A multiple of every level's step s.
constexpr int32_t ChunkSamples = 2048;

// The samples of one row along z, as floats, interpolated linearly between the level's grid
// points (every s samples): the surface of the cells on that row's grid line. The values are
// exact (16-bit differences times at most 9-bit fractions of a power of two), so the vector
// forms below give the same floats as the plain one.
void InterpolateGridRow(const int16_t* row, int32_t s, int32_t count, float* out)
{
    const float inverseS = 1.0f / float(s);
    int32_t z0 = 0;
    if (s == 2) {
        // Eight at a time: the samples at even offsets, the means of their neighbours between.
        for (; z0 + 10 <= count; z0 += 8) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + z0));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + z0 + 2));
            const __m128 half = _mm_set1_ps(0.5f);
            for (int32_t part = 0; part < 2; ++part) {
                const __m128i h = part == 0 ? _mm_unpacklo_epi16(here, here) : _mm_unpackhi_epi16(here, here);
                const __m128i n = part == 0 ? _mm_unpacklo_epi16(next, next) : _mm_unpackhi_epi16(next, next);
                const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(h, 16));
                const __m128 m = _mm_mul_ps(_mm_add_ps(a, _mm_cvtepi32_ps(_mm_srai_epi32(n, 16))), half);
                const __m128 evens = _mm_shuffle_ps(a, m, _MM_SHUFFLE(2, 0, 2, 0));
                _mm_storeu_ps(out + z0 + 4 * part, _mm_shuffle_ps(evens, evens, _MM_SHUFFLE(3, 1, 2, 0)));
            }
        }
    } else if (s >= 4) {
        const __m128 offsets = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        for (; z0 + s < count; z0 += s) {
            const float c0 = float(row[z0]);
            const float step = (float(row[z0 + s]) - c0) * inverseS;
            const __m128 stepVector = _mm_set1_ps(step);
            const __m128 start = _mm_add_ps(_mm_set1_ps(c0), _mm_mul_ps(stepVector, offsets));
            for (int32_t b = 0; b < s; b += 4)
                _mm_storeu_ps(out + z0 + b, _mm_add_ps(start, _mm_mul_ps(stepVector, _mm_set1_ps(float(b)))));
        }
    }
    for (; z0 + s < count; z0 += s) {
        const float c0 = float(row[z0]);
        const float step = (float(row[z0 + s]) - c0) * inverseS;
        for (int32_t b = 0; b < s; ++b)
            out[z0 + b] = c0 + step * float(b);
    }
    out[count - 1] = float(row[count - 1]);
}

// The absolute differences of eight samples from their surface lower + t * delta.
inline void EightDifferences(const int16_t* row, const float* lower, const float* delta, __m128 t, __m128& first,
                             __m128& second)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    // Sign-extends the eight 16-bit samples into two groups of four 32-bit integers.
    const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
    const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(packed, packed), 16));
    const __m128 surface0 = _mm_add_ps(_mm_loadu_ps(lower), _mm_mul_ps(t, _mm_loadu_ps(delta)));
    const __m128 surface1 = _mm_add_ps(_mm_loadu_ps(lower + 4), _mm_mul_ps(t, _mm_loadu_ps(delta + 4)));
    first = _mm_and_ps(_mm_sub_ps(low, surface0), magnitude);
    second = _mm_and_ps(_mm_sub_ps(high, surface1), magnitude);
}

// largest[j] = max(largest[j], |row[j] - (lower[j] + t * delta[j])|) for j in 0..count-1, for
// one row (next null) or for two rows at once, the second at weight tNext.
void FoldRowErrors(const int16_t* row, const int16_t* next, const float* lower, const float* delta, float t,
                   float tNext, float* largest, int32_t count)
{
    int32_t j = 0;
    const __m128 weight = _mm_set1_ps(t);
    const __m128 nextWeight = _mm_set1_ps(tNext);
    for (; j + 8 <= count; j += 8) {
        __m128 first, second;
        EightDifferences(row + j, lower + j, delta + j, weight, first, second);
        if (next != nullptr) {
            __m128 nextFirst, nextSecond;
            EightDifferences(next + j, lower + j, delta + j, nextWeight, nextFirst, nextSecond);
            first = _mm_max_ps(first, nextFirst);
            second = _mm_max_ps(second, nextSecond);
        }
        _mm_storeu_ps(largest + j, _mm_max_ps(first, _mm_loadu_ps(largest + j)));
        _mm_storeu_ps(largest + j + 4, _mm_max_ps(second, _mm_loadu_ps(largest + j + 4)));
    }
    for (; j < count; ++j) {
        float difference = std::fabs(float(row[j]) - (lower[j] + t * delta[j]));
        if (next != nullptr)
            difference = std::max(difference, std::fabs(float(next[j]) - (lower[j] + tNext * delta[j])));
        largest[j] = std::max(largest[j], difference);
    }
}

float LargestOf(const float* values, int32_t count)
{
    int32_t j = 0;
    __m128 running = _mm_setzero_ps();
    for (; j + 4 <= count; j += 4)
        running = _mm_max_ps(running, _mm_loadu_ps(values + j));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, running);
    float largest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; j < count; ++j)
        largest = std::max(largest, values[j]);
    return largest;
}

}  // namespace

bool ScanPatchErrors(const int16_t* samples, int32_t rowLength, int32_t level, int32_t patchesPerSide,
                     const PatchBlock& block, float normaliser, float* out)
{
    if (block.Empty())
        return true;
    const int32_t s = 1 << level;
    const int32_t patchSpan = CellsPerPatch * s;
    const int32_t zBegin = patchSpan * block.pzFirst;
    const int32_t count = patchSpan * (block.pzLast - block.pzFirst + 1) + 1;
    // The running column errors of one patch row, then the lower and upper grid rows' surfaces
    // and their difference over one chunk.
    DynamicArray<float> buffer(LabelTempThread);
    const int32_t chunkLength = std::min(ChunkSamples, count - 1) + 1;
    if (!buffer.Resize(uint32_t(count + 3 * chunkLength)))
        return false;
    float* largest = buffer.Data();
    float* lower = largest + count;
    float* upper = lower + chunkLength;
    float* delta = upper + chunkLength;
    const float inverseS = 1.0f / float(s);

    for (int32_t px = block.pxFirst; px <= block.pxLast; ++px) {
        std::fill(largest, largest + count, 0.0f);
        const int32_t xStart = patchSpan * px;
        // Chunks share their edge sample, so every chunk starts and ends on a grid point.
        for (int32_t chunk = 0; chunk < count - 1; chunk += ChunkSamples) {
            const int32_t length = std::min(ChunkSamples, count - 1 - chunk) + 1;
            const int16_t* chunkSamples = samples + zBegin + chunk;
            InterpolateGridRow(chunkSamples + int64_t(xStart) * rowLength, s, length, upper);
            for (int32_t cell = 0; cell < CellsPerPatch; ++cell) {
                const int32_t x0 = xStart + cell * s;
                std::swap(lower, upper);
                InterpolateGridRow(chunkSamples + int64_t(x0 + s) * rowLength, s, length, upper);
                for (int32_t j = 0; j < length; ++j)
                    delta[j] = upper[j] - lower[j];
                // The grid row between two cells lies on both their surfaces: it is scanned
                // once, with the cell after it, except the patch's far row.
                const int32_t lastA = cell == CellsPerPatch - 1 ? s : s - 1;
                for (int32_t a = 0; a <= lastA; a += 2) {
                    const int16_t* row = chunkSamples + int64_t(x0 + a) * rowLength;
                    const int16_t* next = a + 1 <= lastA ? row + rowLength : nullptr;
                    FoldRowErrors(row, next, lower, delta, float(a) * inverseS, float(a + 1) * inverseS,
                                  largest + chunk, length);
                }
            }
        }
        for (int32_t pz = block.pzFirst; pz <= block.pzLast; ++pz) {
            const float* segment = largest + patchSpan * (pz - block.pzFirst);
            out[int64_t(pz) * patchesPerSide + px] = LargestOf(segment, patchSpan + 1) / normaliser;
        }
    }
    return true;
}

bool ScanLevelZeroBounds(const int16_t* samples, int32_t rowLength, int32_t patchesPerSide, const PatchBlock& block,
                         float normaliser, float* bounds)
{
    if (block.Empty())
        return true;
    const int32_t zBegin = CellsPerPatch * block.pzFirst;
    const int32_t count = CellsPerPatch * (block.pzLast - block.pzFirst + 1) + 1;
    DynamicArray<int16_t> columns(LabelTempThread);
    if (!columns.Resize(2 * uint32_t(count)))
        return false;
    int16_t* low = columns.Data();
    int16_t* high = low + count;
    for (int32_t px = block.pxFirst; px <= block.pxLast; ++px) {
        const int16_t* first = samples + int64_t(CellsPerPatch * px) * rowLength + zBegin;
        std::copy(first, first + count, low);
        std::copy(first, first + count, high);
        for (int32_t a = 1; a <= CellsPerPatch; ++a) {
            const int16_t* row = first + int64_t(a) * rowLength;
            for (int32_t j = 0; j < count; ++j) {
                low[j] = std::min(low[j], row[j]);
                high[j] = std::max(high[j], row[j]);
            }
        }
        for (int32_t pz = block.pzFirst; pz <= block.pzLast; ++pz) {
            const int32_t begin = CellsPerPatch * (pz - block.pzFirst);
            const int16_t lowest = *std::min_element(low + begin, low + begin + CellsPerPatch + 1);
            const int16_t highest = *std::max_element(high + begin, high + begin + CellsPerPatch + 1);
            const int64_t index = int64_t(pz) * patchesPerSide + px;
            bounds[2 * index] = float(lowest) / normaliser;
            bounds[2 * index + 1] = float(highest) / normaliser;
        }
    }
    return true;
}
