/*
 * Keeps the books of one cache folder and deletes its old entries when room is needed. Open starts
 * a scan thread that measures each entry folder and passes it to RegisterEntry, which fills
 * entriesByTime and usedBytes. MakeRoom walks that map from the smallest time and skips what
 * LockEntry has put into entriesInUse or what holds a lock on disk. scanDone is both the ready
 * flag and the stop request for the scan, so whoever sets it early must also call WaitForScan
 * before relying on the maps.
 */
#include "files/local_cache/cache_folder.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/file_system_handler.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"

namespace {

bool IsUnsafeNameCharacter(unsigned char c) { return c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f; }

// Whether something holds the entry's lock file or the entry itself.
bool IsGuarded(const CoreString& entryPath)
{
    FileEntry folder(entryPath.c_str());
    const CoreString lockPath = PathJoin(entryPath, CacheFolder::LockFileName);
    FileEntry lock(lockPath.c_str());
    return folder.DeleteGuard() || (lock.Exists() && lock.DeleteGuard());
}

}  // namespace

CacheFolder::CacheFolder() = default;

CacheFolder::~CacheFolder()
{
    // Makes the scan loop stop at its next entry. The wait must follow, as the thread works on
    // this object's members.
    scanDone.store(true);
    WaitForScan();
    EntriesInUse locks;
    {
        MutexLock scope(mutex);
        // Taking the whole map out under the mutex lets the file work of ReleaseLock run without
        // it.
        locks.swap(entriesInUse);
    }
    for (auto& [path, lock] : locks)
        ReleaseLock(lock);
}

// For example "files/pack.bin?v=2" with a zero hash gives "pack.bin", and "files/a:b" gives "a_b".
// With a hash, '@' and its hex text follow, so downloads that share a last segment but differ in
// hash get separate folders.
CoreString CacheFolder::EntryName(std::string_view address, const Hash128& hash)
{
    const size_t slash = address.rfind('/');
    std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
    const size_t separator = last.find(EntryNameSeparator);
    if (separator != std::string_view::npos)
        last = last.substr(0, separator);
    CoreString entryName(last);
    for (char& c : entryName) {
        if (IsUnsafeNameCharacter(static_cast<unsigned char>(c)))
            c = '_';
    }
    if (entryName.empty() || entryName == "." || entryName == "..")
        entryName.assign(1, '_');  // not = "_": GCC 12 at -O3 reports a false overlapping copy for that
    if (!hash.IsZero()) {
        entryName += '@';
        entryName += hash.ToHexString().c_str();
    }
    return entryName;
}

CoreString CacheFolder::EntryPath(std::string_view entryName, bool create) const
{
    // PathJoin is used only when both parts are present; otherwise the one that is not empty
    // stands alone, and with both empty the path is the root's.
    if (name.empty() || entryName.empty())
        return FileCache::GetCachePath(name.empty() ? entryName : std::string_view(name), create);
    return FileCache::GetCachePath(PathJoin(name, entryName), create);
}

void CacheFolder::Open(std::string_view folderName, bool startScan)
{
    name.assign(folderName.data(), folderName.size());
    const CoreString path = FileCache::GetCachePath(name, false);
    expirationTime = CacheNow() + expirationDelay;
    int64_t stored = 0;
    // The stored time is taken only when the whole information file parsed; otherwise now + delay
    // stands.
    if (ReadFolderInfo(path, &stored, nullptr))
        expirationTime = stored;
    if (!startScan) {
        scanDone.store(true);
        return;
    }
    // An earlier scan must have ended before the totals are cleared, or it could add its entries
    // to the new ones.
    WaitForScan();
    // Has to come before Run: set afterwards, it could overwrite the finished flag of a quick
    // scan.
    scanDone.store(false);
    {
        MutexLock scope(mutex);
        usedBytes = 0;
        entriesByTime.clear();
    }
    scanThread.name = ScanThreadName;
    scanThread.Run(&CacheFolder::ScanBody, this, 0, 0);
}

void* CacheFolder::ScanBody(void* folder)
{
    static_cast<CacheFolder*>(folder)->Scan();
    return nullptr;
}

void CacheFolder::Scan()
{
    const CoreString path = FileCache::GetCachePath(name, false);
    DynamicArray<EnumeratedEntry> listed(Label68);
    if (!path.empty() && FileSystem::IsDirectory(path.c_str()) &&
        FileSystem::Get().Enumerate(path.c_str(), listed, false, 0)) {
        for (const EnumeratedEntry& record : listed) {
            if (scanDone.load() || scanThread.IsQuitRequested())
                break;
            // Plain files directly in the folder, such as its information file, are no entries.
            // DirectorySize runs before RegisterEntry takes the mutex, so measuring does not block
            // callers.
            if (record.isDirectory != 0)
                RegisterEntry(record.path, DirectorySize(record.path));
        }
    }
    MutexLock scope(mutex);
    // Written after the loop so that the file records the oldest time among the entries found; the
    // expiration stays as it was.
    WriteInfo(false);
    scanDone.store(true);
}

