/*
 * Turns the stored point histories of particles into ribbon vertices that face the view, joined
 * into one strip per draw. AllocateJobData lays out one block for all draws, Run builds one draw
 * and hands back its share of the particle data, and Free returns the block. Inside Run,
 * BuildRibbons gathers a group of particles into lanes with their points, widths and colours, and
 * PrepareAndEmit takes them through LineBuilder to the emitter that writes the vertices. The
 * four-wide and eight-wide paths do the same arithmetic, so a change to one belongs in the other
 * too.
 */
#include "modules/particles/render/particle_trail.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_caps.h"
#include "math/curves/line_builder.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"

namespace {

// Adding 15 and clearing the low four bits leaves multiples of 16 alone: 16 stays 16 and 17
// becomes 32.
constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }
// Point buffers up to this size live on the stack.
constexpr size_t StackPointBytes = 4096;
// The number of points for all lanes together, not for one ribbon; with 16-byte points it is 256.
constexpr uint32_t StackPoints = uint32_t(StackPointBytes / sizeof(Vector4f));

// Four packed colours tinted lane by lane: per channel ((tint + 1) x colour) >> 8, each
// product exact in 16 bits.
__m128i TintColors(__m128i tints, __m128i colors)
{
    // The + 1 makes a tint of 255 leave the colour unchanged, since the factor is then 256. Tint
    // 127 on colour 200 gives 128 x 200 >> 8 = 100. The largest product, 256 x 255 = 65280, uses
    // the top bit of its 16, so the shift must be the logical one.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lowFactors = _mm_add_epi16(_mm_unpacklo_epi8(tints, zero), one);
    const __m128i highFactors = _mm_add_epi16(_mm_unpackhi_epi8(tints, zero), one);
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(colors, zero), lowFactors), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(colors, zero), highFactors), 8);
    return _mm_packus_epi16(low, high);
}

// Red and blue exchanged in four packed colours.
__m128i SwapRedBlue(__m128i colors)
{
    // Green and alpha stay in place while the lowest byte and the third one trade positions:
    // 0x80112233 becomes 0x80332211.
    const __m128i greenAlpha = _mm_and_si128(colors, _mm_set1_epi32(int32_t(0xFF00FF00u)));
    const __m128i red = _mm_and_si128(colors, _mm_set1_epi32(0xFF));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(colors, 16), _mm_set1_epi32(0xFF));
    return _mm_or_si128(greenAlpha, _mm_or_si128(_mm_slli_epi32(red, 16), blue));
}

// The lowest byte is the first constructor argument, the same red-first layout that SwapRedBlue
// starts from.
ColorRGBA32 Unpack(uint32_t packed)
{
    return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
}

