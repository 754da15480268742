#pragma once
// FileSystem: the file-system manager and the path-level file utilities over it.
//
// The manager (one per process, label 54, created at start-up and destroyed in the final
// teardown) finds the handler that serves a path: the mounted handlers, the most recently
// mounted first, and then the default handler, which is the native handler over the
// operating system's files. It resolves paths to their full form, keeps the data folder
// and forwards the native handler's own queries (the program's path and folder, the last
// error text).
//
// The utilities take plain UTF-8 paths: each resolves its path first (PathToAbsolute) and
// works through a FileEntry and, for reading and writing, a FileHandle. An empty path names
// no entry: queries answer false, 0 or the empty text. Before the manager exists nothing
// resolves and every utility answers the same way.
//
// Threads and locks: path resolution and the utilities run on any thread. The mount list
// is read under the RWLock's read lock and changed under its write lock; the lock is never
// held while a handler works. The memory file system's user count has its own mutex.
// Create, Destroy, the data folder and the current directory belong to start-up and
// teardown.

#include <cstdint>
#include <set>

#include "core/base/mutex.h"
#include "core/base/rw_lock.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "files/archive/archive_data_mount.h"
#include "files/file_memory_labels.h"
#include "files/file_system_handler.h"

class NativeFileSystemHandler;

using CoreStringSet = std::set<CoreString, std::less<CoreString>, StlAllocator<CoreString, LabelString>>;

// How FileSystem::ListIntoNameSet names the entries it adds.
enum class ListNameMode : int32_t {
    StripDataFolder = 0,
    StripBase = 1,
    FullPath = 2,
};

// The full form of a path through the manager; the path unchanged while there is none.
CoreString PathToAbsolute(const char* path);

class FileSystem {
public:
    // ===== The manager =====

    // Creates the manager with its native handler as the default handler and fills the
    // core's file-system slot (CreateDirectoryRecursive). A second call does nothing.
    static void Create();
    // Empties the core's slot and destroys the manager; mounted handlers stay their
    // owners'.
    static void Destroy();
    static bool IsCreated();
    // The manager; IsCreated must hold.
    static FileSystem& Get();

    // The newest mounted handler that owns the path, else the default handler.
    FileSystemHandler* FindHandler(const char* path);
    // A mounted handler or the native handler takes the path as full.
    bool IsFullPath(const char* path);
    // The path itself when a mounted handler takes it as full; else the native handler's
    // form: the path joined to the current directory unless it starts with '/'.
    CoreString ToFullPath(const char* path);
    // False for null and for a handler mounted already.
    bool Mount(FileSystemHandler* handler);
    // False when the handler is not mounted.
    bool Unmount(FileSystemHandler* handler);
    // The serving handler's enumeration (EnumerateFilter* bits) and delete of the path
    // (not resolved here).
    bool Enumerate(const char* path, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t filter);
    bool Delete(const char* path, bool recursive);
    // The memory file system, counted: the first user mounts it, the last one to release
    // it unmounts it. Null when the file system has none.
    FileSystemHandler* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();
    // The current directory that relative paths are joined to; read from the process when
    // the manager was created. Set answers the previous one.
    const CoreString& GetCurrentDirectory() const { return currentDirectory; }
    CoreString SetCurrentDirectory(const char* path);
    NativeFileSystemHandler& Native() { return *nativeHandler; }
    // Stacks the archive at archivePath, mounted under prefix, in front of the native
    // handler, and makes that stack the default handler. Start-up only, before other
    // threads resolve paths. A second call keeps the first mount (logged); a failure is
    // logged with the archive path and changes nothing.
    bool MountDataArchive(const char* prefix, const char* archivePath);

    // ===== Paths and queries =====

    static bool Exists(const char* path);
    static bool IsDirectory(const char* path);
    // Exists and is not a directory.
    static bool IsFile(const char* path);
    static uint64_t GetFileSize(const char* path);
    // A mounted handler (newest first) or the default handler serves the path.
    static bool AnyHandlerAccepts(const char* path);
    // The entry's plain delete; a directory must be empty.
    static bool DeleteFile(const char* path);
    // Deletes the path and everything below it. A symbolic link is removed itself; what
    // it points at is never touched.
    static bool DeleteRecursive(const char* path);
    // False when the path does not exist; else its delete with the given flag.
    static bool DeleteIfExists(const char* path, bool recursive);
    // The entry's attribute operation (the native handler keeps no attributes: true).
    static bool SetAttributes(const char* path, uint32_t mask, uint32_t value);
    // True for an existing file, false for a directory; a missing path is created empty.
    static bool EnsureFile(const char* path);
    static void SetDataFolder(const char* path);
    static CoreString GetDataFolder();
    static CoreString GetExecutablePath();
    static CoreString GetExecutableFolder();

    // ===== Directories =====

    // An existing entry answers whether it is a directory; otherwise the directory is
    // created, and a failure is logged with the path, the data folder and the error text.
    static bool CreateDirectory(const char* path);
    // Creates the directory and its missing parents. False, creating nothing more, as soon
    // as a step fails (a parent that is a file, for one).
    static bool CreateDirectoryRecursive(const char* path);
    // An existing path answers whether it is a directory; a missing one is created, with
    // its parents when recursive is set.
    static bool EnsureDirectory(const char* path, bool recursive);
    // Up to attempts times, base followed by the text of a new GUID is made a directory;
    // a candidate that exists or cannot be made is reported as a warning. The made path,
    // or the empty text when every attempt failed.
    static CoreString CreateUniqueFolder(const char* base, int32_t attempts);
    // Adds the path of every entry of the directory (and with recursive those below it)
    // to the set, named as nameMode says (base is read by StripBase only). Always true.
    static bool ListIntoNameSet(const char* path, bool recursive, CoreStringSet& set, ListNameMode nameMode,
                                const char* base);

    // ===== Whole files =====

    // Reads the whole file into out. A file above ReadAllBytesMaxSize bytes, a failed open
    // and a read that fails or comes short give false and an empty out.
    static constexpr uint64_t ReadAllBytesMaxSize = 0x7FFFFFFE;
    static bool ReadAllBytes(CoreString& out, const char* path);
    // Reads count bytes at the 64-bit offset into buffer; true only when all were read.
    static bool ReadRange(const char* path, void* buffer, uint64_t offset, uint64_t count);
    // Creates or truncates the file and writes count bytes; true when every byte was
    // written and the file closed without error.
    static bool WriteAllBytes(const void* buffer, uint64_t count, const char* path);

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

private:
    friend class FileSystemTestAccess;

    FileSystemHandler* defaultHandler = nullptr;
    NativeFileSystemHandler* nativeHandler = nullptr;
    FileSystemHandler* memoryFileSystem = nullptr;  // owned, label 54
    DataArchiveMount dataArchive;                  // owned; empty until MountDataArchive
    DynamicArray<FileSystemHandler*> mountList{LabelFileSystem};
    RWLock mountLock;  // guards mountList; held only for the walk, never while a handler works
    Mutex memoryFileSystemLock;  // guards memoryFileSystemUsers
    uint32_t memoryFileSystemUsers = 0;
    CoreString dataFolder;
    CoreString currentDirectory;
};
