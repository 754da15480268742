#include "render/lighting/realtime/gi_input_image_steps.h"

#include <emmintrin.h>

#include <cstring>

#include "core/containers/dynamic_array.h"

void ARGBToRGBA(uint8_t* texels, int32_t width, int32_t height)
{
    const size_t count = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* texel = texels + i * 4;
        const uint8_t first = texel[0];
        texel[0] = texel[1];
        texel[1] = texel[2];
        texel[2] = texel[3];
        texel[3] = first;
    }
}

namespace {

constexpr size_t TexelBytes = 4;
constexpr int32_t GroupTexels = 4;

// The three source rows around the one being filled; null above the first and below the last.
struct RowWindow {
    const uint8_t* rows[3];
    const int32_t* charts[3];
};

// Each byte value over 255, as the per-channel float division gives it.
struct UnitTable {
    float values[256];
    constexpr UnitTable() : values{}
    {
        for (int32_t i = 0; i < 256; ++i)
            values[i] = float(i) / 255.0f;
    }
};
constexpr UnitTable Units;

// Lanes (r, g, b) scaled by the texel's coverage, with the coverage itself in lane 3: one
// neighbour's share of the weighted sums, made of the same division and product as a
// per-channel float sum, so that the result is the same to the bit.
inline __m128 CoverageWeighted(const uint8_t* texel)
{
    const __m128 coverage = _mm_set1_ps(Units.values[texel[3]]);
    const __m128 unit = _mm_setr_ps(Units.values[texel[0]], Units.values[texel[1]], Units.values[texel[2]], 1.0f);
    return _mm_mul_ps(unit, coverage);
}

// Fills uncovered texel x of the window's middle row into out, visiting neighbours row by row
// and left to right so that the float sums are made in one fixed order. Leaves out alone when
// too few neighbours are covered (out already holds the texel itself).
void FillTexel(const RowWindow& window, int32_t x, int32_t width, uint8_t* out)
{
    const int32_t first = x > 0 ? x - 1 : 0;
    const int32_t last = x + 1 < width ? x + 1 : width - 1;
    const int32_t chart = window.charts[1] != nullptr ? window.charts[1][x] : 0;
    __m128 sums = _mm_setzero_ps();
    int32_t covered = 0;
    for (int32_t r = 0; r < 3; ++r) {
        const uint8_t* row = window.rows[r];
        if (row == nullptr)
            continue;
        const int32_t* charts = window.charts[r];
        for (int32_t nx = first; nx <= last; ++nx) {
            const uint8_t* texel = row + size_t(nx) * TexelBytes;
            if (texel[3] == 0 || (charts != nullptr && charts[nx] != chart))
                continue;
            sums = _mm_add_ps(sums, CoverageWeighted(texel));
            ++covered;
        }
    }
    if (!(float(covered) > DilationFillThreshold))
        return;
    // (r, g, b) over the weight and the weight over the count, in one division.
    const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 weight = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 divisors =
        _mm_or_ps(_mm_and_ps(colourLanes, weight), _mm_andnot_ps(colourLanes, _mm_set1_ps(float(covered))));
    const __m128i values = _mm_cvttps_epi32(_mm_mul_ps(_mm_div_ps(sums, divisors), _mm_set1_ps(255.0f)));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
    const int32_t bytes = _mm_cvtsi128_si32(packed);
    std::memcpy(out, &bytes, TexelBytes);
}

// Bit i set when texel i of the four at texels has coverage 0.
inline int32_t UncoveredMask(const uint8_t* texels)
{
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    const __m128i alpha = _mm_and_si128(group, _mm_set1_epi32(int32_t(0xFF000000u)));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())));
}

void DilateRow(const RowWindow& window, uint8_t* target, int32_t width)
{
    const uint8_t* source = window.rows[1];
    int32_t x = 0;
    // Whole groups are copied first, and only their uncovered texels gathered.
    for (; x + GroupTexels <= width; x += GroupTexels) {
        const uint8_t* group = source + size_t(x) * TexelBytes;
        uint8_t* out = target + size_t(x) * TexelBytes;
        std::memcpy(out, group, GroupTexels * TexelBytes);
        for (int32_t mask = UncoveredMask(group); mask != 0; mask &= mask - 1) {
            const int32_t lane = __builtin_ctz(uint32_t(mask));
            FillTexel(window, x + lane, width, out + size_t(lane) * TexelBytes);
        }
    }
    for (; x < width; ++x) {
        uint8_t* out = target + size_t(x) * TexelBytes;
        std::memcpy(out, source + size_t(x) * TexelBytes, TexelBytes);
        if (out[3] == 0)
            FillTexel(window, x, width, out);
    }
}