Vector3f Transform(const Matrix4x4f& m, const Vector3f& p)
{
    // An affine transform of a point: the translation column is added, and the bottom row is
    // neither read nor divided by.
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

template <class Module>
bool Enabled(const Module* module)
{
    return module != nullptr && module->IsEnabled();
}

// Whether a ribbon's width or colour reads the whole particle: a module takes it.
bool ReadsRecords(const ParticleTrailDrawData& draw)
{
    // A module counts only when the draw also uses what it changes, so an enabled size module
    // costs nothing while sizeAffectsWidth is off. BuildRibbons asks this once per draw, as the
    // answer is the same for all its particles.
    const ParticleRenderShare& share = draw.share;
    return (draw.sizeAffectsWidth && (Enabled(share.sizeByAge) || Enabled(share.sizeBySpeed))) ||
           (draw.inheritParticleColor && (Enabled(share.colorOverLifetime) || Enabled(share.colorBySpeed)));
}

// Three sizes taken to one length.
float WidthOfSizes(const ParticleTrailDrawData& draw, const ParticleData& data, const float (&size)[3])
{
    // Without separate axes the first size already is the length. Otherwise a mesh combines all
    // three axes through ScaleExponent, and anything else takes the geometric mean of x and y:
    // sizes 4 and 9 give a width of 6.
    if (!data.hasSize3D)
        return size[0];
    return draw.meshMode ? std::pow(size[0] * size[1] * size[2], ParticleTrail::ScaleExponent)
                         : std::sqrt(size[0] * size[1]);
}

// The drawn width and the base colour of particle i: its size after the size modules, taken
// to one length, and its colour after the colour modules. The whole particle is read only
// where a module takes it; otherwise its size and colour are read as the record would hold them.
void WidthAndColor(const ParticleTrailDrawData& draw, const ParticleData& data, uint32_t i, bool readsRecord,
                   float& width, ColorRGBA32& color)
{
    const ParticleRenderShare& share = draw.share;
    width = ParticleTrail::UnitValue;
    color = ColorRGBA32(255, 255, 255, 255);
    // The short path has to give what the record path gives when no module is enabled. Sizes y and
    // z repeat x when the store has no separate axes, so those arrays are not read then.
    if (!readsRecord) {
        if (draw.sizeAffectsWidth) {
            const float sizeX = data.size[0].Floats()[i];
            const float size[3] = {sizeX, data.hasSize3D ? data.size[1].Floats()[i] : sizeX,
                                   data.hasSize3D ? data.size[2].Floats()[i] : sizeX};
            width = WidthOfSizes(draw, data, size);
        }
        if (draw.inheritParticleColor)
            color = Unpack(data.color.Words()[i]);
        return;
    }
    // Every word is written by the read below.
    ParticleRecord record;
    data.GetParticles(&record, 1, i);
    if (draw.sizeAffectsWidth) {
        // The modules work in turn on one local array, age before speed, and the axes are folded
        // into a single width only after both have run.
        float size[3] = {record.size[0], record.size[1], record.size[2]};
        if (Enabled(share.sizeByAge))
            share.sizeByAge->ScaleOne(record, data.hasSize3D, size);
        if (Enabled(share.sizeBySpeed))
            share.sizeBySpeed->ScaleOne(record, data.hasSize3D, size);
        width = WidthOfSizes(draw, data, size);
    }
    // The colour modules also run in a fixed order, and the second one is handed the colour the
    // first one left.
    if (draw.inheritParticleColor) {
        color = Unpack(record.color);
        if (Enabled(share.colorOverLifetime))
            share.colorOverLifetime->EvaluateForParticle(record, color);
        if (Enabled(share.colorBySpeed))
            share.colorBySpeed->ApplyToOne(record, color);
    }
}

// Four particles' ages along their lives, from the lifetimes a record would hold, lane by
// lane the record's arithmetic.
__m128 AgesOf(__m128 inverseStartLifetimes, __m128 ageFractions)
{
    // In exact arithmetic this reduces to the age fraction times kParticleInverseEndOfLife. The
    // longer route through start and remaining lifetimes is kept because its rounding is that of
    // the record, so both give the same gradient position.
    const __m128 startLifetimes = _mm_div_ps(_mm_set1_ps(kParticleAgeUnit), inverseStartLifetimes);
    const __m128 remainingLifetimes = _mm_mul_ps(
        startLifetimes,
        _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(ageFractions, _mm_set1_ps(kParticleInverseEndOfLife))));
    const __m128 ages = _mm_div_ps(_mm_sub_ps(startLifetimes, remainingLifetimes), startLifetimes);
    // A lane whose start lifetime equals ZeroLifetime gets age 0 in place of its quotient; the
    // mask clears that lane alone.
    return _mm_andnot_ps(_mm_cmpeq_ps(startLifetimes, _mm_set1_ps(ParticleTrail::ZeroLifetime)), ages);
}

// A group's ribbons: where each starts in the output, its points (head first) and the values
// that hold along it. A lane of no points writes nothing.
template <uint32_t LaneCount>
struct RibbonGroup {
    // Null in a lane without a ribbon. That is harmless to the emitters because a count of 0 keeps
    // WriteVertexPairs from touching the pointer.
    LineVertex* starts[LaneCount];
    const Vector4f* points[LaneCount];
    // Points including the head, so a ribbon with c stored points has c + 1 here. The 32-byte
    // alignment of this and the arrays below is what the aligned eight-wide loads require.
    alignas(32) uint32_t counts[LaneCount];
    alignas(32) float widths[LaneCount];
    alignas(32) float widthRandoms[LaneCount];
    alignas(32) float colorRandoms[LaneCount];
    alignas(32) uint32_t colors[LaneCount];
};

// The per-particle values of a group before the trail's own colour tints them.
template <uint32_t LaneCount>
struct ParticleLanes {
    // Sixteen-byte alignment is enough here, because even an eight-lane group is read four lanes
    // at a time.
    alignas(16) uint32_t seeds[LaneCount];
    alignas(16) float inverseStartLifetimes[LaneCount];
    alignas(16) float ageFractions[LaneCount];
    alignas(16) uint32_t colors[LaneCount];
};

// Every lane of a group without a ribbon.
template <uint32_t LaneCount>
void ClearLanes(RibbonGroup<LaneCount>& ribbons, ParticleLanes<LaneCount>& particles)
{
    // The arithmetic runs over whole groups, so lanes without a ribbon still need defined inputs.
    // An inverse lifetime of 1 keeps AgesOf from dividing by zero in them. The randoms and final
    // colours are not set here, since BuildRibbons stores them for every lane afterwards.
    for (uint32_t lane = 0; lane < LaneCount; ++lane) {
        ribbons.starts[lane] = nullptr;
        ribbons.points[lane] = nullptr;
        ribbons.counts[lane] = 0;
        ribbons.widths[lane] = 0.0f;
        particles.seeds[lane] = 0;
        particles.inverseStartLifetimes[lane] = 1.0f;
        particles.ageFractions[lane] = 0.0f;
        particles.colors[lane] = 0;
    }
}

