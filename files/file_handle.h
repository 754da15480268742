#pragma once
// FileHandle: an opened entry. Its reads and writes forward to the accessor of the entry
// it holds; without an accessor they answer false or 0. The File object keeps handles
// under label 51. Destroying an open handle closes it.

#include <cstdint>

#include "files/file_entry.h"
#include "files/file_system_handler.h"

class FileHandle {
public:
    FileHandle() = default;
    virtual ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Copies the entry into the handle and opens it with the accessor (modes in
    // files/file_system_handler.h); the handle counts as open only when that succeeds.
    bool Open(const FileEntry& source, FileOpenMode mode, uint32_t flags);
    // Open of the entry that the path names.
    bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags);
    bool Read(uint64_t size, void* destination, uint64_t& read);
    bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read);
    bool Write(uint64_t size, const void* source, uint64_t& written);
    bool WriteAt(uint64_t offset, uint64_t size, const void* source, uint64_t& written);
    // Write that answers true only when every byte was written.
    bool WriteAll(uint64_t size, const void* source);
    // Origins FileSeekBegin ... FileSeekEnd.
    bool Seek(uint64_t offset, int32_t origin);
    uint64_t GetPosition();
    bool SetSize(uint64_t size);
    uint64_t GetSize();
    // True at once when the handle is not open; otherwise the accessor's close.
    bool Close();
    bool IsOpen() const { return isOpen != 0; }

    FileEntry entry;
    uint8_t isOpen = 0;
};
