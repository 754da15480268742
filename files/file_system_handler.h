#pragma once
// FileSystemHandler: the abstract base of the handlers that serve paths. A handler
// performs the path operations (exists, is directory, create, delete, rename, enumerate
// ...) and the open-file operations (open, read, write, seek, size, close) on an entry it
// has attached.
//
// Contract of every operation:
// - Sizes and offsets are 64-bit; reads and writes report the bytes done through an out
//   value and answer whether the call succeeded.
// - Failures answer false, 0 or an empty result and leave the reason in entry.error
//   (FileEntryErrorCrossHandler, FileEntryErrorOpenFailed, FileEntryErrorNotSupported);
//   handlers never report.
// - An operation a handler does not override keeps the base behaviour: it sets
//   FileEntryErrorNotSupported and answers false (or 0, or an empty time record).
// - Handlers guard their own state; the manager holds no lock while a handler works, and
//   handlers are called from any thread.
//
// FileStream is the per-open object a handler may keep in entry.openFile while the entry
// is open; handlers that keep one forward their open-file operations to it.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "files/file_entry.h"
#include "files/file_time.h"

// One record of a directory enumeration (DynamicArray under label 68, 8-byte aligned).
struct EnumeratedEntry {
    char path[FileEntryPathCapacity];  // the entry's full path, NUL-terminated
    uint64_t time;                     // FileTime ticks of the last change, 0 when unknown
    uint8_t isDirectory;
    uint8_t flags[2];                  // 0 from the handlers of the file system
};

// Modes of FileSystemHandler::Open.
enum class FileOpenMode : int32_t {
    Read = 0,
    Write = 1,      // create, truncate to 0
    ReadWrite = 2,  // create, keep the contents
    Append = 3,     // create, keep the contents, position at the end
};

// Origins of FileSystemHandler::Seek.
constexpr int32_t FileSeekBegin = 1;
constexpr int32_t FileSeekCurrent = 2;
constexpr int32_t FileSeekEnd = 3;  // the offset counts back from the end

// Bits of FileSystemHandler::SetAttributes.
constexpr uint32_t FileAttributeReadOnly = 1;
constexpr uint32_t FileAttributeHidden = 2;
constexpr uint32_t FileAttributeSystem = 4;
constexpr uint32_t FileAttributeTemporary = 8;

// Bits of the filter of FileSystemHandler::Enumerate: a listed record that a set bit
// matches is removed again; 0 keeps everything. The name tested is the path's last
// component.
constexpr uint32_t EnumerateFilterFlaggedFiles = 0x2;          // files whose flags[1] is set
constexpr uint32_t EnumerateFilterFlaggedDirectories = 0x4;    // directories whose flags[1] is set
constexpr uint32_t EnumerateFilterUnflaggedFiles = 0x8;        // files whose flags[1] is clear
constexpr uint32_t EnumerateFilterUnflaggedDirectories = 0x10; // directories whose flags[1] is clear
// Names beginning with '.', equal (ASCII case ignored) to EnumerateHiddenName, or ending
// with EnumerateHiddenSuffixCharacter.
constexpr uint32_t EnumerateFilterHiddenNames = 0x20;
// Files whose name ends (ASCII case ignored) with EnumerateTemporarySuffix.
constexpr uint32_t EnumerateFilterTemporaryFiles = 0x40;
constexpr const char* EnumerateHiddenName = "cvs";
constexpr char EnumerateHiddenSuffixCharacter = '~';
constexpr const char* EnumerateTemporarySuffix = ".tmp";

// Whether the filter removes the record. Handlers apply it to each record they list.
bool EnumerateFilterRemoves(const EnumeratedEntry& record, uint32_t filter);

// Modes of FileSystemHandler::Lock.
enum class FileLockMode : int32_t {
    Exclusive = 2,
    Release = 8,
};

class FileSystemHandler {
public:
    virtual ~FileSystemHandler() = default;