// The values every ribbon of one entry shares.
struct StripSettings {
    // The pointers refer to the draw and its trail settings, which must stay in place while the
    // ribbons are being built.
    const MinMaxCurve* widthOverTrail;
    const MinMaxGradient* colorOverTrail;
    const Matrix4x4f* toWorld;
    int32_t textureMode;
    bool swapColors;
};

// The trail's colours at t, tinted by the ribbons' own, in the device's channel order.
__m128i TrailColors(const MinMaxGradient& colorOverTrail, __m128 t, __m128 randoms, __m128i tints, bool swapColors)
{
    // The swap comes last: the tints and the trail colours share one channel order, and TintColors
    // multiplies them byte by byte. Swapping one of them earlier would mix red with blue.
    alignas(16) uint32_t trailColors[LineBuilder::Lanes];
    colorOverTrail.DispatchPacked4(trailColors, t, randoms);
    const __m128i colors = TintColors(tints, _mm_load_si128(reinterpret_cast<const __m128i*>(trailColors)));
    return swapColors ? SwapRedBlue(colors) : colors;
}

// Point k's pair of every ribbon of the group that has it, with the first vertex again before
// the first pair and the second again after the last, so that the ribbons join into one strip.
template <uint32_t LaneCount>
void WriteVertexPairs(const RibbonGroup<LaneCount>& group, const LineBuilder::VertexPairsOf<LaneCount>& pairs,
                      uint32_t k)
{
    // A ribbon of n points fills 2n + 2 vertices. For n = 3, slot 0 repeats the first vertex, the
    // pairs take slots 1-2, 3-4 and 5-6, and slot 7 repeats the last. The even total keeps the
    // winding of the strip the same for the next ribbon. Lanes already past their end are skipped,
    // so ribbons of different lengths can share a group.
    for (uint32_t lane = 0; lane < LaneCount; ++lane) {
        const uint32_t n = group.counts[lane];
        if (k >= n)
            continue;
        LineVertex* ribbon = group.starts[lane];
        pairs.EmitPair(ribbon + 1 + 2 * k, lane);
        if (k == 0)
            pairs.EmitFirst(ribbon, lane);
        if (k + 1 == n)
            pairs.EmitSecond(ribbon + 2 * k + 3, lane);
    }
}

