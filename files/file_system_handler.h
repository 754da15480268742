#pragma once
// FileSystemHandler: the abstract base of the handlers that serve paths. A handler
// performs the path operations (exists, is directory, create, delete, enumerate ...) and
// the open-file operations (open, read, write, size, close) on an entry it has attached.
// Sizes and offsets are 64-bit; reads and writes report the bytes done through an out
// value and answer whether the call succeeded. Handlers guard their own state; the
// manager holds no lock while a handler works.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "files/file_entry.h"

// One record of a directory enumeration (DynamicArray under label 68). The layout is
// internal to the file system.
struct EnumeratedEntry {
    char path[FileEntryPathCapacity];  // the entry's full path, NUL-terminated
    uint64_t time;                     // FileTime ticks of the last change, 0 when unknown
    uint8_t isDirectory;
    uint8_t flags[2];                  // 0 from the handlers that exist so far
};

// Modes of FileSystemHandler::Open.
constexpr int32_t FileOpenRead = 0;
constexpr int32_t FileOpenWrite = 1;         // create, truncate to 0
constexpr int32_t FileOpenReadWrite = 2;     // create, keep the contents

class FileSystemHandler {
public:
    virtual ~FileSystemHandler() = default;

    // ---- Open-file operations ----
    virtual bool Open(FileEntry& entry, int32_t mode, uint32_t flags) = 0;
    virtual bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination, uint64_t& read) = 0;
    virtual bool Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source,
                         uint64_t& written) = 0;
    virtual bool Close(FileEntry& entry) = 0;
    // 0 when the handler cannot tell.
    virtual uint64_t GetSize(FileEntry& entry) = 0;

    // ---- Paths ----
    virtual bool OwnsPath(const char* path) = 0;
    virtual void ToFullPath(CoreString& out, const char* path) = 0;
    virtual bool IsFullPath(const char* path) = 0;
    // Binds the entry: sets its handler and accessor.
    virtual void AttachEntry(FileEntry& entry) = 0;
    virtual void DetachEntry(FileEntry& entry) = 0;

    // ---- Path operations ----
    virtual bool IsDirectory(FileEntry& entry) = 0;
    virtual bool SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value) = 0;
    virtual bool CreateFile(FileEntry& entry) = 0;
    virtual bool CreateDirectory(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    // Appends the directory's entries (and with recursive those below them) to list.
    virtual bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive) = 0;
    virtual bool Exists(FileEntry& entry) = 0;
    virtual bool CheckAccess(FileEntry& entry, int32_t kind) = 0;
};
