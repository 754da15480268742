#pragma once
// File: an open file with a position, over a FileEntry and a FileHandle that it keeps
// under label 51. Not locked: one thread at a time.

#include <cstdint>

#include "core/containers/core_string.h"
#include "files/file_entry.h"
#include "files/file_handle.h"

// Flag of File::Open and File::OpenEntry: a file that does not open at once (held by
// another process, say) is tried FileOpenAttempts times with a sleep between the tries.
constexpr uint32_t FileOpenFlagRetry = 2;
constexpr int32_t FileOpenAttempts = 5;
constexpr double FileOpenRetrySleepSeconds = 0.1;

// The sleep between two tries; SleepSeconds unless replaced (null restores it). Tests
// count the sleeps with it.
using FileRetrySleepFunction = void (*)(double seconds);
void SetFileRetrySleepFunction(FileRetrySleepFunction function);

class File {
public:
    File() = default;
    ~File() { Destroy(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Resolves the path and opens its entry.
    bool Open(const char* filePath, FileOpenMode openMode, uint32_t flags);
    // Closes what was open, then opens a copy of the entry with the mode (modes in
    // files/file_system_handler.h). On failure the file is closed and the answer false.
    bool OpenEntry(const FileEntry& source, FileOpenMode openMode, uint32_t flags);

    // Reads at the offset; position = offset + the bytes read, which are returned.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count);
    // At the position, which advances by the bytes done.
    uint64_t Read(void* buffer, uint64_t count);
    // True only when all count bytes were written.
    bool Write(const void* buffer, uint64_t count);

    uint64_t GetSize();
    bool IsOpen() const { return entry != nullptr && handle != nullptr; }
    // The entry's access query (FileAccessExists ... FileAccessRead).
    bool CheckAccess(int32_t kind);

    // Closes the handle (a failed close is reported as an error naming the path) and
    // frees entry and handle. True when nothing was open or the close succeeded.
    bool Close();
    // Close, then forgets the path.
    void Destroy();

    FileEntry* entry = nullptr;
    FileHandle* handle = nullptr;
    uint64_t position = 0;
    CoreString path;
    FileOpenMode mode = FileOpenMode::Read;  // the open mode; Read when closed
};