// A bitwise choice, so a mask lane must be all ones or all zeros, as the comparisons give it; a
// partial mask would blend the bits of two floats.
__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// The group's ribbons from their prepared lines: a pair per point, the ends' first and last
// vertices repeated to join the ribbons of one strip. Interior points write minus (v = 1)
// then plus (v = 0), the ends plus then minus.
void EmitRibbons(const RibbonGroup<LineBuilder::Lanes>& group, const LineBuilder::LineLanes& lines,
                 const StripSettings& settings, MinMaxCurveCaches& caches)
{
    using LineBuilder::Lanes;
    const LineBuilder::MatrixLanes toWorld(*settings.toWorld);
    // The loop over points runs as far as the longest ribbon. Shorter lanes go on being computed
    // after their end, but their results are not written.
    uint32_t longest = 0;
    for (uint32_t lane = 0; lane < Lanes; ++lane)
        longest = std::max(longest, group.counts[lane]);
    const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i*>(group.counts));
    // An empty lane gets -1 here, which no point index equals.
    const __m128i lastIndex = _mm_sub_epi32(counts, _mm_set1_epi32(1));
    const __m128 total = _mm_load_ps(lines.totalLengths);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(ParticleTrail::UnitValue);
    // A trail of no length has no parameter along it: every point sits at its start.
    const __m128 inverseLength = _mm_and_ps(_mm_cmpgt_ps(total, zero), _mm_div_ps(one, total));
    const __m128 segments = _mm_cvtepi32_ps(lastIndex);
    // Same masking as for the length: a lane with no segments would divide by zero or a negative
    // count, and the mask turns the result into 0.
    const __m128 perIndex = _mm_and_ps(_mm_cmpgt_ps(segments, zero), _mm_div_ps(one, segments));
    const int32_t mode = settings.textureMode;
    const bool byIndex = mode == ParticleTrails::DistributePerSegment || mode == ParticleTrails::RepeatPerSegment;
    // Takes the 0 to 1 position s to a texture coordinate. With 5 points there are 4 segments, and
    // point 2 has s = 0.5 by index: distributing gives u = 0.5, repeating per segment gives u = 2.
    // Tile multiplies by the total length, so u becomes the distance travelled along the ribbon.
    const __m128 uScale = mode == ParticleTrails::Tile               ? total
                          : mode == ParticleTrails::RepeatPerSegment ? segments
                                                                     : one;
    const __m128 widthRandoms = _mm_load_ps(group.widthRandoms);
    const __m128 colorRandoms = _mm_load_ps(group.colorRandoms);
    const __m128 halfWidth = _mm_set1_ps(ParticleTrail::HalfWidth);
    const __m128 widths = _mm_load_ps(group.widths);
    const __m128i tints = _mm_load_si128(reinterpret_cast<const __m128i*>(group.colors));
    // A width or colour that does not change along the trail is evaluated once per ribbon.
    const MinMaxCurve& widthOverTrail = *settings.widthOverTrail;
    const MinMaxGradient& colorOverTrail = *settings.colorOverTrail;
    // Two constants still differ between ribbons through their random value, but not along one
    // ribbon, so they count as unchanging too.
    const bool widthAlong =
        widthOverTrail.mode != MinMaxCurve::Constant && widthOverTrail.mode != MinMaxCurve::TwoConstants;
    const bool colorAlong =
        colorOverTrail.mode == MinMaxGradient::SingleGradient || colorOverTrail.mode == MinMaxGradient::TwoGradients;
    __m128 halfWidths = _mm_setzero_ps();
    __m128i colors = _mm_setzero_si128();
    // The position passed is 0 because these modes do not depend on it; the random value still
    // picks each ribbon's own width.
    if (!widthAlong)
        halfWidths =
            _mm_mul_ps(halfWidth, _mm_mul_ps(widthOverTrail.Evaluate4General(zero, widthRandoms, caches), widths));
    if (!colorAlong)
        colors = TrailColors(colorOverTrail, zero, colorRandoms, tints, settings.swapColors);
    for (uint32_t k = 0; k < longest; ++k) {
        const LineBuilder::LanePoint& point = lines.points[k];
        // By index the points are evenly spaced whatever their distances; by length a long segment
        // takes a larger share of the texture and of the curves.
        const __m128 s = byIndex ? _mm_mul_ps(_mm_cvtepi32_ps(_mm_set1_epi32(int32_t(k))), perIndex)
                                 : _mm_mul_ps(point.length, inverseLength);
        // std::clamp's order: below 0 gives 0, above 1 gives 1, anything else (NaN too) itself.
        const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, s));
        if (colorAlong)
            colors = TrailColors(colorOverTrail, t, colorRandoms, tints, settings.swapColors);
        const __m128 h =
            widthAlong
                ? _mm_mul_ps(halfWidth, _mm_mul_ps(widthOverTrail.Evaluate4General(t, widthRandoms, caches), widths))
                : halfWidths;
        // Built from s and not from the clamped t: the clamp is there for the curve and gradient
        // lookups.
        const __m128 u = _mm_mul_ps(s, uScale);
        // The points are in view space here, so moving them sideways in x and y alone turns the
        // ribbon towards the view. The half width goes to either side of the point, and only then
        // are both edges taken to world space.
        const __m128 sideX = _mm_mul_ps(point.acrossX, h);
        const __m128 sideY = _mm_mul_ps(point.acrossY, h);
        __m128 plus[3];
        __m128 minus[3];
        toWorld.Transform(_mm_add_ps(point.x, sideX), _mm_add_ps(point.y, sideY), point.z, plus);
        toWorld.Transform(_mm_sub_ps(point.x, sideX), _mm_sub_ps(point.y, sideY), point.z, minus);
        const __m128i index = _mm_set1_epi32(int32_t(k));
        // Every lane is at an end when k is 0, but the ribbons finish at different points, so the
        // last one has to be found lane by lane.
        const __m128 ends = k == 0 ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                                   : _mm_castsi128_ps(_mm_cmpeq_epi32(lastIndex, index));
        // The colour bits are reinterpreted, not converted, so that they can travel as the fourth
        // float of a vertex; a numeric conversion would destroy the packed bytes.
        const __m128 packed = _mm_castsi128_ps(colors);
        const __m128 first[4] = {Select(ends, plus[0], minus[0]), Select(ends, plus[1], minus[1]),
                                 Select(ends, plus[2], minus[2]), packed};
        const __m128 second[4] = {Select(ends, minus[0], plus[0]), Select(ends, minus[1], plus[1]),
                                  Select(ends, minus[2], plus[2]), packed};
        WriteVertexPairs(group, LineBuilder::VertexPairLanes(first, second, u), k);
    }
}

