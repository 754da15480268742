// Evaluation of a gradient flattened into its table of samples, four times at once.

#include <emmintrin.h>

#include <cstring>

#include "math/curves/gradient.h"
#include "math/curves/packed_color_lerp.h"

namespace {

constexpr int32_t TableCapacity = 16;
// The same weight range as the gradient's own blend.
constexpr float BlendWeightScale = 255.0f;
constexpr float RandomWeightScale = 256.0f;

__m128i Broadcast(ColorRGBA32 color) { return _mm_set1_epi32(int32_t(color.Word())); }

__m128i Select(__m128i mask, __m128i whenSet, __m128i whenClear)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, whenClear));
}

// One weight byte per lane in all four of its channel bytes.
__m128i SpreadWeights(__m128i weights)
{
    // Each shift-and-or doubles the filled bytes, 0x7F to 0x7F7F to 0x7F7F7F7F; a weight above 255
    // would spill into the neighbouring channels.
    weights = _mm_or_si128(weights, _mm_slli_epi32(weights, 8));
    return _mm_or_si128(weights, _mm_slli_epi32(weights, 16));
}

// A hand-made table may hold any count: evaluation walks at most the sixteen samples.
int32_t UsableCount(const GradientTable& table)
{
    // A negative count becomes 0, which both evaluators answer with the first colour.
    return table.count < 0 ? 0 : (table.count > TableCapacity ? TableCapacity : table.count);
}

// Strict in every lane: one lane equal to the time, or NaN, makes it false and ends the callers'
// skipping.
bool AllAbove(__m128 t, float time) { return _mm_movemask_ps(_mm_cmpgt_ps(t, _mm_set1_ps(time))) == 0xF; }

// Skips the segments that all four lanes have passed, then walks on, overwriting the lanes still
// open until each one's time lies below a segment's end.
__m128i Blend4(const GradientTable& table, __m128 t)
{
    const int32_t count = UsableCount(table);
    __m128i result = Broadcast(table.colors[0]);
    if (count < 2)
        return result;
    int32_t index = 1;
    // Stopping at count - 1 keeps the last segment for the walk, so times past the end do not keep
    // the first sample's colour.
    while (index < count - 1 && AllAbove(t, table.times[index]))
        ++index;
    __m128i open = _mm_set1_epi32(-1);
    for (; index < count; ++index) {
        const __m128 previousTime = _mm_set1_ps(table.times[index - 1]);
        // With samples at 0.25 and 0.75 the inverse span is 2, so time 0.5 gives fraction 0.5 and
        // weight trunc(127.5) = 127. Times before the first sample count as zero elapsed.
        const __m128 elapsed = _mm_max_ps(_mm_sub_ps(t, previousTime), _mm_setzero_ps());
        // A span of zero length has an infinite inverse: its lanes reach the sample at once
        // (min answers its second operand for the NaN of 0 x infinity).
        const __m128 fraction =
            _mm_max_ps(_mm_min_ps(_mm_mul_ps(elapsed, _mm_set1_ps(table.inverseSpans[index - 1])), _mm_set1_ps(1.0f)),
                       _mm_setzero_ps());
        const __m128i weights = SpreadWeights(_mm_cvttps_epi32(_mm_mul_ps(fraction, _mm_set1_ps(BlendWeightScale))));
        const __m128i entry = Broadcast(table.colors[index]);
        const __m128i blended = LerpPackedColor4Lanes(Broadcast(table.colors[index - 1]), entry, weights);
        const __m128i reached = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(1.0f)));
        result = Select(open, Select(reached, entry, blended), result);
        // A lane exactly on a sample stays open; the next segment starts from that sample with
        // fraction 0, or reaches its end at once if its span is zero.
        open = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(t, _mm_set1_ps(table.times[index]))), open);
        if (_mm_movemask_ps(_mm_castsi128_ps(open)) == 0)
            break;
    }
    return result;
}

// Walks like Blend4, but over samples instead of segments. With samples at 0.25, 0.5 and 1, time
// 0.25 takes the colour at 0.5, and time 1 takes the last colour because no sample lies above it.
__m128i Fixed4(const GradientTable& table, __m128 t)
{
    const int32_t count = UsableCount(table);
    __m128i result = Broadcast(table.colors[0]);
    if (count < 2)
        return result;
    int32_t index = 0;
    while (index < count - 1 && AllAbove(t, table.times[index]))
        ++index;
    __m128i open = _mm_set1_epi32(-1);
    for (; index < count; ++index) {
        result = Select(open, Broadcast(table.colors[index]), result);
        open = _mm_andnot_si128(_mm_castps_si128(_mm_cmplt_ps(t, _mm_set1_ps(table.times[index]))), open);
        if (_mm_movemask_ps(_mm_castsi128_ps(open)) == 0)
            break;
    }
    return result;
}

void Store(ColorRGBA32 out[4], __m128i colors) { std::memcpy(static_cast<void*>(out), &colors, sizeof colors); }

}  // namespace

void GradientTable::EvaluateBlend4(ColorRGBA32 out[4], const float times[4]) const
{
    Store(out, Blend4(*this, _mm_loadu_ps(times)));
}

void GradientTable::EvaluateFixed4(ColorRGBA32 out[4], const float times[4]) const
{
    Store(out, Fixed4(*this, _mm_loadu_ps(times)));
}

void GradientTable::EvaluateTwoGradients4(ColorRGBA32 out[4], const GradientTable& minTable, bool minFixed,
                                          const GradientTable& maxTable, bool maxFixed, const float times[4],
                                          const float randoms[4])
{
    const __m128 t = _mm_loadu_ps(times);
    const __m128i low = minFixed ? Fixed4(minTable, t) : Blend4(minTable, t);
    const __m128i high = maxFixed ? Fixed4(maxTable, t) : Blend4(maxTable, t);
    // A random of 1 would scale to 256 and no longer fit a byte, hence the cap at 255; 0.5 gives
    // 128.
    const __m128 scaled = _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(randoms), _mm_set1_ps(RandomWeightScale)), _mm_set1_ps(255.0f));
    const __m128i weights = SpreadWeights(_mm_cvttps_epi32(_mm_max_ps(scaled, _mm_setzero_ps())));
    Store(out, LerpPackedColor4Lanes(low, high, weights));
}
