// AudioManager: the layer sounds behind clips that have no file of their own, a download read
// through the clip's file callbacks and the raw samples a movie decoder queues.

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/sound_handle.h"

namespace {

using namespace AudioEngine;

// Software 3D sounds that do not loop by themselves: the channel sets the loop.
constexpr uint32_t ResourceBaseMode = Mode::Software | Mode::ThreeD | Mode::LoopOff;
// Sound type 13 opens without the extra probing bit every other type carries.
constexpr int32_t UnprobedSoundType = 13;
// ResourceSoundMode sets exactly one of these two bits, chosen by the sound type.
constexpr uint32_t ProbedTypeBit = 0x2000000;
constexpr uint32_t UnprobedTypeBit = 0x8000;
constexpr uint32_t ResourceDecodeBufferFrames = 16384;
constexpr uint32_t DecoderDecodeBufferFrames = 4096;
// A decoder stream has no known end when it is created, so it is given the largest 32-bit length.
constexpr uint32_t EndlessLength = 0xFFFFFFFFu;

}  // namespace

// Combines the base mode with one type bit and one creation mode. Streaming wins over compressed:
// with both flags true the sound is a stream, and with neither it is a plain sample. Raw data also
// needs OpenRaw, as it has no header to read the format from.
uint32_t AudioManager::ResourceSoundMode(int32_t soundType, bool stream, bool compressed)
{
    uint32_t mode = ResourceBaseMode | (soundType == UnprobedSoundType ? UnprobedTypeBit : ProbedTypeBit);
    mode |= stream ? Mode::CreateStream : compressed ? Mode::CreateCompressedSample : Mode::CreateSample;
    if (soundType == SoundType::Raw)
        mode |= Mode::OpenRaw;
    return mode;
}

// Creates a sound whose data comes from the file callbacks instead of a named file, which is why
// the name passed to Create is null. Failure returns null and leaves the reason in lastErrorText
// and lastErrorCode without logging it.
SoundEntry* AudioManager::CreateResourceSound(void* source, int32_t soundType, int32_t sampleFormat,
                                              int32_t defaultFrequency, int32_t channelCount, bool stream,
                                              bool compressed, SoundClient* clip)
{
    if (system == nullptr)
        return nullptr;
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.channels = channelCount;
    info.defaultFrequency = defaultFrequency;
    info.format = sampleFormat;
    info.decodeBufferSize = ResourceDecodeBufferFrames;
    info.suggestedSoundType = soundType;
    // The source pointer travels to the layer as the file's user data, next to the four callbacks
    // that read it. It must stay valid for as long as the layer can read the sound.
    info.fileUserData = source;
    info.fileOpen = &AudioFile::Open;
    info.fileClose = &AudioFile::Close;
    info.fileRead = &AudioFile::Read;
    info.fileSeek = &AudioFile::Seek;
    SoundEntry* entry = nullptr;
    const int32_t result =
        SoundHandle::Create(&entry, nullptr, ResourceSoundMode(soundType, stream, compressed), clip, 0, 0, &info);
    if (result != Result::Ok) {
        lastErrorText = CoreString(AudioErrorString(result));
        lastErrorCode = result;
        return nullptr;
    }
    return entry;
}

// Creates a stream that the layer fills by calling AudioClip::StreamReadCallback. Errors are kept
// as in CreateResourceSound.
SoundEntry* AudioManager::CreateDecoderStreamSound(SoundClient* clip, int32_t decoderFrequency, int32_t decoderChannels)
{
    if (system == nullptr)
        return nullptr;
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.length = EndlessLength;
    info.decodeBufferSize = DecoderDecodeBufferFrames;
    // The samples are fixed to 16-bit, so one stereo frame is 4 bytes and a buffer of 4096 frames
    // is 16384 bytes. The callback must write that format.
    info.format = SampleFormat::Pcm16;
    info.defaultFrequency = decoderFrequency;
    info.channels = decoderChannels;
    info.pcmRead = &AudioClip::StreamReadCallback;
    SoundEntry* entry = nullptr;
    const int32_t result = SoundHandle::Create(&entry, nullptr, DecoderStreamMode, clip, 0, 0, &info);
    if (result != Result::Ok) {
        lastErrorText = CoreString(AudioErrorString(result));
        lastErrorCode = result;
        return nullptr;
    }
    return entry;
}
