#pragma once
// Internal to the layer: a streamed file, decoded by libsndfile through its virtual I/O a
// piece at a time on the sound's stream thread instead of whole when it opens. The open reads
// the header only; 16-bit files give 16-bit samples and every other kind floats, as a whole
// decode gives them, so a stream plays the same samples as a sample of the same file. Looping
// goes back to the loop's start at its end; a read that finds damaged data ends the stream
// there.

#include <sndfile.h>

#include <cstdint>

#include "platform/audio/stream_reader.h"

namespace AudioEngine {

class ByteSource;

class FileStreamReader final : public StreamReader {
public:
    ~FileStreamReader() override;

    // Opens the file over source (owned from now on, also on failure) and reads its header.
    // Ok, or the layer's code for a file that is not of the suggested type (FormatMismatch),
    // not a sound file (FileBadFormat) or empty (FileEndOfFile).
    int32_t Open(ByteSource* source, int32_t suggestedType);
    int32_t Format() const { return format; }
    int32_t Channels() const { return channels; }
    float Frequency() const { return frequency; }
    // 0 when the file does not say.
    uint64_t Frames() const { return frames; }
    // Decodes up to count frames at the position, without looping; 0 at the end or on
    // damaged data.
    uint32_t Decode(uint8_t* destination, uint32_t count);
    // Whether libsndfile met damaged data.
    bool Damaged() const;

    int32_t Read(uint8_t* destination, uint32_t size, uint32_t* got) override;
    int32_t Seek(int32_t subSound, uint32_t position, uint32_t unit) override;
    void SetLoop(bool looping, uint32_t start, uint32_t end) override;

private:
    bool MoveTo(uint64_t frame);

    ByteSource* source = nullptr;
    SNDFILE* file = nullptr;
    int32_t format = 0;
    int32_t channels = 1;
    float frequency = 48000.0f;
    uint64_t frames = 0;
    uint64_t position = 0;  // next frame decoded
    bool looping = false;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;  // inclusive
};

// The layer's file type of a libsndfile format word.
int32_t SoundTypeOfFileFormat(int format);

}  // namespace AudioEngine
