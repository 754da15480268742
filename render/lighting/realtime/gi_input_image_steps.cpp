#include "render/lighting/realtime/gi_input_image_steps.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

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

// Bit i set when texel i of the four at texels has coverage 0.
inline int32_t UncoveredMask(const uint8_t* texels)
{
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    const __m128i alpha = _mm_and_si128(group, _mm_set1_epi32(int32_t(0xFF000000u)));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())));
}

// The layout of the work memory for one image width. Coverage rows hold bit x + 1 for texel x
// (bit 0 and the bits past the last texel stay clear, so a 3-bit window never needs a bounds
// test), one word more than the bits need so that a window can be read as 8 unaligned bytes.
// Share rows hold four floats per texel with an empty texel at either end.
struct RowLayout {
    explicit RowLayout(int32_t width)
        : words((size_t(width) + 2 + 63) / 64 + 1), shareFloats((size_t(width) + 2) * 4)
    {
    }
    size_t words;
    size_t shareFloats;
};

constexpr int32_t ShareRows = 4;  // three about the row being filled, then the zero row

// The three coverage bits of texels x - 1, x and x + 1 of a row.
inline uint32_t CoverageWindow(const uint64_t* row, int32_t x)
{
    uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t*>(row) + (size_t(x) >> 3), sizeof bits);
    return uint32_t(bits >> (uint32_t(x) & 7u)) & 7u;
}

// The number of set bits of each 9-bit value: the covered texels of a 3 x 3 window.
struct BitCountTable {
    uint8_t counts[512];
    constexpr BitCountTable() : counts{}
    {
        for (int32_t i = 0; i < 512; ++i)
            for (int32_t bit = 0; bit < 9; ++bit)
                counts[i] = uint8_t(counts[i] + ((i >> bit) & 1));
    }
};
constexpr BitCountTable WindowCounts;

