/*
 * Keeps downloaded archives in named folders under one cache root and deletes folders that have
 * expired. Get builds the single instance and runs Init, which selects the current folder, then
 * drops expired folders and left-over temporary ones. Paths are computed afresh from GetCacheRoot,
 * and a deletion below the root passes IsInsideRoot as text before CacheTreeDelete walks it. Entry
 * lookups go through currentFolder and answer false while it is null, as after Reset. folderList
 * is built on request and rebuilt once ClearFolder has set listStale.
 */
#include "files/local_cache/file_cache.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_entry.h"
#include "files/file_system.h"
#include "files/file_system_handler.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/cache_tree_delete.h"
#include "files/local_cache/platform_folders.h"

namespace {

const char* LastComponent(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at != 0; ++at) {
        if (*at == '/')
            name = at + 1;
    }
    return name;
}

std::mutex& CreationMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Fill the slot before the first FileCache::Get: Init reads DefaultFolderName once, and a later
// change counts only from the next Init.
FileCacheSlots& GetFileCacheSlots()
{
    static FileCacheSlots slots;
    return slots;
}

// ===== Instance ==================================================================================

namespace {
std::atomic<FileCache*> createdCache{nullptr};
}

FileCache& FileCache::Get()
{
    // The initialiser runs once while other threads calling Get wait for it, so DefaultFolderName,
    // which Init calls, must not call Get itself. The object is never deleted, which keeps it
    // usable while other statics are destroyed at exit.
    static FileCache* instance = [] {
        auto* cache = new FileCache();
        cache->Init();
        // Published only after Init, so GetIfCreated gives null during the start and afterwards a
        // pointer whose initialised state the acquire load makes visible.
        createdCache.store(cache, std::memory_order_release);
        return cache;
    }();
    return *instance;
}

FileCache* FileCache::GetIfCreated() { return createdCache.load(std::memory_order_acquire); }

void FileCache::Init()
{
    enabled = false;
    folderList.reset();
    currentFolder.reset();
    const auto defaultName = GetFileCacheSlots().DefaultFolderName;
    const CoreString name = defaultName != nullptr ? defaultName() : CoreString();
    // The current folder comes first because ScanFolders spares it by name; the other way round,
    // an expired default folder would be deleted before it was selected.
    SetCurrentFolder(name, std::numeric_limits<int64_t>::max());
    DeleteExpiredFolders();
    CleanTempFolder();
    enabled = true;
    compressionEnabled = true;
}

// Get does not run Init again after this: lookups answer false until Init or SetCurrentFolder
// gives a current folder, and enabled stays false until Init or SetEnabled.
void FileCache::Reset()
{
    enabled = false;
    folderList.reset();
    currentFolder.reset();
}

void FileCache::SetCurrentFolder(std::string_view name, int64_t maximumBytes)
{
    // The old folder is destroyed before the new one opens, so its entry locks are released even
    // when the same name is selected again.
    currentFolder.reset();
    currentFolder = std::make_unique<CacheFolder>();
    const CoreString path = GetCachePath(name, false);
    if (!path.empty() && FileSystem::IsDirectory(path.c_str())) {
        // Selecting a folder refreshes its information, so that it never expires under us.
        currentFolder->Open(name, false);
        currentFolder->WriteInfo(true);
    }
    currentFolder->SetMaximumSize(maximumBytes);
    currentFolder->Open(name, true);
}

// ===== Paths =====================================================================================

CoreString FileCache::GetCacheRoot()
{
    const CoreString folder = GetLocalAppDataFolder();
    if (folder.empty())
        return folder;
    const CoreString base = PathJoin(folder, RootParentName);
    const CoreString preferred = PathJoin(base, PreferredCacheName);
    if (FileSystem::IsDirectory(preferred.c_str()))
        return preferred;
    const CoreString alternative = PathJoin(base, AlternativeCacheName);
    if (FileSystem::IsDirectory(alternative.c_str()))
        return alternative;
    // With neither folder on disk the preferred one is the answer, so the first creation makes
    // that one; from then on it wins even if the alternative appears.
    return preferred;
}

