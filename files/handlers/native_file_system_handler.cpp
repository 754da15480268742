#include "files/handlers/native_file_system_handler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "files/file_time.h"

namespace {

constexpr mode_t NewFilePermissions = 0666;       // before the umask
constexpr mode_t NewDirectoryPermissions = 0777;  // before the umask

thread_local int lastErrorNumber = 0;

bool Fail()
{
    lastErrorNumber = errno;
    return false;
}

int Descriptor(const FileEntry& entry) { return static_cast<int>(entry.handleWord) - 1; }

// Each read or write call moves at most this much, so the count fits ssize_t anywhere.
constexpr uint64_t MaxTransfer = 0x40000000;

template <class Transfer>
bool Loop(uint64_t size, uint64_t& done, Transfer transfer)
{
    done = 0;
    while (done < size) {
        const uint64_t step = size - done < MaxTransfer ? size - done : MaxTransfer;
        const ssize_t moved = transfer(done, static_cast<size_t>(step));
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        if (moved == 0)
            break;  // end of file
        done += static_cast<uint64_t>(moved);
    }
    return true;
}

bool DeleteTreeAt(int parent, const char* name);

// Removes every entry of the open directory descriptor (which it closes).
bool EmptyDirectory(int directory)
{
    DIR* stream = fdopendir(directory);
    if (stream == nullptr) {
        Fail();
        close(directory);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent* child = readdir(stream)) {
        if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0)
            continue;
        ok = DeleteTreeAt(dirfd(stream), child->d_name) && ok;
        errno = 0;
    }
    if (errno != 0)
        ok = Fail();
    closedir(stream);
    return ok;
}

// Deletes name (relative to the parent descriptor) and, when it is a real directory,
// everything below it. Links are never followed: lstat decides, and the directory is
// opened with O_NOFOLLOW, so a link swapped in meanwhile makes the open fail.
bool DeleteTreeAt(int parent, const char* name)
{
    struct stat status;
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail();
    if (!S_ISDIR(status.st_mode))
        return unlinkat(parent, name, 0) == 0 || Fail();
    const int directory = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return Fail();
    const bool emptied = EmptyDirectory(directory);
    return (unlinkat(parent, name, AT_REMOVEDIR) == 0 || Fail()) && emptied;
}

// Appends the record unless the filter removes it. A path too long for a record cannot
// be named whole and is left out rather than cut.
void AppendEntry(DynamicArray<EnumeratedEntry>& list, const CoreString& path, const struct stat& status,
                 uint32_t filter)
{
    if (path.size() > FileEntryPathMaxLength)
        return;
    EnumeratedEntry record{};
    std::memcpy(record.path, path.data(), path.size());
    record.time = FileTimeFromTimespec(status.st_mtim).ticks;
    record.isDirectory = S_ISDIR(status.st_mode) ? 1 : 0;
    if (!EnumerateFilterRemoves(record, filter))
        list.PushBack(record);
}

using NameList = std::vector<CoreString, StlAllocator<CoreString, Label68>>;

// Lists the open directory descriptor (which it closes) whose path is directoryPath, in
// byte order of the names.
bool EnumerateDirectory(int directory, const CoreString& directoryPath, DynamicArray<EnumeratedEntry>& list,
                        bool recursive, uint32_t filter)
{
    DIR* stream = fdopendir(directory);
    if (stream == nullptr) {
        Fail();
        close(directory);
        return false;
    }
    NameList names;
    while (dirent* child = readdir(stream)) {
        if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0)
            names.emplace_back(child->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const CoreString& name : names) {
        struct stat linkStatus;
        if (fstatat(dirfd(stream), name.c_str(), &linkStatus, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        // A link is listed as what it points at, but only real directories are walked.
        struct stat status = linkStatus;
        if (S_ISLNK(linkStatus.st_mode))
            fstatat(dirfd(stream), name.c_str(), &status, 0);
        const CoreString childPath = PathJoin(directoryPath, name);
        AppendEntry(list, childPath, status, filter);
        if (recursive && S_ISDIR(linkStatus.st_mode)) {
            const int childDirectory =
                openat(dirfd(stream), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childDirectory >= 0)
                EnumerateDirectory(childDirectory, childPath, list, true, filter);
        }
    }
    closedir(stream);
    return true;
}

}  // namespace

// ===== Open-file operations =====

bool NativeFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    int flags = 0;
    switch (mode) {
    case FileOpenMode::Read: flags = O_RDONLY; break;
    case FileOpenMode::Write: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case FileOpenMode::ReadWrite: flags = O_RDWR | O_CREAT; break;
    // Not O_APPEND: that would make WriteAt ignore its offset.
    case FileOpenMode::Append: flags = O_RDWR | O_CREAT; break;
    default: entry.error = FileEntryErrorNotSupported; return false;
    }
    const int descriptor = open(entry.path, flags | O_CLOEXEC, NewFilePermissions);
    if (descriptor < 0) {
        entry.error = FileEntryErrorOpenFailed;
        return Fail();
    }
    struct stat status;
    const bool statusRead = fstat(descriptor, &status) == 0;
    if (!statusRead || S_ISDIR(status.st_mode)) {
        lastErrorNumber = statusRead ? EISDIR : errno;
        close(descriptor);
        entry.error = FileEntryErrorOpenFailed;
        return false;
    }
    if (mode == FileOpenMode::Append && lseek(descriptor, 0, SEEK_END) < 0) {
        Fail();
        close(descriptor);
        entry.error = FileEntryErrorOpenFailed;
        return false;
    }
    entry.handleWord = static_cast<uint32_t>(descriptor) + 1;
    return true;
}