// Half the ribbons' widths at t, eight lanes: the trail's width a half at a time.
LINE_BUILDER_WIDE __m256 WideHalfWidths(const MinMaxCurve& widthOverTrail, const __m256& t, const __m128 (&randoms)[2],
                                        const __m256& widths, MinMaxCurveCaches& caches)
{
    // _mm256_set_m128 takes the high half first. randoms[0] belongs to lanes 0 to 3 and must meet
    // the low half of t, or ribbons would take the random values of others.
    const __m256 factor =
        _mm256_set_m128(widthOverTrail.Evaluate4General(_mm256_extractf128_ps(t, 1), randoms[1], caches),
                        widthOverTrail.Evaluate4General(_mm256_castps256_ps128(t), randoms[0], caches));
    return _mm256_mul_ps(_mm256_set1_ps(ParticleTrail::HalfWidth), _mm256_mul_ps(factor, widths));
}

// TrailColors of eight lanes, a half at a time.
LINE_BUILDER_WIDE __m256 WideTrailColors(const MinMaxGradient& colorOverTrail, const __m256& t,
                                         const __m128 (&randoms)[2], const __m128i (&tints)[2], bool swapColors)
{
    // The tints are split like the randoms, index 0 for lanes 0 to 3, and the halves come back
    // together in the same lane order.
    const __m128i low = TrailColors(colorOverTrail, _mm256_castps256_ps128(t), randoms[0], tints[0], swapColors);
    const __m128i high = TrailColors(colorOverTrail, _mm256_extractf128_ps(t, 1), randoms[1], tints[1], swapColors);
    return _mm256_set_m128(_mm_castsi128_ps(high), _mm_castsi128_ps(low));
}

// EmitRibbons of eight ribbons, each lane's arithmetic that of the four-wide form; the
// trail's curve and gradient are evaluated a half at a time.
LINE_BUILDER_WIDE void EmitWideRibbons(const RibbonGroup<LineBuilder::WideLanes>& group,
                                       const LineBuilder::WideLineLanes& lines, const StripSettings& settings,
                                       MinMaxCurveCaches& caches)
{
    using LineBuilder::WideLanes;
    const LineBuilder::WideMatrixLanes toWorld(*settings.toWorld);
    uint32_t longest = 0;
    for (uint32_t lane = 0; lane < WideLanes; ++lane)
        longest = std::max(longest, group.counts[lane]);
    const __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(group.counts));
    const __m256i lastIndex = _mm256_sub_epi32(counts, _mm256_set1_epi32(1));
    const __m256 total = _mm256_load_ps(lines.totalLengths);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(ParticleTrail::UnitValue);
    // The ordered comparison is false for NaN as well as for 0, so such a lane gets an inverse
    // length of 0, just as in the four-wide form.
    const __m256 inverseLength = _mm256_and_ps(_mm256_cmp_ps(total, zero, _CMP_GT_OQ), _mm256_div_ps(one, total));
    const __m256 segments = _mm256_cvtepi32_ps(lastIndex);
    const __m256 perIndex = _mm256_and_ps(_mm256_cmp_ps(segments, zero, _CMP_GT_OQ), _mm256_div_ps(one, segments));
    const int32_t mode = settings.textureMode;
    const bool byIndex = mode == ParticleTrails::DistributePerSegment || mode == ParticleTrails::RepeatPerSegment;
    const __m256 uScale = mode == ParticleTrails::Tile               ? total
                          : mode == ParticleTrails::RepeatPerSegment ? segments
                                                                     : one;
    // The group's arrays start on 32-byte boundaries, so the second half, four elements in, is
    // still aligned for these 16-byte loads.
    const __m128 widthRandoms[2] = {_mm_load_ps(group.widthRandoms), _mm_load_ps(group.widthRandoms + 4)};
    const __m128 colorRandoms[2] = {_mm_load_ps(group.colorRandoms), _mm_load_ps(group.colorRandoms + 4)};
    const __m128i tints[2] = {_mm_load_si128(reinterpret_cast<const __m128i*>(group.colors)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(group.colors + 4))};
    const __m256 widths = _mm256_load_ps(group.widths);
    const MinMaxCurve& widthOverTrail = *settings.widthOverTrail;
    const MinMaxGradient& colorOverTrail = *settings.colorOverTrail;
    const bool widthAlong =
        widthOverTrail.mode != MinMaxCurve::Constant && widthOverTrail.mode != MinMaxCurve::TwoConstants;
    const bool colorAlong =
        colorOverTrail.mode == MinMaxGradient::SingleGradient || colorOverTrail.mode == MinMaxGradient::TwoGradients;
    __m256 halfWidths = zero;
    __m256 colors = zero;
    if (!widthAlong)
        halfWidths = WideHalfWidths(widthOverTrail, zero, widthRandoms, widths, caches);
    if (!colorAlong)
        colors = WideTrailColors(colorOverTrail, zero, colorRandoms, tints, settings.swapColors);
    for (uint32_t k = 0; k < longest; ++k) {
        const LineBuilder::WideLanePoint& point = lines.points[k];
        const __m256 s = byIndex ? _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(int32_t(k))), perIndex)
                                 : _mm256_mul_ps(_mm256_load_ps(point.length), inverseLength);
        // The operand order matters for NaN, because min and max return their second operand then.
        // Keep it the same as in EmitRibbons, or the two widths would treat such a point
        // differently.
        const __m256 t = _mm256_min_ps(one, _mm256_max_ps(zero, s));
        if (colorAlong)
            colors = WideTrailColors(colorOverTrail, t, colorRandoms, tints, settings.swapColors);
        const __m256 h = widthAlong ? WideHalfWidths(widthOverTrail, t, widthRandoms, widths, caches) : halfWidths;
        const __m256 u = _mm256_mul_ps(s, uScale);
        const __m256 x = _mm256_load_ps(point.x);
        const __m256 y = _mm256_load_ps(point.y);
        const __m256 z = _mm256_load_ps(point.z);
        const __m256 sideX = _mm256_mul_ps(_mm256_load_ps(point.acrossX), h);
        const __m256 sideY = _mm256_mul_ps(_mm256_load_ps(point.acrossY), h);
        __m256 plus[3];
        __m256 minus[3];
        toWorld.Transform(_mm256_add_ps(x, sideX), _mm256_add_ps(y, sideY), z, plus);
        toWorld.Transform(_mm256_sub_ps(x, sideX), _mm256_sub_ps(y, sideY), z, minus);
        const __m256 ends = k == 0 ? _mm256_castsi256_ps(_mm256_set1_epi32(-1))
                                   : _mm256_castsi256_ps(_mm256_cmpeq_epi32(lastIndex, _mm256_set1_epi32(int32_t(k))));
        // _mm256_blendv_ps takes the value for a set mask second, the reverse of Select, hence
        // minus before plus here for the same result.
        const __m256 first[4] = {_mm256_blendv_ps(minus[0], plus[0], ends), _mm256_blendv_ps(minus[1], plus[1], ends),
                                 _mm256_blendv_ps(minus[2], plus[2], ends), colors};
        const __m256 second[4] = {_mm256_blendv_ps(plus[0], minus[0], ends), _mm256_blendv_ps(plus[1], minus[1], ends),
                                  _mm256_blendv_ps(plus[2], minus[2], ends), colors};
        WriteVertexPairs(group, LineBuilder::WideVertexPairLanes(first, second, u), k);
    }
}

