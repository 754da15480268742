#include "math/curves/gradient.h"

#include <emmintrin.h>

#include <bit>
#include <utility>

#include "math/curves/packed_color_lerp.h"

static_assert(std::endian::native == std::endian::little, "the packed lanes read a colour's alpha as its top byte");

namespace {

constexpr ColorRGBA32 OpaqueWhite(0xFF, 0xFF, 0xFF, 0xFF);
// What a pass of fewer than two keys leaves in its lanes (the fix-ups keep every kind at two
// keys or more, so only hand-written counts see it).
constexpr ColorRGBA32 PassDefaultColor = OpaqueWhite;
// ε: the smallest key span a blend divides by, in key-time units (spans are whole units).
constexpr float BlendMinimumSpan = 1e-5f;
// W: the weight of a whole step, so that every weight fits a byte.
constexpr float BlendWeightScale = 255.0f;

constexpr uint32_t ColorChannelsMask = 0x00FFFFFFu;
constexpr uint32_t AlphaChannelMask = 0xFF000000u;

uint32_t WordOf(ColorRGBA32 color)
{
    return std::bit_cast<uint32_t>(color);
}

// Swaps keys a and b of one kind: the channels in channelMask with the time.
void SwapKeys(Gradient& gradient, uint16_t* times, uint32_t channelMask, int32_t a, int32_t b)
{
    const uint32_t wordA = WordOf(gradient.key[a]);
    const uint32_t wordB = WordOf(gradient.key[b]);
    gradient.key[a] = std::bit_cast<ColorRGBA32>((wordA & ~channelMask) | (wordB & channelMask));
    gradient.key[b] = std::bit_cast<ColorRGBA32>((wordB & ~channelMask) | (wordA & channelMask));
    std::swap(times[a], times[b]);
}

// Stable exchange sort of one kind by time: a swap steps the walk back one (not below 1).
void SortKeys(Gradient& gradient, uint16_t* times, uint32_t channelMask, int32_t count)
{
    int32_t index = 1;
    while (index < count) {
        if (times[index - 1] > times[index]) {
            SwapKeys(gradient, times, channelMask, index - 1, index);
            if (index > 1)
                --index;
        } else {
            ++index;
        }
    }
}

// The fix-up of one kind: fewer than two keys become two, entry 1 taking entry 0's channels.
void FixKeys(Gradient& gradient, uint8_t& count, uint16_t* times, uint32_t channelMask)
{
    if (count >= 2)
        return;
    count = 2;
    const uint32_t first = WordOf(gradient.key[0]);
    const uint32_t second = WordOf(gradient.key[1]);
    gradient.key[1] = std::bit_cast<ColorRGBA32>((second & ~channelMask) | (first & channelMask));
    times[0] = 0;
    times[1] = Gradient::KeyTimeScale;
}

__m128i Broadcast(ColorRGBA32 color)
{
    return _mm_set1_epi32(static_cast<int32_t>(WordOf(color)));
}

__m128i Select(__m128i mask, __m128i whenSet, __m128i whenClear)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, whenClear));
}

// One pass over one kind of key: for each lane the result for the first key (from the
// start key) whose time is not below the lane's scaled time, clamped into the key range.
__m128i EvaluatePass(const Gradient& gradient, const uint16_t* times, int32_t count, bool blend, __m128 scaled)
{
    if (count < 2)
        return Broadcast(PassDefaultColor);
    const __m128 low = _mm_set1_ps(float(times[0]));
    const __m128 high = _mm_set1_ps(float(times[count - 1]));
    // min first: a NaN lane takes the last key's time.
    const __m128 t = _mm_max_ps(_mm_min_ps(scaled, high), low);

    int32_t index = blend ? 1 : 0;
    while (index < count - 1 && _mm_movemask_ps(_mm_cmplt_ps(_mm_set1_ps(float(times[index])), t)) == 0xF)
        ++index;

    __m128i result = Broadcast(PassDefaultColor);
    __m128i finished = _mm_setzero_si128();
    for (; index < count; ++index) {
        const __m128 keyTime = _mm_set1_ps(float(times[index]));
        const __m128i entry = Broadcast(gradient.key[index]);
        __m128i laneResult = entry;
        if (blend) {
            const __m128 previousTime = _mm_set1_ps(float(times[index - 1]));
            const __m128 span = _mm_max_ps(_mm_sub_ps(keyTime, previousTime), _mm_set1_ps(BlendMinimumSpan));
            const __m128 fraction = _mm_div_ps(_mm_sub_ps(t, previousTime), span);
            const __m128 clamped = _mm_max_ps(_mm_min_ps(fraction, _mm_set1_ps(1.0f)), _mm_setzero_ps());
            // One weight per lane in all four of its channel bytes.
            __m128i weights = _mm_cvttps_epi32(_mm_mul_ps(clamped, _mm_set1_ps(BlendWeightScale)));
            weights = _mm_or_si128(weights, _mm_slli_epi32(weights, 8));
            weights = _mm_or_si128(weights, _mm_slli_epi32(weights, 16));
            const __m128i blended = LerpPackedColor4Lanes(Broadcast(gradient.key[index - 1]), entry, weights);
            // A lane that has reached the key takes the key's colour itself: no byte weight
            // lands on it exactly.
            const __m128i reached = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(1.0f)));
            laneResult = Select(reached, entry, blended);
        }
        result = Select(finished, result, laneResult);
        finished = _mm_or_si128(finished, _mm_castps_si128(_mm_cmple_ps(t, keyTime)));
        if (_mm_movemask_ps(_mm_castsi128_ps(finished)) == 0xF)
            break;
    }
    return result;
}

}  // namespace

