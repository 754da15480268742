/*
 * Serves reads and writes from one page buffer whose role the writing flag decides: a copy of file
 * bytes, or one unbroken run of bytes still to be written. Every file access passes an explicit
 * offset, so the position is only a number that Read, Write and Seek move. Read flushes pending
 * writes before it touches the buffer, and Write discards read bytes. The handle must outlive the
 * object, because the destructor flushes through it.
 */
#include "render/lighting/realtime/gi_file_reader.h"

#include <cstring>

#include "files/file_handle.h"

FileReader::FileReader(FileHandle& handle) : handle(&handle), fileSize(handle.GetSize()) {}

FileReader::~FileReader() { Flush(); }

uint64_t FileReader::Read(void* destination, uint64_t elementSize, uint64_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > UINT64_MAX / elementSize) {
        ok = 0;
        return 0;
    }
    const uint64_t n = elementSize * count;
    if (writing != 0 && !Flush())
        return 0;
    // Subtracting only once position >= bufferStart is known keeps the unsigned arithmetic from
    // wrapping. With a full page at 4096, position 8000 has 192 bytes left, so a read of 200
    // misses.
    const bool inBuffer = position >= bufferStart && position - bufferStart <= buffered &&
                          n <= buffered - (position - bufferStart);
    if (!inBuffer) {
        const uint64_t pageStart = position & ~(PageSize - 1);
        if (position + n <= pageStart + PageSize) {
            uint64_t read = 0;
            if (!handle->ReadAt(pageStart, PageSize, page, read)) {
                buffered = 0;
                ok = 0;
                return 0;
            }
            bufferStart = pageStart;
            buffered = read;
        }
    }
    // Tested again because a page at the end of the file can come back short; the request then
    // falls through to the direct read.
    if (position >= bufferStart && position - bufferStart <= buffered && n <= buffered - (position - bufferStart)) {
        std::memcpy(destination, page + (position - bufferStart), n);
        position += n;
        return n / elementSize;
    }
    uint64_t delivered = 0;
    if (handle->ReadAt(position, n, destination, delivered) && delivered == n)
        position += n;
    else
        ok = 0;
    return delivered / elementSize;
}

bool FileReader::Flush()
{
    if (writing == 0 || buffered == 0) {
        writing = 0;
        return true;
    }
    uint64_t written = 0;
    const bool done = handle->WriteAt(bufferStart, buffered, page, written) && written == buffered;
    writing = 0;
    if (!done)
        ok = 0;
    return done;
}

uint64_t FileReader::Write(const void* source, uint64_t elementSize, uint64_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > UINT64_MAX / elementSize) {
        ok = 0;
        return 0;
    }
    const uint64_t n = elementSize * count;
    if (writing == 0) {
        // The buffer holds read bytes only: start a write buffer at the position.
        bufferStart = position;
        buffered = 0;
    } else if (position < bufferStart || position + n > bufferStart + PageSize || position > bufferStart + buffered) {
        // A gap, a step back or an overrun would break the single run: with 50 bytes buffered from
        // 100, a write at 160 flushes first.
        if (!Flush())
            return 0;
        bufferStart = position;
        buffered = 0;
    }
    if (position + n <= bufferStart + PageSize) {
        std::memcpy(page + (position - bufferStart), source, n);
        writing = 1;
        if (position + n - bufferStart > buffered)
            buffered = position + n - bufferStart;
        position += n;
        if (position > fileSize)
            fileSize = position;
        return count;
    }
    // The write buffer is empty by now, so a direct write cannot overtake pending bytes.
    uint64_t written = 0;
    if (!handle->WriteAt(position, n, source, written) || written != n) {
        ok = 0;
        return 0;
    }
    position += n;
    if (position > fileSize)
        fileSize = position;
    return count;
}

bool FileReader::Seek(uint64_t newPosition)
{
    position = newPosition;
    return true;
}