bool NativeFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    auto* bytes = static_cast<char*>(destination);
    return Loop(size, read, [&](uint64_t done, size_t step) { return ::read(descriptor, bytes + done, step); });
}

bool NativeFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination,
                                     uint64_t& read)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    auto* bytes = static_cast<char*>(destination);
    return Loop(size, read, [&](uint64_t done, size_t step) {
        return pread(descriptor, bytes + done, step, static_cast<off_t>(offset + done));
    });
}

bool NativeFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    const auto* bytes = static_cast<const char*>(source);
    return Loop(size, written, [&](uint64_t done, size_t step) { return ::write(descriptor, bytes + done, step); });
}

bool NativeFileSystemHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source,
                                      uint64_t& written)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    const auto* bytes = static_cast<const char*>(source);
    return Loop(size, written, [&](uint64_t done, size_t step) {
        return pwrite(descriptor, bytes + done, step, static_cast<off_t>(offset + done));
    });
}

bool NativeFileSystemHandler::Close(FileEntry& entry)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    entry.handleWord = 0;
    // Linux releases the descriptor even when close is interrupted.
    return close(descriptor) == 0 || errno == EINTR || Fail();
}

bool NativeFileSystemHandler::Seek(FileEntry& entry, uint64_t offset, int32_t origin)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    const off_t distance = static_cast<off_t>(offset);
    off_t result = -1;
    switch (origin) {
    case FileSeekBegin: result = lseek(descriptor, distance, SEEK_SET); break;
    case FileSeekCurrent: result = lseek(descriptor, distance, SEEK_CUR); break;
    case FileSeekEnd: result = lseek(descriptor, -distance, SEEK_END); break;
    default: return NotSupported(entry);
    }
    return result >= 0 || Fail();
}

uint64_t NativeFileSystemHandler::GetPosition(FileEntry& entry)
{
    const int descriptor = Descriptor(entry);
    const off_t position = descriptor >= 0 ? lseek(descriptor, 0, SEEK_CUR) : -1;
    return position >= 0 ? static_cast<uint64_t>(position) : 0;
}

bool NativeFileSystemHandler::SetSize(FileEntry& entry, uint64_t size)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0 || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ftruncate(descriptor, static_cast<off_t>(size)) == 0 || Fail();
}

uint64_t NativeFileSystemHandler::GetSize(FileEntry& entry)
{
    struct stat status;
    const int descriptor = Descriptor(entry);
    const int result = descriptor >= 0 ? fstat(descriptor, &status) : stat(entry.path, &status);
    if (result != 0) {
        Fail();
        return 0;
    }
    return static_cast<uint64_t>(status.st_size);
}

// ===== Paths =====

bool NativeFileSystemHandler::OwnsPath(const char* path) { return IsFullPath(path); }

void NativeFileSystemHandler::ToFullPath(CoreString& out, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        out.clear();
    else if (IsFullPath(path))
        out = path;
    else
        out = PathJoin(FileSystem::Get().GetCurrentDirectory(), path);
}

bool NativeFileSystemHandler::IsFullPath(const char* path) { return path != nullptr && path[0] == '/'; }

void NativeFileSystemHandler::AttachEntry(FileEntry& entry)
{
    entry.handler = this;
    entry.accessor = this;
}