CoreString FileCache::GetCachePath(std::string_view relative, bool create)
{
    const CoreString root = GetCacheRoot();
    if (root.empty())
        return root;
    if (relative.empty() && !create)
        return root;
    // Without create this is plain joining: nothing is checked or made, so a caller that goes on
    // to change the path must run the root check itself, as ClearFolder does through
    // DeleteBelowRoot.
    const CoreString path = PathJoin(root, relative);
    if (!create || FileSystem::IsDirectory(path.c_str()))
        return path;
    if (!relative.empty() && !CheckInsideRoot(path, "create"))
        return CoreString();
    std::lock_guard<std::mutex> scope(CreationMutex());
    return FileSystem::CreateDirectoryRecursive(path.c_str()) ? path : CoreString();
}

bool FileCache::IsInsideRoot(std::string_view path)
{
    const CoreString root = GetCacheRoot();
    // With root "/c/Cache" (8 characters), "/c/Cache/a" passes; "/c/Cache/" is refused as too
    // short (9 <= 8 + 1), and "/c/CacheOld/a" because the character at index 8 is 'O', not '/'.
    if (root.empty() || path.size() <= root.size() + 1 || path.substr(0, root.size()) != root ||
        path[root.size()] != '/')
        return false;
    std::string_view rest = path.substr(root.size() + 1);
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest = rest.substr(slash + 1);
    }
}

bool FileCache::CheckInsideRoot(std::string_view path, const char* operation)
{
    if (IsInsideRoot(path))
        return true;
    ReportAt(FormatString("The cache refuses to %s '%.*s': the path does not lie inside the cache root", operation,
                          static_cast<int>(path.size()), path.data())
                 .c_str(),
             ReportMode::Error);
    return false;
}

bool FileCache::DeleteBelowRoot(std::string_view path)
{
    if (!CheckInsideRoot(path, "delete"))
        return false;
    // The text check above keeps the path's names below the root; the walk keeps the deletion
    // itself there, whatever links the tree holds.
    const CoreString root = GetCacheRoot();
    // Skips the root and its slash: "/c/Cache/a/b" hands on "a/b". The check above guarantees a
    // name after the slash, which matters because DeleteBelow takes an empty relative path as the
    // whole root.
    return CacheTreeDelete::DeleteBelow(root, path.substr(root.size() + 1));
}

CoreString FileCache::NewTempFolder()
{
    CoreString temp = GetCachePath(TempFolderName, true);
    if (temp.empty()) {
        ReportAt("The cache has no root, so no temporary folder can be made", ReportMode::Error);
        return temp;
    }
    temp += '/';
    return FileSystem::CreateUniqueFolder(temp.c_str(), UniqueFolderAttempts);
}

// ===== Entries ===================================================================================

bool FileCache::IsCached(std::string_view address, const Hash128& hash)
{
    if (currentFolder == nullptr)
        return false;
    const CoreString path = currentFolder->EntryPath(CacheFolder::EntryName(address, hash), false);
    CacheNameList names;
    return !path.empty() && ReadEntryInfo(path, nullptr, &names);
}

bool FileCache::MarkUsed(std::string_view address, const Hash128& hash)
{
    if (currentFolder == nullptr)
        return false;
    const CoreString path = currentFolder->EntryPath(CacheFolder::EntryName(address, hash), false);
    CacheNameList names;
    if (path.empty() || !ReadEntryInfo(path, nullptr, &names))
        return false;
    // The names had to be read first because the file is rewritten whole. One time value serves
    // both the file and TouchEntry, so the two agree.
    const int64_t now = CacheNow();
    WriteEntryInfo(path, names, now);
    currentFolder->TouchEntry(path, now);
    return true;
}

void FileCache::UnlockEntry(std::string_view path)
{
    if (currentFolder != nullptr)
        currentFolder->UnlockEntry(path);
}

// ===== Folders ===================================================================================

