#pragma once
// HandlerStack: a handler that answers through an ordered list of handlers, asking them
// from the last added to the first. The manager puts one in front of the native handler
// when it mounts the data archive, so that paths no mounted handler owns are looked up in
// the archive first and on disk second.
//
// - Yes/no operations: the first handler that answers true decides; none: false.
// - Open: the handler whose Open succeeds binds the entry to itself (handler and
//   accessor), so the opened file's reads, writes, seeks and close go straight to it.
// - IsDirectory, IsReadOnly, IsSystemEntry, GetTime and GetSize: the first handler whose
//   Exists is true answers; none: false, an empty time, 0.
// - ToFullPath: the first answer that differs from the path; none: the path unchanged.
// - Enumerate: every handler lists into the one list; true when any answered true.
//
// The stack does not own its handlers. Handlers are added during start-up only; the list
// is then read without a lock.

#include "files/file_memory_labels.h"
#include "files/file_system_handler.h"

class HandlerStack final : public FileSystemHandler {
public:
    // Null is ignored.
    void Add(FileSystemHandler* handler);
    uint32_t Size() const { return handlers.Size(); }

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    void ToFullPath(CoreString& out, const char* path) override;
    bool IsFullPath(const char* path) override;

    bool IsDirectory(FileEntry& entry) override;
    bool IsReadOnly(FileEntry& entry) override;
    bool IsSystemEntry(FileEntry& entry) override;
    FileTime GetTime(FileEntry& entry) override;
    bool DeleteGuard(FileEntry& entry) override;
    bool SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& source, FileEntry& target) override;
    bool Rename(FileEntry& source, FileEntry& target) override;
    bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t reserved,
                   uint32_t filter) override;
    bool Exists(FileEntry& entry) override;
    bool CheckAccess(FileEntry& entry, int32_t kind) override;
    bool GetDirectoryOf(FileEntry& entry, CoreString& out) override;

private:
    // The first handler, newest first, for which ask answers true; null for none.
    template <class Ask>
    FileSystemHandler* FirstThat(Ask ask);
    // The newest handler whose Exists(entry) is true; null for none.
    FileSystemHandler* FirstHolding(FileEntry& entry);

    DynamicArray<FileSystemHandler*> handlers{LabelFileSystem};
};
