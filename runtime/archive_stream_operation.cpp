// The converting archive operations: the stream operation and its file, memory and cache
// variants (runtime/archive_operation.h).

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/threads/background_object_worker.h"
#include "files/archive/archive_file_system.h"
#include "files/file_system.h"
#include "files/file_system_handler.h"
#include "files/handlers/memory_file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"
#include "runtime/archive_operation.h"

namespace {

// Turns archive bytes from a stream, a file or memory into a mounted archive, or mounts one
// straight from the file cache. Feed makes the converter on the first piece; the converter calls
// back to choose and lock an output folder and to vet the directory. Finalize then ends the
// conversion, checks the CRC, commits to the cache when a key is left, and mounts the written
// file. The variants run these steps in worker jobs or in the caller's thread. An operation starts
// with two references, and each run must complete exactly once, because completing gives up one of
// them.
template <class T>
T* Made(T* operation)
{
    // The creator holds two references: its own and the completion reference.
    operation->AddReference();
    return operation;
}

}  // namespace

// ===== Stream ====================================================================================

ArchiveStreamOperation::ArchiveStreamOperation(std::string_view sourceName, std::string_view key, bool check,
                                               bool isThreaded)
    : ArchiveOperation(sourceName, check), cacheKey(key), threaded(isThreaded)
{
}

ArchiveStreamOperation* ArchiveStreamOperation::Create(std::string_view sourceName, std::string_view cacheKey,
                                                       bool typeCheck, bool threaded)
{
    return Made(AsyncOperation::Create<ArchiveStreamOperation>(sourceName, cacheKey, typeCheck, threaded));
}

ArchiveStreamOperation::~ArchiveStreamOperation()
{
    // The converter goes first: it was made with this operation as its receiver and writes into
    // the locked folder, so it must not outlive either.
    if (converter != nullptr)
        DeleteLabelled(std::exchange(converter, nullptr), Label54);
    ReleaseFolderLock(false);
}

// Does nothing when no lock is held, so both the commit and the destructor may call it.
void ArchiveStreamOperation::ReleaseFolderLock(bool deleteFile)
{
    if (!folderLock.IsOpen())
        return;
    // The path is copied while the handle is open, since the deletion after Close still needs it.
    const CoreString path(folderLock.entry.path);
    if (folderLock.entry.accessor != nullptr)
        folderLock.entry.accessor->Lock(folderLock.entry, FileLockMode::Release);
    folderLock.Close();
    if (deleteFile)
        FileSystem::DeleteFile(path.c_str());
}

// Built anew from archivePath on each call: it names the temporary folder's file before the commit
// and the cache entry's file after it.
CoreString ArchiveStreamOperation::OutputFile() const { return PathJoin(archivePath, ArchiveFileName); }

// False means the operation has failed or is already mounted, and the caller should stop feeding.
// The converter is made on the first accepted piece, so threaded and priority must be set by then
// to shape its start.
bool ArchiveStreamOperation::Feed(const void* data, uint64_t length)
{
    if (ResultCode() != ArchiveResult::None || archive != nullptr)
        return false;
    if (converter == nullptr) {
        converter = NewLabelled<ArchiveStreamConverter>(Label54, this, threaded);
        converter->SetThreadPriority(priority);
    }
    if (converter->Feed(data, length) < 0) {
        // When a converter callback has already failed the operation with a more exact code, that
        // one stays and this one is ignored.
        Fail(ArchiveResult::ConversionFailed);
        return false;
    }
    conversionProgress = converter->Progress();
    return true;
}

bool ArchiveStreamOperation::Finalize()
{
    if (ResultCode() != ArchiveResult::None || archive != nullptr)
        return false;
    if (!FinishConversion()) {
        // A general fallback: a CrcMismatch or CacheFailed set inside FinishConversion came first
        // and is kept.
        Fail(ArchiveResult::ConversionFailed);
        return false;
    }
    SetProgress(1.0f);
    return true;
}

