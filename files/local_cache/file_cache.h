#pragma once
// FileCache: the local cache of downloaded archives. Each cached download is an entry folder
// inside a named cache folder (CacheFolder) under the cache root, which lives in the
// per-user application-data folder (files/local_cache/platform_folders.h):
//
//   <app data>/<RootParentName>/<PreferredCacheName or AlternativeCacheName>/
//       <TempFolderName>/<unique>/   downloads in progress
//       <cache folder>/__info        the folder's information file
//       <cache folder>/<entry>/      one cached download: its files, __info, and __lock in use
//
// One instance, made on first use by Get and initialised there (the current folder from the
// default folder name, expired folders deleted, the temporary folder cleaned). The default
// folder name comes through FileCacheSlots, which the runtime fills (its cache-folder name
// from the project settings); without it the folder is the root itself.
//
// Safety: names from download addresses are cleaned (CacheFolder::EntryName), and every
// create, move or delete below the cache checks first that the path lies under the root
// (IsInsideRoot), refusing with a report otherwise.
//
// Threads: the operations may be called from any thread; the cache folders guard their
// state, and directory creation under the root is serialised by one process-wide mutex.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "files/local_cache/cache_folder.h"

// What the cache asks of the runtime above it.
struct FileCacheSlots {
    // The default cache folder's name (relative to the root); null or empty: the root.
    CoreString (*DefaultFolderName)() = nullptr;
};
FileCacheSlots& GetFileCacheSlots();

using CacheFolderList = std::vector<std::unique_ptr<CacheFolder>>;

class FileCache {
public:
    static constexpr const char* RootParentName = "engine-runtime";
    static constexpr const char* PreferredCacheName = "Cache";
    static constexpr const char* AlternativeCacheName = "CacheLegacy";
    static constexpr const char* TempFolderName = "~tmp";
    static constexpr int32_t UniqueFolderAttempts = 100;

    static FileCache& Get();
    // The cache if something has used it, without creating it (shut-down must not scan folders).
    static FileCache* GetIfCreated();
    // Runs the initialisation again (tests change the environment between runs).
    void Init();
    // Drops the current folder (its entry locks released) and the folder list, before the
    // file system goes at shut-down and between tests.
    void Reset();

    CacheFolder* CurrentFolder() { return currentFolder.get(); }
    void SetCurrentFolder(std::string_view name, int64_t maximumBytes);
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    bool IsCompressionEnabled() const { return compressionEnabled; }
    void SetCompressionEnabled(bool value) { compressionEnabled = value; }

    // The preferred root when that is a directory, else the alternative when that is, else
    // the preferred; empty without an application-data folder.
    static CoreString GetCacheRoot();
    // root / relative; with create the folder (and its parents) is made, empty on failure.
    static CoreString GetCachePath(std::string_view relative, bool create);
    // Whether path lies strictly below the cache root, with no ".", ".." or empty segment
    // after it. Everything the cache creates, moves or deletes passes this first.
    static bool IsInsideRoot(std::string_view path);
    // Reports and answers false when path is not inside the root.
    static bool CheckInsideRoot(std::string_view path, const char* operation);
    // Deletes path with everything below it, after the root check.
    static bool DeleteBelowRoot(std::string_view path);

    // A new unique folder in the temporary folder; empty (reported) without a root.
    CoreString NewTempFolder();
    bool IsCached(std::string_view address, const Hash128& hash);
    bool MarkUsed(std::string_view address, const Hash128& hash);
    // Whether the cached download of (address, hash) in the cache folder folderName (empty:
    // the current folder) is whole: its entry information lists fileName, and that file has
    // size bytes and, unless crc is 0, that CRC-32. Before anything uses a cached file.
    // False, reading nothing, for a file name that is not a plain name or an entry path that
    // would leave the root.
    bool CheckEntry(std::string_view folderName, std::string_view address, std::string_view fileName,
                    const Hash128& hash, uint32_t size, uint32_t crc);
    // name empty: the whole root. False when the folder is guarded or cannot be deleted.
    bool ClearFolder(std::string_view name);
    CacheFolderList& GetFolderList();
    void UnlockEntry(std::string_view path);

private:
    FileCache() = default;
    void ScanFolders(CacheFolderList& list, bool scan);
    void DeleteExpiredFolders();
    void CleanTempFolder();

    std::unique_ptr<CacheFolder> currentFolder;
    std::unique_ptr<CacheFolderList> folderList;
    // Set by a clear: the list is rebuilt on the next request (it may hold the caller).
    bool listStale = false;
    bool enabled = false;
    bool compressionEnabled = true;
};

// Moves source onto a destination that does not exist yet (reported and refused when it
// does), then clears the destination's read-only attribute. Failures are reported with both
// paths.
bool MovePath(std::string_view source, std::string_view destination);

// The entry folders' total bytes: files and subfolders, recursively.
int64_t DirectorySize(std::string_view path);
