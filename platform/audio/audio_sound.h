#pragma once
// Sounds of the audio engine layer: decoded files (libsndfile, read through virtual I/O over
// memory, the system's file callbacks, callbacks of the creation record or the C library's
// files), raw PCM, and user sounds whose samples come from a read callback. A sound holds its
// samples in one of the layer's sample formats; channels play them through voices
// (audio_voice.h).
//
// A file opened as a stream is decoded a piece at a time ahead of the mix, on the sound's
// stream thread, and a user stream's read callback runs on that thread too (stream_feed.h);
// every other sound holds its samples whole from its open on. The decoded formats hold one
// stream each: a sound has no sub-sounds beside itself.
//
// Threads: a sound is made, asked and released on the owner's (main) thread. A non-blocking
// open decodes (or, for a stream, reads the header) on a worker thread of its own; the open
// state says when it is done. Voices read the samples on the mixing thread under the graph
// lock; Lock and Unlock take that lock too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_types.h"

namespace AudioEngine {

class Sound;
class StreamFeed;
class System;

// Creation and channel mode bits.
namespace Mode {
constexpr uint32_t LoopOff = 0x1;
constexpr uint32_t LoopNormal = 0x2;
constexpr uint32_t ThreeD = 0x10;
constexpr uint32_t Hardware = 0x20;
constexpr uint32_t Software = 0x40;
constexpr uint32_t CreateStream = 0x80;
constexpr uint32_t CreateSample = 0x100;
constexpr uint32_t CreateCompressedSample = 0x200;
constexpr uint32_t OpenUser = 0x400;
constexpr uint32_t OpenMemory = 0x800;
constexpr uint32_t OpenRaw = 0x1000;
constexpr uint32_t AccurateTime = 0x4000;
constexpr uint32_t NonBlocking = 0x10000;
}  // namespace Mode

// What a creation record may suggest the file is; a file of another kind then answers
// FormatMismatch. Unknown lets the decoder find out.
namespace SoundType {
constexpr int32_t Unknown = 0;
constexpr int32_t Aiff = 1;
constexpr int32_t Flac = 6;
constexpr int32_t Wav = 8;
constexpr int32_t Mpeg = 12;
constexpr int32_t OggVorbis = 14;
constexpr int32_t Raw = 16;
constexpr int32_t Opus = 18;
}  // namespace SoundType

// Sample formats of stored samples (the mixer works in floats).
namespace SampleFormat {
constexpr int32_t Pcm8 = 1;
constexpr int32_t Pcm16 = 2;
constexpr int32_t Pcm24 = 3;
constexpr int32_t Pcm32 = 4;
constexpr int32_t Float = 5;
}  // namespace SampleFormat
// Bytes of one sample of a format; 0 for an unknown one.
int32_t BytesOfSampleFormat(int32_t format);

// Units of lengths and positions.
namespace TimeUnit {
constexpr uint32_t Ms = 1;
constexpr uint32_t Pcm = 2;
constexpr uint32_t PcmBytes = 4;
}  // namespace TimeUnit

// Open states.
namespace OpenState {
constexpr int32_t Ready = 0;
constexpr int32_t Loading = 1;
constexpr int32_t Error = 2;
}  // namespace OpenState

// A user sound's callbacks: fill length bytes of data; move to position (in unit).
using SoundPcmReadCallback = int32_t (*)(Sound* sound, void* data, uint32_t length);
using SoundPcmSetPositionCallback = int32_t (*)(Sound* sound, int32_t subSound, uint32_t position, uint32_t unit);
// File callbacks of one creation record: like the system's, with the record's file user data
// passed in place of a name to open and a cursor word the open hands back.
using RecordFileOpen = int32_t (*)(void* fileUserData, uint32_t* fileSize, void** handle, void** cursor);
using RecordFileClose = int32_t (*)(void* handle, void* cursor);
using RecordFileRead = int32_t (*)(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void* cursor);
using RecordFileSeek = int32_t (*)(void* handle, uint32_t position, void* cursor);

// The 136-byte creation record. Zero is the default of every field; size must be 136.
struct SoundCreateInfo {
    uint32_t size = 0;               // 0
    uint32_t length = 0;             // 4: bytes of the file to read (0: to its end); a user sound's bytes
    uint32_t fileOffset = 0;         // 8: where the sound's data starts in the file
    int32_t channels = 0;            // 12: raw and user sounds
    int32_t defaultFrequency = 0;    // 16: raw and user sounds
    int32_t format = 0;              // 20: raw and user sounds (SampleFormat)
    uint32_t decodeBufferSize = 0;   // 24: frames a user stream asks for at once (0: the block length)
    int32_t initialSubSound = 0;     // 28
    int32_t subSoundCount = 0;       // 32
    uint32_t reserved0 = 0;          // 36
    SoundPcmReadCallback pcmRead = nullptr;              // 40
    SoundPcmSetPositionCallback pcmSetPosition = nullptr;  // 48
    void* reserved1 = nullptr;       // 56
    void* userData = nullptr;        // 64: the sound's user data from the start
    int32_t suggestedSoundType = 0;  // 72 (SoundType)
    uint32_t reserved2 = 0;          // 76
    void* fileUserData = nullptr;    // 80: what the record's file callbacks open
    RecordFileOpen fileOpen = nullptr;    // 88
    RecordFileClose fileClose = nullptr;  // 96
    RecordFileRead fileRead = nullptr;    // 104
    RecordFileSeek fileSeek = nullptr;    // 112
    uint8_t reserved3[16] = {};      // 120
};
static_assert(sizeof(SoundCreateInfo) == 136, "the creation record is 136 bytes");
static_assert(offsetof(SoundCreateInfo, suggestedSoundType) == 72, "the type hint sits at 72");

class Sound {
public:
    // 0 ready, 1 loading, 2 error; the other outs may be null. An open that ended in error
    // answers its failure code (the state is still filled). The percent of a stream is how
    // full its read-ahead is (100 also once its end was read); of any other sound 100 once
    // ready.
    int32_t GetOpenState(int32_t* state, uint32_t* percent, bool* starving, bool* busy) const;
    // Always 0: the file's own stream is the sound itself.
    int32_t GetNumSubSounds(int32_t* count) const;
    // Index 0 is the file's stream, the sound itself; any other index is refused with
    // InvalidParameter and a null sound.
    int32_t GetSubSound(int32_t index, Sound** sound);
    int32_t SetUserData(void* data);
    int32_t GetUserData(void** data) const;
    int32_t GetLength(uint32_t* length, uint32_t unit) const;
    int32_t GetDefaults(float* frequency, int32_t* priority) const;
    int32_t GetFormat(int32_t* format, int32_t* channels, int32_t* bits) const;
    int32_t GetMode(uint32_t* mode) const;
    // Bytes of the stored samples: at most two segments, the second from the start when the
    // range wraps past the end. Streams refuse.
    int32_t Lock(uint32_t offset, uint32_t length, void** first, void** second, uint32_t* firstLength,
                 uint32_t* secondLength);
    int32_t Unlock(void* first, void* second, uint32_t firstLength, uint32_t secondLength);
    int32_t SetLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
    int32_t GetLoopPoints(uint32_t* start, uint32_t* end) const;  // PCM frames
    // Stops its channels and frees it; waits for a non-blocking open still running.
    int32_t Release();

private:
    friend class System;
    friend class Voice;
    friend class Channel;
    friend struct SoundDecoder;
    friend class StreamFeed;
    friend class UserStreamReader;
    bool IsStream() const { return (mode & Mode::CreateStream) != 0; }
    bool IsUserStream() const { return (mode & Mode::OpenUser) != 0 && IsStream(); }
    // Read ahead by a stream thread: a user stream or a streamed file.
    bool IsFed() const { return feed != nullptr; }
    uint32_t FrameBytes() const { return uint32_t(channels) * uint32_t(BytesOfSampleFormat(format)); }
    // Converts count frames from frame on into floats (channels per frame); frames past the end
    // are zero.
    void ReadFloats(uint64_t frame, uint32_t count, float* out) const;

    System* system = nullptr;
    uint32_t mode = 0;
    std::atomic<int32_t> openState{OpenState::Loading};
    int32_t openResult = Result::Ok;
    // Read by the callbacks on the stream thread while the owner may set it.
    std::atomic<void*> userData{nullptr};
    int32_t format = SampleFormat::Float;
    int32_t channels = 1;
    float frequency = 48000.0f;
    uint64_t frames = 0;  // 0 and unknown for a user stream and a file that does not say
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // last frame of the loop, inclusive
    std::vector<uint8_t, LayerAllocator<uint8_t>> data;
    SoundPcmReadCallback pcmRead = nullptr;
    SoundPcmSetPositionCallback pcmSetPosition = nullptr;
    std::thread opener;
    StreamFeed* feed = nullptr;  // a stream's reads ahead of the mix
    std::atomic<bool> cancelled{false};  // a held open gives up
};

}  // namespace AudioEngine