// (sums.rgb / sums.a, sums.a / covered) x 255, truncated and saturated into a texel.
inline void StoreFill(__m128 sums, int32_t covered, uint8_t* out)
{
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

inline __m128 ShareAt(const float* row, int32_t padded) { return _mm_loadu_ps(row + size_t(padded) * 4); }

// One pass over rows of the image. Texel x of a row is filled from its covered neighbours'
// shares, visited row by row and left to right: a neighbour without coverage (or outside the
// image) has a zero share, and adding +0 leaves a float sum as it is, so the sum is made of
// the same additions, in the same order, as a gather that skips those neighbours.
class DilationPass {
public:
    DilationPass(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* charts,
                 GIInputWorkBuffers& work)
        : source(source), target(target), width(width), height(height), charts(charts), layout(width),
          rowBytes(size_t(width) * TexelBytes), coverage(work.coverage.Data()), fillable(work.fillable.Data()),
          shares(work.shares.Data())
    {
    }

    void Run()
    {
        // Coverage rows 0 .. height - 1, then a clear row for the rows outside the image; then
        // the texels each row can fill: uncovered ones with a covered neighbour.
        for (int32_t y = 0; y < height; ++y)
            MarkCoverage(y);
        std::fill(CoverageRow(height), CoverageRow(height) + layout.words, 0);
        std::fill(FillableRow(height), FillableRow(height) + layout.words, 0);
        for (int32_t y = 0; y < height; ++y)
            MarkFillable(y);
        std::fill(shares, shares + layout.shareFloats * ShareRows, 0.0f);
        std::fill(NonZeroSharesRow(0), NonZeroSharesRow(0) + 3 * layout.words, 0);
        if (height > 0)
            WriteShares(0);
        for (int32_t y = 0; y < height; ++y) {
            if (y + 1 < height)
                WriteShares(y + 1);
            std::memcpy(target + size_t(y) * rowBytes, source + size_t(y) * rowBytes, rowBytes);
            FillRow(y);
        }
    }

private:
    static bool Inside(int32_t y, int32_t height) { return y >= 0 && y < height; }
    uint64_t* CoverageRow(int32_t y) const { return coverage + size_t(Inside(y, height) ? y : height) * layout.words; }
    uint64_t* FillableRow(int32_t y) const { return fillable + size_t(Inside(y, height) ? y : height) * layout.words; }
    // A row of words for the union of three rows.
    uint64_t* ScratchRow() const { return coverage + size_t(height + 1) * layout.words; }
    // Per share row, the texels whose share may not be zero (set where a share was written).
    uint64_t* NonZeroSharesRow(int32_t y) const { return coverage + size_t(height + 2 + y % 3) * layout.words; }
    float* ShareRow(int32_t y) const { return shares + layout.shareFloats * size_t(Inside(y, height) ? y % 3 : 3); }
    const uint8_t* SourceTexel(int32_t x, int32_t y) const
    {
        return source + size_t(y) * rowBytes + size_t(x) * TexelBytes;
    }
    // The bits of word k that stand for texels of the row (bits 1 .. width).
    uint64_t InsideWord(size_t k) const
    {
        uint64_t inside = k == 0 ? ~uint64_t(1) : ~uint64_t(0);
        const int64_t end = int64_t(width) + 1 - int64_t(k) * 64;  // one past the last texel's bit
        if (end < 64)
            inside &= end <= 0 ? 0 : (uint64_t(1) << end) - 1;
        return inside;
    }
    // Word k of a bit row, with every set bit spread to its two neighbours.
    uint64_t Spread(const uint64_t* row, size_t k) const
    {
        const uint64_t here = row[k];
        const uint64_t before = k > 0 ? row[k - 1] >> 63 : 0;
        const uint64_t after = k + 1 < layout.words ? row[k + 1] << 63 : 0;
        return here | (here << 1) | (here >> 1) | before | after;
    }
    // The union of three rows of a bit buffer into the scratch row.
    const uint64_t* Union(uint64_t* (DilationPass::*rowOf)(int32_t) const, int32_t y) const
    {
        const uint64_t* above = (this->*rowOf)(y - 1);
        const uint64_t* middle = (this->*rowOf)(y);
        const uint64_t* below = (this->*rowOf)(y + 1);
        uint64_t* scratch = ScratchRow();
        for (size_t k = 0; k < layout.words; ++k)
            scratch[k] = above[k] | middle[k] | below[k];
        return scratch;
    }

    // Texel x's bit at x + 1: each word of 64 texels' bits, made from 16 groups of four, goes
    // in shifted by one, its top bit carried into the next word.
    void MarkCoverage(int32_t y)
    {
        uint64_t* row = CoverageRow(y);
        std::fill(row, row + layout.words, 0);
        const uint8_t* texels = source + size_t(y) * rowBytes;
        uint64_t carry = 0;
        size_t k = 0;
        int32_t x = 0;
        for (; x + 64 <= width; x += 64, ++k) {
            uint64_t covered = 0;
            for (int32_t group = 0; group < 16; ++group)
                covered |= uint64_t(UncoveredMask(texels + size_t(x + group * GroupTexels) * TexelBytes)) << (group * 4);
            covered = ~covered;
            row[k] = (covered << 1) | carry;
            carry = covered >> 63;
        }
        row[k] = carry;
        for (; x < width; ++x)
            if (texels[size_t(x) * TexelBytes + 3] != 0)
                row[(uint32_t(x) + 1) >> 6] |= uint64_t(1) << ((uint32_t(x) + 1) & 63);
    }

    void MarkFillable(int32_t y)
    {
        const uint64_t* covered = Union(&DilationPass::CoverageRow, y);
        const uint64_t* own = CoverageRow(y);
        uint64_t* row = FillableRow(y);
        for (size_t k = 0; k < layout.words; ++k)
            row[k] = ~own[k] & InsideWord(k) & Spread(covered, k);
    }

    // The shares of row y that the fills of rows y - 1 .. y + 1 read: those of the texels beside
    // or on a texel they fill; uncovered ones are zero. The others keep what an earlier row left.
    void WriteShares(int32_t y)
    {
        const uint64_t* filled = Union(&DilationPass::FillableRow, y);
        const uint64_t* covered = CoverageRow(y);
        float* row = ShareRow(y);
        const uint8_t* texels = source + size_t(y) * rowBytes;
        uint64_t* nonZero = NonZeroSharesRow(y);
        for (size_t k = 0; k < layout.words; ++k) {
            const uint64_t read = Spread(filled, k) & InsideWord(k);
            const uint64_t weighted = read & covered[k];
            for (uint64_t bits = weighted; bits != 0; bits &= bits - 1) {
                const size_t bit = k * 64 + size_t(__builtin_ctzll(bits));
                _mm_storeu_ps(row + bit * 4, CoverageWeighted(texels + (bit - 1) * TexelBytes));
            }
            // An uncovered texel's share is zero; only where an earlier row left another is one stored.
            for (uint64_t bits = read & ~covered[k] & nonZero[k]; bits != 0; bits &= bits - 1)
                _mm_storeu_ps(row + (k * 64 + size_t(__builtin_ctzll(bits))) * 4, _mm_setzero_ps());
            nonZero[k] = (nonZero[k] & ~read) | weighted;
        }
    }

    // The rows about the one being filled.
    struct FillRows {
        const uint64_t* coverage[3];
        const float* shares[3];
        uint8_t* out;
    };

    // Fills Count texels of a row at once: each texel's sum is still made in its own fixed
    // order, and the sums of several texels run side by side, so that their chains of additions
    // and their divisions overlap.
    template <int32_t Count>
    static void FillTexels(const FillRows& rows, const int32_t* xs)
    {
        // The share offsets in summing order: the row above left to right, the row's own two
        // neighbours, the row below left to right.
        constexpr int32_t Rows[8] = {0, 0, 0, 1, 1, 2, 2, 2};
        constexpr int32_t Columns[8] = {0, 1, 2, 0, 2, 0, 1, 2};
        __m128 sums[Count];
        int32_t covered[Count];
#pragma GCC unroll 8
        for (int32_t i = 0; i < Count; ++i) {
            // At least one neighbour is covered, so the threshold holds.
            covered[i] = WindowCounts.counts[CoverageWindow(rows.coverage[0], xs[i]) |
                                             CoverageWindow(rows.coverage[1], xs[i]) << 3 |
                                             CoverageWindow(rows.coverage[2], xs[i]) << 6];
            sums[i] = ShareAt(rows.shares[0], xs[i]);
        }
#pragma GCC unroll 8
        for (int32_t step = 1; step < 8; ++step)
#pragma GCC unroll 8
            for (int32_t i = 0; i < Count; ++i)
                sums[i] = _mm_add_ps(sums[i], ShareAt(rows.shares[Rows[step]], xs[i] + Columns[step]));
#pragma GCC unroll 8
        for (int32_t i = 0; i < Count; ++i)
            StoreFill(sums[i], covered[i], rows.out + size_t(xs[i]) * TexelBytes);
    }

    void FillRow(int32_t y)
    {
        const FillRows rows{{CoverageRow(y - 1), CoverageRow(y), CoverageRow(y + 1)},
                            {ShareRow(y - 1), ShareRow(y), ShareRow(y + 1)},
                            target + size_t(y) * rowBytes};
        const uint64_t* fills = FillableRow(y);
        constexpr int32_t Batch = 4;
        int32_t xs[64];
        for (size_t k = 0; k < layout.words; ++k) {
            int32_t count = 0;
            for (uint64_t bits = fills[k]; bits != 0; bits &= bits - 1)
                xs[count++] = int32_t(k * 64) + __builtin_ctzll(bits) - 1;
            if (charts != nullptr) {
                for (int32_t i = 0; i < count; ++i)
                    FillFromOwnChart(xs[i], y, rows.out + size_t(xs[i]) * TexelBytes);
                continue;
            }
            int32_t i = 0;
            for (; i + Batch <= count; i += Batch)
                FillTexels<Batch>(rows, xs + i);
            for (; i < count; ++i)
                FillTexels<1>(rows, xs + i);
        }
    }

    // With chart ids a neighbour counts only when it is covered and of the texel's chart.
    __attribute__((noinline)) void FillFromOwnChart(int32_t x, int32_t y, uint8_t* out) const
    {
        const int32_t chart = charts[size_t(y) * size_t(width) + size_t(x)];
        __m128 sums = _mm_setzero_ps();
        int32_t covered = 0;
        for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
            if (ny < 0 || ny >= height)
                continue;
            const float* row = ShareRow(ny);
            const int32_t* rowCharts = charts + size_t(ny) * size_t(width);
            for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                if (ny == y && nx == x)
                    continue;
                const bool counts = rowCharts[nx] == chart && SourceTexel(nx, ny)[3] != 0;
                const __m128 keep = _mm_castsi128_ps(_mm_set1_epi32(counts ? -1 : 0));
                sums = _mm_add_ps(sums, _mm_and_ps(keep, ShareAt(row, nx + 1)));
                covered += counts ? 1 : 0;
            }
        }
        if (float(covered) > DilationFillThreshold)
            StoreFill(sums, covered, out);
    }

    const uint8_t* source;
    uint8_t* target;
    int32_t width;
    int32_t height;
    const int32_t* charts;
    RowLayout layout;
    size_t rowBytes;
    uint64_t* coverage;
    uint64_t* fillable;
    float* shares;
};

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

