// The base behaviour of file-system handlers and the enumeration filter.
#include "files/file_system_handler.h"

#include <cstring>

#include "core/text/path_utilities.h"
#include "core/text/string_utilities.h"
#include "files/file_system.h"

// The shared refusal behind the base operations: the reason goes into the entry and the false can
// be returned directly, so a handler has to supply only the operations it supports.
bool FileSystemHandler::NotSupported(FileEntry& entry)
{
    entry.error = FileEntryErrorNotSupported;
    return false;
}

// ===== Open-file operations =====

bool FileSystemHandler::Open(FileEntry& entry, FileOpenMode, uint32_t) { return NotSupported(entry); }

bool FileSystemHandler::Read(FileEntry& entry, uint64_t, void*, uint64_t& read)
{
    // Zeroed before the refusal, so a caller that looks at the count without checking the result
    // does not see an old value.
    read = 0;
    return NotSupported(entry);
}

bool FileSystemHandler::ReadAt(FileEntry& entry, uint64_t, uint64_t, void*, uint64_t& read)
{
    read = 0;
    return NotSupported(entry);
}

bool FileSystemHandler::Write(FileEntry& entry, uint64_t, const void*, uint64_t& written)
{
    written = 0;
    return NotSupported(entry);
}

bool FileSystemHandler::WriteAt(FileEntry& entry, uint64_t, uint64_t, const void*, uint64_t& written)
{
    written = 0;
    return NotSupported(entry);
}

bool FileSystemHandler::Close(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::Seek(FileEntry& entry, uint64_t, int32_t) { return NotSupported(entry); }

uint64_t FileSystemHandler::GetPosition(FileEntry& entry)
{
    // Called for the error it records, since 0 is also a valid position; entry.error is what tells
    // the two apart.
    NotSupported(entry);
    return 0;
}

bool FileSystemHandler::SetSize(FileEntry& entry, uint64_t) { return NotSupported(entry); }

uint64_t FileSystemHandler::GetSize(FileEntry& entry)
{
    NotSupported(entry);
    return 0;
}

// ===== Paths =====

bool FileSystemHandler::OwnsPath(const char*) { return false; }

void FileSystemHandler::ToFullPath(CoreString& out, const char* path)
{
    // Null is treated as empty text, so the test and the join below get a real string. Before the
    // manager exists there is no current directory, and the join starts from an empty one.
    const char* text = path != nullptr ? path : "";
    if (IsFullPath(text))
        out = text;
    else
        out = PathJoin(FileSystem::IsCreated() ? FileSystem::Get().GetCurrentDirectory() : CoreString(), text);
}

// Null is ruled out before the first character is read. Empty text has only its terminator there
// and so does not count as full.
bool FileSystemHandler::IsFullPath(const char* path) { return path != nullptr && path[0] == '\\'; }

void FileSystemHandler::AttachEntry(FileEntry& entry)
{
    // One object takes both roles: handler serves the path operations, and accessor is what a
    // FileHandle calls for open, read, write and close.
    entry.handler = this;
    entry.accessor = this;
}

// Attaching stores only two pointers and acquires nothing, so there is nothing to give back.
void FileSystemHandler::DetachEntry(FileEntry&) {}

// ===== Path operations =====

bool FileSystemHandler::IsDirectory(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsReadOnly(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsSystemEntry(FileEntry& entry) { return NotSupported(entry); }

FileTime FileSystemHandler::GetTime(FileEntry& entry)
{
    NotSupported(entry);
    return FileTime{};
}

bool FileSystemHandler::DeleteGuard(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::SetAttributes(FileEntry& entry, uint32_t, uint32_t) { return NotSupported(entry); }
bool FileSystemHandler::CreateFile(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::CreateDirectory(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemHandler::Delete(FileEntry& entry, bool) { return NotSupported(entry); }
bool FileSystemHandler::Lock(FileEntry& entry, FileLockMode) { return NotSupported(entry); }
// With two entries involved the error is recorded on the source; the destination is left
// untouched, so callers look at the source for the reason.
bool FileSystemHandler::Copy(FileEntry& source, FileEntry&) { return NotSupported(source); }
bool FileSystemHandler::Rename(FileEntry& source, FileEntry&) { return NotSupported(source); }

bool FileSystemHandler::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>&, bool, uint32_t, uint32_t)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Exists(FileEntry& entry) { return NotSupported(entry); }

bool FileSystemHandler::CheckAccess(FileEntry& entry, int32_t kind)
{
    // Existence is the one kind passed on, so its answer agrees with Exists; other kinds are
    // refused with the error set.
    return kind == FileAccessExists ? Exists(entry) : NotSupported(entry);
}

bool FileSystemHandler::GetDirectoryOf(FileEntry& entry, CoreString& out)
{
    // Worked out from the path text alone and stored before the refusal, so out is filled even
    // though the answer is false.
    out = PathGetDirectory(entry.path);
    return NotSupported(entry);
}

void FileSystemHandler::GetName(CoreString& out) { out.clear(); }

// ===== Enumeration filter =====

bool EnumerateFilterRemoves(const EnumeratedEntry& record, uint32_t filter)
{
    if (filter == 0)
        return false;
    const bool directory = record.isDirectory != 0;
    const bool flagged = record.flags[1] != 0;
    // The entry's flag and its type together choose one of four bits. An unflagged file is removed
    // by EnumerateFilterUnflaggedFiles, while an unflagged directory passes that same bit.
    if (flagged && (filter & (directory ? EnumerateFilterFlaggedDirectories : EnumerateFilterFlaggedFiles)) != 0)
        return true;
    if (!flagged && (filter & (directory ? EnumerateFilterUnflaggedDirectories : EnumerateFilterUnflaggedFiles)) != 0)
        return true;
    // Name rules look at the last component only: "a/.b/c" is judged as "c", so a hidden parent
    // does not hide it here. Without a slash the whole path is the name.
    const char* slash = std::strrchr(record.path, '/');
    const char* name = slash != nullptr ? slash + 1 : record.path;
    const size_t length = std::strlen(name);
    // The length test keeps the suffix check from reading before the start of an empty name, which
    // a path ending in a slash gives.
    if ((filter & EnumerateFilterHiddenNames) != 0 &&
        (name[0] == '.' || StringCompareNoCase(name, EnumerateHiddenName) == 0 ||
         (length != 0 && name[length - 1] == EnumerateHiddenSuffixCharacter)))
        return true;
    // Reached only when no earlier rule removed the entry. Directories are exempt, so one whose
    // name ends in the temporary suffix stays listed.
    return (filter & EnumerateFilterTemporaryFiles) != 0 && !directory &&
           StringEndsWithNoCase(name, length, EnumerateTemporarySuffix, std::strlen(EnumerateTemporarySuffix));
}