    // ---- Open-file operations ----
    // Flags are passed through.
    virtual bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags);
    // At the position, advancing it.
    virtual bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read);
    virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination, uint64_t& read);
    virtual bool Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written);
    virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source,
                         uint64_t& written);
    virtual bool Close(FileEntry& entry);
    // Origins FileSeekBegin ... FileSeekEnd.
    virtual bool Seek(FileEntry& entry, uint64_t offset, int32_t origin);
    virtual uint64_t GetPosition(FileEntry& entry);
    virtual bool SetSize(FileEntry& entry, uint64_t size);
    // 0 when the handler cannot tell.
    virtual uint64_t GetSize(FileEntry& entry);

    // ---- Paths ----
    // The handler serves this path. Base: no path.
    virtual bool OwnsPath(const char* path);
    // Base: the path itself when IsFullPath accepts it, else the manager's current
    // directory and the path joined with PathJoin.
    virtual void ToFullPath(CoreString& out, const char* path);
    // The path is already full for this handler. Base: it begins with a back slash.
    virtual bool IsFullPath(const char* path);
    // Binds the entry: sets its handler and accessor. Base: both become this handler.
    virtual void AttachEntry(FileEntry& entry);
    // Unbinds the entry. Base: nothing to undo.
    virtual void DetachEntry(FileEntry& entry);

    // ---- Path operations ----
    virtual bool IsDirectory(FileEntry& entry);
    // Queries on existing entries: the read-only and the system attribute.
    virtual bool IsReadOnly(FileEntry& entry);
    virtual bool IsSystemEntry(FileEntry& entry);
    // The time of the last change; an empty record when the handler has none.
    virtual FileTime GetTime(FileEntry& entry);
    // True while the entry must be left in place (open for writing, say): the local file
    // cache asks before it deletes.
    virtual bool DeleteGuard(FileEntry& entry);
    // attributes = (attributes AND NOT mask) OR value (FileAttribute* bits).
    virtual bool SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value);
    virtual bool CreateFile(FileEntry& entry);
    virtual bool CreateDirectory(FileEntry& entry);
    virtual bool Delete(FileEntry& entry, bool recursive);
    // The open file's advisory lock.
    virtual bool Lock(FileEntry& entry, FileLockMode mode);
    // Both entries belong to this handler.
    virtual bool Copy(FileEntry& source, FileEntry& target);
    virtual bool Rename(FileEntry& source, FileEntry& target);
    // Appends the directory's entries (and with recursive those below them) to list,
    // leaving out the records the filter removes. reserved is passed through unread.
    virtual bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive,
                           uint32_t reserved, uint32_t filter);
    virtual bool Exists(FileEntry& entry);
    // access(2)-style query (FileAccessExists ... FileAccessRead); base: Exists for
    // FileAccessExists, else not supported.
    virtual bool CheckAccess(FileEntry& entry, int32_t kind);
    // Stores the directory part of the entry's path (PathGetDirectory) in out and answers
    // whether the handler has an entry there.
    virtual bool GetDirectoryOf(FileEntry& entry, CoreString& out);
    // The handler's name, for logs; base: empty.
    virtual void GetName(CoreString& out);

protected:
    // Sets FileEntryErrorNotSupported and answers false.
    static bool NotSupported(FileEntry& entry);
};

// The per-open object a handler keeps in an entry while it is open. Sizes and offsets are
// 64-bit; the reads and writes answer bool. Origins of Seek are those of the handler.
class FileStream {
public:
    virtual ~FileStream() = default;
    // The stream is usable; asked right after creation.
    virtual bool IsValid() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t size, void* destination, uint64_t& read) = 0;
    virtual bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read) = 0;
    virtual bool Write(uint64_t size, const void* source, uint64_t& written) = 0;
    virtual bool WriteAt(uint64_t offset, uint64_t size, const void* source, uint64_t& written) = 0;
    virtual bool Seek(uint64_t offset, int32_t origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
};

// Makes the entry a copy of an empty entry whose accessor is a binding (allocated with
// label) over the stream. The entry's handler stays null, so its path operations answer
// false. Opening it sets its open-file object to the stream and answers true; its
// open-file operations forward to the stream; closing it answers the stream's Close,
// destroys the stream when owns is set (with label, so an owned stream must have been
// made with NewLabelled and that label), then destroys the binding and clears the entry's
// stream and accessor. A bound entry opens and closes once; copies of it share the
// binding and must not outlive that close.
void BindStreamToEntry(FileEntry& entry, MemoryLabel label, FileStream* stream, bool owns);
