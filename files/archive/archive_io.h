#pragma once
// Big-endian field readers and writers of the block archive records, over a FileHandle at
// an explicit position. Every record is read and written field by field.
//
// Reads answer ArchiveReadOk, or ArchiveReadMissing when the handle gave fewer bytes than
// asked (the data is not there yet, or is truncated).

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"

class FileHandle;

// Results of the archive readers.
constexpr int32_t ArchiveReadOk = 0;
constexpr int32_t ArchiveReadMissing = 1;   // try again when more bytes have arrived
constexpr int32_t ArchiveReadInvalid = -1;  // not an archive, or unsupported
constexpr int32_t ArchiveReadFailed = -2;   // a raw read failed

class ArchiveInput {
public:
    ArchiveInput(FileHandle& handle, uint64_t position) : handle(handle), position(position) {}

    int32_t ReadBytes(void* destination, uint64_t size);
    int32_t ReadU16(uint16_t& value);
    int32_t ReadU32(uint32_t& value);
    int32_t ReadU64(uint64_t& value);
    // A NUL-terminated text; the NUL is consumed and not stored.
    int32_t ReadString(CoreString& text);
    int32_t Skip(uint64_t size);
    // Bytes the handle holds after the position (0 when it holds fewer).
    uint64_t Remaining();

    FileHandle& handle;
    uint64_t position;
};

// Collects a record's bytes in memory; Flush writes them at the position in one call.
class ArchiveOutput {
public:
    ArchiveOutput(FileHandle& handle, uint64_t position) : handle(handle), position(position) {}

    void PutBytes(const void* source, uint64_t size);
    void PutU16(uint16_t value);
    void PutU32(uint32_t value);
    void PutU64(uint64_t value);
    // The text and its NUL.
    void PutString(const CoreString& text);
    // Writes what was collected; false on a short write.
    bool Flush();

    FileHandle& handle;
    uint64_t position;

private:
    DynamicArray<uint8_t> bytes{1};
};
