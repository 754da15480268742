// The colour-over-lifetime module tinting 100,000 colours by an 8-key gradient, beside its
// baseline in the same run:
// - ColorOverLifetimeModule::Apply, which flattens the gradient once and evaluates four
//   particles at a time from its samples;
// - baseline: a loop of MinMaxGradient::EvaluateOne and the channel product per particle.
// Target: at most 0.35x the baseline. The counters give colours per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "modules/particles/modules/color_over_lifetime_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"

namespace {

// Multiplies the same packed colours by a gradient in two ways and times both. ColorSetup builds
// equal input for the two bodies, and Rate turns their iterations into a rate. Both tint in place,
// so each iteration first restores the colours; without that the tints would pile up and darken
// them. That copy is part of both timings.
constexpr uint32_t ParticleCount = 100000;

// Spaces the keys evenly from 0 to 1, with colour and alpha at the same times. Key 3 sits at 3/7
// with colour (0, 0.571, 1) and alpha 0.625.
void EightKeys(Gradient& gradient)
{
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int32_t index = 0; index < 8; ++index) {
        colors[index] = {ColorRGBAf(float(index % 3) * 0.5f, 1.0f - float(index) / 7.0f, float(index & 1), 1.0f),
                         float(index) / 7.0f};
        alphas[index] = {1.0f - float(index) / 8.0f, float(index) / 7.0f};
    }
    gradient.SetKeys(colors, 8, alphas, 8);
}

struct ColorSetup {
    ColorOverLifetimeModule module;
    ParticleData data;
    std::vector<uint32_t> colors;

    ColorSetup() : colors(ParticleCount, 0xFFC08040u)
    {
        module.enabled = 1;
        EightKeys(module.gradient.maxGradient);
        data.Resize(ParticleCount);
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            // The wrapping product scatters ages over 0 to 0.999, so neighbours rarely share a
            // gradient segment: particle 1 gets 0.761 and particle 2 gets 0.226.
            data.ageFraction.Floats()[i] = float((i * 2654435761u) % 1000u) * 0.001f;
            data.randomSeed.Words()[i] = i;
        }
    }
};

void Rate(benchmark::State& state)
{
    state.counters["colors"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ColorOverLifetimeApply(benchmark::State& state)
{
    ColorSetup setup;
    std::vector<uint32_t> out(ParticleCount);
    for (auto _ : state) {
        out = setup.colors;
        setup.module.Apply(setup.data, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Rate(state);
}
BENCHMARK(BM_ColorOverLifetimeApply)->Unit(benchmark::kMicrosecond);

void BM_EvaluateOneColorLoopBaseline(benchmark::State& state)
{
    ColorSetup setup;
    std::vector<uint32_t> out(ParticleCount);
    const float* ages = setup.data.ageFraction.Floats();
    const uint32_t* seeds = setup.data.randomSeed.Words();
    for (auto _ : state) {
        out = setup.colors;
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            ColorRGBA32 tint;
            setup.module.gradient.EvaluateOne(&tint, ages[i], ParticleRandom::ForUse(seeds[i], ColorOverLifetimeModule::SeedOffset));
            ColorRGBA32 color = ColorRGBA32::FromWord(out[i]);
            // Divides by 255 using shifts. The rounding term matters: without it 255 * 255 = 65025
            // would give (65025 + 254) >> 8 = 254, and a white tint would darken the colour.
            auto product = [](uint32_t c, uint32_t m) {
                const uint32_t t = c * m + ColorOverLifetimeModule::ColorRound;
                return uint8_t((t + (t >> 8)) >> 8);
            };
            color = ColorRGBA32(product(color.r, tint.r), product(color.g, tint.g), product(color.b, tint.b),
                                product(color.a, tint.a));
            out[i] = color.Word();
        }
        benchmark::DoNotOptimize(out.data());
    }
    Rate(state);
}
BENCHMARK(BM_EvaluateOneColorLoopBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
