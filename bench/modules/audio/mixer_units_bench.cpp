// The mixer's fader and duck units on 8 channels x 1024 frames x 1000 blocks, each beside its
// baseline in the same run.
//
// - FaderWithMeters: MixerFaderUnit::Process with a gain change every block, metering and
//   silence detection. Baseline GainMultiplyAlone: a plain (vectorisable) multiply of the same
//   buffers. Target: within 4x.
// - DuckVolume: MixerDuckUnit::Process keyed by its own input, compressing. Baseline
//   DuckScalarPowLog: the same compressor written as a scalar loop with one powf and one
//   log10f per sample. Target: at most 0.5x of the baseline's time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/audio/mixer/mixer_duck_unit.h"
#include "modules/audio/mixer/mixer_fader_unit.h"

namespace {

constexpr uint32_t Frames = 1024;
constexpr int32_t Channels = 8;
constexpr uint32_t Blocks = 1000;

std::vector<float> Signal()
{
    std::vector<float> values(size_t(Frames) * Channels);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = 0.8f * std::sin(0.013f * float(k));
    return values;
}

AudioEffectPluginState State(void* userData)
{
    AudioEffectPluginState state{};
    state.sampleRate = 48000;
    state.userData = userData;
    return state;
}

void FaderWithMeters(benchmark::State& run)
{
    const std::vector<float> input = Signal();
    std::vector<float> output(input.size());
    MixerFaderState fader;
    MixerFaderUnit::Init(fader, 48000);
    fader.SetFlag(MixerFaderState::ApplyGainFlag | MixerFaderState::MeteringFlag |
                  MixerFaderState::SilenceDetectionFlag);
    AudioEffectPluginState state = State(&fader);
    for (auto _ : run) {
        for (uint32_t block = 0; block < Blocks; ++block) {
            fader.targetGain.store(block % 2 == 0 ? 0.5f : 0.75f, std::memory_order_relaxed);
            MixerFaderUnit::Process(&state, input.data(), output.data(), Frames, Channels, Channels);
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(FaderWithMeters)->Unit(benchmark::kMillisecond);

void GainMultiplyAlone(benchmark::State& run)
{
    const std::vector<float> input = Signal();
    std::vector<float> output(input.size());
    float gain = 0.5f;
    for (auto _ : run) {
        for (uint32_t block = 0; block < Blocks; ++block) {
            gain = block % 2 == 0 ? 0.5f : 0.75f;
            for (size_t k = 0; k < input.size(); ++k)
                output[k] = input[k] * gain;
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(GainMultiplyAlone)->Unit(benchmark::kMillisecond);

void DuckVolume(benchmark::State& run)
{
    const std::vector<float> input = Signal();
    std::vector<float> output(input.size());
    AudioEffectPluginState state = State(nullptr);
    MixerDuckUnit::Create(&state);
    MixerDuckUnit::SetFloat(&state, 0, -30.0f);  // threshold: the signal is compressed
    MixerDuckUnit::SetFloat(&state, 6, 0.0f);    // keyed by its own input
    for (auto _ : run) {
        for (uint32_t block = 0; block < Blocks; ++block)
            MixerDuckUnit::Process(&state, input.data(), output.data(), Frames, Channels, Channels);
        benchmark::DoNotOptimize(output.data());
    }
    MixerDuckUnit::Release(&state);
}
BENCHMARK(DuckVolume)->Unit(benchmark::kMillisecond);

// The compressor as one would first write it: the level in decibels by log10f and the gain
// back by powf, for every sample.
void DuckScalarPowLog(benchmark::State& run)
{
    const std::vector<float> input = Signal();
    std::vector<float> output(input.size());
    const float attack = 1.0f - std::pow(0.01f, 1.0f / (0.1f * 48000.0f * Channels));
    const float release = 1.0f - std::pow(0.01f, 1.0f / (0.5f * 48000.0f * Channels));
    float envelope = 0.0f;
    for (auto _ : run) {
        for (uint32_t block = 0; block < Blocks; ++block) {
            for (size_t k = 0; k < input.size(); ++k) {
                const float e = input[k] * input[k] + 1e-20f;
                envelope += (e - envelope) * (e > envelope ? attack : release);
                const float over = 10.0f * log10f(envelope) + 30.0f;
                const float reduction = over > 0.0f ? over * (1.0f / 2.0f - 1.0f) : 0.0f;
                output[k] = input[k] * powf(10.0f, reduction / 20.0f);
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(DuckScalarPowLog)->Unit(benchmark::kMillisecond);

}  // namespace
