#include "modules/audio/mixer/mixer_fader_lanes.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

#include "modules/audio/mixer/mixer_fader_unit.h"

namespace MixerFaderLanes {

namespace {

// Eight lanes: the channels of one frame, or (for the silence detector) one value of each of
// eight frames. Vectors cross helpers by reference only, so the baseline build never passes
// one in registers it lacks.
using Floats = float __attribute__((vector_size(32)));
using Ints = int32_t __attribute__((vector_size(32)));
static_assert(MixerFaderState::MeteredChannels == uint32_t(Channels));

#define FADER_LANES_INLINE inline __attribute__((always_inline))

// The mean square runs in units of the mean-square coefficient c (the lanes hold
// meanSquare / c), so a frame adds its squared sample as it is; the stored state is converted
// at the block's start and end.
struct Constants {
    Floats keep;               // 1 - c
    Floats keepTwice;          // keep^2
    Floats scaledTiny;         // Tiny / c: the mean square's floor term in lane units
    Floats scaledTinyTwice;    // scaledTiny x keep + scaledTiny: two frames of it
    Floats peakRelease;
    Floats peakReleaseTwice;   // peakRelease^2
    Floats holdRelease;
    Floats tiny;
    Ints holdStep;             // a rise holds the value until holdLength + 1 frames later
    Ints magnitudeMask;        // clears the sign bit
};

// A channel's meter state in lanes. A hold counter becomes the frame at which its value starts
// to decay: with counter c before the block, decay starts at frame c; a rise at frame r moves
// it to r + holdLength + 1.
struct Meters {
    Floats meanSquare, heldMeanSquare, peak, heldPeak;
    Ints meanSquareDecay, peakDecay;
};

// The frame's index in every lane, and that index + holdLength + 1.
struct FrameLanes {
    Ints frame;
    Ints riseDecay;
};

FADER_LANES_INLINE void Splat(Floats& lanes, float value)
{
    lanes = Floats{} + value;
}

// The larger of two vectors of non-negative values. Non-negative floats order as their bit
// patterns, so the integer maximum picks the larger (a NaN counts as the largest).
FADER_LANES_INLINE void Larger(Floats& into, const Floats& a, const Floats& b)
{
    const Ints x = (Ints)a;
    const Ints y = (Ints)b;
    into = (Floats)(x > y ? x : y);
}

// How a frame's holds are updated.
// - Decaying: exact, for frames where a lane may reach its decay frame.
// - Rising: exact where no lane can decay: only rises change the held value and decay frame.
// - Optimistic: the held value becomes the maximum and the decay frame is left alone; right
//   only where nothing rises, so a group that saw a rise is metered again as Rising.
enum class HoldMode { Decaying, Rising, Optimistic };

// The held value follows the value up at once; after its hold it decays.
template <HoldMode Mode>
FADER_LANES_INLINE void Hold(const Floats& value, Floats& held, Ints& decayFrame, const FrameLanes& at,
                             const Constants& k, const Floats& tiny)
{
    if constexpr (Mode == HoldMode::Optimistic) {
        Larger(held, value, held);
        return;
    }
    const Ints rises = value > held;
    if constexpr (Mode == HoldMode::Decaying) {
        const Floats decayed = at.frame >= decayFrame ? held * k.holdRelease + tiny : held;
        held = rises ? value : decayed;
    } else {
        held = rises ? value : held;
    }
    decayFrame = rises ? at.riseDecay : decayFrame;
}

// An optimistic group reads no frame index: its caller moves the frame lanes on afterwards.
template <HoldMode Mode>
FADER_LANES_INLINE void HoldFrame(Meters& m, FrameLanes& at, const Constants& k)
{
    Hold<Mode>(m.meanSquare, m.heldMeanSquare, m.meanSquareDecay, at, k, k.scaledTiny);
    Hold<Mode>(m.peak, m.heldPeak, m.peakDecay, at, k, k.tiny);
    if constexpr (Mode != HoldMode::Optimistic) {
        const Ints one = Ints{} + 1;
        at.frame += one;
        at.riseDecay += one;
    }
}

// One frame: the mean square follows the squared sample, the peak takes the magnitude or its
// released value, whichever is larger.
template <HoldMode Mode>
FADER_LANES_INLINE void MeterFrame(const Floats& x, const Floats& squared, Meters& m, FrameLanes& at,
                                   const Constants& k)
{
    m.meanSquare = m.meanSquare * k.keep + (squared + k.scaledTiny);
    Floats magnitude;
    Larger(magnitude, (Floats)((Ints)x & k.magnitudeMask), k.tiny);
    Larger(m.peak, magnitude, m.peak * k.peakRelease);
    HoldFrame<Mode>(m, at, k);
}

// Two frames. The second frame's values come from the state before the first in one step
// (keep^2, release^2), so the recurrences advance two frames per multiply and add (or
// maximum); the first frame's values, which the holds need, branch off those chains. The mean
// square's first value leaves out the floor term, which only keeps the carried state out of
// denormal numbers; the peak's floor is a maximum taken off the chain.
template <HoldMode Mode>
FADER_LANES_INLINE void MeterTwoFrames(const Floats& x1, const Floats& squared1, const Floats& x2,
                                       const Floats& squared2, Meters& m, FrameLanes& at, const Constants& k)
{
    const Floats meanSquare0 = m.meanSquare;
    Floats magnitude1, magnitude2;
    Larger(magnitude1, (Floats)((Ints)x1 & k.magnitudeMask), k.tiny);
    Larger(magnitude2, (Floats)((Ints)x2 & k.magnitudeMask), k.tiny);
    const Floats peak0 = m.peak;
    m.meanSquare = meanSquare0 * k.keep + squared1;
    Larger(m.peak, magnitude1, peak0 * k.peakRelease);
    HoldFrame<Mode>(m, at, k);
    m.meanSquare = meanSquare0 * k.keepTwice + (squared1 * k.keep + (squared2 + k.scaledTinyTwice));
    Floats fresh;
    Larger(fresh, magnitude2, magnitude1 * k.peakRelease);
    Larger(m.peak, fresh, peak0 * k.peakReleaseTwice);
    HoldFrame<Mode>(m, at, k);
}

// Whether a held value changed between two states: some lane rose.
FADER_LANES_INLINE bool AnyHeldChanged(const Meters& before, const Meters& after)
{
    const Ints changed = ((Ints)before.heldMeanSquare != (Ints)after.heldMeanSquare) |
                         ((Ints)before.heldPeak != (Ints)after.heldPeak);
    uint64_t words[4];
    std::memcpy(words, &changed, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) != 0;
}

// The first step of finding each frame's largest lane (all values non-negative): for frames a
// and b, lanes (0, 2), (1, 3) hold a's and b's larger of channels (0, 2) and (1, 3), and the
// same for channels 4 to 7 in the upper half.
FADER_LANES_INLINE void LargerOfPair(const Floats& a, const Floats& b, Floats& pair)
{
    Larger(pair, __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13),
           __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15));
}

