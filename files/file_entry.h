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

// Flags of FileEntry::CopyTo, MoveTo and CopyThenDelete.
constexpr uint32_t FileCopyOverwrite = 1;     // delete the target first; a move makes no backup
constexpr uint32_t FileCopyBackup = 2;        // a move parks an existing target under the backup name
constexpr uint32_t FileCopySkipExisting = 4;  // leave files that exist at the target alone
// The backup name of a moved-onto target and the temporary name of a moved directory: the
// path followed by these.
constexpr const char* FileCopyBackupSuffix = "~bk";
constexpr const char* FileMoveTemporarySuffix = "~mv";
constexpr uint64_t FileCopyPieceSize = 65536;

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

    // ---- Copying and moving (file_entry_copy.cpp) ----
    // Files and directory trees between any two handlers: inside one handler its own Copy
    // and Rename, across handlers the bytes through two handles in pieces of at most
    // CopyPieceSize. Flags are FileCopy* bits. A move can park an existing target under
    // the backup name and puts it back when the move fails; every failed clean-up or
    // restore is reported with the paths involved.
    bool CopyTo(FileEntry& target, uint32_t flags);
    bool MoveTo(FileEntry& target, uint32_t flags);
    // The fallback of a move across handlers: copy, then delete the source.
    bool CopyThenDelete(FileEntry& target, uint32_t flags);

    char path[FileEntryPathCapacity] = {};
    FileSystemHandler* handler = nullptr;   // path operations
    FileSystemHandler* accessor = nullptr;  // open-file operations
    uint32_t handleWord = 0;                // private to the handler
    void* openFile = nullptr;               // private to the handler
    uint32_t error = FileEntryErrorNone;

private:
    void CopyFrom(const FileEntry& other);
};
