#pragma once
// CurlNoiseModule: adds a turbulent flow to every particle's animated velocity, the curl of a
// three-component potential made of fractal lattice noise sampled at permuted and offset
// copies of the particle's position. A curl has no divergence, so particles swirl without
// bunching. The flow's amplitude follows curves over the normalised age, the field scrolls
// along one lattice axis at a rate that follows a curve over the system's normalised time,
// and remap curves can reshape the flow per axis. The noise is sampled in 1, 2 or 3
// dimensions.
//
// Stored form, version 1, after the module base: amplitudeX, amplitudeY, amplitudeZ
// (curves), perAxis (bool), alignment, latticeFrequency (f32), dampByFrequency (bool),
// alignment, fractalOctaves (i32), octaveGain, octaveLacunarity (f32), noiseDimensionMode
// (i32), scrollRate, remapCurveX, remapCurveY, remapCurveZ (curves), remapOn (bool).
// `scrollOffset` is not stored.
//
// Threads: Update runs in the system's update job; it writes scrollOffset and then splits
// the range into jobs of at most about 500 particles on the main job queue and waits for
// them (the waiting thread runs queued jobs meanwhile). The jobs only read the module and
// write the animated velocity of their own groups of four, evaluating keyed curves through
// caches each job owns.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
struct MainModule;

struct CurlNoiseModule;

// One job's share of an update.
struct CurlNoiseJob {
    const CurlNoiseModule* module;
    ParticleData* data;
    uint32_t first;
    uint32_t end;
    float offsets[3];
};

struct CurlNoiseModule : ParticleModule {
    static constexpr const char* TypeName = "CurlNoiseModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 7 * MinMaxCurve::MinimumStreamSize +
                                                  4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;

    // The default of both latticeFrequency and octaveGain.
    static constexpr float NoiseDefault = 0.5f;
    static constexpr float LacunarityDefault = 2.0f;
    static constexpr float LacunarityMax = 4.0f;
    // A stored frequency below the test value loads as FrequencyLow; the jobs floor any
    // frequency (a property write is not clamped) at FrequencyMin.
    static constexpr double FrequencyLowTest = 1.0e-4;
    static constexpr float FrequencyLow = 1.0e-4f;
    static constexpr float FrequencyMin = 1.0e-4f;
    static constexpr float ScalarMin = -100000.0f;
    static constexpr float ScalarMax = 100000.0f;
    static constexpr int32_t MaxOctaves = 4;
    // The default remap line runs from RemapLow at 0 to 1 at 1; with RemapHalf it returns a
    // flow within +-2f unchanged.
    static constexpr float RemapLow = -1.0f;
    static constexpr float RemapHalf = 0.5f;
    // The system's offsets (fractions in [0, 1)) scaled into the field.
    static constexpr double NoiseOffsetScale = 1.0;
    // Shifts the second and third samples' x far from the first's, decorrelating them.
    static constexpr float NoiseShift = 100.0f;
    // Offset of the per-particle generator of the amplitude blends.
    static constexpr uint32_t SeedOffset = 0x7E1D93A5u;
    // A job covers at most this many particles before the raise to a multiple of 4.
    static constexpr uint32_t JobParticles = 500;
    // Job arrays up to these counts stay on the stack.
    static constexpr uint32_t StackJobEntries = 249;
    static constexpr uint32_t StackJobRecords = 71;

    enum DimensionMode : int32_t { Noise1D = 0, Noise2D = 1, Noise3D = 2 };

    CurlNoiseModule();

    MinMaxCurve amplitudeX;
    MinMaxCurve amplitudeY;
    MinMaxCurve amplitudeZ;
    uint8_t perAxis = 0;
    float latticeFrequency = NoiseDefault;
    uint8_t dampByFrequency = 1;
    int32_t fractalOctaves = 1;
    float octaveGain = NoiseDefault;
    float octaveLacunarity = LacunarityDefault;
    int32_t noiseDimensionMode = Noise3D;
    MinMaxCurve scrollRate;
    MinMaxCurve remapCurveX;
    MinMaxCurve remapCurveY;
    MinMaxCurve remapCurveZ;
    uint8_t remapOn = 0;
    // Not stored: how far the field has scrolled.
    float scrollOffset = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("amplitudeX", amplitudeX);
        visitor.Record("amplitudeY", amplitudeY);
        visitor.Record("amplitudeZ", amplitudeZ);
        visitor.Bool("perAxis", perAxis);
        visitor.Align();
        visitor.Float("latticeFrequency", latticeFrequency);
        visitor.Bool("dampByFrequency", dampByFrequency);
        visitor.Align();
        visitor.Int32("fractalOctaves", fractalOctaves);
        visitor.Float("octaveGain", octaveGain);
        visitor.Float("octaveLacunarity", octaveLacunarity);
        visitor.Int32("noiseDimensionMode", noiseDimensionMode);
        visitor.Record("scrollRate", scrollRate);
        visitor.Record("remapCurveX", remapCurveX);
        visitor.Record("remapCurveY", remapCurveY);
        visitor.Record("remapCurveZ", remapCurveZ);
        visitor.Bool("remapOn", remapOn);
    }
    void AfterRead() { AfterTransfer(); }
    // The clamps of stored settings and the curves' caches rebuilt.
    void AfterTransfer();
    void ResetScroll() { scrollOffset = 0.0f; }

    // Advances the scroll by the rate at the system's normalised time, then runs the jobs over
    // [first, end) (first a multiple of 4) and returns once they are done.
    void Update(const MainModule& main, ParticleData& data, uint32_t first, uint32_t end, float playbackTime,
                const float (&dt)[4]);
    // The range of the job of this index: [first + j chunk, min(end, first + (j + 1) chunk)).
    static uint32_t JobCount(uint32_t particles);
    static uint32_t JobChunk(uint32_t particles);
    // The flow of one job; the job function of the queue is chosen by dimension and perAxis.
    template <int32_t Dimension, bool PerAxis>
    static void JobKernel(void* job);

    // 0..2 amplitude scalars, 3 latticeFrequency, 4 dampByFrequency, 5 octaveGain,
    // 6 octaveLacunarity, 7 scrollRate scalar, 8..10 remap scalars.
    static constexpr int32_t PropertyCount = 11;
    static ParticlePropertyAccessor& PropertyAccessor();
};

// The system's three noise offsets, fractions in [0, 1): the first three draws of a
// generator seeded from the system's seed.
void DrawSystemNoiseOffsets(float& x, float& y, float& z, uint32_t seed);