GIInputWorkBuffers::GIInputWorkBuffers(MemoryLabel label)
    : images{DynamicArray<uint8_t>(label), DynamicArray<uint8_t>(label)}, coverage(label), fillable(label),
      shares(label)
{
}

bool GIInputWorkBuffers::Prepare(int32_t width, int32_t height)
{
    const RowLayout layout(width > 0 ? width : 0);
    const uint64_t rows = uint64_t(height > 0 ? height : 0);
    const uint64_t imageBytes = uint64_t(width > 0 ? width : 0) * rows * TexelBytes;
    // Coverage: a row per image row, the clear row, the scratch row and the three rows of
    // written shares; fillable texels: a row per image row and the clear row.
    const uint64_t coverageWords = (rows + 5) * layout.words;
    const uint64_t fillableWords = (rows + 1) * layout.words;
    const uint64_t shareFloats = uint64_t(ShareRows) * layout.shareFloats;
    if (imageBytes > OwnedBuffer::CapacityMask || coverageWords > OwnedBuffer::CapacityMask ||
        fillableWords > OwnedBuffer::CapacityMask || shareFloats > OwnedBuffer::CapacityMask)
        return false;
    // Growing only: a smaller image keeps the larger buffers.
    auto atLeast = [](auto& array, uint64_t count) { return array.Size() >= count || array.Resize(uint32_t(count)); };
    return atLeast(images[0], imageBytes) && atLeast(images[1], imageBytes) && atLeast(coverage, coverageWords) &&
           atLeast(fillable, fillableWords) && atLeast(shares, shareFloats);
}

