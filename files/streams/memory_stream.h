#pragma once
// MemoryStream: the FileStream that gives a SharedBuffer a position and a mode, so that
// FileHandle code reads and writes bytes in memory. It holds one reference on its buffer.
//
// MakeMemoryFile binds an entry to a new memory stream over existing bytes; a FileHandle
// opened on that entry then reads and writes them.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "files/file_system_handler.h"

class SharedBuffer;

enum class MemoryStreamMode : int32_t {
    ReadOnly = 0,
    WriteOnly = 1,
    ReadWrite = 2,
};

class MemoryStream final : public FileStream {
public:
    // Takes a reference on buffer; without one, a new empty BlockBuffer of the default
    // block size under label.
    MemoryStream(MemoryLabel label, SharedBuffer* buffer, MemoryStreamMode mode);
    ~MemoryStream() override;

    bool IsValid() override { return buffer != nullptr; }
    // Releases the buffer. True.
    bool Close() override;
    // A position at or beyond the size gives true with nothing read. False in WriteOnly.
    bool Read(uint64_t size, void* destination, uint64_t& read) override;
    bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read) override;
    // False in ReadOnly; the buffer grows as needed.
    bool Write(uint64_t size, const void* source, uint64_t& written) override;
    bool WriteAt(uint64_t offset, uint64_t size, const void* source, uint64_t& written) override;
    // FileSeekCurrent from the position, FileSeekEnd back from the end, any other origin
    // from the start. Refused, position unchanged, when the target lies beyond the size;
    // the end itself is allowed.
    bool Seek(uint64_t offset, int32_t origin) override;
    uint64_t GetPosition() override { return position; }
    // False in ReadOnly.
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;

    SharedBuffer* Buffer() const { return buffer; }

private:
    SharedBuffer* buffer = nullptr;
    MemoryStreamMode mode;
    MemoryLabel label;
    uint64_t position = 0;
};

// Binds the entry to a new memory stream of the mode over the buffer (which gains a
// reference); the binding owns the stream. A bound entry opens once, so each user of one
// buffer binds an entry of its own.
void BindBufferToEntry(FileEntry& entry, MemoryLabel label, SharedBuffer* buffer, MemoryStreamMode mode);

// Wraps size bytes at data in a ByteArrayBuffer (which frees them later, with label, only
// when takeOwnership is set), puts a MemoryStream of the mode over it and binds the entry
// to the stream (the binding owns the stream).
void MakeMemoryFile(FileEntry& entry, MemoryLabel label, MemoryStreamMode mode, void* data, uint64_t size,
                    bool takeOwnership);