// Overloaded on the group's type so that BuildRibbons can make one call for either lane count.
// Preparing has to come first: it fills lines with the view-space points, side directions and
// lengths that the emitter reads.
void PrepareAndEmit(const RibbonGroup<LineBuilder::Lanes>& ribbons, LineBuilder::LineLanes& lines,
                    const Matrix4x4f& pointsToView, const StripSettings& settings, MinMaxCurveCaches& caches)
{
    LineBuilder::PreparePoints(lines, pointsToView, ribbons.points, ribbons.counts);
    EmitRibbons(ribbons, lines, settings, caches);
}

// The eight-wide counterpart is reached only through the branch of Run that has checked
// HasWideLanes.
void PrepareAndEmit(const RibbonGroup<LineBuilder::WideLanes>& ribbons, LineBuilder::WideLineLanes& lines,
                    const Matrix4x4f& pointsToView, const StripSettings& settings, MinMaxCurveCaches& caches)
{
    LineBuilder::PrepareWidePoints(lines, pointsToView, ribbons.points, ribbons.counts);
    EmitWideRibbons(ribbons, lines, settings, caches);
}

// The ribbons of one record's store, a group of particles at a time, stopping before one that
// would pass vertexCount.
template <uint32_t LaneCount, class Lines>
void BuildRibbons(const ParticleTrailDrawData& draw, LineVertex* vertices, uint32_t vertexCount)
{
    // How many sets of four lanes make up a group: 1 for the four-wide form, 2 for the eight-wide
    // one.
    constexpr uint32_t Quarters = LaneCount / LineBuilder::Lanes;
    const ParticleData& data = *draw.share.data;
    const ParticleTrails& trails = *draw.share.trail;
    const PointHistory& history = data.pointHistory;
    const uint32_t ring = history.pointsPerParticle;
    // The smaller count keeps the index within both the particle arrays and the history, should
    // the two differ.
    const uint32_t count = std::min(data.ParticleCount(), history.particles);
    if (ring == 0 || count == 0)
        return;
    // One more than the ring holds, for the head point placed in front of the stored ones.
    const uint32_t capacity = ring + 1;
    Vector4f stackPoints[StackPoints];
    Vector4f* points = stackPoints;
    // All lanes share the buffer. With 16-byte points and eight lanes, a ring of 31 needs 32 x 8 =
    // 256 points and stays on the stack, while a ring of 40 needs 328 and is allocated. If that
    // allocation fails, the draw gets no ribbons.
    if (size_t(capacity) * LaneCount > StackPoints) {
        points = static_cast<Vector4f*>(MemAlloc(sizeof(Vector4f) * capacity * LaneCount, alignof(Vector4f),
                                                 LabelTempThread, AllocOptionAllowFailure));
        if (points == nullptr)
            return;
    }
    Lines lines;
    // If the reservation fails, nothing is emitted, but control still reaches the release of the
    // point buffer below.
    if (lines.Reserve(capacity)) {
        const StripSettings settings{&trails.widthOverTrail, &trails.colorOverTrail, &draw.viewToWorld,
                                     trails.textureMode, GetGraphicsCaps().needsSwappedVertexColors != 0};
        const Vector3f& scale = draw.systemScale;
        // The absolute value matters for mirrored systems: a negative product would give pow a
        // negative base, which yields NaN for a fractional exponent.
        const float scaleFactor = std::pow(std::fabs(scale.x * scale.y * scale.z), ParticleTrail::ScaleExponent);
        const float* ages = data.ageFraction.Floats();
        const bool readsRecords = ReadsRecords(draw);
        MinMaxCurveCaches caches;
        LineVertex* cursor = vertices;
        // Kept in 64 bits so that the running total cannot wrap round and slip under the 32-bit
        // vertexCount.
        uint64_t written = 0;
        bool full = false;
        for (uint32_t group = 0; group < count && !full; group += LaneCount) {
            RibbonGroup<LaneCount> ribbons;
            ParticleLanes<LaneCount> particles;
            ClearLanes(ribbons, particles);
            for (uint32_t lane = 0; lane < LaneCount && group + lane < count; ++lane) {
                const uint32_t i = group + lane;
                // Limited to the ring so that the copy below stays inside this lane's slice of
                // points.
                const uint32_t c = std::min(history.used[i], ring);
                if (c == 0)
                    continue;
                // The store may have changed since the count: a ribbon past the entry is not written.
                written += ParticleTrail::RibbonVertices(c);
                // The check comes before the lane is filled in, so the refused ribbon keeps its
                // count of 0. Lanes gathered earlier in the same group are still emitted after the
                // break; full then ends the outer loop.
                if (written > vertexCount) {
                    full = true;
                    break;
                }
                Vector4f* own = points + size_t(lane) * capacity;
                const Vector4f* trail = &history.points[i * ring];
                // The remainder brings the start inside the ring even if the stored value is not.
                uint32_t at = uint32_t(history.start[i]) % ring;
                // Reverses the order while unrolling the ring, so that the first entry read lands
                // at the tail. With a ring of 4, start 3 and c = 3, slots 3, 0 and 1 go to own[3],
                // own[2] and own[1].
                for (uint32_t j = 0; j < c; ++j) {
                    own[c - j] = trail[at];
                    at = at + 1 == ring ? 0 : at + 1;
                }
                // A world-space trail that has outlived its particle no longer follows it: the
                // head doubles the neighbouring stored point, giving a first segment of no length.
                // own[1] exists because c is at least 1.
                if (draw.worldSpaceTrails && ages[i] > ParticleTrail::LifetimeLimit) {
                    own[0] = own[1];
                } else {
                    const Vector3f position(data.position[0].Floats()[i], data.position[1].Floats()[i],
                                            data.position[2].Floats()[i]);
                    // The head must be in the space of the stored points, so the position is
                    // transformed for world-space trails and taken as it is otherwise.
                    const Vector3f head =
                        draw.worldSpaceTrails ? Transform(draw.simulationToWorld, position) : position;
                    own[0] = Vector4f(head.x, head.y, head.z, 0.0f);
                }
                ribbons.starts[lane] = cursor;
                // Valid until the next group overwrites the buffer, which is why each group is
                // emitted before another is gathered.
                ribbons.points[lane] = own;
                ribbons.counts[lane] = c + 1;
                ColorRGBA32 color;
                WidthAndColor(draw, data, i, readsRecords, ribbons.widths[lane], color);
                ribbons.widths[lane] *= scaleFactor;
                particles.colors[lane] = color.Word();
                particles.seeds[lane] = data.randomSeed.Words()[i];
                particles.inverseStartLifetimes[lane] = data.inverseStartLifetime.Floats()[i];
                particles.ageFractions[lane] = data.ageFraction.Floats()[i];
                // Moves on only for a ribbon that was accepted, so skipped particles leave no gap
                // in the strip. The step has to equal the 2n + 2 vertices that WriteVertexPairs
                // fills.
                cursor += ParticleTrail::RibbonVertices(c);
            }
            // Runs over every lane, with or without a ribbon, and so fills the randoms and colours
            // that ClearLanes left unset.
            for (uint32_t quarter = 0; quarter < Quarters; ++quarter) {
                const uint32_t at = quarter * LineBuilder::Lanes;
                const uint32_t* seeds = particles.seeds + at;
                // One seed per particle serves three uses, each with its own offset constant:
                // width, trail colour and lifetime colour.
                _mm_store_ps(ribbons.widthRandoms + at, ParticleRandom::ForUse4(seeds, ParticleTrail::WidthSeedOffset));
                _mm_store_ps(ribbons.colorRandoms + at,
                             ParticleRandom::ForUse4(seeds, ParticleTrail::TrailColorSeedOffset));
                // The first of two tints: the lifetime colour at the particle's age is multiplied
                // into the particle's colour here, and TrailColors later applies the product to
                // the colour along the trail.
                alignas(16) uint32_t tints[LineBuilder::Lanes];
                trails.colorOverLifetime.DispatchPacked4(
                    tints,
                    AgesOf(_mm_load_ps(particles.inverseStartLifetimes + at), _mm_load_ps(particles.ageFractions + at)),
                    ParticleRandom::ForUse4(seeds, ParticleTrail::LifetimeColorSeedOffset));
                _mm_store_si128(reinterpret_cast<__m128i*>(ribbons.colors + at),
                                TintColors(_mm_load_si128(reinterpret_cast<const __m128i*>(tints)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(particles.colors + at))));
            }
            PrepareAndEmit(ribbons, lines, draw.pointsToView, settings, caches);
        }
        lines.Release();
    }
    if (points != stackPoints)
        MemFree(points, LabelTempThread);
}

}  // namespace