// Ends the conversion, then checks, commits and mounts in that order, so data with a wrong CRC
// never reaches the cache. False without a converter, which is the case when nothing was fed.
bool ArchiveStreamOperation::FinishConversion()
{
    if (converter == nullptr)
        return false;
    uint32_t crc = 0;
    const bool finished = converter->Finish(crc);
    DeleteLabelled(std::exchange(converter, nullptr), Label54);
    // An empty archivePath means that no output folder was ever prepared, so there is no file to
    // check or mount.
    if (!finished || archivePath.empty())
        return false;
    if (expectedCrc != 0) {
        if (crc == 0) {
            // The copy computed none: reading the written archive verifies it.
            if (MountFromFile(OutputFile(), 0) != Mounted)
                return false;
            // This mount served the check only. It is dropped before the commit moves the folder
            // away from under it.
            DestroyArchive();
        } else if (crc != expectedCrc) {
            Fail(ArchiveResult::CrcMismatch, FormatString("The archive '%s' has CRC %08x where %08x was expected",
                                                          name.c_str(), crc, expectedCrc)
                                                 .c_str());
            return false;
        }
        // Zero means that no check is pending, so the final mount has no expected value left to
        // compare.
        expectedCrc = 0;
    }
    // The commit changes archivePath, so the mount must follow it to open the file at its final
    // place.
    if (!CommitToCache())
        return false;
    return MountFromFile(OutputFile(), 0) == Mounted;
}

// Called by the converter once it has mounted the arriving archive. It picks the output folder,
// locks it and opens the output file there; false refuses the archive. The cache is tried first,
// and a failure there falls back to a folder in memory instead of failing the operation.
bool ArchiveStreamOperation::OnArchiveMounted(ArchiveStreamConverter& output, ArchiveFileSystem& mounted)
{
    // Node 0 names the temporary folder: its path is checked before any folder is made.
    if (mounted.IsDirectoryKnown() && !CheckNodePaths(mounted))
        return false;
    if (!PrepareCacheFolder() && !PrepareTempFolder()) {
        Fail(ArchiveResult::CacheFailed);
        return false;
    }
    FileSystem::SetAttributes(archivePath.c_str(), FileAttributeReadOnly | FileAttributeHidden,
                              FileAttributeReadOnly | FileAttributeHidden);
    const CoreString lockPath = PathJoin(archivePath, CacheFolder::LockFileName);
    bool locked = false;
    // Opening the lock file gets up to three tries; the lock itself is requested once, after the
    // file is open.
    for (int attempt = 0; attempt < 3 && !locked; ++attempt)
        locked = folderLock.OpenPath(lockPath.c_str(), FileOpenMode::Write, 0);
    // A file system that cannot lock at all counts as locked; any other refusal fails the
    // operation.
    if (locked && folderLock.entry.accessor != nullptr)
        locked = folderLock.entry.accessor->Lock(folderLock.entry, FileLockMode::Exclusive) ||
                 folderLock.entry.error == FileEntryErrorNotSupported;
    if (!locked) {
        Fail(ArchiveResult::CacheFailed);
        return false;
    }
    const uint32_t codec = FileCache::Get().IsCompressionEnabled() ? 2u : 0u;
    if (!output.OpenOutput(OutputFile().c_str(), codec, OutputBlockSize)) {
        Fail(ArchiveResult::ConversionFailed);
        return false;
    }
    return true;
}

// Covers archives whose directory was still unknown when they were mounted: their node paths are
// checked here, and an archive without a serialized file is refused.
bool ArchiveStreamOperation::OnDirectoryKnown(ArchiveStreamConverter&, ArchiveFileSystem& mounted)
{
    if (!CheckNodePaths(mounted))
        return false;
    if (HasSerializedFile(mounted))
        return true;
    Fail(ArchiveResult::NoSerializedFile);
    return false;
}

bool ArchiveStreamOperation::FindCacheEntry(CacheFolder*& folder, CoreString& entryPath) const
{
    folder = cacheKey.empty() ? nullptr : FileCache::Get().CurrentFolder();
    if (folder == nullptr)
        return false;
    entryPath = folder->EntryPath(cacheKey, false);
    return !entryPath.empty();
}