void NativeFileSystemHandler::DetachEntry(FileEntry&) {}

// ===== Path operations =====

bool NativeFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat status;
    if (stat(entry.path, &status) != 0)
        return Fail();
    return S_ISDIR(status.st_mode);
}

FileTime NativeFileSystemHandler::GetTime(FileEntry& entry)
{
    struct stat status;
    if (stat(entry.path, &status) != 0) {
        Fail();
        return FileTime{};
    }
    return FileTimeFromTimespec(status.st_mtim);
}

bool NativeFileSystemHandler::SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value)
{
    // Hidden, system and temporary have no stored form here: setting one cannot be done, and
    // nothing is changed. Clearing them holds already.
    if ((value & ~FileAttributeReadOnly) != 0) {
        lastErrorNumber = ENOTSUP;
        return false;
    }
    const bool setReadOnly = (value & FileAttributeReadOnly) != 0;
    const bool clearReadOnly = !setReadOnly && (mask & FileAttributeReadOnly) != 0;
    if (!setReadOnly && !clearReadOnly)
        return true;
    struct stat status;
    if (stat(entry.path, &status) != 0)
        return Fail();
    // A folder's write bits guard what may be created inside it, which the read-only
    // attribute never forbade: it cannot be set on a folder.
    if (setReadOnly && S_ISDIR(status.st_mode)) {
        lastErrorNumber = EISDIR;
        return false;
    }
    constexpr mode_t WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    // Writable again means writable by the owner; others gain nothing they did not have.
    const mode_t permissions = status.st_mode & 07777;
    const mode_t changed = setReadOnly ? permissions & ~WriteBits : permissions | S_IWUSR;
    return changed == permissions || chmod(entry.path, changed) == 0 || Fail();
}

bool NativeFileSystemHandler::CreateFile(FileEntry& entry)
{
    // Never truncates: a file that appeared meanwhile keeps its contents.
    const int descriptor = open(entry.path, O_WRONLY | O_CREAT | O_CLOEXEC, NewFilePermissions);
    if (descriptor < 0)
        return Fail();
    close(descriptor);
    return true;
}

bool NativeFileSystemHandler::CreateDirectory(FileEntry& entry)
{
    return mkdir(entry.path, NewDirectoryPermissions) == 0 || Fail();
}

bool NativeFileSystemHandler::Delete(FileEntry& entry, bool recursive)
{
    if (recursive)
        return DeleteTreeAt(AT_FDCWD, entry.path);
    struct stat status;
    if (lstat(entry.path, &status) != 0)
        return Fail();
    const int removed = S_ISDIR(status.st_mode) ? rmdir(entry.path) : unlink(entry.path);
    return removed == 0 || Fail();
}

bool NativeFileSystemHandler::Rename(FileEntry& source, FileEntry& target)
{
    return rename(source.path, target.path) == 0 || Fail();
}

bool NativeFileSystemHandler::Lock(FileEntry& entry, FileLockMode mode)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    int operation = 0;
    switch (mode) {
    case FileLockMode::Exclusive: operation = LOCK_EX; break;
    case FileLockMode::Release: operation = LOCK_UN; break;
    default: return NotSupported(entry);
    }
    return flock(descriptor, operation) == 0 || Fail();
}

bool NativeFileSystemHandler::DeleteGuard(FileEntry& entry)
{
    const int descriptor = open(entry.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

bool NativeFileSystemHandler::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive,
                                        uint32_t, uint32_t filter)
{
    const int directory = open(entry.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return Fail();
    return EnumerateDirectory(directory, CoreString(entry.path), list, recursive, filter);
}

bool NativeFileSystemHandler::Exists(FileEntry& entry)
{
    struct stat status;
    return stat(entry.path, &status) == 0 || Fail();
}

bool NativeFileSystemHandler::CheckAccess(FileEntry& entry, int32_t kind)
{
    return access(entry.path, kind) == 0 || Fail();
}

// ===== Native-only queries =====

CoreString NativeFileSystemHandler::ExecutablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        Fail();
        return CoreString();
    }
    return CoreString(buffer, static_cast<size_t>(length));
}

CoreString NativeFileSystemHandler::ExecutableFolder() { return PathGetDirectory(ExecutablePath()); }

CoreString NativeFileSystemHandler::LastErrorText()
{
    char buffer[256];
    return CoreString(strerror_r(lastErrorNumber, buffer, sizeof(buffer)));
}