// The floor of each 2 x 2 block's mean, four output texels at a time. Writing may go into the
// source itself: an output texel never lies past the first source texel still to be read.
void DownsampleInto(const uint8_t* source, uint8_t* target, int32_t width, int32_t height)
{
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = 0; y < outHeight; ++y) {
        const uint8_t* top = source + size_t(2 * y) * size_t(width) * TexelBytes;
        const uint8_t* bottom = top + size_t(width) * TexelBytes;
        uint8_t* out = target + size_t(y) * size_t(outWidth) * TexelBytes;
        int32_t x = 0;
        for (; x + 4 <= outWidth; x += 4) {
            const size_t left = size_t(2 * x) * TexelBytes;
            __m128i halves[2];
            for (int32_t half = 0; half < 2; ++half) {
                const size_t at = left + size_t(half) * 16;
                const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at));
                const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + at));
                // Columns of four texels (a, b, c, d) summed down: (a, b) and (c, d) in 16 bits.
                const __m128i ab = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
                const __m128i cd = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
                const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
                halves[half] = _mm_srli_epi16(sums, 2);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * TexelBytes),
                             _mm_packus_epi16(halves[0], halves[1]));
        }
        for (; x < outWidth; ++x) {
            const size_t left = size_t(2 * x) * TexelBytes;
            for (size_t c = 0; c < TexelBytes; ++c) {
                const uint32_t sum =
                    uint32_t(top[left + c]) + top[left + 4 + c] + bottom[left + c] + bottom[left + 4 + c];
                out[size_t(x) * TexelBytes + c] = uint8_t(sum >> 2);
            }
        }
    }
}

}  // namespace

void DilateOnce(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* chartIds)
{
    const size_t rowBytes = size_t(width > 0 ? width : 0) * TexelBytes;
    for (int32_t y = 0; y < height; ++y) {
        RowWindow window{};
        for (int32_t r = 0; r < 3; ++r) {
            const int32_t ny = y - 1 + r;
            if (ny < 0 || ny >= height)
                continue;
            window.rows[r] = source + size_t(ny) * rowBytes;
            window.charts[r] = chartIds != nullptr ? chartIds + size_t(ny) * size_t(width) : nullptr;
        }
        DilateRow(window, target + size_t(y) * rowBytes, width);
    }
}

void DownsampleBox2x2(uint8_t* texels, int32_t width, int32_t height)
{
    DownsampleInto(texels, texels, width, height);
}

void PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds)
{
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * TexelBytes;
    if (!postProcess || (passes <= 0 && levels <= 0)) {
        std::memcpy(out, image, bytes);
        return;
    }
    // Two work buffers: on the stack under 2,000 bytes, else temporary memory.
    constexpr size_t StackBytes = 2000;
    uint8_t stackA[StackBytes];
    uint8_t stackB[StackBytes];
    DynamicArray<uint8_t> heapA(MemoryLabel::LabelTempThread);
    DynamicArray<uint8_t> heapB(MemoryLabel::LabelTempThread);
    uint8_t* a = stackA;
    uint8_t* b = stackB;
    if (bytes >= StackBytes) {
        heapA.Resize(uint32_t(bytes));
        heapB.Resize(uint32_t(bytes));
        a = heapA.Data();
        b = heapB.Data();
    }
    // The first pass reads the image itself; the reductions run in place but the last, which
    // writes straight into out.
    uint8_t* written = nullptr;
    for (int32_t pass = 0; pass < passes; ++pass) {
        uint8_t* target = written == a ? b : a;
        DilateOnce(written != nullptr ? written : image, target, width, height, chartIds);
        written = target;
    }
    if (levels <= 0) {
        std::memcpy(out, written, bytes);
        return;
    }
    const uint8_t* source = written != nullptr ? written : image;
    uint8_t* work = written != nullptr ? written : a;
    int32_t w = width;
    int32_t h = height;
    for (int32_t level = 0; level < levels; ++level) {
        uint8_t* target = level + 1 == levels ? out : work;
        DownsampleInto(source, target, w, h);
        source = work;
        w /= 2;
        h /= 2;
    }
}
