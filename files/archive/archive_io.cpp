/*
 * Turns big-endian fields into values and back at a position the object keeps itself. Input fields
 * all pass through ReadBytes except texts, which are scanned in pieces; output gathers in memory
 * until Flush. A failed read of several parts may leave the position partway, so callers restart
 * the record.
 */
#include "files/archive/archive_io.h"

#include <cstring>

#include "files/file_handle.h"

int32_t ArchiveInput::ReadBytes(void* destination, uint64_t size)
{
    if (size == 0)
        return ArchiveReadOk;
    uint64_t read = 0;
    // A short read leaves the position unmoved, though the destination may be partly written.
    if (!handle.ReadAt(position, size, destination, read) || read != size)
        return ArchiveReadMissing;
    position += size;
    return ArchiveReadOk;
}

int32_t ArchiveInput::ReadU16(uint16_t& value)
{
    uint8_t bytes[2];
    if (ReadBytes(bytes, 2) != ArchiveReadOk)
        return ArchiveReadMissing;
    value = uint16_t((bytes[0] << 8) | bytes[1]);
    return ArchiveReadOk;
}

int32_t ArchiveInput::ReadU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (ReadBytes(bytes, 4) != ArchiveReadOk)
        return ArchiveReadMissing;
    // The casts come first because shifting a promoted int by 24 could reach its sign bit.
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return ArchiveReadOk;
}

int32_t ArchiveInput::ReadU64(uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (ReadU32(high) != ArchiveReadOk || ReadU32(low) != ArchiveReadOk)
        return ArchiveReadMissing;
    value = (uint64_t(high) << 32) | low;
    return ArchiveReadOk;
}

int32_t ArchiveInput::ReadString(CoreString& text)
{
    text.clear();
    char piece[64];
    for (;;) {
        uint64_t read = 0;
        if (!handle.ReadAt(position, sizeof piece, piece, read) || read == 0)
            return ArchiveReadMissing;
        // A piece may read past the text, so the position advances only beyond the NUL. A
        // 70-character text takes 64 characters, then 6, and moves the position by 71.
        const void* end = std::memchr(piece, 0, size_t(read));
        if (end != nullptr) {
            const size_t length = size_t(static_cast<const char*>(end) - piece);
            text.append(piece, length);
            position += length + 1;
            return ArchiveReadOk;
        }
        text.append(piece, size_t(read));
        position += read;
    }
}

// Reads the bytes instead of just moving the position, so that skipping past the data present
// answers ArchiveReadMissing.
int32_t ArchiveInput::Skip(uint64_t size)
{
    uint8_t scratch[64];
    while (size > 0) {
        const uint64_t piece = size < sizeof scratch ? size : sizeof scratch;
        if (ReadBytes(scratch, piece) != ArchiveReadOk)
            return ArchiveReadMissing;
        size -= piece;
    }
    return ArchiveReadOk;
}

uint64_t ArchiveInput::Remaining()
{
    const uint64_t size = handle.GetSize();
    return size > position ? size - position : 0;
}

void ArchiveOutput::PutBytes(const void* source, uint64_t size)
{
    const uint32_t old = bytes.Size();
    bytes.Resize(old + uint32_t(size));
    std::memcpy(bytes.Data() + old, source, size_t(size));
}

void ArchiveOutput::PutU16(uint16_t value)
{
    const uint8_t encoded[2] = {uint8_t(value >> 8), uint8_t(value)};
    PutBytes(encoded, 2);
}

void ArchiveOutput::PutU32(uint32_t value)
{
    const uint8_t encoded[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    PutBytes(encoded, 4);
}

void ArchiveOutput::PutU64(uint64_t value)
{
    PutU32(uint32_t(value >> 32));
    PutU32(uint32_t(value));
}

void ArchiveOutput::PutString(const CoreString& text) { PutBytes(text.c_str(), text.size() + 1); }

bool ArchiveOutput::Flush()
{
    uint64_t written = 0;
    const bool ok = bytes.Size() == 0 ||
                    (handle.WriteAt(position, bytes.Size(), bytes.Data(), written) && written == bytes.Size());
    // The position moves by what was written and the buffer is emptied even on failure, so a
    // failed record must be put again before another Flush.
    position += written;
    bytes.Resize(0);
    return ok;
}