uint16_t NormalizedToKeyTime(float time)
{
    const float clamped = !(time > 0.0f) ? 0.0f : (time > 1.0f ? 1.0f : time);
    return static_cast<uint16_t>(clamped * float(Gradient::KeyTimeScale) + 0.5f);
}

Gradient::Gradient()
{
    key[0] = OpaqueWhite;
    key[1] = OpaqueWhite;
    colorTime[1] = KeyTimeScale;
    alphaTime[1] = KeyTimeScale;
}

// ======== Keys ========

void Gradient::SetColorKeys(const GradientColorKey* keys, int32_t count)
{
    const int32_t used = keys == nullptr || count < 0 ? 0 : (count > MaximumKeyCount ? MaximumKeyCount : count);
    for (int32_t index = 0; index < used; ++index) {
        key[index].r = FloatToIntRounded(keys[index].color.r);
        key[index].g = FloatToIntRounded(keys[index].color.g);
        key[index].b = FloatToIntRounded(keys[index].color.b);
        colorTime[index] = NormalizedToKeyTime(keys[index].time);
    }
    colorKeyCount = static_cast<uint8_t>(used);
    SortKeys(*this, colorTime, ColorChannelsMask, used);
    FixColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int32_t count)
{
    const int32_t used = keys == nullptr || count < 0 ? 0 : (count > MaximumKeyCount ? MaximumKeyCount : count);
    for (int32_t index = 0; index < used; ++index) {
        key[index].a = FloatToIntRounded(keys[index].alpha);
        alphaTime[index] = NormalizedToKeyTime(keys[index].time);
    }
    alphaKeyCount = static_cast<uint8_t>(used);
    SortKeys(*this, alphaTime, AlphaChannelMask, used);
    FixAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int32_t colorCount, const GradientAlphaKey* alphaKeys,
                       int32_t alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::FixColorKeys()
{
    FixKeys(*this, colorKeyCount, colorTime, ColorChannelsMask);
}

void Gradient::FixAlphaKeys()
{
    FixKeys(*this, alphaKeyCount, alphaTime, AlphaChannelMask);
}

// Counts above the eight entries would make evaluation walk past them.
void Gradient::RepairAfterRead()
{
    if (colorKeyCount > MaximumKeyCount)
        colorKeyCount = MaximumKeyCount;
    if (alphaKeyCount > MaximumKeyCount)
        alphaKeyCount = MaximumKeyCount;
    FixColorKeys();
    FixAlphaKeys();
}

// ======== Evaluation ========

void Gradient::Evaluate4(ColorRGBA32 out[4], const float times[4], bool blend) const
{
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(times), _mm_set1_ps(float(KeyTimeScale))),
                                     _mm_set1_ps(0.5f));
    __m128i result = EvaluatePass(*this, colorTime, colorKeyCount, blend, scaled);
    if (alphaKeyCount >= 2) {
        const __m128i alpha = EvaluatePass(*this, alphaTime, alphaKeyCount, blend, scaled);
        result = Select(_mm_set1_epi32(static_cast<int32_t>(AlphaChannelMask)), alpha, result);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}

void Gradient::EvaluateBlend4(ColorRGBA32 out[4], const float times[4]) const
{
    Evaluate4(out, times, true);
}

void Gradient::EvaluateFixed4(ColorRGBA32 out[4], const float times[4]) const
{
    Evaluate4(out, times, false);
}

void Gradient::BakeTable(GradientTable& table) const
{
    constexpr int32_t Capacity = 16;
    float times[Capacity];
    int32_t count = 0;
    for (int32_t index = 0; index < colorKeyCount && index < MaximumKeyCount; ++index)
        times[count++] = float(colorTime[index]) / float(KeyTimeScale);
    for (int32_t index = 0; index < alphaKeyCount && index < MaximumKeyCount; ++index)
        times[count++] = float(alphaTime[index]) / float(KeyTimeScale);

    // Exact duplicates go; the last time moves into the freed place.
    for (int32_t index = 0; index < count; ++index) {
        for (int32_t other = index + 1; other < count;) {
            if (times[other] == times[index])
                times[other] = times[--count];
            else
                ++other;
        }
    }
    if (mode == 1) {
        for (int32_t index = 0; index < count; ++index)
            times[index] -= 1.0f / float(KeyTimeScale);
    }
    int32_t walk = 1;
    while (walk < count) {
        if (times[walk - 1] > times[walk]) {
            std::swap(times[walk - 1], times[walk]);
            if (walk > 1)
                --walk;
        } else {
            ++walk;
        }
    }
    if (count < Capacity)
        times[count++] = 1.0f;
    else
        times[Capacity - 1] = 1.0f;

    for (int32_t index = 0; index < Capacity; ++index)
        table.times[index] = index < count ? times[index] : 1.0f;
    const int32_t evaluated = (count + 3) & ~3;
    for (int32_t index = 0; index < evaluated; index += 4) {
        if (mode == 0)
            EvaluateBlend4(&table.colors[index], &table.times[index]);
        else
            EvaluateFixed4(&table.colors[index], &table.times[index]);
    }
    table.count = count;
    for (int32_t index = 0; index + 1 < count; ++index)
        table.inverseSpans[index] = GradientTable::InverseSpanScale / (table.times[index + 1] - table.times[index]);
}
