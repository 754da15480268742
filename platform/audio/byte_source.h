#pragma once
// Internal to the layer: the byte sources a sound's file is read from (memory, the C library's
// files, the system's file callbacks, a creation record's own file callbacks), each seen
// through a window [offset, offset + length) of the file, and libsndfile's virtual I/O over
// them. A source is read by one thread at a time: the creating thread while the sound opens,
// then the stream thread of a streamed file.

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_sound.h"

namespace AudioEngine {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The whole file's size; -1 when it cannot be known.
    virtual int64_t FileSize() = 0;
    // Reads at most size bytes at the current file position; the count read, -1 on failure.
    virtual int64_t ReadRaw(void* buffer, int64_t size) = 0;
    virtual bool SeekRaw(int64_t position) = 0;

    // Limits the source to its window (length 0: to the file's end) and moves to its start.
    bool Open(uint64_t offset, uint64_t length);
    int64_t Size() const { return size; }
    int64_t Tell() const { return position; }
    // A position in the window; -1 outside it or when the file refuses.
    int64_t Seek(int64_t target);
    // At most count bytes from the position, never past the window; 0 at its end or on failure.
    int64_t Read(void* buffer, int64_t count);

private:
    int64_t base = 0;
    int64_t size = 0;
    int64_t position = 0;
};

// Bytes in memory: the caller's for as long as the source lives, or a copy of them for a
// source that outlives the creating call (a stream).
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, uint32_t length, bool copy);
    int64_t FileSize() override { return length; }
    int64_t ReadRaw(void* buffer, int64_t count) override;
    bool SeekRaw(int64_t position) override;

private:
    std::vector<uint8_t, LayerAllocator<uint8_t>> owned;
    const uint8_t* bytes;
    uint32_t length;
    int64_t at = 0;
};

class StdioSource final : public ByteSource {
public:
    explicit StdioSource(const char* path) : file(std::fopen(path, "rb")) {}
    ~StdioSource() override;
    bool IsOpen() const { return file != nullptr; }
    int64_t FileSize() override;
    int64_t ReadRaw(void* buffer, int64_t count) override;
    bool SeekRaw(int64_t position) override;

private:
    FILE* file;
};

// The system's file callbacks: 32-bit sizes and positions, as they are declared. The name is
// read only by the constructor's open.
class CallbackSource final : public ByteSource {
public:
    CallbackSource(const char* name, FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                   FileSeekCallback seek);
    ~CallbackSource() override;
    bool IsOpen() const { return opened; }
    int64_t FileSize() override { return fileSize; }
    int64_t ReadRaw(void* buffer, int64_t count) override;
    bool SeekRaw(int64_t position) override;

private:
    FileCloseCallback close;
    FileReadCallback read;
    FileSeekCallback seek;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    bool opened = false;
};

// A creation record's own file callbacks over its file user data; the record is copied.
class RecordSource final : public ByteSource {
public:
    explicit RecordSource(const SoundCreateInfo& info);
    ~RecordSource() override;
    int32_t OpenResult() const { return openResult; }
    int64_t FileSize() override { return fileSize; }
    int64_t ReadRaw(void* buffer, int64_t count) override;
    bool SeekRaw(int64_t position) override;

private:
    SoundCreateInfo info;
    uint32_t fileSize = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    int32_t openResult = Result::FileNotFound;
};

// libsndfile's virtual I/O over a ByteSource passed as its user data.
SF_VIRTUAL_IO ByteSourceVirtualIo();

}  // namespace AudioEngine
