// The audio engine layer's voices: 64 decoded 44100 Hz sounds (one second each, looping) with
// pitches from 0.8 to 1.2 and 3D positions around the listener, mixed to 48 kHz stereo on the
// memory output for 10 s. Baseline in the same run: a raw loop that runs libsamplerate's
// src_process per voice at the same ratios with the same converter and sums the results into
// the output with a vectorised multiply-add.
//
// Target: the layer within 1.15x of the raw loop.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

// Two benchmarks mix the same looping tone at 64 pitches and differ in who does the work.
// LayerVoices sets up a system, plays one shared sound on 64 channels and asks for blocks;
// RawResampleLoop keeps one resampler per voice, feeds it by hand and adds its output to the same
// kind of stereo buffer. Set-up and release stay outside the timed loops, and both take their
// samples from Tone and their pitches from PitchOf.
constexpr int32_t Voices = 64;
constexpr int32_t SoundRate = 44100;
constexpr uint32_t OutputRate = 48000;
constexpr uint32_t Seconds = 10;
constexpr uint32_t Block = 1024;

// Spreads the pitches evenly with both ends included: voice 0 gives 0.8, voice 21 about 0.933 and
// voice 63 gives 1.2. Dividing by Voices - 1 is what lets the last voice reach the top.
float PitchOf(int32_t voice) { return 0.8f + 0.4f * float(voice) / float(Voices - 1); }

const std::vector<float>& Tone()
{
    static const std::vector<float> samples = [] {
        std::vector<float> values(SoundRate);
        // 440 whole cycles fit in the 44,100 frames, so the wave joins up with its own start when
        // the sound loops.
        for (int32_t frame = 0; frame < SoundRate; ++frame)
            values[size_t(frame)] = float(0.1 * std::sin(6.283185307179586 * 440.0 * frame / SoundRate));
        return values;
    }();
    return samples;
}

void LayerVoices(benchmark::State& state)
{
    SetDefaultOutputType(OutputType::Memory);
    System* system = nullptr;
    System::Create(&system);
    system->SetSoftwareFormat(int32_t(OutputRate), SampleFormatFloat, 2, 8, 1);
    system->SetDSPBufferSize(Block, 2);
    system->SetSoftwareChannels(Voices);
    system->Init(Voices, 0, nullptr);
    const std::vector<float>& tone = Tone();
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    // The length is in bytes, not frames: 44,100 mono floats make 176,400.
    info.length = uint32_t(tone.size() * sizeof(float));
    info.channels = 1;
    info.defaultFrequency = SoundRate;
    info.format = SampleFormat::Float;
    Sound* sound = nullptr;
    system->CreateSound(reinterpret_cast<const char*>(tone.data()),
                        Mode::OpenMemory | Mode::OpenRaw | Mode::CreateSample | Mode::ThreeD | Mode::LoopNormal, &info,
                        &sound);
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    system->Set3DListenerAttributes(0, nullptr, nullptr, forward, up);
    for (int32_t voice = 0; voice < Voices; ++voice) {
        Channel* channel = nullptr;
        system->PlaySound(-1, sound, false, &channel);
        const float angle = 6.283185307179586f * float(voice) / float(Voices);
        // The voices stand on a circle of radius 3 in the horizontal plane. Voice 0 is at (3, 0,
        // 0), and voice 16, a quarter turn on, is at about (0, 0, 3), along the listener's forward
        // axis.
        const float position[3] = {3.0f * std::cos(angle), 0.0f, 3.0f * std::sin(angle)};
        channel->Set3DAttributes(position, nullptr);
        channel->SetFrequency(float(SoundRate) * PitchOf(voice));
    }
    std::vector<float> out(size_t(Block) * 2);
    for (auto _ : state) {
        // Whole blocks are mixed, so the last one runs past the ten seconds: 480,000 / 1024 is
        // 468.75, which makes 469 blocks or 480,256 frames. The raw loop counts the same way.
        for (uint32_t done = 0; done < OutputRate * Seconds; done += Block)
            system->MixFrames(Block, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    sound->Release();
    system->Release();
    SetDefaultOutputType(OutputType::AutoDetect);
}

void RawResampleLoop(benchmark::State& state)
{
    const std::vector<float>& tone = Tone();
    std::vector<SRC_STATE*> resamplers(Voices);
    std::vector<uint64_t> positions(Voices, 0);
    for (int32_t voice = 0; voice < Voices; ++voice) {
        int error = 0;
        resamplers[size_t(voice)] = src_new(VoiceConverterType(), 1, &error);
    }
    std::vector<float> out(size_t(Block) * 2);
    std::vector<float> resampled(Block);
    std::vector<float> input(Block);
    // For each voice, held is the number of input frames not yet consumed and offsets is where
    // they begin in its input block. They live outside the timed loop with the resamplers, so each
    // voice's stream carries on from block to block.
    std::vector<uint32_t> held(Voices, 0), offsets(Voices, 0);
    std::vector<std::vector<float>> inputs(Voices, std::vector<float>(Block));
    for (auto _ : state) {
        for (uint32_t done = 0; done < OutputRate * Seconds; done += Block) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int32_t voice = 0; voice < Voices; ++voice) {
                const size_t v = size_t(voice);
                uint32_t produced = 0;
                // One call may use up its input before the block is full. At pitch 1.2 the ratio
                // is about 0.907, so 1024 input frames yield roughly 929 output frames and a
                // refill is needed.
                while (produced < Block) {
                    if (held[v] == 0) {
                        // The modulo loops the tone: when a refill starts at position 44,032,
                        // frame 68 reaches 44,100 and reads sample 0 again.
                        for (uint32_t frame = 0; frame < Block; ++frame)
                            inputs[v][frame] = tone[(positions[v] + frame) % tone.size()];
                        positions[v] += Block;
                        held[v] = Block;
                        offsets[v] = 0;
                    }
                    SRC_DATA data{};
                    data.data_in = inputs[v].data() + offsets[v];
                    data.input_frames = long(held[v]);
                    data.data_out = resampled.data() + produced;
                    data.output_frames = long(Block - produced);
                    data.src_ratio = double(OutputRate) / (double(SoundRate) * PitchOf(voice));
                    src_process(resamplers[v], &data);
                    offsets[v] += uint32_t(data.input_frames_used);
                    held[v] -= uint32_t(data.input_frames_used);
                    produced += uint32_t(data.output_frames_gen);
                }
                const float left = 0.35f, right = 0.65f;
                for (uint32_t frame = 0; frame < Block; ++frame) {
                    out[2 * frame] += resampled[frame] * left;
                    out[2 * frame + 1] += resampled[frame] * right;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (SRC_STATE* resampler : resamplers)
        src_delete(resampler);
}

BENCHMARK(LayerVoices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawResampleLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
