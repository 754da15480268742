#include "platform/audio/sound_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_system.h"
#include "platform/audio/byte_source.h"
#include "platform/audio/file_stream_reader.h"
#include "platform/audio/stream_feed.h"
#include "platform/audio/stream_reader.h"

namespace AudioEngine {

namespace {

// The most a decoded or raw sound may hold: past it the data is called damaged rather than
// allocated.
constexpr uint64_t MaximumSoundBytes = uint64_t(1) << 30;
constexpr int32_t MaximumChannels = 8;
constexpr uint32_t ReadChunkFrames = 4096;
// What a stream's thread reads ahead of the mix: at least four chunks, and at least the
// frames a voice takes at once (1024) twice over.
constexpr uint32_t StreamChunksAhead = 4;
constexpr uint32_t StreamFramesAhead = 2048;

using SampleBytes = std::vector<uint8_t, LayerAllocator<uint8_t>>;

int32_t DecodeWhole(FileStreamReader& reader, SampleBytes& data)
{
    const uint32_t frameBytes = uint32_t(reader.Channels()) * uint32_t(BytesOfSampleFormat(reader.Format()));
    SampleBytes chunk(size_t(ReadChunkFrames) * frameBytes);
    for (;;) {
        const uint32_t got = reader.Decode(chunk.data(), ReadChunkFrames);
        if (got == 0)
            break;
        const size_t bytes = size_t(got) * frameBytes;
        if (data.size() + bytes > MaximumSoundBytes)
            return Result::FileDamaged;
        data.insert(data.end(), chunk.begin(), chunk.begin() + ptrdiff_t(bytes));
    }
    return reader.Damaged() ? Result::FileDamaged : Result::Ok;
}

int32_t ReadRaw(ByteSource& source, SampleBytes& data)
{
    const int64_t size = source.Size();
    if (size < 0 || uint64_t(size) > MaximumSoundBytes)
        return Result::FileDamaged;
    data.resize(size_t(size));
    return source.Read(data.data(), size) == size ? Result::Ok : Result::FileError;
}

bool ValidRecordFormat(const SoundCreateInfo& info)
{
    return info.channels >= 1 && info.channels <= MaximumChannels && info.defaultFrequency > 0 &&
           BytesOfSampleFormat(info.format) != 0;
}

// The stream thread's ring for a sound whose format is set: chunks of the record's decode
// buffer size in frames, or of the mix block length.
int32_t PrepareFeed(StreamFeed** slot, uint32_t frameBytes, StreamReader* reader, uint32_t chunkFrames, System& system)
{
    int32_t blocks = 0;
    if (chunkFrames == 0 && system.GetDSPBufferSize(&chunkFrames, &blocks) != Result::Ok) {
        LayerDelete(reader);
        return Result::InvalidParameter;
    }
    StreamFeed* feed = LayerNew<StreamFeed>();
    if (feed == nullptr) {
        LayerDelete(reader);
        return Result::OutOfMemory;
    }
    chunkFrames = std::max<uint32_t>(chunkFrames, 1);
    const uint32_t chunks = std::max(StreamChunksAhead, (StreamFramesAhead + chunkFrames - 1) / chunkFrames);
    feed->Prepare(reader, chunkFrames * frameBytes, chunks);
    *slot = feed;
    return Result::Ok;
}

// The byte source a file sound's creation names; null with *result set when there is none.
ByteSource* OpenByteSource(uint32_t mode, const SoundSource& source, bool keepsBytes, int32_t* result)
{
    const SoundCreateInfo& info = source.info;
    ByteSource* bytes = nullptr;
    *result = Result::Ok;
    if ((mode & Mode::OpenMemory) != 0) {
        if (source.name == nullptr) {
            *result = Result::InvalidParameter;
            return nullptr;
        }
        // A stream reads its memory after the creating call: it keeps a copy.
        bytes = LayerNew<MemorySource>(reinterpret_cast<const uint8_t*>(source.name), info.length, keepsBytes);
    } else if (info.fileOpen != nullptr && info.fileRead != nullptr) {
        auto* record = LayerNew<RecordSource>(info);
        if (record != nullptr && record->OpenResult() != Result::Ok)
            *result = record->OpenResult();
        bytes = record;
    } else if (source.name == nullptr) {
        *result = Result::InvalidParameter;
        return nullptr;
    } else if (source.open != nullptr && source.read != nullptr && source.seek != nullptr && source.close != nullptr) {
        auto* callbacks = LayerNew<CallbackSource>(source.name, source.open, source.close, source.read, source.seek);
        if (callbacks != nullptr && !callbacks->IsOpen())
            *result = Result::FileNotFound;
        bytes = callbacks;
    } else {
        auto* stdio = LayerNew<StdioSource>(source.name);
        if (stdio != nullptr && !stdio->IsOpen())
            *result = Result::FileNotFound;
        bytes = stdio;
    }
    if (bytes == nullptr)
        *result = Result::OutOfMemory;
    // The memory's window is the whole block; a file's is the record's offset and length.
    const bool memory = (mode & Mode::OpenMemory) != 0;
    if (*result == Result::Ok && !bytes->Open(memory ? 0 : info.fileOffset, memory ? 0 : info.length))
        *result = Result::FileError;
    if (*result != Result::Ok) {
        LayerDelete(bytes);
        return nullptr;
    }
    return bytes;
}

}  // namespace

int32_t SoundDecoder::Decode(Sound& sound, const SoundSource& source)
{
    const SoundCreateInfo& info = source.info;
    SampleBytes data;
    int32_t result = Result::Ok;

    if ((sound.mode & Mode::OpenUser) != 0) {
        // A user sample without a read callback starts silent: recording or Lock fills it.
        const bool silent = info.pcmRead == nullptr && (sound.mode & Mode::CreateStream) == 0;
        if (!ValidRecordFormat(info) || (info.pcmRead == nullptr && !silent))
            return Result::InvalidParameter;
        sound.format = info.format;
        sound.channels = info.channels;
        sound.frequency = float(info.defaultFrequency);
        sound.pcmRead = info.pcmRead;
        sound.pcmSetPosition = info.pcmSetPosition;
        const uint32_t frameBytes = sound.FrameBytes();
        sound.frames = info.length / frameBytes;
        if ((sound.mode & Mode::CreateStream) == 0) {
            // A user sample is read once, whole, at creation.
            data.resize(size_t(sound.frames) * frameBytes);
            if (!data.empty() && !silent && info.pcmRead(&sound, data.data(), uint32_t(data.size())) != Result::Ok)
                return Result::FileError;
        } else {
            StreamReader* reader = LayerNew<UserStreamReader>(&sound);
            if (reader == nullptr)
                return Result::OutOfMemory;
            result = PrepareFeed(&sound.feed, sound.FrameBytes(), reader, info.decodeBufferSize, *sound.system);
            if (result != Result::Ok)
                return result;
        }
    } else {
        const bool raw = (sound.mode & Mode::OpenRaw) != 0;
        const bool streamed = !raw && (sound.mode & Mode::CreateStream) != 0;
        ByteSource* bytes = OpenByteSource(sound.mode, source, streamed, &result);
        if (bytes == nullptr)
            return result;
        if (raw) {
            if (ValidRecordFormat(info)) {
                sound.format = info.format;
                sound.channels = info.channels;
                sound.frequency = float(info.defaultFrequency);
                result = ReadRaw(*bytes, data);
            } else {
                result = Result::InvalidParameter;
            }
            LayerDelete(bytes);
        } else {
            FileStreamReader* reader = LayerNew<FileStreamReader>();
            if (reader == nullptr) {
                LayerDelete(bytes);
                return Result::OutOfMemory;
            }
            result = reader->Open(bytes, info.suggestedSoundType);
            if (result == Result::Ok) {
                sound.format = reader->Format();
                sound.channels = reader->Channels();
                sound.frequency = reader->Frequency();
            }
            if (result == Result::Ok && streamed) {
                // Only the header is read now; the stream thread decodes the rest as it plays.
                sound.frames = reader->Frames();
                result = PrepareFeed(&sound.feed, sound.FrameBytes(), reader, info.decodeBufferSize, *sound.system);
                if (result != Result::Ok)
                    return result;
                reader = nullptr;
            } else if (result == Result::Ok) {
                result = DecodeWhole(*reader, data);
            }
            LayerDelete(reader);
        }
        if (result != Result::Ok)
            return result;
        if (!streamed) {
            sound.frames = data.size() / sound.FrameBytes();
            data.resize(size_t(sound.frames) * sound.FrameBytes());
        }
    }
    sound.data = std::move(data);
    sound.loopStart = 0;
    sound.loopEnd = sound.frames > 0 ? uint32_t(std::min<uint64_t>(sound.frames - 1, UINT32_MAX)) : 0;
    return Result::Ok;
}

}  // namespace AudioEngine
