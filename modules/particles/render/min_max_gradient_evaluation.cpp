/*
 * Evaluates a colour that may vary with time, with a random number or with both, for four
 * particles at once. The public variants differ only in which gradients are read as fixed rather
 * than blended; they share one template that branches on the colour mode. DispatchPacked4 picks
 * the variant from the gradients' own modes, and EvaluateOne runs a single value through the same
 * path.
 */
#include <emmintrin.h>

#include <cstring>

#include "math/curves/packed_color_lerp.h"
#include "modules/particles/min_max_gradient.h"

namespace {
// One weight byte per lane, trunc(scale * r), spread into the lane's four channel bytes.
__m128i SpreadWeights(__m128 randoms)
{
    // The clamp to 0 to 255 comes before the spreading, because a larger or negative weight would
    // spill into the neighbouring channel bytes. A weight of 0x80 becomes 0x8080 and then
    // 0x80808080.
    const __m128 scaled = _mm_min_ps(_mm_mul_ps(randoms, _mm_set1_ps(MinMaxGradient::WeightScale)), _mm_set1_ps(255.0f));
    const __m128i w = _mm_cvttps_epi32(_mm_max_ps(scaled, _mm_setzero_ps()));
    const __m128i twice = _mm_or_si128(w, _mm_slli_epi32(w, 8));
    return _mm_or_si128(twice, _mm_slli_epi32(twice, 16));
}

__m128i Gradient4(const Gradient& gradient, bool fixed, __m128 times)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, times);
    alignas(16) ColorRGBA32 colors[4];
    // The flag decides, not the gradient's mode, so whoever calls a variant directly must choose
    // the one that matches.
    if (fixed)
        gradient.EvaluateFixed4(colors, lanes);
    else
        gradient.EvaluateBlend4(colors, lanes);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(colors));
}

template <bool MaxFixed, bool MinFixed>
ColorRGBA32* Evaluate(const MinMaxGradient& g, ColorRGBA32 out[4], __m128 times, __m128 randoms)
{
    __m128i result;
    switch (g.mode) {
    case MinMaxGradient::Color:
        result = _mm_set1_epi32(int32_t(g.maxColor.Word()));
        break;
    // Only the upper gradient counts here; minGradient and the random numbers are not used.
    case MinMaxGradient::SingleGradient:
        result = Gradient4(g.maxGradient, MaxFixed, times);
        break;
    case MinMaxGradient::TwoColors:
        result = LerpPackedColor4Lanes(_mm_set1_epi32(int32_t(g.minColor.Word())),
                                       _mm_set1_epi32(int32_t(g.maxColor.Word())), SpreadWeights(randoms));
        break;
    case MinMaxGradient::TwoGradients:
        // The signed 16-bit difference lets a brighter lower gradient fall toward the upper.
        result = LerpPackedColor4Lanes(Gradient4(g.minGradient, MinFixed, times),
                                       Gradient4(g.maxGradient, MaxFixed, times), SpreadWeights(randoms));
        break;
    default:
        // Any remaining mode looks the upper gradient up at the random number and ignores time.
        // The fixed or blended choice is read from the gradient itself, so it does not depend on
        // the template arguments.
        result = Gradient4(g.maxGradient, g.maxGradient.mode != 0, randoms);
        break;
    }
    // Copied as bytes, so `out` needs no 16-byte alignment.
    std::memcpy(static_cast<void*>(out), &result, sizeof result);
    return out;
}
}  // namespace

ColorRGBA32* MinMaxGradient::Evaluate4Blend(ColorRGBA32 out[4], __m128 times, __m128 randoms) const
{
    return Evaluate<false, false>(*this, out, times, randoms);
}

ColorRGBA32* MinMaxGradient::Evaluate4MaxFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const
{
    return Evaluate<true, false>(*this, out, times, randoms);
}

ColorRGBA32* MinMaxGradient::Evaluate4MinFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const
{
    return Evaluate<false, true>(*this, out, times, randoms);
}

ColorRGBA32* MinMaxGradient::Evaluate4BothFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const
{
    return Evaluate<true, true>(*this, out, times, randoms);
}

void MinMaxGradient::DispatchPacked4(uint32_t out[4], __m128 times, __m128 randoms) const
{
    alignas(16) ColorRGBA32 lanes[4];
    const bool maxFixed = maxGradient.mode != 0;
    if (minGradient.mode != 0) {
        if (maxFixed)
            Evaluate4BothFixed(lanes, times, randoms);
        else
            Evaluate4MinFixed(lanes, times, randoms);
    } else if (maxFixed) {
        Evaluate4MaxFixed(lanes, times, randoms);
    } else {
        Evaluate4Blend(lanes, times, randoms);
    }
    static_assert(sizeof lanes == 4 * sizeof(uint32_t));
    std::memcpy(out, lanes, sizeof lanes);
}

ColorRGBA32* MinMaxGradient::EvaluateOne(ColorRGBA32* out, float time, float random) const
{
    alignas(16) uint32_t lanes[4];
    // Time and random are spread over four lanes and lane 0 is kept, so a single evaluation gives
    // the same colour as a lane of a group.
    DispatchPacked4(lanes, _mm_set1_ps(time), _mm_set1_ps(random));
    std::memcpy(static_cast<void*>(out), &lanes[0], sizeof(uint32_t));
    return out;
}
