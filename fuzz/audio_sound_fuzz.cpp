// Fuzz target of the audio engine layer's sound reader (files decoded through libsndfile's
// virtual I/O, or raw sample bytes).
//
// Input: one selector byte, then the file. Selector bits 0-1 pick the mode (0 sample, 1
// compressed sample, 2 stream, 3 raw 16-bit stereo samples), bits 2-4 the suggested type (0
// none, then WAV, FLAC, Ogg Vorbis, AIFF, MPEG). The file is opened from memory (a suggested
// type it does not match is retried without it, as the clips do), locked and read in full,
// and played for 1024 frames on the memory output. Every input must end in a sound or a
// refusal with a layer code, never in a crash or a read outside the data.

#include <cstddef>
#include <cstdint>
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
        system->MixFrames(1024, out);
        system->Update();
    }
    sound->Release();
    return 0;
}
