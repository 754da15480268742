#include "modules/terrain/data/patch_error_scan.h"

#include <immintrin.h>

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
void InterpolateGridRow(const int16_t* row, int32_t s, int32_t count, float* out, const float* lower, float* delta)
{
    const float inverseS = 1.0f / float(s);
    int32_t z0 = 0;
    // Each vector of the row also gives its difference from the row below, when asked.
    auto store = [&](int32_t at, __m128 values) {
        _mm_storeu_ps(out + at, values);
        if (delta != nullptr)
            _mm_storeu_ps(delta + at, _mm_sub_ps(values, _mm_loadu_ps(lower + at)));
    };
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
                store(z0 + 4 * part, _mm_shuffle_ps(evens, evens, _MM_SHUFFLE(3, 1, 2, 0)));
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
                store(z0 + b, _mm_add_ps(start, _mm_mul_ps(stepVector, _mm_set1_ps(float(b)))));
        }
    }
    for (; z0 + s < count; z0 += s) {
        const float c0 = float(row[z0]);
        const float step = (float(row[z0 + s]) - c0) * inverseS;
        for (int32_t b = 0; b < s; ++b) {
            out[z0 + b] = c0 + step * float(b);
            if (delta != nullptr)
                delta[z0 + b] = out[z0 + b] - lower[z0 + b];
        }
    }
    out[count - 1] = float(row[count - 1]);
    if (delta != nullptr)
        delta[count - 1] = out[count - 1] - lower[count - 1];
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

// The same fold eight samples to an operation, on processors with AVX2.
__attribute__((target("avx2"))) void FoldRowErrorsWide(const int16_t* row, const int16_t* next, const float* lower,
                                                       const float* delta, float t, float tNext, float* largest,
                                                       int32_t count)
{
    int32_t j = 0;
    const __m256 weight = _mm256_set1_ps(t);
    const __m256 nextWeight = _mm256_set1_ps(tNext);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (; j + 8 <= count; j += 8) {
        const __m256 lowerValues = _mm256_loadu_ps(lower + j);
        const __m256 deltaValues = _mm256_loadu_ps(delta + j);
        const __m256 samples =
            _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j))));
        __m256 difference = _mm256_and_ps(
            _mm256_sub_ps(samples, _mm256_add_ps(lowerValues, _mm256_mul_ps(weight, deltaValues))), magnitude);
        if (next != nullptr) {
            const __m256 nextSamples =
                _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next + j))));
            difference = _mm256_max_ps(
                difference,
                _mm256_and_ps(_mm256_sub_ps(nextSamples, _mm256_add_ps(lowerValues, _mm256_mul_ps(nextWeight, deltaValues))),
                              magnitude));
        }
        _mm256_storeu_ps(largest + j, _mm256_max_ps(difference, _mm256_loadu_ps(largest + j)));
    }
    for (; j < count; ++j) {
        float difference = std::fabs(float(row[j]) - (lower[j] + t * delta[j]));
        if (next != nullptr)
            difference = std::max(difference, std::fabs(float(next[j]) - (lower[j] + tNext * delta[j])));
        largest[j] = std::max(largest[j], difference);
    }
}

using FoldFunction = void (*)(const int16_t*, const int16_t*, const float*, const float*, float, float, float*, int32_t);