// Lane f of the result: the largest lane of frame f, from the four frame pairs' first steps.
FADER_LANES_INLINE void LargestPerFrame(const Floats* pairs, Floats& largest)
{
    Floats quads[2];
    for (int32_t q = 0; q < 2; ++q) {
        const Floats& a = pairs[2 * q];
        const Floats& b = pairs[2 * q + 1];
        Larger(quads[q], __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13),
               __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15));
    }
    Larger(largest, __builtin_shufflevector(quads[0], quads[1], 0, 1, 2, 3, 8, 9, 10, 11),
           __builtin_shufflevector(quads[0], quads[1], 4, 5, 6, 7, 12, 13, 14, 15));
}

// The silence level is a smoothed largest squared sample: level = level x keep + term per
// frame. Over whole groups of eight frames, lane j sums the terms of frame j of every group,
// each group weighted by keep^8 per later group; the block's end folds the lanes in with
// keep^(7 - j) and adds the level before the block, released over all those frames.
struct SilenceLanes {
    Floats sums;
    Floats coefficient;
    Floats tiny;
    float keepOverEight = 1.0f;   // keep^8
    float levelRelease = 1.0f;    // keep^(frames so far)
};

// The gains of the frames, worked out a chunk at a time ahead of the frames that use them, so
// that each frame reads its gain as one broadcast load.
struct GainTable {
    static constexpr uint32_t Chunk = 64;
    alignas(32) float gains[Chunk];
    uint32_t chunkFirst = UINT32_MAX;
    float start = 0.0f;
    float step = 0.0f;

