#include "platform/audio/file_stream_reader.h"

#include <algorithm>

#include "platform/audio/audio_sound.h"
#include "platform/audio/byte_source.h"

namespace AudioEngine {

namespace {

constexpr int32_t MaximumChannels = 8;
// A frame count beyond this is no count the file can mean: the length is taken as unknown.
constexpr sf_count_t MaximumFrames = sf_count_t(1) << 40;

}  // namespace

int32_t SoundTypeOfFileFormat(int format)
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

FileStreamReader::~FileStreamReader()
{
    if (file != nullptr)
        sf_close(file);
    LayerDelete(source);
}

int32_t FileStreamReader::Open(ByteSource* bytes, int32_t suggestedType)
{
    source = bytes;
    SF_VIRTUAL_IO io = ByteSourceVirtualIo();
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, source);
    if (file == nullptr)
        return source->Size() == 0 ? Result::FileEndOfFile : Result::FileBadFormat;
    if (suggestedType != SoundType::Unknown && SoundTypeOfFileFormat(info.format) != suggestedType)
        return Result::FormatMismatch;
    if (info.channels < 1 || info.channels > MaximumChannels || info.samplerate <= 0)
        return Result::FileBadFormat;
    channels = info.channels;
    frequency = float(info.samplerate);
    frames = info.frames > 0 && info.frames < MaximumFrames ? uint64_t(info.frames) : 0;
    // 16-bit data stays 16-bit; every other kind is decoded to floats.
    format = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? SampleFormat::Pcm16 : SampleFormat::Float;
    loopEnd = frames > 0 ? frames - 1 : 0;
    return Result::Ok;
}

bool FileStreamReader::Damaged() const { return file != nullptr && sf_error(file) != SF_ERR_NO_ERROR; }

uint32_t FileStreamReader::Decode(uint8_t* destination, uint32_t count)
{
    if (file == nullptr || count == 0)
        return 0;
    const sf_count_t got = format == SampleFormat::Pcm16
                               ? sf_readf_short(file, reinterpret_cast<short*>(destination), sf_count_t(count))
                               : sf_readf_float(file, reinterpret_cast<float*>(destination), sf_count_t(count));
    if (got <= 0)
        return 0;
    position += uint64_t(got);
    return uint32_t(got);
}

bool FileStreamReader::MoveTo(uint64_t frame)
{
    if (file == nullptr || sf_seek(file, sf_count_t(frame), SEEK_SET) < 0)
        return false;
    position = frame;
    return true;
}

int32_t FileStreamReader::Read(uint8_t* destination, uint32_t size, uint32_t* got)
{
    const uint32_t frameBytes = uint32_t(channels) * uint32_t(BytesOfSampleFormat(format));
    const uint32_t wanted = size / frameBytes;
    uint32_t done = 0;
    // A loop that gives nothing after going back to its start would turn for ever: it ends.
    bool wrappedEmpty = false;
    while (done < wanted) {
        uint32_t count = wanted - done;
        if (looping && position <= loopEnd)
            count = uint32_t(std::min<uint64_t>(count, loopEnd + 1 - position));
        const uint32_t decoded = Decode(destination + size_t(done) * frameBytes, count);
        done += decoded;
        const bool atLoopEnd = looping && position > loopEnd;
        if (decoded == 0 || atLoopEnd) {
            if (!looping || wrappedEmpty || !MoveTo(loopStart))
                break;
            wrappedEmpty = decoded == 0;
        } else {
            wrappedEmpty = false;
        }
    }
    *got = done * frameBytes;
    return done == wanted ? Result::Ok : Result::FileEndOfFile;
}

int32_t FileStreamReader::Seek(int32_t, uint32_t value, uint32_t unit)
{
    uint64_t frame = value;
    if (unit == TimeUnit::Ms)
        frame = uint64_t(double(value) * double(frequency) / 1000.0);
    else if (unit == TimeUnit::PcmBytes)
        frame = value / (uint32_t(channels) * uint32_t(BytesOfSampleFormat(format)));
    else if (unit != TimeUnit::Pcm)
        return Result::InvalidParameter;
    if (frames > 0 && frame >= frames)
        return Result::InvalidParameter;
    return MoveTo(frame) ? Result::Ok : Result::FileCannotSeek;
}

void FileStreamReader::SetLoop(bool on, uint32_t start, uint32_t end)
{
    looping = on;
    loopEnd = std::max<uint64_t>(end, start);
    loopStart = start;
}

}  // namespace AudioEngine
