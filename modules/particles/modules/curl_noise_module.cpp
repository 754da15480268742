/*
 * Adds a swirling noise flow to the particles' animated velocity. Update first advances the
 * module's scroll offset, then cuts the particle range into jobs and waits for them. Each job runs
 * a kernel chosen by noise dimension and by whether the axes have their own curves; it samples
 * three noise fields, takes their curl, optionally remaps it and scales it by amplitude. Jobs
 * share the module and read it only, while each writes its own groups of four particles.
 */
#include "modules/particles/modules/curl_noise_module.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "core/base/random_state.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "modules/particles/modules/gradient_noise.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/reciprocal4.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/standard_curves.h"

namespace {

// A NaN fails both comparisons and comes back unchanged, which is why the callers test floats with
// isnan first.
template <class T>
T Clamp(T value, T low, T high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

// A stored NaN reads as the lower bound, as every module's stored scalars do.
void ClampScalar(MinMaxCurve& curve)
{
    curve.scalar = std::isnan(curve.scalar) ? CurlNoiseModule::ScalarMin
                                            : Clamp(curve.scalar, CurlNoiseModule::ScalarMin, CurlNoiseModule::ScalarMax);
    // Rebuilt after the clamp so that the optimised form is made from the final scalar.
    curve.isOptimized = curve.RebuildOptimized();
}

void ResetRemapCurve(MinMaxCurve& curve)
{
    curve.mode = MinMaxCurve::Curve;
    SetCurveLine(curve.maxCurve, curve.maxPolynomial, CurlNoiseModule::RemapLow, 1.0f);
    curve.isOptimized = curve.RebuildOptimized();
}

// The scroll goes to the last coordinate the chosen dimension uses: a in 1D, b in 2D, c in 3D.
// Coordinates beyond the dimension are ignored, so scrolling c in 1D would have no effect.
template <int32_t Dimension>
NoiseDerivatives4 Sample(__m128 f, int32_t octaves, __m128 a, __m128 b, __m128 c, __m128 scroll, __m128 lacunarity,
                         __m128 gain)
{
    if constexpr (Dimension == CurlNoiseModule::Noise1D)
        return FractalNoise::Sample1D4(f, octaves, _mm_add_ps(a, scroll), lacunarity, gain);
    else if constexpr (Dimension == CurlNoiseModule::Noise2D)
        return FractalNoise::Sample2D4(f, octaves, a, _mm_add_ps(b, scroll), lacunarity, gain);
    else
        return FractalNoise::Sample3D4(f, octaves, a, b, _mm_add_ps(c, scroll), lacunarity, gain);
}

// Temporary storage of count elements: on the stack up to the capacity, else label 1.
template <class T, uint32_t Capacity>
class ScratchArray {
public:
    // Heap elements are raw memory with no constructor run, so T has to be a plain type and each
    // element must be assigned before it is read.
    explicit ScratchArray(uint32_t count)
    {
        if (count > Capacity)
            heap = static_cast<T*>(MemAlloc(size_t(count) * sizeof(T), alignof(T), LabelTempThread, 0));
    }
    ~ScratchArray()
    {
        if (heap != nullptr)
            MemFree(heap, LabelTempThread);
    }
    // A copy would hold the same heap pointer and free it a second time.
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* Data() { return heap != nullptr ? heap : local; }

private:
    T local[Capacity];
    T* heap = nullptr;
};

using JobFunctionPointer = void (*)(void*);

// Turns the two run-time settings into template arguments once per update, so the kernel's loop
// does not branch on them. An unknown dimension gives null, which Update reports.
JobFunctionPointer SelectKernel(int32_t dimension, bool perAxis)
{
    switch (dimension) {
    case CurlNoiseModule::Noise1D:
        return perAxis ? &CurlNoiseModule::JobKernel<0, true> : &CurlNoiseModule::JobKernel<0, false>;
    case CurlNoiseModule::Noise2D:
        return perAxis ? &CurlNoiseModule::JobKernel<1, true> : &CurlNoiseModule::JobKernel<1, false>;
    case CurlNoiseModule::Noise3D:
        return perAxis ? &CurlNoiseModule::JobKernel<2, true> : &CurlNoiseModule::JobKernel<2, false>;
    default:
        return nullptr;
    }
}

}  // namespace

CurlNoiseModule::CurlNoiseModule()
{
    for (MinMaxCurve* curve : {&amplitudeX, &amplitudeY, &amplitudeZ}) {
        curve->mode = MinMaxCurve::Constant;
        curve->SetScalar(1.0f);
    }
    scrollRate.SetScalar(0.0f);
    for (MinMaxCurve* curve : {&remapCurveX, &remapCurveY, &remapCurveZ})
        ResetRemapCurve(*curve);
}

void CurlNoiseModule::AfterTransfer()
{
    for (MinMaxCurve* curve : {&amplitudeX, &amplitudeY, &amplitudeZ})
        ClampScalar(*curve);
    // NaN needs its own test since it fails every comparison. Both cases take the low bound, which
    // keeps the frequency above zero.
    if (double(latticeFrequency) < FrequencyLowTest || std::isnan(latticeFrequency))
        latticeFrequency = FrequencyLow;
    else if (latticeFrequency > ScalarMax)
        latticeFrequency = ScalarMax;
    fractalOctaves = Clamp(fractalOctaves, 1, MaxOctaves);
    // NaN settings load as their lower bound too.
    octaveGain = std::isnan(octaveGain) ? 0.0f : Clamp(octaveGain, 0.0f, 1.0f);
    octaveLacunarity = std::isnan(octaveLacunarity) ? 1.0f : Clamp(octaveLacunarity, 1.0f, LacunarityMax);
    noiseDimensionMode = Clamp(noiseDimensionMode, int32_t(Noise1D), int32_t(Noise3D));
    ClampScalar(scrollRate);
    for (MinMaxCurve* curve : {&remapCurveX, &remapCurveY, &remapCurveZ})
        ClampScalar(*curve);
}

uint32_t CurlNoiseModule::JobCount(uint32_t particles) { return (particles + JobParticles - 1) / JobParticles; }

// Particles per job, rounded up to a multiple of four so that no two jobs share a SIMD group. Two
// jobs for 10 particles get ceil(10 / 2) = 5, rounded to 8, and so cover 0 to 8 and 8 to 10. Zero
// particles return early, before the division by the job count.
uint32_t CurlNoiseModule::JobChunk(uint32_t particles)
{
    const uint32_t jobs = JobCount(particles);
    if (jobs == 0)
        return 0;
    const uint32_t per = (particles + jobs - 1) / jobs;
    return (per + 3) & ~3u;
}

// Seeds all four lanes alike and takes lane 0 of three successive draws. The same seed gives the
// same offsets, so redrawing them on every update does not move the field.
void DrawSystemNoiseOffsets(float& x, float& y, float& z, uint32_t seed)
{
    RandomState4 generator;
    generator.Seed({seed, seed, seed, seed});
    float draws[3][RandomState4::LaneCount];
    for (auto& draw : draws)
        generator.NextFloat(draw);
    x = draws[0][0];
    y = draws[1][0];
    z = draws[2][0];
}

void CurlNoiseModule::Update(const MainModule& main, ParticleData& data, uint32_t first, uint32_t end,
                             float playbackTime, const float (&dt)[4])
{
    const float t = float(double(playbackTime) / double(main.duration));
    alignas(16) float rate[4];
    _mm_store_ps(rate, scrollRate.Eval4(_mm_set1_ps(t), _mm_set1_ps(1.0f)));
    // Accumulates rate times step, so a changing rate bends the motion without a jump: rate 0.5
    // over 0.02 adds 0.01. This happens before the early returns, so an empty range still scrolls,
    // and splitting one step over two calls would scroll twice.
    scrollOffset += rate[0] * dt[0];

    const JobFunctionPointer kernel = SelectKernel(noiseDimensionMode, perAxis != 0);
    if (kernel == nullptr) {
        ReportAt("The curl noise module does not support this noise dimension mode.", uint32_t(ReportMode::Error));
        return;
    }
    if (end <= first)
        return;
    const uint32_t n = end - first;
    const uint32_t jobs = JobCount(n);
    const uint32_t chunk = JobChunk(n);
    float offsets[3];
    DrawSystemNoiseOffsets(offsets[0], offsets[1], offsets[2], uint32_t(main.randomSeed));

    ScratchArray<JobDescription, StackJobEntries> descriptions(jobs);
    ScratchArray<CurlNoiseJob, StackJobRecords> records(jobs);
    for (uint32_t j = 0; j < jobs; ++j) {
        CurlNoiseJob& job = records.Data()[j];
        job.module = this;
        job.data = &data;
        job.first = first + j * chunk;
        // The last job is cut at the true end. Starts differ by multiples of four, so `first` must
        // itself be a multiple of four for the kernel's aligned loads.
        job.end = std::min(end, first + (j + 1) * chunk);
        for (int axis = 0; axis < 3; ++axis)
            job.offsets[axis] = offsets[axis];
        descriptions.Data()[j] = JobDescription{kernel, &job};
    }
    JobQueue* queue = JobQueue::Get();
    // Without a queue the same records run one after another on the calling thread.
    if (queue == nullptr) {
        for (uint32_t j = 0; j < jobs; ++j)
            kernel(&records.Data()[j]);
        return;
    }
    JobFence fence;
    queue->ScheduleJobsWithoutDependency(fence, descriptions.Data(), int32_t(jobs), 0);
    // The records and descriptions belong to this call, so it must not return while a job can
    // still read them.
    fence.Sync();
}

// Processes whole groups of four from job.first. The last group may run past job.end into padding
// lanes, so the arrays need room up to the next multiple of four.
template <int32_t Dimension, bool PerAxis>
void CurlNoiseModule::JobKernel(void* record)
{
    const CurlNoiseJob& job = *static_cast<const CurlNoiseJob*>(record);
    const CurlNoiseModule& module = *job.module;
    ParticleData& data = *job.data;

    // The floor keeps the reciprocal below finite even if the frequency was set to zero after
    // loading.
    const __m128 f = _mm_max_ps(_mm_set1_ps(module.latticeFrequency), _mm_set1_ps(FrequencyMin));
    const __m128 inverse = Reciprocal4(f);
    const __m128 damping = module.dampByFrequency != 0 ? inverse : _mm_set1_ps(1.0f);
    const __m128 ox = _mm_set1_ps(float(double(job.offsets[0]) * NoiseOffsetScale));
    const __m128 oy = _mm_set1_ps(float(double(job.offsets[1]) * NoiseOffsetScale));
    const __m128 oz = _mm_set1_ps(float(double(job.offsets[2]) * NoiseOffsetScale));
    const __m128 scroll = _mm_set1_ps(module.scrollOffset);
    const __m128 lacunarity = _mm_set1_ps(module.octaveLacunarity);
    const __m128 gain = _mm_set1_ps(module.octaveGain);
    const int32_t octaves = module.fractalOctaves;
    const bool remap = module.remapOn != 0;

    // The caches are local to the job, so parallel kernels do not write to each other's.
    MinMaxCurveCaches amplitudeCaches[3];
    MinMaxCurveCaches remapCaches[3];
    const MinMaxCurve* const amplitudes[3] = {&module.amplitudeX, &module.amplitudeY, &module.amplitudeZ};
    const MinMaxCurve* const remaps[3] = {&module.remapCurveX, &module.remapCurveY, &module.remapCurveZ};

    const float* ages = data.ageFraction.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const float* position[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                          data.animatedVelocity[2].Floats()};
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    const __m128 half = _mm_set1_ps(RemapHalf);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 twiceF = _mm_mul_ps(_mm_set1_ps(2.0f), f);

    for (uint32_t index = job.first; index < job.end; index += 4) {
        const __m128 age = _mm_mul_ps(_mm_load_ps(ages + index), toCurve);
        uint32_t lanes[4];
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = seeds[index + lane] + SeedOffset;
        // Seeded afresh from the particle's own seed for each group, so a particle gets the same
        // draws on every update and its amplitude does not flicker. Reordering the draws below
        // would change every particle's look.
        RandomState4 generator;
        generator.Seed(lanes);
        __m128 amplitude[3];
        alignas(16) float draw[4];
        generator.NextFloat(draw);
        if constexpr (PerAxis) {
            // The first draw serves z, the third x.
            amplitude[2] = amplitudes[2]->Evaluate4General(age, _mm_load_ps(draw), amplitudeCaches[2]);
            generator.NextFloat(draw);
            amplitude[1] = amplitudes[1]->Evaluate4General(age, _mm_load_ps(draw), amplitudeCaches[1]);
            generator.NextFloat(draw);
            amplitude[0] = amplitudes[0]->Evaluate4General(age, _mm_load_ps(draw), amplitudeCaches[0]);
            for (__m128& a : amplitude)
                a = _mm_mul_ps(a, damping);
        } else {
            // The x curve and the first draw serve all axes, with damping applied once before the
            // copies.
            amplitude[0] = _mm_mul_ps(amplitudes[0]->Evaluate4General(age, _mm_load_ps(draw), amplitudeCaches[0]), damping);
            amplitude[1] = amplitude[2] = amplitude[0];
        }

        const __m128 x = _mm_add_ps(_mm_load_ps(position[0] + index), ox);
        const __m128 y = _mm_add_ps(_mm_load_ps(position[1] + index), oy);
        const __m128 z = _mm_add_ps(_mm_load_ps(position[2] + index), oz);
        // The same noise function supplies all three fields; the shifted x and the swapped
        // coordinates make them differ.
        const __m128 shifted = _mm_add_ps(x, _mm_set1_ps(NoiseShift));
        const NoiseDerivatives4 s1 = Sample<Dimension>(f, octaves, z, y, x, scroll, lacunarity, gain);
        const NoiseDerivatives4 s2 = Sample<Dimension>(f, octaves, shifted, z, y, scroll, lacunarity, gain);
        const NoiseDerivatives4 s3 = Sample<Dimension>(f, octaves, y, shifted, z, scroll, lacunarity, gain);
        // The curl of the fields (s1, s2, s3), where d1 and d2 are derivatives by a sample's first
        // and second argument. For x, s3.d1 is by y and s2.d2 is by z. The argument order above
        // and these differences must change together. A curl has no divergence, so before remap
        // and amplitude the flow circulates instead of gathering particles at points.
        __m128 flow[3] = {_mm_sub_ps(s3.d1, s2.d2), _mm_sub_ps(s1.d1, s3.d2), _mm_sub_ps(s2.d1, s1.d2)};

        if (remap) {
            for (int axis = 0; axis < 3; ++axis) {
                const int curve = PerAxis ? axis : 0;
                // Brings the flow into the curve's 0 to 1 domain. With RemapHalf as one half, a
                // flow equal to f gives 0.75, -2f gives 0 and 2f gives 1; anything beyond is
                // clamped. Multiplying the curve's value by twice f restores the scale.
                __m128 u = _mm_add_ps(_mm_mul_ps(half, _mm_mul_ps(half, _mm_mul_ps(inverse, flow[axis]))), half);
                u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), one);
                flow[axis] = _mm_mul_ps(twiceF, remaps[curve]->Evaluate4General(u, one, remapCaches[curve]));
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            float* v = animated[axis] + index;
            // Adds to the stored value, so contributions already in the animated velocity are
            // kept.
            _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), _mm_mul_ps(amplitude[axis], flow[axis])));
        }
    }
}

// The kernel's body lives here, so these instantiations make it available to other translation
// units. A further dimension needs its pair here and a case in SelectKernel.
template void CurlNoiseModule::JobKernel<0, false>(void*);
template void CurlNoiseModule::JobKernel<0, true>(void*);
template void CurlNoiseModule::JobKernel<1, false>(void*);
template void CurlNoiseModule::JobKernel<1, true>(void*);
template void CurlNoiseModule::JobKernel<2, false>(void*);
template void CurlNoiseModule::JobKernel<2, true>(void*);