void CacheFolder::WaitForScan()
{
    // A zero handle means there is no thread to wait for.
    if (scanThread.handle != pthread_t{})
        scanThread.WaitForExit(false);
}

// Takes no lock itself although it reads entriesByTime; Scan and SetExpirationDelay call it with
// the mutex held. A folder that does not exist is left uncreated.
void CacheFolder::WriteInfo(bool updateExpiration)
{
    const CoreString path = FileCache::GetCachePath(name, false);
    if (path.empty() || !FileSystem::IsDirectory(path.c_str()))
        return;
    if (updateExpiration)
        expirationTime = CacheNow() + expirationDelay;
    // The map is sorted by time, so its first key is the oldest; an entry registered with time 0
    // makes this 0, as an empty map does.
    const int64_t oldest = entriesByTime.empty() ? 0 : entriesByTime.begin()->first;
    WriteFolderInfo(path, expirationTime, oldest);
}

int64_t CacheFolder::UsedBytes()
{
    MutexLock scope(mutex);
    return usedBytes;
}

int64_t CacheFolder::FreeBytesWithinLimit()
{
    MutexLock scope(mutex);
    // Never negative: with a maximum of 100 and 130 bytes used the answer is 0.
    return std::max<int64_t>(maximumBytes.load(std::memory_order_relaxed) - usedBytes, 0);
}

void CacheFolder::SetExpirationDelay(int32_t seconds)
{
    if (seconds > MaximumExpirationDelay) {
        ReportAt(FormatString("The cache expiration delay of %d seconds is above the limit; %d seconds are used",
                              seconds, MaximumExpirationDelay)
                     .c_str(),
                 ReportMode::Error);
        seconds = MaximumExpirationDelay;
    }
    // Must precede WriteInfo, which computes the new expiration from it.
    expirationDelay.store(seconds, std::memory_order_relaxed);
    MutexLock scope(mutex);
    WriteInfo(true);
}

int64_t CacheFolder::FreeSpace()
{
    // usedBytes changes under the mutex on the scan thread too.
    MutexLock scope(mutex);
    const int64_t available = std::max<int64_t>(maximumBytes.load(std::memory_order_relaxed) - usedBytes, 0);
    const CoreString root = FileCache::GetCachePath("", true);
    struct statvfs disk {};
    if (!root.empty() && statvfs(root.c_str(), &disk) == 0) {
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. With 600
        // bytes left under the maximum and 500 on the disk, the answer is 500; if statvfs fails,
        // the maximum alone decides.
        const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize);
        if (free < static_cast<uint64_t>(available))
            return static_cast<int64_t>(free);
    }
    return available;
}

// Needs the mutex held. With withDisk, FreeSpace locks it a second time, so Mutex has to let its
// owner lock again. Example without disk: maximum 100, used 90, 30 wanted; free starts at 10,
// deleting entries of 15 and 20 bytes raises it to 25 and 45, and the walk stops.
bool CacheFolder::MakeRoomLocked(uint32_t bytes, bool withDisk)
{
    int64_t free = withDisk ? FreeSpace() : maximumBytes.load(std::memory_order_relaxed) - usedBytes;
    for (auto entry = entriesByTime.begin(); entry != entriesByTime.end() && free < int64_t(bytes);) {
        const CoreString& path = entry->second.path;
        // The order matters: DeleteBelowRoot is the deletion itself and runs only after the other
        // three tests passed. An entry that fails keeps its record and its share of usedBytes.
        const bool removable = FileSystem::IsDirectory(path.c_str()) && entriesInUse.count(path) == 0 &&
                               !IsGuarded(path) && FileCache::DeleteBelowRoot(path);
        if (!removable) {
            ++entry;
            continue;
        }
        usedBytes -= entry->second.size;
        free += entry->second.size;
        // Ends the life of the path reference above; erase returns the next entry to look at.
        entry = entriesByTime.erase(entry);
    }
    return free >= int64_t(bytes);
}

bool CacheFolder::MakeRoom(uint32_t bytes)
{
    MutexLock scope(mutex);
    return MakeRoomLocked(bytes, true);
}

bool CacheFolder::MakeRoomWithinLimit(uint32_t bytes)
{
    MutexLock scope(mutex);
    return MakeRoomLocked(bytes, false);
}

