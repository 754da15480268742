#pragma once
// CacheFolder: one named folder of the local file cache (files/local_cache/file_cache.h):
// the entry folders of cached downloads, the bytes they use against a maximum, their
// last-use times, and the entries in use, each protected by a lock file held open with an
// exclusive flock.
//
// Threads and locks: one scan thread per folder registers the entries found at Open; it and
// every caller share usedBytes and both entry maps under `mutex`. Lock files are released
// after the mutex is left.
//
// Paths: every create, move or delete below the cache first checks that the path lies
// under the cache root (FileCache::IsInsideRoot) and otherwise refuses with a report.

#include <atomic>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"
#include "core/threads/thread.h"

class FileHandle;

struct CacheEntry {
    CoreString path;  // the entry folder's full path
    int64_t size = 0;  // bytes; 64-bit, so entries above 2 GB account correctly
    int64_t lastUsed = 0;
};

class CacheFolder {
public:
    // 150 days, the longest expiration delay.
    static constexpr int32_t MaximumExpirationDelay = 12960000;
    // The lock file of an entry in use.
    static constexpr const char* LockFileName = "__lock";
    // An address is cut before this character (its query part).
    static constexpr char EntryNameSeparator = '?';
    // Fits the 15 characters a thread name keeps.
    static constexpr const char* ScanThreadName = "CacheFolderScan";

    CacheFolder();
    // Stops the scan, then releases and deletes every lock file of an entry in use.
    ~CacheFolder();
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // The entry name of a download: the address's last segment, cut before
    // EntryNameSeparator, with '/', '\', ':', NUL and control characters turned into '_' and
    // an empty, "." or ".." name into "_"; then the hash text when the hash is not zero.
    static CoreString EntryName(std::string_view address, const Hash128& hash);
    // root / name / entryName through FileCache::GetCachePath; with create, the folder is
    // made (empty on failure).
    CoreString EntryPath(std::string_view entryName, bool create) const;

    // Takes the name, reads the folder's expiration (now + delay when it has no information
    // file), and with startScan registers its entries on the scan thread.
    void Open(std::string_view folderName, bool startScan);
    // Writes the folder information file (with updateExpiration, expiration = now + delay).
    void WriteInfo(bool updateExpiration);

    const CoreString& Name() const { return name; }
    int64_t ExpirationTime() const { return expirationTime; }
    int64_t UsedBytes();
    int64_t MaximumBytes() const { return maximumBytes.load(std::memory_order_relaxed); }
    void SetMaximumSize(int64_t bytes) { maximumBytes.store(bytes, std::memory_order_relaxed); }
    int64_t FreeBytesWithinLimit();
    int32_t ExpirationDelay() const { return expirationDelay.load(std::memory_order_relaxed); }
    // Above MaximumExpirationDelay: reported and clamped. Writes the information file.
    void SetExpirationDelay(int32_t seconds);
    bool IsReady() const { return scanDone.load(); }
    // Waits for the scan to end (tests and Clear).
    void WaitForScan();

    // The bytes left under the maximum, or the free disk space of the cache root when that
    // is smaller.
    int64_t FreeSpace();
    // Deletes entries, oldest first, until bytes fit (FreeSpace / the maximum alone). Entries
    // in use and guarded ones are never deleted. True when bytes fit in the end.
    bool MakeRoom(uint32_t bytes);
    bool MakeRoomWithinLimit(uint32_t bytes);

    void LockEntry(std::string_view path);
    void UnlockEntry(std::string_view path);
    bool IsEntryInUse(std::string_view path);
    // An expired entry (older than now - delay) is deleted instead; an entry without a
    // readable information file registers with time 0 and never expires.
    void RegisterEntry(std::string_view path, int64_t size);
    void TouchEntry(std::string_view path, int64_t time);
    // False while an entry is in use; otherwise deletes the folder.
    bool Clear();

    // The registered entries in time order (tests and diagnostics).
    std::vector<CacheEntry> Entries();

private:
    using EntriesByTime = std::multimap<int64_t, CacheEntry, std::less<>,
                                        StlAllocator<std::pair<const int64_t, CacheEntry>, LabelNewDelete>>;
    using EntriesInUse = std::map<CoreString, FileHandle*, std::less<>,
                                  StlAllocator<std::pair<const CoreString, FileHandle*>, LabelNewDelete>>;

    static void* ScanBody(void* folder);
    void Scan();
    // The walk of MakeRoom; withDisk selects FreeSpace over the limit alone.
    bool MakeRoomLocked(uint32_t bytes, bool withDisk);
    static void ReleaseLock(FileHandle* lock);

    CoreString name;
    int64_t expirationTime = 2147483647;
    int64_t usedBytes = 0;
    // Set by any thread, read by the scan thread too: single values, no order needed.
    std::atomic<int64_t> maximumBytes{0};
    std::atomic<int32_t> expirationDelay{MaximumExpirationDelay};
    std::atomic<bool> scanDone{true};
    Thread scanThread;
    Mutex mutex;
    EntriesByTime entriesByTime;
    EntriesInUse entriesInUse;
};