void ParticleTrailGeometryJob::Run(void* jobData, uint32_t index)
{
    auto* block = static_cast<ParticleTrailJobData*>(jobData);
    // An index outside the block has no request and no draw, so there is nothing to build or to
    // release.
    if (block == nullptr || index >= block->count)
        return;
    const DynamicGeometryRequest& output = block->header.requests[index];
    ParticleTrailDrawData& draw = block->draws[index];
    // A missing output buffer or missing data skips only the building; the release below still has
    // to happen.
    if (output.vertices != nullptr && draw.share.data != nullptr && draw.share.trail != nullptr)
    {
        auto* vertices = static_cast<LineVertex*>(output.vertices);
        if (LineBuilder::HasWideLanes())
            BuildRibbons<LineBuilder::WideLanes, LineBuilder::WideLineLanes>(draw, vertices, output.vertexCount);
        else
            BuildRibbons<LineBuilder::Lanes, LineBuilder::LineLanes>(draw, vertices, output.vertexCount);
    }
    // Reached on every path that got past the index check. Each draw should be run once, even when
    // it yields no vertices, so that its share is given back.
    ReleaseParticleRenderShare(draw.share);
}

// Header, requests and draws are one allocation, so one call returns them all. No destructors run
// here and no shares are released; Run does that beforehand.
void ParticleTrailGeometryJob::Free(void* jobData) { MemFree(jobData, LabelTempShared); }