bool FileCache::ClearFolder(std::string_view name)
{
    const CoreString path = GetCachePath(name, false);
    if (path.empty())
        return false;
    if (FileSystem::Exists(path.c_str())) {
        FileEntry entry(path.c_str());
        if (entry.DeleteGuard())
            return false;
        // The root itself is deleted only when asked for by the empty name.
        if (name.empty() ? !CacheTreeDelete::DeleteBelow(path, "") : !DeleteBelowRoot(path))
            return false;
    }
    // The list may hold the folder that asked; it is rebuilt on the next request.
    listStale = true;
    return true;
}

CacheFolderList& FileCache::GetFolderList()
{
    if (folderList == nullptr || listStale) {
        // The old list is destroyed here, so references and folder pointers from an earlier call
        // are dead after a rebuild.
        folderList = std::make_unique<CacheFolderList>();
        listStale = false;
        ScanFolders(*folderList, true);
    }
    return *folderList;
}

void FileCache::ScanFolders(CacheFolderList& list, bool scan)
{
    list.clear();
    const CoreString root = GetCacheRoot();
    if (root.empty() || !FileSystem::IsDirectory(root.c_str()))
        return;
    DynamicArray<EnumeratedEntry> listed(Label68);
    if (!FileSystem::Get().Enumerate(root.c_str(), listed, false, 0))
        return;
    const int64_t now = CacheNow();
    for (const EnumeratedEntry& record : listed) {
        const char* name = LastComponent(record.path);
        if (record.isDirectory == 0 || CoreString(name) == TempFolderName)
            continue;
        auto folder = std::make_unique<CacheFolder>();
        folder->Open(name, scan);
        const bool current = currentFolder != nullptr && currentFolder->Name() == name;
        // A folder expires only once its time has passed: expiration 1000 is kept at now = 1000
        // and deleted at 1001. The current folder stays regardless.
        if (folder->ExpirationTime() < now && !current) {
            folder.reset();
            DeleteBelowRoot(record.path);
            continue;
        }
        list.push_back(std::move(folder));
    }
}

void FileCache::DeleteExpiredFolders()
{
    // The deletion is a side effect of the scan; the list of surviving folders is thrown away.
    CacheFolderList list;
    ScanFolders(list, false);
}

void FileCache::CleanTempFolder()
{
    const CoreString temp = GetCachePath(TempFolderName, false);
    if (temp.empty() || !FileSystem::IsDirectory(temp.c_str()))
        return;
    DynamicArray<EnumeratedEntry> listed(Label68);
    if (!FileSystem::Get().Enumerate(temp.c_str(), listed, false, 0))
        return;
    for (const EnumeratedEntry& record : listed) {
        const CoreString lockPath = PathJoin(record.path, CacheFolder::LockFileName);
        FileEntry lock(lockPath.c_str());
        // A temporary folder whose lock file exists and reports a delete guard is in use and
        // stays; one without a lock file is a left-over and goes.
        if (lock.Exists() && lock.DeleteGuard())
            continue;
        DeleteBelowRoot(record.path);
    }
}

// ===== Moving ====================================================================================

bool MovePath(std::string_view source, std::string_view destination)
{
    const CoreString from(source);
    const CoreString to(destination);
    if (FileSystem::Exists(to.c_str())) {
        ReportAt(FormatString("Cannot move '%s' to '%s': the destination exists", from.c_str(), to.c_str()).c_str(),
                 ReportMode::Error);
        return false;
    }
    if (!FileCache::CheckInsideRoot(from, "move") || !FileCache::CheckInsideRoot(to, "move"))
        return false;
    FileEntry sourceEntry(from.c_str());
    FileEntry destinationEntry(to.c_str());
    if (!sourceEntry.MoveTo(destinationEntry, 0)) {
        ReportAt(FormatString("Moving '%s' to '%s' failed (file system error %u)", from.c_str(), to.c_str(),
                              sourceEntry.error)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Applied to the destination because the source path no longer names the file after the move.
    destinationEntry.SetAttributes(FileAttributeReadOnly, 0);
    return true;
}
