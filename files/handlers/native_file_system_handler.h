#pragma once
// NativeFileSystemHandler: the handler over the operating system's files (POSIX).
//
// It serves full paths (those starting with '/'); an open entry keeps its descriptor + 1
// in the entry's handle word (0: not open). Reads and writes loop until every byte is
// done, the file ends or a call fails. A directory never opens as a file. Deleting with
// the recursive flag walks the tree without following symbolic links: a link is removed,
// what it points at stays. Of the attributes only read-only has a form here, the write
// permission bits (see SetAttributes). Failing calls leave their error number for
// LastErrorText, per thread.

#include "core/containers/core_string.h"
#include "files/file_system_handler.h"

class NativeFileSystemHandler : public FileSystemHandler {
public:
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination, uint64_t& read) override;
    bool Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source, uint64_t& written) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, uint64_t offset, int32_t origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetSize(FileEntry& entry, uint64_t size) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    // Empty stays empty (it names no entry); a path starting with '/' is full; any other
    // is joined to the manager's current directory.
    void ToFullPath(CoreString& out, const char* path) override;
    bool IsFullPath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;

    bool IsDirectory(FileEntry& entry) override;
    // The modification time (st_mtim).
    FileTime GetTime(FileEntry& entry) override;
    // FileAttributeReadOnly only: set, it removes every write permission bit of a file;
    // cleared, it gives the owner write permission (chmod). Setting any other bit, or
    // read-only on a folder, answers false and changes nothing; clearing other bits holds
    // already and answers true.
    bool SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    // rename(2): a target that exists is replaced, as a file may be by a file.
    bool Rename(FileEntry& source, FileEntry& target) override;
    // flock(2) of the open descriptor.
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    // A non-blocking flock(2) probe on a fresh descriptor: the path stays while another open
    // file (of this process or another) holds its lock. flock, unlike record locks, is held
    // per open file, so a probe from this process sees this process's locks too.
    bool DeleteGuard(FileEntry& entry) override;
    // Sorted by path within each directory; a directory's contents follow it.
    bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t reserved,
                   uint32_t filter) override;
    bool Exists(FileEntry& entry) override;
    // access(2) with kind as its mode (FileAccessExists ... FileAccessRead).
    bool CheckAccess(FileEntry& entry, int32_t kind) override;

    // ---- Native-only queries ----
    // The running program's path (from /proc/self/exe) and its folder; empty when the
    // link cannot be read.
    CoreString ExecutablePath();
    CoreString ExecutableFolder();
    // The text of the calling thread's last failed call of this handler.
    CoreString LastErrorText();
};
