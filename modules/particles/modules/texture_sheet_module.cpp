/*
 * Turns particle ages and seeds into positions on a tiled texture, four particles at a time. Reset
 * and Validate set and bound the settings, which ComputeFrames reads without changing them. The
 * position is the fractional part of frame over time times the cycles plus the start frame;
 * single-row mode then squeezes it into one row's share of the sheet. Where nothing differs
 * between particles, one value is computed and written for all of them.
 */
#include "modules/particles/modules/texture_sheet_module.h"

#include <cmath>
#include <xmmintrin.h>

#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"

namespace {

// x - floor(x), floor taken as the nearest integer less one where that integer exceeds x.
float Fraction(float x)
{
    // With the default rounding mode 2.7 rounds to 3, which exceeds it, so 2 is taken off and 0.7
    // remains; 2.3 rounds to 2 and leaves 0.3.
    float n = std::nearbyint(x);
    if (n > x)
        n -= 1.0f;
    return x - n;
}

float ClampScalar(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (double(value) > double(ParticleTextureSheet::ScalarLimit))
        return ParticleTextureSheet::ScalarMaximum;
    return value;
}

// A row start computed in floats from huge tile counts can round up to 1, putting the position
// one sheet past the end; a position stays below 1 (not-a-number passes through unchanged).
float BelowEnd(float position)
{
    constexpr float LastBelowOne = 0x1.fffffep-1f;
    return position > LastBelowOne ? LastBelowOne : position;
}

// Each use passes its own offset, so one seed yields separate values for the start frame, the
// frame curve and the row.
void Randoms(const uint32_t* seeds, uint32_t offset, float (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ParticleRandom::ForUse(seeds[lane], offset);
}

}  // namespace

void ParticleTextureSheet::Reset()
{
    enabled = 0;
    const Keyframe ramp[2] = {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)};
    frameOverTime.maxCurve.Assign(ramp, ramp + 2);
    frameOverTime.mode = MinMaxCurve::Curve;
    frameOverTime.SetScalar(DefaultFrameScalar);
    startFrame.SetScalar(0.0f);
    tilesX = 1;
    tilesY = 1;
    animationMode = WholeSheet;
    rowIndex = 0;
    cycleCount = Unit;
    randomRow = 1;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
}

void ParticleTextureSheet::Validate()
{
    animationMode = animationMode < WholeSheet ? WholeSheet : (animationMode > SingleRow ? SingleRow : animationMode);
    tilesX = tilesX < 1 ? 1 : tilesX;
    tilesY = tilesY < 1 ? 1 : tilesY;
    // Not a number or out of the integer range counts as one cycle.
    const float whole = std::isfinite(cycleCount) && std::fabs(cycleCount) < 2.0e9f ? std::trunc(cycleCount) : Unit;
    // Truncation has already happened: 2.7 cycles became 2, while 0.5 became 0 and is raised to 1
    // here.
    cycleCount = whole < Unit ? Unit : whole;
    // Relies on tilesY being bounded above: with 4 rows, a rowIndex of 9 becomes 3.
    rowIndex = rowIndex < 0 ? 0 : (rowIndex > tilesY - 1 ? tilesY - 1 : rowIndex);
    frameOverTime.SetScalar(ClampScalar(frameOverTime.scalar));
    startFrame.SetScalar(ClampScalar(startFrame.scalar));
    // Not-a-number fails the first comparison and so becomes 0.
    flipU = flipU > 0.0f ? (flipU < Unit ? flipU : Unit) : 0.0f;
    flipV = flipV > 0.0f ? (flipV < Unit ? flipV : Unit) : 0.0f;
}

ParticleTextureSheet::FramesKernel ParticleTextureSheet::SelectFramesKernel() const
{
    // Tested first, so a constant curve gets its kernel whatever isOptimized says. The start
    // frame's mode plays no part in the choice.
    if (frameOverTime.mode == MinMaxCurve::Constant)
        return FramesKernel::ConstantRate;
    if (!frameOverTime.isOptimized)
        return FramesKernel::Keys;
    return frameOverTime.UsesMinCurve() ? FramesKernel::TwoCurvesFast : FramesKernel::CurveFast;
}

