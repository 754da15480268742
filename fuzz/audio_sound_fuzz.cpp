// Fuzz target of the audio engine layer's sound reader (files decoded through libsndfile's
// virtual I/O, or raw sample bytes).
//
// Input: one selector byte, then the file. Selector bits 0-1 pick the mode (0 sample, 1
// compressed sample, 2 stream, 3 raw 16-bit stereo samples), bits 2-4 the suggested type (0
// none, then WAV, FLAC, Ogg Vorbis, AIFF, MPEG). The file is opened from memory (a suggested
// type it does not match is retried without it, as the clips do), locked and read in full,
// and played for 1024 frames on the memory output. A stream, whose open reads only the header,
// is decoded on its stream thread as it plays: it is mixed block by block, each block once the
// thread has read ahead, until it ends or for at most 64 blocks. Every input must end in a
// sound or a refusal with a layer code, never in a crash or a read outside the data.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int32_t SuggestedTypes[8] = {SoundType::Unknown, SoundType::Wav,  SoundType::Flac, SoundType::OggVorbis,
                                       SoundType::Aiff,    SoundType::Mpeg, SoundType::Opus, SoundType::Unknown};

System* StartedSystem()
{
    static System* system = [] {
        SetDefaultOutputType(OutputType::Memory);
        System* made = nullptr;
        if (System::Create(&made) != Result::Ok || made->SetSoftwareFormat(48000, SampleFormatFloat, 2, 8, 1) != 0 ||
            made->SetDSPBufferSize(512, 2) != 0 || made->Init(32, 0, nullptr) != Result::Ok)
            __builtin_trap();
        return made;
    }();
    return system;
}

void ReadWhole(Sound* sound)
{
    uint32_t bytes = 0;
    if (sound->GetLength(&bytes, TimeUnit::PcmBytes) != Result::Ok || bytes == 0)
        return;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    if (sound->Lock(0, bytes, &first, &second, &firstLength, &secondLength) != Result::Ok)
        return;
    if (firstLength != bytes || second != nullptr)
        __builtin_trap();
    volatile uint8_t sum = 0;
    for (uint32_t index = 0; index < firstLength; ++index)
        sum = uint8_t(sum + static_cast<const uint8_t*>(first)[index]);
    sound->Unlock(first, second, firstLength, secondLength);
}

// Until the stream thread has read as far ahead as it reads, or its end; at most about 1 s.
void WaitForReadAhead(Sound* sound)
{
    uint32_t percent = 0;
    int32_t state = 0;
    for (int32_t tries = 0; tries < 20000; ++tries) {
        if (sound->GetOpenState(&state, &percent, nullptr, nullptr) != Result::Ok || percent == 100)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    System* system = StartedSystem();
    const uint8_t selector = data[0];
    const std::vector<uint8_t> file(data + 1, data + size);
    static const uint32_t Modes[4] = {Mode::CreateSample, Mode::CreateCompressedSample, Mode::CreateStream,
                                      Mode::CreateSample | Mode::OpenRaw};
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.length = uint32_t(file.size());
    info.suggestedSoundType = SuggestedTypes[(selector >> 2) & 7];
    const uint32_t mode = Modes[selector & 3] | Mode::OpenMemory | Mode::ThreeD | Mode::LoopOff;
    if ((mode & Mode::OpenRaw) != 0) {
        info.channels = 2;
        info.defaultFrequency = 44100;
        info.format = SampleFormat::Pcm16;
    }
    const char* bytes = file.empty() ? "" : reinterpret_cast<const char*>(file.data());
    Sound* sound = nullptr;
    int32_t result = system->CreateSound(bytes, mode, &info, &sound);
    if (result == Result::FormatMismatch) {
        info.suggestedSoundType = SoundType::Unknown;
        result = system->CreateSound(bytes, mode, &info, &sound);
    }
    if (result != Result::Ok) {
        if (sound != nullptr)
            __builtin_trap();
        return 0;
    }
    ReadWhole(sound);
    Channel* channel = nullptr;
    if (system->PlaySound(-1, sound, false, &channel) == Result::Ok) {
        static float out[1024 * 2];
        const bool streamed = (mode & Mode::CreateStream) != 0;
        bool playing = true;
        for (int32_t block = 0; block < (streamed ? 64 : 1) && playing; ++block) {
            if (streamed)
                WaitForReadAhead(sound);
            system->MixFrames(1024, out);
            system->Update();
            if (channel->IsPlaying(&playing) != Result::Ok)
                playing = false;
        }
    }
    sound->Release();
    return 0;
}