// False leaves the choice to the memory folder and sets no result code. The inside-root test comes
// before the deletion, so an entry path outside the cache is never deleted.
bool ArchiveStreamOperation::PrepareCacheFolder()
{
    CacheFolder* folder = nullptr;
    CoreString entryPath;
    if (!FindCacheEntry(folder, entryPath) || !FileCache::IsInsideRoot(entryPath))
        return false;
    // The old entry must go first: the finished folder is later moved to this same path.
    if (FileSystem::IsDirectory(entryPath.c_str()) && !FileCache::DeleteBelowRoot(entryPath)) {
        ReportAt(FormatString("The old cache entry '%s' could not be deleted", entryPath.c_str()).c_str(),
                 ReportMode::Error);
        return false;
    }
    const uint64_t needed = converter != nullptr ? converter->EstimatedOutputSize() : 0;
    // Clamped rather than cut off: 0x100000001 bytes would otherwise become a request for 1 byte.
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
    if (int64_t(needed) > folder->FreeSpace() && !folder->MakeRoom(bytes)) {
        ReportAt(FormatString("The cache has not enough space for the archive '%s'", name.c_str()).c_str(),
                 ReportMode::Error);
        return false;
    }
    const CoreString temp = FileCache::Get().NewTempFolder();
    if (temp.empty())
        return false;
    archivePath = temp;
    archivePathInCache = false;  // a temporary folder until it is committed
    return true;
}

bool ArchiveStreamOperation::PrepareTempFolder()
{
    // Without a key CommitToCache succeeds at once and the archive stays in memory. The cleared
    // key also tells ArchiveStream that nothing was cached.
    cacheKey.clear();
    // The memory file system is acquired at most once per operation, however often this runs.
    if (!holdsMemoryFileSystem) {
        if (FileSystem::Get().AcquireMemoryFileSystem() == nullptr)
            return false;
        holdsMemoryFileSystem = true;
    }
    const ArchiveFileSystem* mounted = converter != nullptr ? converter->Archive() : nullptr;
    CoreString base(MemoryFileSystemPrefix);
    if (mounted != nullptr && !mounted->Nodes().empty()) {
        // Node 0's path becomes part of a folder name below, so an unsafe path must be refused
        // before it is used.
        if (!CheckNodePaths(*mounted))
            return false;
        base += mounted->Nodes()[0].path;
    } else {
        base += DefaultTempFolderName;
    }
    const CoreString folder = FileSystem::CreateUniqueFolder(base.c_str(), UniqueFolderAttempts);
    if (folder.empty())
        return false;
    archivePath = folder;
    archivePathInCache = false;
    return true;
}

// Moves the finished temporary folder into the cache as the key's entry. The information file is
// written before the move, so the entry arrives complete. On failure archivePath still names the
// temporary folder.
bool ArchiveStreamOperation::CommitToCache()
{
    if (cacheKey.empty())
        return true;
    CacheNameList names;
    names.emplace_back(ArchiveFileName);
    const uint64_t infoSize = WriteEntryInfoNow(archivePath, names);
    if (infoSize == 0) {
        Fail(ArchiveResult::CacheFailed,
             FormatString("The cache entry information of archive '%s' could not be written", name.c_str()).c_str());
        return false;
    }
    // Measured before the move, while OutputFile still points into the temporary folder: a
    // 200-byte information file and 5000 bytes of data register as 5200.
    const int64_t size = int64_t(infoSize) + int64_t(FileSystem::GetFileSize(OutputFile().c_str()));
    // The lock file is closed and deleted first, so that it neither holds up the move nor ends up
    // in the entry.
    ReleaseFolderLock(true);
    CacheFolder* folder = FileCache::Get().CurrentFolder();
    // The entry path of the empty key is the cache folder itself, made here when it is new.
    const bool haveFolder = folder != nullptr && !folder->EntryPath("", true).empty();
    const CoreString entryPath = haveFolder ? folder->EntryPath(cacheKey, false) : CoreString();
    if (entryPath.empty()) {
        Fail(ArchiveResult::CacheFailed, FormatString("The cache has no root for archive '%s'", name.c_str()).c_str());
        return false;
    }
    if (!MovePath(archivePath, entryPath)) {
        Fail(ArchiveResult::CacheFailed, FormatString("The cache entry of archive '%s' could not be moved from '%s' to "
                                                      "'%s'",
                                                      name.c_str(), archivePath.c_str(), entryPath.c_str())
                                             .c_str());
        return false;
    }
    folder->LockEntry(entryPath);
    folder->RegisterEntry(entryPath, size);
    archivePath = entryPath;
    archivePathInCache = true;
    return true;
}

