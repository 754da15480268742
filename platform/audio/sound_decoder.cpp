#include "platform/audio/sound_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_system.h"
#include "platform/audio/stream_feed.h"

namespace AudioEngine {

namespace {

// The most a decoded or raw sound may hold: past it the data is called damaged rather than
// allocated.
constexpr uint64_t MaximumSoundBytes = uint64_t(1) << 30;
constexpr int32_t MaximumChannels = 8;
constexpr sf_count_t ReadChunkFrames = 4096;
// What a user stream's thread reads ahead of the mix: at least four chunks, and at least the
// frames a voice takes at once (1024) twice over.
constexpr uint32_t StreamChunksAhead = 4;
constexpr uint32_t StreamFramesAhead = 2048;

// One readable, seekable byte source, seen through the window [base, base + size).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The whole file's size.
    virtual int64_t FileSize() = 0;
    // Reads at most size bytes at the current file position; the count read, -1 on failure.
    virtual int64_t ReadRaw(void* buffer, int64_t size) = 0;
    virtual bool SeekRaw(int64_t position) = 0;

    bool Open(uint64_t offset, uint64_t length)
    {
        const int64_t total = FileSize();
        if (total < 0 || offset > uint64_t(total))
            return false;
        base = int64_t(offset);
        size = length != 0 ? std::min<int64_t>(int64_t(length), total - base) : total - base;
        position = 0;
        return SeekRaw(base);
    }
    int64_t Size() const { return size; }
    int64_t Tell() const { return position; }
    int64_t Seek(int64_t target)
    {
        if (target < 0 || target > size || !SeekRaw(base + target))
            return -1;
        position = target;
        return position;
    }
    int64_t Read(void* buffer, int64_t count)
    {
        count = std::min(count, size - position);
        if (count <= 0)
            return 0;
        const int64_t got = ReadRaw(buffer, count);
        if (got <= 0)
            return 0;
        position += got;
        return got;
    }

private:
    int64_t base = 0;
    int64_t size = 0;
    int64_t position = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, uint32_t length) : bytes(bytes), length(length) {}
    int64_t FileSize() override { return length; }
    int64_t ReadRaw(void* buffer, int64_t count) override
    {
        count = std::min<int64_t>(count, int64_t(length) - at);
        std::memcpy(buffer, bytes + at, size_t(count));
        at += count;
        return count;
    }
    bool SeekRaw(int64_t position) override
    {
        if (position < 0 || position > int64_t(length))
            return false;
        at = position;
        return true;
    }

private:
    const uint8_t* bytes;
    uint32_t length;
    int64_t at = 0;
};

class StdioSource final : public ByteSource {
public:
    explicit StdioSource(const char* path) : file(std::fopen(path, "rb")) {}
    ~StdioSource() override
    {
        if (file != nullptr)
            std::fclose(file);
    }
    bool IsOpen() const { return file != nullptr; }
    int64_t FileSize() override
    {
        if (std::fseek(file, 0, SEEK_END) != 0)
            return -1;
        return std::ftell(file);
    }
    int64_t ReadRaw(void* buffer, int64_t count) override { return int64_t(std::fread(buffer, 1, size_t(count), file)); }
    bool SeekRaw(int64_t position) override { return std::fseek(file, long(position), SEEK_SET) == 0; }

private:
    FILE* file;
};

// The system's file callbacks: 32-bit sizes and positions, as they are declared.
class CallbackSource final : public ByteSource {
public:
    CallbackSource(const SoundSource& source) : source(source)
    {
        opened = source.open(source.name, &fileSize, &handle) == Result::Ok;
    }
    ~CallbackSource() override
    {
        if (opened)
            source.close(handle);
    }
    bool IsOpen() const { return opened; }
    int64_t FileSize() override { return fileSize; }
    int64_t ReadRaw(void* buffer, int64_t count) override
    {
        uint32_t got = 0;
        const int32_t result = source.read(handle, buffer, uint32_t(std::min<int64_t>(count, UINT32_MAX)), &got);
        return result == Result::Ok || result == Result::FileEndOfFile ? int64_t(got) : -1;
    }
    bool SeekRaw(int64_t position) override
    {
        return position <= int64_t(UINT32_MAX) && source.seek(handle, uint32_t(position)) == Result::Ok;
    }

private:
    const SoundSource& source;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    bool opened = false;
};

