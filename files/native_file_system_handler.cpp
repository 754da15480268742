/*
 * Carries out file operations with POSIX calls on a FileEntry's path or open descriptor. Open
 * stores the descriptor in entry.handleWord, the read and write methods fetch it through
 * Descriptor and move data in Loop, and Close clears it. Recursive deletion and listing walk down
 * through directory descriptors. Failed system calls mostly end in Fail, which keeps errno per
 * thread for LastErrorText.
 */
#include "files/native_file_system_handler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/memory/memory_label.h"
#include "core/path_utilities.h"
#include "files/file_system.h"
#include "files/file_time.h"

namespace {

constexpr mode_t NewFilePermissions = 0666;       // before the umask
constexpr mode_t NewDirectoryPermissions = 0777;  // before the umask

// Success does not clear it, and neither does a call refused before it reaches the system, such as
// Read on an entry that is not open; LastErrorText therefore describes the calling thread's latest
// recorded failure.
thread_local int lastErrorNumber = 0;

// Call it straight after the failing system call, before close or anything else can change errno.
// The constant false lets callers write "result == 0 || Fail()".
bool Fail()
{
    lastErrorNumber = errno;
    return false;
}

// The word holds the descriptor plus one, so that a zeroed word means not open: descriptor 3 is
// stored as 4, descriptor 0 as 1, and a word of 0 gives -1 here.
int Descriptor(const FileEntry& entry) { return static_cast<int>(entry.handleWord) - 1; }

// Each read or write call moves at most this much, so the count fits ssize_t anywhere.
constexpr uint64_t MaxTransfer = 0x40000000;

// Calls transfer until size bytes have moved, so a short read or write continues where it stopped.
// End of file is success too: asking for 10 bytes with 4 left gives 4, then 0, and returns true
// with done = 4, so callers compare done with size. On failure done keeps what had moved before.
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

// EmptyDirectory and DeleteTreeAt call each other, once per folder level. Each level keeps its
// directory open until its children are dealt with, so a deep tree uses as many descriptors as it
// has levels.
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
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // zeroed before the first call and again after each deletion, which may have set it.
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

bool AppendEntry(DynamicArray<EnumeratedEntry>& list, const CoreString& path, const struct stat& status)
{
    if (path.size() > FileEntryPathMaxLength)
        return true;  // cannot be named whole: left out rather than cut
    // The copy brings no terminator; the zeroed record supplies it, which needs room in path for
    // one byte beyond FileEntryPathMaxLength.
    EnumeratedEntry record{};
    std::memcpy(record.path, path.data(), path.size());
    record.time = FileTimeFromTimespec(status.st_mtim).ticks;
    record.isDirectory = S_ISDIR(status.st_mode) ? 1 : 0;
    return list.PushBack(record);
}

// Lists the open directory descriptor (which it closes) whose path is directoryPath.
bool EnumerateDirectory(int directory, const CoreString& directoryPath, DynamicArray<EnumeratedEntry>& list,
                        bool recursive)
{
    DIR* stream = fdopendir(directory);
    if (stream == nullptr) {
        Fail();
        close(directory);
        return false;
    }
    while (dirent* child = readdir(stream)) {
        if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0)
            continue;
        struct stat linkStatus;
        if (fstatat(dirfd(stream), child->d_name, &linkStatus, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        // A link is listed as what it points at, but only real directories are walked.
        struct stat status = linkStatus;
        // For a link whose target is gone the call fails and status keeps the link's own values,
        // so the link is listed as no directory.
        if (S_ISLNK(linkStatus.st_mode))
            fstatat(dirfd(stream), child->d_name, &status, 0);
        const CoreString childPath = PathJoin(directoryPath, child->d_name);
        AppendEntry(list, childPath, status);
        // Tests linkStatus, not status: walking a link to a parent folder would go round in
        // circles.
        if (recursive && S_ISDIR(linkStatus.st_mode)) {
            const int childDirectory =
                openat(dirfd(stream), child->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childDirectory >= 0)
                EnumerateDirectory(childDirectory, childPath, list, true);
        }
    }
    closedir(stream);
    return true;
}

}  // namespace

// ===== Open-file operations =====

bool NativeFileSystemHandler::Open(FileEntry& entry, int32_t mode, uint32_t)
{
    int flags = 0;
    switch (mode) {
    case FileOpenRead: flags = O_RDONLY; break;
    case FileOpenWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case FileOpenReadWrite: flags = O_RDWR | O_CREAT; break;
    default: entry.error = FileEntryErrorNotSupported; return false;
    }
    const int descriptor = open(entry.path, flags | O_CLOEXEC, NewFilePermissions);
    if (descriptor < 0) {
        entry.error = FileEntryErrorOpenFailed;
        return Fail();
    }
    struct stat status;
    // Linux opens a directory for reading without complaint, so it is turned away here. The error
    // is stored before close can change errno, with EISDIR set by hand since no call failed.
    const bool statusRead = fstat(descriptor, &status) == 0;
    if (!statusRead || S_ISDIR(status.st_mode)) {
        lastErrorNumber = statusRead ? EISDIR : errno;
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

// pread takes its own offset and leaves the file position alone, so ReadAt does not disturb a
// sequence of Read calls on the same entry.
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
    // Cleared before the close, so a second Close returns false instead of closing a descriptor
    // number that another open may have been given since.
    entry.handleWord = 0;
    // Linux releases the descriptor even when close is interrupted.
    return close(descriptor) == 0 || errno == EINTR || Fail();
}

uint64_t NativeFileSystemHandler::GetSize(FileEntry& entry)
{
    struct stat status;
    const int descriptor = Descriptor(entry);
    // An open entry is measured through its descriptor, which stays right after the path is
    // renamed or deleted. A result of 0 means an empty file or a failure.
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
    // The entry keeps plain pointers, and DetachEntry leaves them, so the handler must outlive the
    // entries attached to it.
    entry.handler = this;
    entry.accessor = this;
}

void NativeFileSystemHandler::DetachEntry(FileEntry&) {}

// ===== Path operations =====

bool NativeFileSystemHandler::IsDirectory(FileEntry& entry)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as one. A plain file answers false without
    // recording an error.
    if (stat(entry.path, &status) != 0)
        return Fail();
    return S_ISDIR(status.st_mode);
}

bool NativeFileSystemHandler::SetAttributes(FileEntry&, uint32_t, uint32_t) { return true; }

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
    // lstat sees the link itself, so a link to a folder is unlinked rather than passed to rmdir,
    // which would fail.
    if (lstat(entry.path, &status) != 0)
        return Fail();
    const int removed = S_ISDIR(status.st_mode) ? rmdir(entry.path) : unlink(entry.path);
    return removed == 0 || Fail();
}

bool NativeFileSystemHandler::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive)
{
    const int directory = open(entry.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return Fail();
    return EnumerateDirectory(directory, CoreString(entry.path), list, recursive);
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
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
    // counts as cut and the length is passed on.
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
    // This is the GNU strerror_r, which returns the text and may leave buffer unused, so the
    // return value is what is copied.
    return CoreString(strerror_r(lastErrorNumber, buffer, sizeof(buffer)));
}
