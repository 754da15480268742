// The curl noise module on 200,000 particles, 3D noise of 4 octaves with per-axis amplitudes,
// beside its baseline in the same run:
// - the module's job kernel over the whole range as one job (one thread, the arithmetic of
//   an update), and the whole update, whose jobs run on the queue when one exists;
// - baseline: three stb_perlin_fbm_noise3 calls per particle with the same octaves, which
//   answer values only where the module also forms the six derivatives of its curl.
// Target: at most 1x the baseline's time. The counters give particles per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include "modules/particles/modules/curl_noise_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"

namespace {

constexpr uint32_t ParticleCount = 200000;
constexpr int32_t Octaves = 4;

float Spread(uint32_t i, uint32_t salt) { return float((i * 2654435761u + salt * 40503u) % 20000u) * 0.001f - 10.0f; }

struct CurlNoiseSetup {
    CurlNoiseModule module;
    MainModule main;
    ParticleData data;

    CurlNoiseSetup()
    {
        module.enabled = 1;
        module.perAxis = 1;
        module.fractalOctaves = Octaves;
        module.amplitudeX.SetScalar(1.0f);
        module.amplitudeY.SetScalar(0.5f);
        module.amplitudeZ.SetScalar(2.0f);
        data.Resize(ParticleCount);
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                data.position[axis].Floats()[i] = Spread(i, uint32_t(axis));
                data.animatedVelocity[axis].Floats()[i] = 0.0f;
            }
            data.randomSeed.Words()[i] = i * 747796405u;
            data.ageFraction.Floats()[i] = float(i % 1000u) * 0.001f;
        }
    }
};

void Rate(benchmark::State& state)
{
    state.counters["particles"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CurlNoiseKernel(benchmark::State& state)
{
    CurlNoiseSetup setup;
    CurlNoiseJob job{&setup.module, &setup.data, 0, ParticleCount, {0.25f, 0.5f, 0.75f}};
    for (auto _ : state) {
        CurlNoiseModule::JobKernel<CurlNoiseModule::Noise3D, true>(&job);
        benchmark::DoNotOptimize(setup.data.animatedVelocity[0].Floats()[0]);
    }
    Rate(state);
}
BENCHMARK(BM_CurlNoiseKernel)->Unit(benchmark::kMillisecond);

void BM_CurlNoiseUpdate(benchmark::State& state)
{
    CurlNoiseSetup setup;
    const float steps[4] = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
    for (auto _ : state) {
        setup.module.Update(setup.main, setup.data, 0, ParticleCount, 0.0f, steps);
        benchmark::DoNotOptimize(setup.data.animatedVelocity[0].Floats()[0]);
    }
    Rate(state);
}
BENCHMARK(BM_CurlNoiseUpdate)->Unit(benchmark::kMillisecond);

void BM_StbPerlinFbmBaseline(benchmark::State& state)
{
    std::vector<float> x(ParticleCount), y(ParticleCount), z(ParticleCount), out(3 * ParticleCount);
    for (uint32_t i = 0; i < ParticleCount; ++i) {
        x[i] = Spread(i, 0) * 0.5f;
        y[i] = Spread(i, 1) * 0.5f;
        z[i] = Spread(i, 2) * 0.5f;
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            out[3 * i] = stb_perlin_fbm_noise3(z[i], y[i], x[i], 2.0f, 0.5f, Octaves);
            out[3 * i + 1] = stb_perlin_fbm_noise3(x[i] + 100.0f, z[i], y[i], 2.0f, 0.5f, Octaves);
            out[3 * i + 2] = stb_perlin_fbm_noise3(y[i], x[i] + 100.0f, z[i], 2.0f, 0.5f, Octaves);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_StbPerlinFbmBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
