// The audio engine layer's block mix: 64 generator channels spread over the four groups of
// the audio manager's tree (master <- effects <- main, master <- bypass <- bypass volume),
// three pass-through units on the master group, 10 s of 48 kHz stereo mixed on the memory
// output. Baseline in the same run: a plain loop that calls the same 64 process callbacks into
// scratch buffers and sums them into the output with a vectorised multiply-add.
//
// Target: the graph within 1.15x of the plain loop, and a real-time factor of at least 50
// (seconds of sound mixed per second of one core), reported as the RealTimeFactor counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

constexpr int32_t Channels = 64;
constexpr uint32_t Rate = 48000;
constexpr uint32_t Seconds = 10;
constexpr uint32_t Block = 1024;
constexpr uint32_t TableSize = 4096;

// One period of a sine; each generator steps through it at its own rate.
const std::vector<float>& SineTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> values(TableSize);
        for (uint32_t index = 0; index < TableSize; ++index)
            values[index] = float(std::sin(6.283185307179586 * index / TableSize));
        return values;
    }();
    return table;
}

struct Generator {
    uint32_t phase = 0;
    uint32_t step = 1;
};

int32_t Generate(UnitState* state, const float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    auto* generator = static_cast<Generator*>(state->instance);
    const float* table = SineTable().data();
    for (uint32_t index = 0; index < length; ++index) {
        const float value = table[generator->phase & (TableSize - 1)];
        generator->phase += generator->step;
        for (int32_t channel = 0; channel < channels; ++channel)
            out[index * uint32_t(channels) + uint32_t(channel)] = value;
    }
    return Result::Ok;
}

int32_t PassThrough(UnitState*, const float* in, float* out, uint32_t length, int32_t, int32_t channels)
{
    std::memcpy(out, in, size_t(length) * size_t(channels) * sizeof(float));
    return Result::Ok;
}

int32_t TakeUserData(UnitState* state)
{
    state->unit->GetUserData(&state->instance);
    return Result::Ok;
}

void GraphBlockMix(benchmark::State& state)
{
    SetDefaultOutputType(OutputType::Memory);
    System* system = nullptr;
    System::Create(&system);
    system->SetDSPBufferSize(Block, 4);
    system->SetSoftwareChannels(Channels);
    system->Init(256, 0, nullptr);
    ChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    ChannelGroup* groups[4] = {};
    const char* names[4] = {"effects", "main", "bypass", "bypass volume"};
    for (int32_t index = 0; index < 4; ++index)
        system->CreateChannelGroup(names[index], &groups[index]);
    master->AddGroup(groups[0]);
    groups[0]->AddGroup(groups[1]);
    master->AddGroup(groups[2]);
    groups[2]->AddGroup(groups[3]);
    groups[1]->SetVolume(0.5f);
    groups[3]->SetVolume(0.5f);
    UnitDescription pass;
    pass.process = &PassThrough;
    for (int32_t index = 0; index < 3; ++index) {
        Unit* unit = nullptr;
        system->CreateUnit(&pass, &unit);
        master->AddUnit(unit, nullptr);
    }
    std::vector<Generator> generators(Channels);
    for (int32_t index = 0; index < Channels; ++index) {
        generators[size_t(index)].step = uint32_t(index + 1);
        UnitDescription description;
        description.create = &TakeUserData;
        description.process = &Generate;
        description.userData = &generators[size_t(index)];
        Unit* unit = nullptr;
        system->CreateUnit(&description, &unit);
        Channel* channel = nullptr;
        system->PlayUnit(unit, groups[index % 4], false, &channel);
        channel->SetVolume(1.0f / Channels);
    }
    std::vector<float> out(size_t(Block) * 2);
    for (auto _ : state) {
        for (uint32_t done = 0; done < Rate * Seconds; done += Block) {
            system->MixFrames(Block, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["RealTimeFactor"] =
        benchmark::Counter(double(Seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    system->Release();
    SetDefaultOutputType(OutputType::AutoDetect);
}
BENCHMARK(GraphBlockMix)->Unit(benchmark::kMillisecond);

void PlainLoopBaseline(benchmark::State& state)
{
    std::vector<Generator> generators(Channels);
    for (int32_t index = 0; index < Channels; ++index)
        generators[size_t(index)].step = uint32_t(index + 1);
    std::vector<UnitState> states(Channels);
    for (int32_t index = 0; index < Channels; ++index)
        states[size_t(index)].instance = &generators[size_t(index)];
    std::vector<float> scratch(size_t(Block) * 2);
    std::vector<float> out(size_t(Block) * 2);
    const float volume = 1.0f / Channels;
    // Called through the pointer, as a unit's callback is: the compiler may not inline it into
    // the loop and fold the channel count, which no graph of callbacks could do.
    auto process = UnitDescription{}.process;
    process = &Generate;
    benchmark::DoNotOptimize(process);
    for (auto _ : state) {
        for (uint32_t done = 0; done < Rate * Seconds; done += Block) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int32_t index = 0; index < Channels; ++index) {
                process(&states[size_t(index)], nullptr, scratch.data(), Block, 2, 2);
                // The channel's volume times its group's, added in: a loop the compiler vectorises.
                const float level = volume * ((index % 4) % 2 == 1 ? 0.5f : 1.0f);
                float* __restrict target = out.data();
                const float* __restrict source = scratch.data();
                for (size_t sample = 0; sample < out.size(); ++sample)
                    target[sample] += source[sample] * level;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["RealTimeFactor"] =
        benchmark::Counter(double(Seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PlainLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