void ParticleTextureSheet::ComputeFrames(const ParticleData& data, float* out) const
{
    // Rounded up to whole groups of four, so 5 particles process 8 lanes; the store's arrays and
    // out must have room for the extra ones.
    const uint32_t end = (data.ParticleCount() + 3) & ~3u;
    if (end == 0)
        return;
    const uint32_t* seeds = data.randomSeed.Words();
    const float* ages = data.ageFraction.Floats();
    const bool singleRow = animationMode == SingleRow;
    const float cycles = cycleCount;
    const bool allConstant = frameOverTime.mode == MinMaxCurve::Constant && startFrame.mode == MinMaxCurve::Constant;
    // In floats: the tile counts are read from files and their product may pass the int range.
    const float rowHeight = (Unit / (float(tilesY) * float(tilesX))) * float(tilesX);
    // With 4 by 4 tiles and rowIndex 2, rowHeight is 0.25 and the row starts at 0.5.
    const float fixedRowStart = std::floor(rowHeight * float(rowIndex) * float(tilesY)) * rowHeight;

    // One value for every particle: both curves constant and no per-particle row.
    if (allConstant && (!singleRow || randomRow == 0)) {
        float value;
        if (singleRow) {
            // Continuing with that row, a scalar of 0.5 over 3 cycles plus a start of 0.25 is
            // 1.75; its fraction 0.75 lands at 0.75 * 0.25 + 0.5 = 0.6875.
            value = BelowEnd(Fraction(frameOverTime.scalar * cycles + startFrame.scalar) *
                                 ((fixedRowStart + rowHeight) - fixedRowStart) +
                             fixedRowStart);
        } else {
            value = Fraction(float(double(frameOverTime.scalar) * double(cycles)) + startFrame.scalar);
        }
        const __m128 all = _mm_set1_ps(value);
        for (uint32_t at = 0; at < end; at += 4)
            _mm_stream_ps(out + at, all);
        // Streaming stores are weakly ordered; the fence puts them ahead of any later store, such
        // as one that signals the job's end.
        _mm_sfence();
        return;
    }

    MinMaxCurveCaches startCaches;
    MinMaxCurveCaches frameCaches;
    const __m128 startTime = _mm_set1_ps(StartTime);
    const __m128 ageFactor = _mm_set1_ps(AgeFactor);
    for (uint32_t at = 0; at < end; at += 4) {
        float startRandom[4];
        float frameRandom[4];
        Randoms(seeds + at, StartFrameSeedOffset, startRandom);
        Randoms(seeds + at, FrameOverTimeSeedOffset, frameRandom);
        alignas(16) float s[4];
        alignas(16) float f[4];
        // Evaluated at a fixed time, so the start frame varies with the particle's random value
        // but not with its age.
        _mm_store_ps(s, startFrame.Evaluate4General(startTime, _mm_loadu_ps(startRandom), startCaches));
        const __m128 t = _mm_mul_ps(_mm_load_ps(ages + at), ageFactor);
        _mm_store_ps(f, frameOverTime.Evaluate4General(t, _mm_loadu_ps(frameRandom), frameCaches));
        alignas(16) float v[4];
        if (singleRow) {
            float rowRandom[4];
            Randoms(seeds + at, RandomRowSeedOffset, rowRandom);
            for (int lane = 0; lane < 4; ++lane) {
                // A random value of 0.6 with 4 rows gives floor(2.4) = 2, hence a start of 0.5.
                // The value comes from the seed, so the particle keeps its row from frame to
                // frame.
                const float rowStart =
                    randomRow != 0 ? std::floor(rowRandom[lane] * float(tilesY)) * rowHeight : fixedRowStart;
                v[lane] = BelowEnd(Fraction(f[lane] * cycles + s[lane]) * ((rowStart + rowHeight) - rowStart) +
                                   rowStart);
            }
        } else {
            for (int lane = 0; lane < 4; ++lane)
                v[lane] = Fraction(s[lane] + f[lane] * cycles);
        }
        _mm_stream_ps(out + at, _mm_load_ps(v));
    }
    _mm_sfence();
}