// A creation record's own file callbacks over its file user data.
class RecordSource final : public ByteSource {
public:
    explicit RecordSource(const SoundCreateInfo& info) : info(info)
    {
        openResult = info.fileOpen(info.fileUserData, &fileSize, &handle, &cursor);
    }
    ~RecordSource() override
    {
        if (openResult == Result::Ok && info.fileClose != nullptr)
            info.fileClose(handle, cursor);
    }
    int32_t OpenResult() const { return openResult; }
    int64_t FileSize() override { return fileSize; }
    int64_t ReadRaw(void* buffer, int64_t count) override
    {
        uint32_t got = 0;
        const int32_t result =
            info.fileRead(handle, buffer, uint32_t(std::min<int64_t>(count, UINT32_MAX)), &got, cursor);
        return result == Result::Ok || result == Result::FileEndOfFile ? int64_t(got) : -1;
    }
    bool SeekRaw(int64_t position) override
    {
        return info.fileSeek != nullptr && position <= int64_t(UINT32_MAX) &&
               info.fileSeek(handle, uint32_t(position), cursor) == Result::Ok;
    }

private:
    const SoundCreateInfo& info;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    int32_t openResult = Result::FileNotFound;
};

sf_count_t VirtualLength(void* user) { return static_cast<ByteSource*>(user)->Size(); }
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user)
{
    auto* source = static_cast<ByteSource*>(user);
    const int64_t from = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->Size() : 0;
    return source->Seek(from + offset);
}
sf_count_t VirtualRead(void* buffer, sf_count_t count, void* user)
{
    return static_cast<ByteSource*>(user)->Read(buffer, count);
}
sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VirtualTell(void* user) { return static_cast<ByteSource*>(user)->Tell(); }

int32_t TypeOfMajorFormat(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return SoundType::Wav;
    case SF_FORMAT_AIFF: return SoundType::Aiff;
    case SF_FORMAT_FLAC: return SoundType::Flac;
    case SF_FORMAT_MPEG: return SoundType::Mpeg;
    case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? SoundType::Opus : SoundType::OggVorbis;
    default: return SoundType::Unknown;
    }
}

template <class Sample>
int32_t ReadAll(SNDFILE* file, std::vector<uint8_t, LayerAllocator<uint8_t>>& data, int32_t channels,
                sf_count_t (*readFrames)(SNDFILE*, Sample*, sf_count_t))
{
    std::vector<Sample> chunk(size_t(ReadChunkFrames) * size_t(channels));
    for (;;) {
        const sf_count_t got = readFrames(file, chunk.data(), ReadChunkFrames);
        if (got <= 0)
            break;
        const size_t bytes = size_t(got) * size_t(channels) * sizeof(Sample);
        if (data.size() + bytes > MaximumSoundBytes)
            return Result::FileDamaged;
        const size_t at = data.size();
        data.resize(at + bytes);
        std::memcpy(data.data() + at, chunk.data(), bytes);
    }
        return sf_error(file) == SF_ERR_NO_ERROR ? Result::Ok : Result::FileDamaged;
}

int32_t DecodeFile(ByteSource& source, int32_t suggestedType,
                   std::vector<uint8_t, LayerAllocator<uint8_t>>& data, int32_t* format, int32_t* channels,
                   float* frequency)
{
    SF_VIRTUAL_IO io{&VirtualLength, &VirtualSeek, &VirtualRead, &VirtualWrite, &VirtualTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr)
        return source.Size() == 0 ? Result::FileEndOfFile : Result::FileBadFormat;
    int32_t result = Result::Ok;
    if (suggestedType != SoundType::Unknown && TypeOfMajorFormat(info.format) != suggestedType)
        result = Result::FormatMismatch;
    else if (info.channels < 1 || info.channels > MaximumChannels || info.samplerate <= 0)
        result = Result::FileBadFormat;
    if (result == Result::Ok) {
        *channels = info.channels;
        *frequency = float(info.samplerate);
        // 16-bit data stays 16-bit; every other kind is decoded to floats.
        if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
            *format = SampleFormat::Pcm16;
            result = ReadAll<short>(file, data, info.channels, &sf_readf_short);
        } else {
            *format = SampleFormat::Float;
            result = ReadAll<float>(file, data, info.channels, &sf_readf_float);
        }
    }
    sf_close(file);
    return result;
}

int32_t ReadRaw(ByteSource& source, std::vector<uint8_t, LayerAllocator<uint8_t>>& data)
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

}  // namespace

