/*
 * Implements a read window over four kinds of byte storage and hands it to libsndfile. Open fixes
 * the window, after which Seek and Read work in positions relative to its start and reach the
 * storage through FileSize, SeekRaw and ReadRaw. Open must succeed first: until then the window is
 * empty. The raw position and the window position move together, so calling the raw methods
 * directly would put them out of step.
 */
#include "platform/audio/byte_source.h"

#include <algorithm>
#include <cstring>

namespace AudioEngine {

// ---- The window ------------------------------------------------------------------------------

bool ByteSource::Open(uint64_t offset, uint64_t length)
{
    const int64_t total = FileSize();
    // An offset equal to the file size is allowed and gives an empty window.
    if (total < 0 || offset > uint64_t(total))
        return false;
    base = int64_t(offset);
    // Capping at INT64_MAX keeps a huge length from turning negative in the conversion. In a file
    // of 1000 bytes with offset 200, a length of 0 or 5000 gives 800.
    size = length != 0 ? std::min<int64_t>(int64_t(std::min<uint64_t>(length, uint64_t(INT64_MAX))), total - base)
                       : total - base;
    position = 0;
    // Needed even for offset 0, because finding the size may have moved the file position.
    return SeekRaw(base);
}

int64_t ByteSource::Seek(int64_t target)
{
    // The end itself is a valid target. On failure, position keeps its old value.
    if (target < 0 || target > size || !SeekRaw(base + target))
        return -1;
    position = target;
    return position;
}

int64_t ByteSource::Read(void* buffer, int64_t count)
{
    count = std::min(count, size - position);
    if (count <= 0)
        return 0;
    const int64_t got = ReadRaw(buffer, count);
    // Turns a raw failure into 0, so callers of Read cannot tell it from the end of the window.
    if (got <= 0)
        return 0;
    position += got;
    return got;
}

// ---- Memory ----------------------------------------------------------------------------------

MemorySource::MemorySource(const uint8_t* given, uint32_t size, bool copy) : bytes(given), length(size)
{
    // Without a copy, bytes still points at the caller's memory, which must outlive the source.
    if (copy && given != nullptr) {
        owned.assign(given, given + size);
        bytes = owned.data();
    }
}

int64_t MemorySource::ReadRaw(void* buffer, int64_t count)
{
    count = std::min<int64_t>(count, int64_t(length) - at);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, bytes + at, size_t(count));
    at += count;
    return count;
}

bool MemorySource::SeekRaw(int64_t position)
{
    if (position < 0 || position > int64_t(length))
        return false;
    at = position;
    return true;
}

// ---- C library files -------------------------------------------------------------------------

StdioSource::~StdioSource()
{
    if (file != nullptr)
        std::fclose(file);
}

int64_t StdioSource::FileSize()
{
    // Leaves the file at its end, so a seek must follow before the next read; Open does that.
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

int64_t StdioSource::ReadRaw(void* buffer, int64_t count) { return int64_t(std::fread(buffer, 1, size_t(count), file)); }

bool StdioSource::SeekRaw(int64_t position) { return std::fseek(file, long(position), SEEK_SET) == 0; }

// ---- The system's file callbacks -------------------------------------------------------------

CallbackSource::CallbackSource(const char* name, FileOpenCallback open, FileCloseCallback closeCallback,
                               FileReadCallback readCallback, FileSeekCallback seekCallback)
    : close(closeCallback), read(readCallback), seek(seekCallback)
{
    opened = open(name, &fileSize, &handle) == Result::Ok;
}

CallbackSource::~CallbackSource()
{
    if (opened)
        close(handle);
}

int64_t CallbackSource::ReadRaw(void* buffer, int64_t count)
{
    uint32_t got = 0;
    // The callback counts in 32 bits, so a larger request is cut and comes back short.
    const int32_t result = read(handle, buffer, uint32_t(std::min<int64_t>(count, UINT32_MAX)), &got);
    // End of file counts as success, because the callback may still have delivered the last bytes.
    return result == Result::Ok || result == Result::FileEndOfFile ? int64_t(got) : -1;
}

bool CallbackSource::SeekRaw(int64_t position)
{
    // Refuses positions beyond 32 bits, which the cast would otherwise wrap to a wrong place.
    return position <= int64_t(UINT32_MAX) && seek(handle, uint32_t(position)) == Result::Ok;
}

// ---- A creation record's file callbacks ------------------------------------------------------

RecordSource::RecordSource(const SoundCreateInfo& record) : info(record)
{
    openResult = info.fileOpen(info.fileUserData, &fileSize, &handle, &cursor);
}

RecordSource::~RecordSource()
{
    // Closes only what was opened; the close callback is optional.
    if (openResult == Result::Ok && info.fileClose != nullptr)
        info.fileClose(handle, cursor);
}

int64_t RecordSource::ReadRaw(void* buffer, int64_t count)
{
    uint32_t got = 0;
    const int32_t result = info.fileRead(handle, buffer, uint32_t(std::min<int64_t>(count, UINT32_MAX)), &got, cursor);
    return result == Result::Ok || result == Result::FileEndOfFile ? int64_t(got) : -1;
}

bool RecordSource::SeekRaw(int64_t position)
{
    // Open ends with a seek, so a record without fileSeek cannot be opened, even at offset 0.
    return info.fileSeek != nullptr && position <= int64_t(UINT32_MAX) &&
           info.fileSeek(handle, uint32_t(position), cursor) == Result::Ok;
}

// ---- libsndfile's virtual I/O ----------------------------------------------------------------

namespace {

sf_count_t VirtualLength(void* user) { return static_cast<ByteSource*>(user)->Size(); }
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user)
{
    auto* source = static_cast<ByteSource*>(user);
    // Positions are relative to the window, so libsndfile sees a sound inside a larger file as
    // starting at 0. From SEEK_END in a window of 800, an offset of -10 lands on 790.
    const int64_t from = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->Size() : 0;
    return source->Seek(from + offset);
}
sf_count_t VirtualRead(void* buffer, sf_count_t count, void* user)
{
    return static_cast<ByteSource*>(user)->Read(buffer, count);
}
// Sources are read-only, so every write reports 0 bytes.
sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VirtualTell(void* user) { return static_cast<ByteSource*>(user)->Tell(); }

}  // namespace

// The user data passed along with this table must be a ByteSource pointer, since the callbacks
// cast it back unchecked.
SF_VIRTUAL_IO ByteSourceVirtualIo() { return SF_VIRTUAL_IO{&VirtualLength, &VirtualSeek, &VirtualRead, &VirtualWrite, &VirtualTell}; }

}  // namespace AudioEngine