ParticleTrailJobData* ParticleTrailGeometryJob::AllocateJobData(uint32_t count)
{
    // The header and the requests are padded so that the part after each starts on a 16-byte
    // boundary, given the 16-byte aligned block. A 40-byte header, for example, would take 48
    // bytes. The draws come last and need no padding.
    const size_t headerBytes = RoundUp16(sizeof(ParticleTrailJobData));
    const size_t requestBytes = RoundUp16(sizeof(DynamicGeometryRequest) * size_t(count));
    auto* memory = static_cast<unsigned char*>(MemAlloc(headerBytes + requestBytes +
                                                            sizeof(ParticleTrailDrawData) * size_t(count),
                                                        16, LabelTempShared, AllocOptionAllowFailure));
    // Failure is passed on as null, so the caller has to check before filling in draws.
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) ParticleTrailJobData{};
    block->header.requests = reinterpret_cast<DynamicGeometryRequest*>(memory + headerBytes);
    block->draws = reinterpret_cast<ParticleTrailDrawData*>(memory + headerBytes + requestBytes);
    // Requests and draws are parallel arrays: Run uses one index for both.
    block->header.callerData = block->draws;
    block->count = count;
    // The allocation is raw memory, so each element is constructed in place. Starting from
    // initialised values matters because Run tests the pointers in a request and a draw for null,
    // even if the caller never filled them in.
    for (uint32_t index = 0; index < count; ++index) {
        new (&block->header.requests[index]) DynamicGeometryRequest{};
        new (&block->draws[index]) ParticleTrailDrawData{};
    }
    return block;
}