int32_t SoundDecoder::Decode(Sound& sound, const SoundSource& source)
{
    const SoundCreateInfo& info = source.info;
    std::vector<uint8_t, LayerAllocator<uint8_t>> data;
    int32_t format = SampleFormat::Float;
    int32_t channels = 1;
    float frequency = 48000.0f;
    int32_t result = Result::Ok;

    if ((sound.mode & Mode::OpenUser) != 0) {
        if (!ValidRecordFormat(info) || info.pcmRead == nullptr)
            return Result::InvalidParameter;
        format = info.format;
        channels = info.channels;
        frequency = float(info.defaultFrequency);
        sound.format = format;
        sound.channels = channels;
        sound.frequency = frequency;
        sound.pcmRead = info.pcmRead;
        sound.pcmSetPosition = info.pcmSetPosition;
        const uint32_t frameBytes = sound.FrameBytes();
        sound.frames = info.length / frameBytes;
        if ((sound.mode & Mode::CreateStream) == 0) {
            // A user sample is read once, whole, at creation.
            data.resize(size_t(sound.frames) * frameBytes);
            if (!data.empty() && info.pcmRead(&sound, data.data(), uint32_t(data.size())) != Result::Ok)
                return Result::FileError;
        } else {
            uint32_t chunkFrames = info.decodeBufferSize;
            int32_t blocks = 0;
            if (chunkFrames == 0 && sound.system->GetDSPBufferSize(&chunkFrames, &blocks) != Result::Ok)
                return Result::InvalidParameter;
            sound.feed = LayerNew<StreamFeed>();
            if (sound.feed == nullptr)
                return Result::OutOfMemory;
            chunkFrames = std::max<uint32_t>(chunkFrames, 1);
            const uint32_t chunks = std::max(StreamChunksAhead, (StreamFramesAhead + chunkFrames - 1) / chunkFrames);
            sound.feed->Prepare(&sound, chunkFrames * frameBytes, chunks);
        }
    } else {
        MemorySource memory(reinterpret_cast<const uint8_t*>(source.name),
                            (sound.mode & Mode::OpenMemory) != 0 ? info.length : 0);
        StdioSource* stdio = nullptr;
        CallbackSource* callbacks = nullptr;
        RecordSource* record = nullptr;
        ByteSource* bytes = nullptr;
        uint64_t windowLength = info.length;
        if ((sound.mode & Mode::OpenMemory) != 0) {
            if (source.name == nullptr)
                return Result::InvalidParameter;
            bytes = &memory;
            windowLength = 0;
        } else if (info.fileOpen != nullptr && info.fileRead != nullptr) {
            record = LayerNew<RecordSource>(info);
            if (record == nullptr)
                result = Result::OutOfMemory;
            else if (record->OpenResult() != Result::Ok)
                result = record->OpenResult();
            bytes = record;
        } else if (source.name == nullptr) {
            return Result::InvalidParameter;
        } else if (source.open != nullptr && source.read != nullptr && source.seek != nullptr && source.close != nullptr) {
            callbacks = LayerNew<CallbackSource>(source);
            if (callbacks == nullptr)
                result = Result::OutOfMemory;
            else if (!callbacks->IsOpen())
                result = Result::FileNotFound;
            bytes = callbacks;
        } else {
            stdio = LayerNew<StdioSource>(source.name);
            if (stdio == nullptr)
                result = Result::OutOfMemory;
            else if (!stdio->IsOpen())
                result = Result::FileNotFound;
            bytes = stdio;
        }
        if (result == Result::Ok && !bytes->Open((sound.mode & Mode::OpenMemory) != 0 ? 0 : info.fileOffset, windowLength))
            result = Result::FileError;
        if (result == Result::Ok) {
            if ((sound.mode & Mode::OpenRaw) != 0) {
                if (!ValidRecordFormat(info)) {
                    result = Result::InvalidParameter;
                } else {
                    format = info.format;
                    channels = info.channels;
                    frequency = float(info.defaultFrequency);
                    result = ReadRaw(*bytes, data);
                }
            } else {
                result = DecodeFile(*bytes, info.suggestedSoundType, data, &format, &channels, &frequency);
            }
        }
        LayerDelete(stdio);
        LayerDelete(callbacks);
        LayerDelete(record);
        if (result != Result::Ok)
            return result;
        sound.format = format;
        sound.channels = channels;
        sound.frequency = frequency;
        sound.frames = data.size() / sound.FrameBytes();
        data.resize(size_t(sound.frames) * sound.FrameBytes());
    }
    sound.data = std::move(data);
    sound.loopStart = 0;
    sound.loopEnd = sound.frames > 0 ? uint32_t(std::min<uint64_t>(sound.frames - 1, UINT32_MAX)) : 0;
    return Result::Ok;
}

}  // namespace AudioEngine