namespace {

void DilateInto(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* chartIds,
                GIInputWorkBuffers& work)
{
    if (width <= 0 || height <= 0)
        return;
    DilationPass(source, target, width, height, chartIds, work).Run();
}

}  // namespace

bool DilateOnce(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, const int32_t* chartIds)
{
    GIInputWorkBuffers work(MemoryLabel::LabelTempThread);
    if (!work.Prepare(width, height))
        return false;
    DilateInto(source, target, width, height, chartIds, work);
    return true;
}

void DownsampleBox2x2(uint8_t* texels, int32_t width, int32_t height)
{
    DownsampleInto(texels, texels, width, height);
}

bool PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds, GIInputWorkBuffers& work)
{
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * TexelBytes;
    if (!postProcess || (passes <= 0 && levels <= 0)) {
        std::memcpy(out, image, bytes);
        return true;
    }
    if (!work.Prepare(width, height))
        return false;
    uint8_t* a = work.images[0].Data();
    uint8_t* b = work.images[1].Data();
    // The first pass reads the image itself; the reductions run in place but the last, which
    // writes straight into out.
    uint8_t* written = nullptr;
    for (int32_t pass = 0; pass < passes; ++pass) {
        uint8_t* target = written == a ? b : a;
        DilateInto(written != nullptr ? written : image, target, width, height, chartIds, work);
        written = target;
    }
    if (levels <= 0) {
        std::memcpy(out, written, bytes);
        return true;
    }
    const uint8_t* source = written != nullptr ? written : image;
    uint8_t* reduced = written != nullptr ? written : a;
    int32_t w = width;
    int32_t h = height;
    for (int32_t level = 0; level < levels; ++level) {
        uint8_t* target = level + 1 == levels ? out : reduced;
        DownsampleInto(source, target, w, h);
        source = reduced;
        w /= 2;
        h /= 2;
    }
    return true;
}

bool PostProcessGIInput(const uint8_t* image, int32_t width, int32_t height, uint8_t* out, int32_t levels,
                        int32_t passes, bool postProcess, const int32_t* chartIds)
{
    GIInputWorkBuffers work(MemoryLabel::LabelTempThread);
    return PostProcessGIInput(image, width, height, out, levels, passes, postProcess, chartIds, work);
}
