// The size and velocity kernels over 1,000,000 particles with optimised curves, each beside
// its baseline in the same run:
// - ParticleSizeOverLifetime::ScaleSizes (one curve): reads ages and sizes, writes sizes;
//   baseline: memcpy of the bytes it reads (ages and sizes) into a scratch buffer; both
//   start each iteration from the same untimed refill of the sizes;
// - ParticleVelocityOverLifetime::Update (one curve per axis): reads ages and the three
//   animated-velocity streams, writes those streams; baseline: memcpy of those bytes.
// Target: at most 1.5x the baseline each. The counters give particles per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/size_over_lifetime_module.h"
#include "modules/particles/modules/velocity_over_lifetime_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"

namespace {

constexpr uint32_t ParticleCount = 1000000;

void Ramp(MinMaxCurve& curve, float scale)
{
    const Keyframe keys[3] = {{0.0f, 0.2f, 1.0f, 1.0f}, {0.4f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, -1.0f, -1.0f}};
    curve.maxCurve.Assign(keys, keys + 3);
    curve.mode = MinMaxCurve::Curve;
    curve.SetScalar(scale);
}

struct KernelSetup {
    ParticleData data;
    MainModule main;
    ParticleSystemState state;
    ParticleSizeOverLifetime size;
    ParticleVelocityOverLifetime velocity;
    std::vector<float> sizes;

    KernelSetup() : sizes(ParticleCount, 1.0f)
    {
        EnsureMainThreadMemory();
        data.Reserve(ParticleCount);
        data.Resize(ParticleCount);
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            data.ageFraction.Floats()[i] = float((i * 2654435761u) % 1000u) * 0.001f;
            data.randomSeed.Words()[i] = i;
            data.size[0].Floats()[i] = 1.0f;
            for (ParticleStream& stream : data.animatedVelocity)
                stream.Floats()[i] = 0.0f;
        }
        Ramp(size.sizeX, 2.0f);
        Ramp(velocity.velocityX, 1.0f);
        Ramp(velocity.velocityY, 2.0f);
        Ramp(velocity.velocityZ, 3.0f);
    }
};

void Rate(benchmark::State& state)
{
    state.counters["particles"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Scaling the same sizes again every iteration would drive them into denormals, whose slow
// arithmetic would be timed instead of the kernel: both size benchmarks refill them untimed.
void RefillSizes(benchmark::State& state, KernelSetup& setup)
{
    state.PauseTiming();
    std::fill(setup.sizes.begin(), setup.sizes.end(), 1.0f);
    state.ResumeTiming();
}

void BM_SizeOverLifetimeScaleSizes(benchmark::State& state)
{
    KernelSetup setup;
    float* const arrays[3] = {setup.sizes.data(), setup.sizes.data(), setup.sizes.data()};
    for (auto _ : state) {
        RefillSizes(state, setup);
        setup.size.ScaleSizes(setup.data, arrays);
        benchmark::DoNotOptimize(setup.sizes.data());
    }
    Rate(state);
}
BENCHMARK(BM_SizeOverLifetimeScaleSizes)->Unit(benchmark::kMicrosecond);

void BM_SizeBytesMemcpyBaseline(benchmark::State& state)
{
    KernelSetup setup;
    std::vector<float> scratch(2 * size_t(ParticleCount));
    for (auto _ : state) {
        RefillSizes(state, setup);
        std::memcpy(scratch.data(), setup.data.ageFraction.Floats(), 4 * size_t(ParticleCount));
        std::memcpy(scratch.data() + ParticleCount, setup.sizes.data(), 4 * size_t(ParticleCount));
        benchmark::DoNotOptimize(scratch.data());
    }
    Rate(state);
}
BENCHMARK(BM_SizeBytesMemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_VelocityOverLifetimeUpdate(benchmark::State& state)
{
    KernelSetup setup;
    for (auto _ : state) {
        setup.velocity.Update(setup.main, setup.state, setup.data, 0, ParticleCount);
        benchmark::DoNotOptimize(setup.data.animatedVelocity[0].Floats());
    }
    Rate(state);
}
BENCHMARK(BM_VelocityOverLifetimeUpdate)->Unit(benchmark::kMicrosecond);

void BM_VelocityBytesMemcpyBaseline(benchmark::State& state)
{
    KernelSetup setup;
    std::vector<float> scratch(4 * size_t(ParticleCount));
    for (auto _ : state) {
        std::memcpy(scratch.data(), setup.data.ageFraction.Floats(), 4 * size_t(ParticleCount));
        for (int axis = 0; axis < 3; ++axis)
            std::memcpy(scratch.data() + size_t(axis + 1) * ParticleCount, setup.data.animatedVelocity[axis].Floats(),
                        4 * size_t(ParticleCount));
        benchmark::DoNotOptimize(scratch.data());
    }
    Rate(state);
}
BENCHMARK(BM_VelocityBytesMemcpyBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