// Success needs both a readable information file and a mount. False without a key or cache folder
// leaves the disk untouched; in the other failures the entry is deleted.
bool ArchiveStreamOperation::TryLoadFromCache()
{
    CacheFolder* folder = nullptr;
    CoreString entryPath;
    if (!FindCacheEntry(folder, entryPath))
        return false;
    CacheNameList names;
    if (ReadEntryInfo(entryPath, nullptr, &names)) {
        // One time value goes to both the information file and the folder's record, so the two
        // agree on the last use.
        const int64_t now = CacheNow();
        WriteEntryInfo(entryPath, names, now);
        folder->TouchEntry(entryPath, now);
        // NeedsConversion counts as a failure here too, because a cached archive is expected to
        // mount directly.
        if (MountFromFile(PathJoin(entryPath, ArchiveFileName), 0) == Mounted) {
            folder->LockEntry(entryPath);
            archivePath = entryPath;
            archivePathInCache = true;
            return true;
        }
    }
    // An entry that does not mount is of no use: it goes.
    if (FileSystem::Exists(entryPath.c_str()))
        FileCache::DeleteBelowRoot(entryPath);
    return false;
}

// The value is kept as well as passed on, so a priority set before the first piece reaches the
// converter that Feed makes later.
void ArchiveStreamOperation::SetPriority(int32_t value)
{
    priority = value;
    if (converter != nullptr)
        converter->SetThreadPriority(value);
}

// While converting, the size comes from the arriving archive's header; once mounted, from the
// header of the mounted one. It is 0 while neither exists.
uint64_t ArchiveStreamOperation::ArchiveSize() const
{
    const ArchiveFileSystem* mounted = archive != nullptr ? archive : converter != nullptr ? converter->Archive() : nullptr;
    return mounted != nullptr ? mounted->Header().archiveSize : 0;
}

// With the conversion at 0.6 and the operation's progress at 0.2 this gives 0.3 + 0.1 = 0.4. An
// integrated asset reports 1 whatever the shares say, which covers archives mounted without
// conversion.
float ArchiveStreamOperation::Progress() const
{
    if (assetId != 0)
        return 1.0f;
    return ConversionWeight * conversionProgress + TransferWeight * GetProgress();
}

// ===== File ======================================================================================

ArchiveFileOperation::ArchiveFileOperation(std::string_view path, uint64_t offset, bool check)
    : ArchiveStreamOperation(path, {}, check, false), sourcePath(path), sourceOffset(offset)
{
}

ArchiveFileOperation* ArchiveFileOperation::Create(std::string_view path, uint64_t offset, uint32_t crc, bool check)
{
    ArchiveFileOperation* operation = Made(AsyncOperation::Create<ArchiveFileOperation>(path, offset, check));
    operation->SetExpectedCrc(crc);
    return operation;
}

bool ArchiveFileOperation::ConvertFromFile()
{
    FileHandle source;
    if (!source.OpenPath(sourcePath.c_str(), FileOpenMode::Read, 0) || !source.Seek(sourceOffset, FileSeekBegin))
        return false;
    const uint64_t size = source.GetSize();
    // At least 1, so that an empty file still gives a valid buffer, and at most 1 MiB: a
    // 300000-byte file is read in one piece of that size, a 5000000-byte file in pieces of
    // 1048576.
    const uint64_t pieceSize = std::max<uint64_t>(1, std::min(size, MaximumPieceSize));
    DynamicArray<uint8_t> piece(LabelTempThread);
    if (!piece.Resize(static_cast<uint32_t>(pieceSize)))
        return false;
    threaded = false;
    while (true) {
        uint64_t read = 0;
        if (!source.Read(pieceSize, piece.Data(), read) || read == 0)
            break;
        if (!Feed(piece.Data(), read))
            return false;
    }
    return Finalize();
}

