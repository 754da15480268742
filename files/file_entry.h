#pragma once
// FileEntry: a path of the file system bound to the handler that serves it. A value type,
// mostly used on the stack (the File object keeps its entries under Label51).
//
// Setting the path copies it (at most FileEntryPathMaxLength characters), turns every '\'
// into '/' and asks the file-system manager for the serving handler, which then attaches
// the entry. Every operation answers false (or 0) when the entry has no handler: before
// the manager exists, and for a path too long to be held whole (such a path is kept cut
// with error FileEntryErrorNotSupported, but no operation ever acts on the shorter path it
// was cut to).
//
// Copying copies path, handler and accessor, clears the three words after them and
// attaches the copy to the handler; an assigned entry is first detached from its old one.

#include <cstddef>
#include <cstdint>

class FileSystemHandler;

constexpr size_t FileEntryPathCapacity = 1040;
constexpr size_t FileEntryPathMaxLength = FileEntryPathCapacity - 1;

// Values of FileEntry::error.
constexpr uint32_t FileEntryErrorNone = 0;
constexpr uint32_t FileEntryErrorCrossHandler = 10;
constexpr uint32_t FileEntryErrorOpenFailed = 14;
constexpr uint32_t FileEntryErrorNotSupported = 15;

// Kinds of FileEntry::CheckAccess, the access(2) modes.
constexpr int32_t FileAccessExists = 0;
constexpr int32_t FileAccessExecute = 1;
constexpr int32_t FileAccessWrite = 2;
constexpr int32_t FileAccessRead = 4;

class FileEntry {
public:
    FileEntry() = default;
    explicit FileEntry(const char* path);
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Detaches from the old handler, copies the path and attaches to the new handler.
    void SetPath(const char* newPath);
    // Detaches from the handler; the entry then has none.
    void Release();

    // Path operations, forwarded to the handler.
    bool Exists();
    bool IsDirectory();  // an existing directory
    uint64_t GetSize();  // through the accessor
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(uint32_t mask, uint32_t value);
    bool CheckAccess(int32_t kind);
    // True while the entry must be left in place.
    bool DeleteGuard();
    // Between entries of one handler and accessor only: otherwise error
    // FileEntryErrorCrossHandler and false, and no handler is called.
    bool Rename(FileEntry& target);

    char path[FileEntryPathCapacity] = {};
    FileSystemHandler* handler = nullptr;   // path operations
    FileSystemHandler* accessor = nullptr;  // open-file operations
    uint32_t handleWord = 0;                // private to the handler
    void* openFile = nullptr;               // private to the handler
    uint32_t error = FileEntryErrorNone;

private:
    void CopyFrom(const FileEntry& other);
};