    // The gains of frames [first, first + 8); first is a multiple of 8.
    const float* At(uint32_t first)
    {
        const uint32_t chunk = first - first % Chunk;
        if (chunk != chunkFirst) {
            chunkFirst = chunk;
            alignas(32) static constexpr float Offsets[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            Floats offsets;
            std::memcpy(&offsets, Offsets, sizeof offsets);
            for (uint32_t f = 0; f < Chunk; f += 8) {
                const Floats frames = (Floats{} + float(chunk + f)) + offsets;
                const Floats values = (Floats{} + start) + (Floats{} + step) * frames;
                std::memcpy(gains + f, &values, sizeof values);
            }
        }
        return gains + (first - chunk);
    }
};

struct Block {
    const float* input;
    float* output;
    float start;  // the gain at frame 0
    float step;   // per frame
};

// Eight frames from first: gain, meters, and the first step of the silence detector's largest
// squared sample of each frame (four frame pairs).
// gains holds the gain of each of the eight frames.
template <bool Metering, bool Silence, HoldMode Mode>
FADER_LANES_INLINE void EightFrames(const Block& block, uint32_t first, const float* gains, Meters& m, FrameLanes& at,
                                    const Constants& k, Floats* pairs)
{
    const float* in = block.input + size_t(first) * Channels;
    float* out = block.output + size_t(first) * Channels;
    for (uint32_t f = 0; f < uint32_t(Channels); f += 2) {
        Floats x1, x2;
        std::memcpy(&x1, in + f * Channels, sizeof x1);
        std::memcpy(&x2, in + (f + 1) * Channels, sizeof x2);
        x1 = x1 * gains[f];
        x2 = x2 * gains[f + 1];
        std::memcpy(out + f * Channels, &x1, sizeof x1);
        std::memcpy(out + (f + 1) * Channels, &x2, sizeof x2);
        const Floats squared1 = x1 * x1;
        const Floats squared2 = x2 * x2;
        if constexpr (Metering)
            MeterTwoFrames<Mode>(x1, squared1, x2, squared2, m, at, k);
        if constexpr (Silence)
            LargerOfPair(squared1, squared2, pairs[f / 2]);
    }
}

// The meters again over eight frames already written to the output.
FADER_LANES_INLINE void MeterWrittenFrames(const float* output, uint32_t first, Meters& m, FrameLanes& at,
                                           const Constants& k)
{
    const float* written = output + size_t(first) * Channels;
    for (uint32_t f = 0; f < uint32_t(Channels); f += 2) {
        Floats x1, x2;
        std::memcpy(&x1, written + f * Channels, sizeof x1);
        std::memcpy(&x2, written + (f + 1) * Channels, sizeof x2);
        MeterTwoFrames<HoldMode::Rising>(x1, x1 * x1, x2, x2 * x2, m, at, k);
    }
}

FADER_LANES_INLINE void SmoothEightFrames(SilenceLanes& silence, const Floats* pairs)
{
    Floats largest;
    LargestPerFrame(pairs, largest);
    silence.sums = silence.sums * silence.keepOverEight + (largest * silence.coefficient + silence.tiny);
    silence.levelRelease *= silence.keepOverEight;
}

template <bool Metering, bool Silence>
FADER_LANES_INLINE void Run(MixerFaderState& fader, const float* input, float* output, uint32_t length, float start,
                            float step)
{
    const float coefficient = fader.meanSquareCoefficient;
    const float keep = 1.0f - coefficient;
    Constants k;
    Splat(k.keep, keep);
    Splat(k.keepTwice, keep * keep);
    const float scaledTiny = MixerFaderUnit::Tiny / coefficient;
    Splat(k.scaledTiny, scaledTiny);
    Splat(k.scaledTinyTwice, scaledTiny * keep + scaledTiny);
    Splat(k.peakRelease, fader.peakReleaseCoefficient);
    Splat(k.peakReleaseTwice, fader.peakReleaseCoefficient * fader.peakReleaseCoefficient);
    Splat(k.holdRelease, fader.holdReleaseCoefficient);
    Splat(k.tiny, MixerFaderUnit::Tiny);
    k.holdStep = Ints{} + (fader.holdLength + 1);
    k.magnitudeMask = Ints{} + 0x7fffffff;

    Meters m{};
    // Before frame calm no lane decays: a rise within the block moves a lane's decay frame
    // to holdLength + 1 or later.
    int64_t calm = std::min<int64_t>(int64_t(length), int64_t(fader.holdLength) + 1);
    if constexpr (Metering) {
        alignas(32) float values[4][Channels];
        alignas(32) int32_t decay[2][Channels];
        for (int32_t lane = 0; lane < Channels; ++lane) {
            const MixerChannelMeter& meter = fader.meters[lane];
            values[0][lane] = meter.meanSquare / coefficient;
            values[1][lane] = meter.heldMeanSquare / coefficient;
            values[2][lane] = meter.peak;
            values[3][lane] = meter.heldPeak;
            decay[0][lane] = meter.meanSquareHoldCounter;
            decay[1][lane] = meter.peakHoldCounter;
            calm = std::min<int64_t>(calm, std::min(meter.meanSquareHoldCounter, meter.peakHoldCounter));
        }
        std::memcpy(&m.meanSquare, values[0], sizeof(Floats));
        std::memcpy(&m.heldMeanSquare, values[1], sizeof(Floats));
        std::memcpy(&m.peak, values[2], sizeof(Floats));
        std::memcpy(&m.heldPeak, values[3], sizeof(Floats));
        std::memcpy(&m.meanSquareDecay, decay[0], sizeof(Ints));
        std::memcpy(&m.peakDecay, decay[1], sizeof(Ints));
    }

    SilenceLanes silence;
    silence.sums = Floats{};
    Splat(silence.coefficient, coefficient);
    Splat(silence.tiny, MixerFaderUnit::Tiny);
    for (int32_t f = 0; f < Channels; ++f)
        silence.keepOverEight *= keep;

    const Block block{input, output, start, step};
    GainTable gains;
    gains.start = start;
    gains.step = step;
    FrameLanes at;
    at.frame = Ints{} + 0;
    at.riseDecay = at.frame + k.holdStep;
    // The frame pairs' first steps of a span, for the silence detector's pass after the span's
    // meters.
    Floats pairs[GainTable::Chunk / 2];
    const uint32_t whole = length - length % uint32_t(Channels);
    uint32_t first = 0;
    // Spans of up to Span frames while no lane can decay, optimistic and metered again when
    // something rose; then eight frames at a time with decay; then the rest one by one.
    constexpr uint32_t Span = GainTable::Chunk;
    while (first < whole) {
        // A hold counter may already be spent (-1): then calm is before first.
        const int64_t calmLeft = calm - int64_t(first);
        if (calmLeft < Channels)
            break;
        const uint32_t span = uint32_t(std::min<int64_t>(std::min<int64_t>(Span, whole - first), calmLeft)) &
                              ~uint32_t(Channels - 1);
        const Meters before = m;
        for (uint32_t group = first; group < first + span; group += Channels)
            EightFrames<Metering, Silence, HoldMode::Optimistic>(block, group, gains.At(group), m, at, k,
                                                                 pairs + (group - first) / 2);
        if constexpr (Silence)
            for (uint32_t group = 0; group < span; group += Channels)
                SmoothEightFrames(silence, pairs + group / 2);
        if (Metering && AnyHeldChanged(before, m)) {
            m = before;
            for (uint32_t group = first; group < first + span; group += Channels)
                MeterWrittenFrames(output, group, m, at, k);
        } else {
            const Ints frames = Ints{} + int32_t(span);
            at.frame += frames;
            at.riseDecay += frames;
        }
        first += span;
    }
    for (; first < whole; first += Channels) {
        EightFrames<Metering, Silence, HoldMode::Decaying>(block, first, gains.At(first), m, at, k, pairs);
        if constexpr (Silence)
            SmoothEightFrames(silence, pairs);
    }
    float level = fader.silenceLevel;
    if constexpr (Silence) {
        alignas(32) float sums[Channels];
        std::memcpy(sums, &silence.sums, sizeof sums);
        float weight = 1.0f;
        float folded = 0.0f;
        for (int32_t f = Channels - 1; f >= 0; --f) {
            folded += sums[f] * weight;
            weight *= keep;
        }
        level = level * silence.levelRelease + folded;
    }
    for (; first < length; ++first) {
        Floats x;
        std::memcpy(&x, input + size_t(first) * Channels, sizeof x);
        x = x * (start + step * float(first));
        std::memcpy(output + size_t(first) * Channels, &x, sizeof x);
        const Floats squared = x * x;
        if constexpr (Metering)
            MeterFrame<HoldMode::Decaying>(x, squared, m, at, k);
        if constexpr (Silence) {
            alignas(32) float lanes[Channels];
            std::memcpy(lanes, &squared, sizeof lanes);
            const float largest = *std::max_element(lanes, lanes + Channels);
            level = level * keep + (largest * coefficient + MixerFaderUnit::Tiny);
        }
    }
    if constexpr (Silence)
        fader.silenceLevel = level;

    if constexpr (Metering) {
        alignas(32) float values[4][Channels];
        alignas(32) int32_t decay[2][Channels];
        std::memcpy(values[0], &m.meanSquare, sizeof(Floats));
        std::memcpy(values[1], &m.heldMeanSquare, sizeof(Floats));
        std::memcpy(values[2], &m.peak, sizeof(Floats));
        std::memcpy(values[3], &m.heldPeak, sizeof(Floats));
        std::memcpy(decay[0], &m.meanSquareDecay, sizeof(Ints));
        std::memcpy(decay[1], &m.peakDecay, sizeof(Ints));
        float maxima[4] = {};
        for (int32_t lane = 0; lane < Channels; ++lane) {
            MixerChannelMeter& meter = fader.meters[lane];
            values[0][lane] *= coefficient;
            values[1][lane] *= coefficient;
            meter.meanSquare = values[0][lane];
            meter.heldMeanSquare = values[1][lane];
            meter.peak = values[2][lane];
            meter.heldPeak = values[3][lane];
            // The counter after the block, stopped at -1 as the frame-by-frame count stops.
            meter.meanSquareHoldCounter = int32_t(std::max<int64_t>(int64_t(decay[0][lane]) - length, -1));
            meter.peakHoldCounter = int32_t(std::max<int64_t>(int64_t(decay[1][lane]) - length, -1));
            for (int32_t v = 0; v < 4; ++v)
                maxima[v] = std::max(maxima[v], values[v][lane]);
        }
        fader.maximumMeanSquare.store(maxima[0], std::memory_order_relaxed);
        fader.maximumHeldMeanSquare.store(maxima[1], std::memory_order_relaxed);
        fader.maximumPeak.store(maxima[2], std::memory_order_relaxed);
        fader.maximumHeldPeak.store(maxima[3], std::memory_order_relaxed);
    }
}

template <bool Metering, bool Silence>
__attribute__((target("avx2"))) void RunAvx2(MixerFaderState& fader, const float* input, float* output,
                                             uint32_t length, float start, float step)
{
    Run<Metering, Silence>(fader, input, output, length, start, step);
}

template <bool Metering, bool Silence>
void RunBaseline(MixerFaderState& fader, const float* input, float* output, uint32_t length, float start, float step)
{
    Run<Metering, Silence>(fader, input, output, length, start, step);
}

using Runner = void (*)(MixerFaderState&, const float*, float*, uint32_t, float, float);

}  // namespace

void ProcessEightChannels(MixerFaderState& fader, const float* input, float* output, uint32_t length, float start,
                          float step, bool metering, bool silenceDetection)
{
    // Indexed by metering x 2 + silence detection.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const Runner avx2Runners[4] = {&RunAvx2<false, false>, &RunAvx2<false, true>, &RunAvx2<true, false>,
                                          &RunAvx2<true, true>};
    static const Runner baselineRunners[4] = {&RunBaseline<false, false>, &RunBaseline<false, true>,
                                              &RunBaseline<true, false>, &RunBaseline<true, true>};
    const int32_t which = (metering ? 2 : 0) + (silenceDetection ? 1 : 0);
    (avx2 ? avx2Runners : baselineRunners)[which](fader, input, output, length, start, step);
}

}  // namespace MixerFaderLanes
