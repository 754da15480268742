// The path-level file utilities of FileSystem: queries, directories and whole files.
#include <cstring>

#include "core/hash/guid.h"
#include "core/hash/hash128.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/text/string_utilities.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/handlers/native_file_system_handler.h"

namespace {

// The entry of a path, resolved first.
FileEntry ResolvedEntry(const char* path) { return FileEntry(PathToAbsolute(path).c_str()); }

bool IsEmpty(const char* path) { return path == nullptr || path[0] == '\0'; }

}  // namespace

// ===== Paths and queries =====

bool FileSystem::Exists(const char* path)
{
    if (IsEmpty(path))
        return false;
    return ResolvedEntry(path).Exists();
}

bool FileSystem::IsDirectory(const char* path) { return ResolvedEntry(path).IsDirectory(); }

bool FileSystem::IsFile(const char* path)
{
    FileEntry entry = ResolvedEntry(path);
    return entry.Exists() && !entry.IsDirectory();
}

uint64_t FileSystem::GetFileSize(const char* path) { return ResolvedEntry(path).GetSize(); }

bool FileSystem::AnyHandlerAccepts(const char* path)
{
    if (!IsCreated())
        return false;
    const CoreString full = PathToAbsolute(path);
    FileSystem& manager = Get();
    {
        RWLockReadScope lock(manager.mountLock);
        for (uint32_t index = manager.mountList.Size(); index-- > 0;) {
            if (manager.mountList[index]->OwnsPath(full.c_str()))
                return true;
        }
    }
    return manager.defaultHandler->OwnsPath(full.c_str());
}

bool FileSystem::DeleteFile(const char* path) { return ResolvedEntry(path).Delete(false); }

bool FileSystem::DeleteRecursive(const char* path)
{
    return IsCreated() && Get().Delete(PathToAbsolute(path).c_str(), true);
}

bool FileSystem::DeleteIfExists(const char* path, bool recursive)
{
    FileEntry entry = ResolvedEntry(path);
    return entry.Exists() && entry.Delete(recursive);
}

bool FileSystem::SetAttributes(const char* path, uint32_t mask, uint32_t value)
{
    return ResolvedEntry(path).SetAttributes(mask, value);
}

bool FileSystem::EnsureFile(const char* path)
{
    FileEntry entry = ResolvedEntry(path);
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

void FileSystem::SetDataFolder(const char* path)
{
    if (IsCreated())
        Get().dataFolder = path != nullptr ? path : "";
}

CoreString FileSystem::GetDataFolder() { return IsCreated() ? Get().dataFolder : CoreString(); }

CoreString FileSystem::GetExecutablePath() { return IsCreated() ? Get().Native().ExecutablePath() : CoreString(); }

CoreString FileSystem::GetExecutableFolder()
{
    return IsCreated() ? Get().Native().ExecutableFolder() : CoreString();
}

// ===== Directories =====

bool FileSystem::CreateDirectory(const char* path)
{
    FileEntry entry = ResolvedEntry(path);
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    const CoreString errorText = IsCreated() ? Get().Native().LastErrorText() : CoreString();
    LogInfo("Could not create the directory '%s' (data folder '%s'): %s", entry.path, GetDataFolder().c_str(),
            errorText.c_str());
    return false;
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    if (IsEmpty(path))
        return CreateDirectory("");
    const CoreString full = PathToAbsolute(path);
    if (IsDirectory(full.c_str()))
        return true;
    const CoreString parent = PathGetDirectory(full);
    if (IsDirectory(parent.c_str()))
        return !IsFile(full.c_str()) && CreateDirectory(full.c_str());
    if (parent.empty())
        return true;
    return CreateDirectoryRecursive(parent.c_str()) && CreateDirectory(full.c_str());
}

bool FileSystem::EnsureDirectory(const char* path, bool recursive)
{
    FileEntry entry = ResolvedEntry(path);
    if (entry.Exists())
        return entry.IsDirectory();
    return recursive ? CreateDirectoryRecursive(path) : entry.CreateDirectory();
}

CoreString FileSystem::CreateUniqueFolder(const char* base, int32_t attempts)
{
    const char* prefix = base != nullptr ? base : "";
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        Hash128 guid;
        CreateGuid(guid);
        const CoreString candidate = ConcatStringCString(CoreString(prefix), guid.ToGuidString().c_str());
        FileEntry entry = ResolvedEntry(candidate.c_str());
        if (entry.Exists()) {
            ReportAt(FormatString("The folder '%s' exists already", candidate.c_str()).c_str(), ReportMode::Warning);
            continue;
        }
        if (entry.CreateDirectory())
            return candidate;
        ReportAt(FormatString("Could not create the folder '%s'", candidate.c_str()).c_str(), ReportMode::Warning);
    }
    return CoreString();
}

bool FileSystem::ListIntoNameSet(const char* path, bool recursive, CoreStringSet& set, ListNameMode nameMode,
                                 const char* base)
{
    if (!IsCreated())
        return true;
    DynamicArray<EnumeratedEntry> entries(LabelTempArray);
    Get().Enumerate(PathToAbsolute(path).c_str(), entries, recursive, 0);
    const CoreString dataFolder = GetDataFolder();
    const char* prefix = nameMode == ListNameMode::StripDataFolder ? dataFolder.c_str()
                         : nameMode == ListNameMode::StripBase && base != nullptr ? base
                                                                                   : "";
    const size_t prefixLength = std::strlen(prefix);
    for (const EnumeratedEntry& entry : entries) {
        const char* name = prefixLength != 0 ? SkipPathPrefix(entry.path, prefix, prefixLength, true) : entry.path;
        set.emplace(name);
    }
    return true;
}

// ===== Whole files =====

bool FileSystem::ReadAllBytes(CoreString& out, const char* path)
{
    out.clear();
    FileEntry entry = ResolvedEntry(path);
    const uint64_t size = entry.GetSize();
    FileHandle handle;
    if (!handle.Open(entry, FileOpenMode::Read, 0) || size > ReadAllBytesMaxSize)
        return false;
    out.resize(size);
    uint64_t read = 0;
    if (!handle.Read(size, out.data(), read) || read != size) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

bool FileSystem::ReadRange(const char* path, void* buffer, uint64_t offset, uint64_t count)
{
    FileHandle handle;
    if (!handle.Open(ResolvedEntry(path), FileOpenMode::Read, 0))
        return false;
    uint64_t read = 0;
    // A short read would leave the rest of the buffer undefined: it fails the call.
    return handle.ReadAt(offset, count, buffer, read) && read == count;
}

bool FileSystem::WriteAllBytes(const void* buffer, uint64_t count, const char* path)
{
    FileHandle handle;
    if (!handle.Open(ResolvedEntry(path), FileOpenMode::Write, 0))
        return false;
    const bool written = handle.WriteAll(count, buffer);
    // A failed close can lose what was written: it fails the write too.
    return handle.Close() && written;
}