FoldFunction ChooseFold()
{
    static const FoldFunction chosen = __builtin_cpu_supports("avx2") ? &FoldRowErrorsWide : &FoldRowErrors;
    return chosen;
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

namespace {

// One level's part of a sweep: its block, its row buffers and where its patch row stands.
struct LevelSweep {
    int32_t s = 1;
    int32_t patchSpan = 16;
    int32_t patchesPerSide = 1;
    PatchBlock block;
    int32_t xBegin = 0;  // first and last sample row of the block
    int32_t xEnd = 0;
    int32_t zBegin = 0;
    int32_t count = 0;  // samples of a row in the block
    float* out = nullptr;
    // The running column errors of the current patch row; the lower and upper grid rows'
    // surfaces of the current cell and their difference.
    float* largest = nullptr;
    float* lower = nullptr;
    float* upper = nullptr;
    float* delta = nullptr;

    void FinishPatchRow(int32_t px, float normaliser)
    {
        for (int32_t pz = block.pzFirst; pz <= block.pzLast; ++pz) {
            const float* segment = largest + patchSpan * (pz - block.pzFirst);
            out[int64_t(pz) * patchesPerSide + px] = LargestOf(segment, patchSpan + 1) / normaliser;
        }
        std::fill(largest, largest + count, 0.0f);
    }
};

// The level-0 bounds' part of a sweep: the lowest and highest sample of every column of the
// current patch row.
struct BoundsSweep {
    PatchBlock block;
    int32_t patchesPerSide = 1;
    int32_t xBegin = 0;
    int32_t xEnd = 0;
    int32_t zBegin = 0;
    int32_t count = 0;
    float* out = nullptr;
    int16_t* low = nullptr;
    int16_t* high = nullptr;

    void Start(const int16_t* row)
    {
        std::copy(row, row + count, low);
        std::copy(row, row + count, high);
    }
    void Fold(const int16_t* row)
    {
        for (int32_t j = 0; j < count; ++j) {
            low[j] = std::min(low[j], row[j]);
            high[j] = std::max(high[j], row[j]);
        }
    }
    void FinishPatchRow(int32_t px, float normaliser)
    {
        for (int32_t pz = block.pzFirst; pz <= block.pzLast; ++pz) {
            const int32_t begin = CellsPerPatch * (pz - block.pzFirst);
            const int16_t lowest = *std::min_element(low + begin, low + begin + CellsPerPatch + 1);
            const int16_t highest = *std::max_element(high + begin, high + begin + CellsPerPatch + 1);
            const int64_t index = int64_t(pz) * patchesPerSide + px;
            out[2 * index] = float(lowest) / normaliser;
            out[2 * index + 1] = float(highest) / normaliser;
        }
    }
    void Take(int32_t x, const int16_t* row, float normaliser)
    {
        const int32_t offset = x - xBegin;
        if (offset % CellsPerPatch != 0) {
            Fold(row);
            return;
        }
        // A row between two patch rows belongs to both.
        if (offset != 0) {
            Fold(row);
            FinishPatchRow(block.pxFirst + offset / CellsPerPatch - 1, normaliser);
        }
        if (x != xEnd)
            Start(row);
    }
};

}  // namespace

bool ScanPatches(const int16_t* samples, int32_t rowLength, const LevelBlock* levels, int32_t levelCount,
                 const LevelBlock* levelZeroBounds, float normaliser)
{
    DynamicArray<LevelSweep> sweeps(LabelTempThread);
    uint64_t floats = 0;
    for (int32_t i = 0; i < levelCount; ++i) {
        const LevelBlock& request = levels[i];
        if (request.block.Empty() || request.level < 1)
            continue;
        LevelSweep sweep;
        sweep.s = 1 << request.level;
        sweep.patchSpan = CellsPerPatch * sweep.s;
        sweep.patchesPerSide = request.patchesPerSide;
        sweep.block = request.block;
        sweep.xBegin = sweep.patchSpan * request.block.pxFirst;
        sweep.xEnd = sweep.patchSpan * (request.block.pxLast + 1);
        sweep.zBegin = sweep.patchSpan * request.block.pzFirst;
        sweep.count = sweep.patchSpan * (request.block.pzLast - request.block.pzFirst + 1) + 1;
        sweep.out = request.out;
        floats += 4 * uint64_t(sweep.count);
        if (!sweeps.PushBack(sweep))
            return false;
    }
    BoundsSweep bounds;
    const bool withBounds = levelZeroBounds != nullptr && !levelZeroBounds->block.Empty();
    if (withBounds) {
        bounds.block = levelZeroBounds->block;
        bounds.patchesPerSide = levelZeroBounds->patchesPerSide;
        bounds.xBegin = CellsPerPatch * bounds.block.pxFirst;
        bounds.xEnd = CellsPerPatch * (bounds.block.pxLast + 1);
        bounds.zBegin = CellsPerPatch * bounds.block.pzFirst;
        bounds.count = CellsPerPatch * (bounds.block.pzLast - bounds.block.pzFirst + 1) + 1;
        bounds.out = levelZeroBounds->out;
    }
    if (sweeps.Empty() && !withBounds)
        return true;
    DynamicArray<float> buffer(LabelTempThread);
    DynamicArray<int16_t> columns(LabelTempThread);
    if (floats > UINT32_MAX || !buffer.ResizeZeroFilled(uint32_t(floats), LabelTempThread) ||
        !columns.Resize(2 * uint32_t(bounds.count)))
        return false;
    bounds.low = columns.Data();
    bounds.high = bounds.low + bounds.count;
    float* next = buffer.Data();
    int32_t xFirst = withBounds ? bounds.xBegin : INT32_MAX, xLast = withBounds ? bounds.xEnd : 0;
    for (LevelSweep& sweep : sweeps) {
        sweep.largest = next;
        sweep.lower = next + sweep.count;
        sweep.upper = next + 2 * sweep.count;
        sweep.delta = next + 3 * sweep.count;
        next += 4 * sweep.count;
        xFirst = std::min(xFirst, sweep.xBegin);
        xLast = std::max(xLast, sweep.xEnd);
    }
    const FoldFunction fold = ChooseFold();

    // Every level takes each pair of sample rows in turn, so a row is read from memory once for
    // all. Blocks start on multiples of 16 and levels step by even s, so the two rows of a pair
    // at an even x lie in one cell.
    for (int32_t x = xFirst; x <= xLast; x += 2) {
        if (withBounds && x >= bounds.xBegin && x <= bounds.xEnd) {
            bounds.Take(x, samples + int64_t(x) * rowLength + bounds.zBegin, normaliser);
            if (x + 1 <= bounds.xEnd)
                bounds.Take(x + 1, samples + int64_t(x + 1) * rowLength + bounds.zBegin, normaliser);
        }
        for (LevelSweep& sweep : sweeps) {
            if (x < sweep.xBegin || x > sweep.xEnd)
                continue;
            const int16_t* row = samples + int64_t(x) * rowLength + sweep.zBegin;
            const int16_t* next = row + rowLength;
            const int32_t offset = x - sweep.xBegin;
            const int32_t a = offset & (sweep.s - 1);
            const float inverseS = 1.0f / float(sweep.s);
            if (a != 0) {
                fold(row, next, sweep.lower, sweep.delta, float(a) * inverseS, float(a + 1) * inverseS, sweep.largest,
                     sweep.count);
                continue;
            }
            // A grid row: the far row of a patch row ends it; any row before the block's end
            // starts a cell, whose upper grid row is read ahead.
            if (offset != 0 && offset % sweep.patchSpan == 0) {
                fold(row, nullptr, sweep.upper, sweep.delta, 0.0f, 0.0f, sweep.largest, sweep.count);
                sweep.FinishPatchRow(sweep.block.pxFirst + offset / sweep.patchSpan - 1, normaliser);
            }
            if (x == sweep.xEnd)
                continue;
            if (offset == 0)
                InterpolateGridRow(row, sweep.s, sweep.count, sweep.upper, nullptr, nullptr);
            std::swap(sweep.lower, sweep.upper);
            InterpolateGridRow(row + int64_t(sweep.s) * rowLength, sweep.s, sweep.count, sweep.upper, sweep.lower,
                               sweep.delta);
            fold(row, next, sweep.lower, sweep.delta, 0.0f, inverseS, sweep.largest, sweep.count);
        }
    }
    return true;
}