void CacheFolder::LockEntry(std::string_view path)
{
    MutexLock scope(mutex);
    // The null placeholder marks the entry as in use at once. Calls are not counted: a second
    // LockEntry does nothing, and a single UnlockEntry ends the use.
    const auto inserted = entriesInUse.emplace(CoreString(path), nullptr);
    if (!inserted.second)
        return;
    if (!FileCache::CheckInsideRoot(path, "lock"))
        return;
    auto* lock = NewLabelled<FileHandle>(Label54);
    const CoreString lockPath = PathJoin(path, LockFileName);
    if (!lock->OpenPath(lockPath.c_str(), FileOpenMode::Write, 0) || lock->entry.accessor == nullptr ||
        !lock->entry.accessor->Lock(lock->entry, FileLockMode::Exclusive)) {
        ReportAt(FormatString("The cache entry '%s' could not be locked", lockPath.c_str()).c_str(),
                 ReportMode::Warning);
    }
    // Stored even when locking failed, so within this process the entry still counts as in use and
    // the handle is freed later.
    inserted.first->second = lock;
}

void CacheFolder::ReleaseLock(FileHandle* lock)
{
    if (lock == nullptr)
        return;
    // Copied now because the entry is deleted together with the handle, and the path is needed
    // afterwards to delete the file.
    CoreString lockPath(lock->entry.path);
    if (lock->IsOpen() && lock->entry.accessor != nullptr)
        lock->entry.accessor->Lock(lock->entry, FileLockMode::Release);
    lock->Close();
    DeleteLabelled(lock, Label54);
    if (FileCache::IsInsideRoot(lockPath))
        FileSystem::DeleteFile(lockPath.c_str());
}

void CacheFolder::UnlockEntry(std::string_view path)
{
    FileHandle* lock = nullptr;
    {
        MutexLock scope(mutex);
        const auto found = entriesInUse.find(path);
        if (found == entriesInUse.end())
            return;
        // The record is removed under the mutex, while unlocking and deleting the file happen
        // after it is left.
        lock = found->second;
        entriesInUse.erase(found);
    }
    ReleaseLock(lock);
}

bool CacheFolder::IsEntryInUse(std::string_view path)
{
    MutexLock scope(mutex);
    return entriesInUse.find(path) != entriesInUse.end();
}

void CacheFolder::RegisterEntry(std::string_view path, int64_t size)
{
    int64_t time = 0;
    if (!ReadEntryInfo(path, &time, nullptr))
        time = 0;
    // With a delay of 100 and now at 1000, time 899 is expired and 900 is kept.
    if (time > 0 && time < CacheNow() - expirationDelay) {
        FileCache::DeleteBelowRoot(path);
        return;
    }
    MutexLock scope(mutex);
    usedBytes += size;
    // Paths are not compared, so registering one twice would count its size twice.
    entriesByTime.emplace(time, CacheEntry{CoreString(path), size, time});
}

// The time is the map's key and cannot change in place, so the record is taken out and inserted
// again. The search is linear by path; an unknown path changes nothing, and the information file
// is not rewritten.
void CacheFolder::TouchEntry(std::string_view path, int64_t time)
{
    MutexLock scope(mutex);
    for (auto entry = entriesByTime.begin(); entry != entriesByTime.end(); ++entry) {
        if (entry->second.path != path)
            continue;
        CacheEntry moved = std::move(entry->second);
        entriesByTime.erase(entry);
        moved.lastUsed = time;
        entriesByTime.emplace(time, std::move(moved));
        return;
    }
}

bool CacheFolder::Clear()
{
    // The scan must be over before the maps are emptied, or it could register entries that are
    // being deleted.
    if (!scanDone.load()) {
        scanDone.store(true);
        WaitForScan();
    }
    MutexLock scope(mutex);
    if (!entriesInUse.empty())
        return false;
    const bool cleared = FileCache::Get().ClearFolder(name);
    // If the deletion fails, the records stay, so the bytes remain accounted for.
    if (cleared) {
        usedBytes = 0;
        entriesByTime.clear();
    }
    return cleared;
}

std::vector<CacheEntry> CacheFolder::Entries()
{
    MutexLock scope(mutex);
    std::vector<CacheEntry> out;
    for (const auto& pair : entriesByTime)
        out.push_back(pair.second);
    return out;
}

// Adds up one level and calls itself for subfolders. A folder that is missing or cannot be listed
// counts as 0.
int64_t DirectorySize(std::string_view path)
{
    const CoreString folder(path);
    if (!FileSystem::IsDirectory(folder.c_str()))
        return 0;
    DynamicArray<EnumeratedEntry> listed(Label68);
    if (!FileSystem::Get().Enumerate(folder.c_str(), listed, false, 0))
        return 0;
    int64_t total = 0;
    for (const EnumeratedEntry& record : listed)
        total += record.isDirectory != 0 ? DirectorySize(record.path)
                                         : static_cast<int64_t>(FileSystem::GetFileSize(record.path));
    return total;
}