// Tries the direct mount first. Only an archive that needs conversion goes on to a second job.
void ArchiveFileOperation::MountJob(void* userData)
{
    auto* operation = static_cast<ArchiveFileOperation*>(userData);
    if (operation->ResultCode() == ArchiveResult::None &&
        operation->MountFromFile(operation->sourcePath, operation->sourceOffset) == NeedsConversion) {
        BackgroundObjectWorker::Get().Schedule(&ConvertJob, operation);
        // ConvertJob completes the operation in this case; completing here as well would drop the
        // completion reference twice.
        return;
    }
    operation->Complete();
}

void ArchiveFileOperation::ConvertJob(void* userData)
{
    auto* operation = static_cast<ArchiveFileOperation*>(userData);
    // Checked again because a Cancel may have come in while the job was queued.
    if (operation->ResultCode() == ArchiveResult::None)
        operation->ConvertFromFile();
    // Completes after a failure as well, so that the error is reported and the reference dropped.
    operation->Complete();
}

void ArchiveFileOperation::StartAsync() { BackgroundObjectWorker::Get().Schedule(&MountJob, this); }

// Runs everything in the calling thread, which must be the main thread because the integration
// happens here.
void ArchiveFileOperation::RunSync()
{
    if (ResultCode() == ArchiveResult::None && MountFromFile(sourcePath, sourceOffset) == NeedsConversion)
        ConvertFromFile();
    CompleteOnMainThread();
    // Nothing was queued: the operation is done here.
    CompleteImmediately();
    // Drops the completion reference, as Complete does in the asynchronous case; the creator's own
    // reference keeps the operation alive.
    Release();
}

// ===== Memory ====================================================================================

ArchiveMemoryOperation::ArchiveMemoryOperation(bool check) : ArchiveStreamOperation(MemorySourceName, {}, check, true)
{
}

ArchiveMemoryOperation* ArchiveMemoryOperation::Create(uint32_t crc, bool check)
{
    ArchiveMemoryOperation* operation = Made(AsyncOperation::Create<ArchiveMemoryOperation>(check));
    operation->SetExpectedCrc(crc);
    return operation;
}

void ArchiveMemoryOperation::FinalizeJob(void* userData)
{
    auto* operation = static_cast<ArchiveMemoryOperation*>(userData);
    if (operation->ResultCode() == ArchiveResult::None)
        operation->Finalize();
    operation->Complete();
}

// The bytes are fed in the calling thread; only the finishing is left to the worker. A refused
// feed completes at once, so its error is still reported.
void ArchiveMemoryOperation::StartAsync(const void* data, uint64_t length)
{
    if (Feed(data, length))
        BackgroundObjectWorker::Get().Schedule(&FinalizeJob, this);
    else
        Complete();
}

// A failed feed skips Finalize but still completes, which logs the error and drops the completion
// reference.
void ArchiveMemoryOperation::RunSync(const void* data, uint64_t length)
{
    if (Feed(data, length))
        Finalize();
    CompleteOnMainThread();
    CompleteImmediately();
    Release();
}

// ===== Cache =====================================================================================

ArchiveCacheOperation::ArchiveCacheOperation(std::string_view address, std::string_view key, bool check)
    : ArchiveStreamOperation(address, key, check, true)
{
}

ArchiveCacheOperation* ArchiveCacheOperation::Create(std::string_view address, const Hash128& version, uint32_t crc,
                                                     bool check)
{
    // The same naming as ArchiveStream uses for its key, so an archive downloaded with the same
    // address and hash is found again.
    const CoreString key = CacheFolder::EntryName(address, version);
    ArchiveCacheOperation* operation = Made(AsyncOperation::Create<ArchiveCacheOperation>(address, key, check));
    operation->SetExpectedCrc(crc);
    return operation;
}

// A cancelled operation skips the lookup, which also leaves the cache entry and its time of use
// untouched, but it still completes.
void ArchiveCacheOperation::LoadJob(void* userData)
{
    auto* operation = static_cast<ArchiveCacheOperation*>(userData);
    if (operation->ResultCode() == ArchiveResult::None)
        operation->TryLoadFromCache();
    operation->Complete();
}

void ArchiveCacheOperation::Start() { BackgroundObjectWorker::Get().Schedule(&LoadJob, this); }
