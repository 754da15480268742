#pragma once
// The asynchronous archive operations: a block archive brought into the engine without
// blocking the main thread, from a file at an offset (ArchiveFileOperation), from bytes in
// memory (ArchiveMemoryOperation), from a download fed piece by piece
// (ArchiveStreamOperation) or from the local file cache (ArchiveCacheOperation). The
// operation mounts the archive (converting it first when its blocks are streamed or its
// directory is not known yet), verifies an expected CRC, and on the main thread opens the
// archive's serialized files in the object store and turns it into a registered
// AssetArchive.
//
// The CRC-32 is an integrity check against damaged data only, not an authentication of the
// content; the transport's security is the web module's business.
//
// Threads: the heavy steps run as jobs of the background object worker (and the converter's
// own thread); Complete hands the operation to the background-job worker, whose main-thread
// step runs Integrate. The result code and error text are written under the operation's
// mutex; the first failure code wins and later ones are ignored.
//
// Ownership: made with two references (the creator holds both: its own and the completion
// reference that Complete, or the synchronous variants, drop).
//
// Paths taken from the archive's directory (node paths) must be relative and non-empty,
// without "..", "." or empty segments and without back slashes; otherwise the operation fails
// with code UnusableArchive naming the archive, and nothing is deleted. A temporary archive
// folder is deleted at destruction only when it lies inside the memory file system or the
// cache's temporary folder.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "files/archive/archive_stream_converter.h"
#include "files/assets/archive_request.h"
#include "files/file_handle.h"
#include "runtime/async_operation.h"

class ArchiveFileSystem;
class AssetArchive;
class CacheFolder;

// The result codes of an archive operation.
namespace ArchiveResult {
constexpr int32_t None = 0;
constexpr int32_t Cancelled = 1;         // later steps are skipped; never reported
constexpr int32_t CrcMismatch = 2;
constexpr int32_t CacheFailed = 3;       // the cache entry or its files cannot be prepared or committed
constexpr int32_t NoSerializedFile = 4;  // found while converting
constexpr int32_t UnusableArchive = 5;   // no serialized file could be mounted (or a node path is unsafe)
constexpr int32_t OpenFailed = 6;        // a serialized file does not open, or its classes differ
constexpr int32_t AlreadyLoaded = 7;
constexpr int32_t Reserved = 8;
constexpr int32_t ConversionFailed = 9;
}  // namespace ArchiveResult

class ArchiveOperation : public AsyncOperation, public ArchiveRequest {
public:
    // The kind an archive operation answers as a request: its result is the asset's id.
    static constexpr int32_t RequestKind = 1;
    // MountFromFile's answers.
    static constexpr int32_t Mounted = 0;
    static constexpr int32_t MountFailed = -1;
    static constexpr int32_t NeedsConversion = 1;
    // The uncompressed data is read in pieces of this many bytes for the CRC.
    static constexpr uint64_t CrcPieceSize = 0x8000;
    // The archive file inside an output folder.
    static constexpr const char* ArchiveFileName = "__data";

    ~ArchiveOperation() override;

    // The first code wins; text empty: the code's message naming the source.
    void Fail(int32_t code, std::string_view text = {});
    int32_t ResultCode() const { return resultCode.load(); }
    CoreString GetError();
    // Reports the error unless the code is None or Cancelled.
    void LogError();
    bool IsDone() const override;
    void Finish() override;
    int32_t Kind() const override { return RequestKind; }
    int32_t ResultInstanceId() const override { return assetId; }
    void Cancel() { Fail(ArchiveResult::Cancelled); }

    int32_t MountFromFile(std::string_view path, uint64_t offset);
    bool VerifyCrc();
    // Main thread: opens the serialized files and creates and registers the asset.
    bool Integrate();
    // Hands the operation to the background-job worker and drops the completion reference.
    void Complete();
    // The main-thread completion: Integrate, then LogError when it fails; runs once.
    void CompleteOnMainThread();

    bool IntegrateStep(int32_t budgetMs) override;
    CoreString Describe() const override;

    int32_t AssetId() const { return assetId; }
    const CoreString& ArchivePath() const { return archivePath; }
    const CoreString& Name() const { return name; }
    ArchiveFileSystem* Archive() const { return archive; }
    void SetExpectedCrc(uint32_t crc) { expectedCrc = crc; }
    // Whether the integration still checks the serialized files' classes against the engine's;
    // once turned off (before the integration reads it), archives of other builds open too.
    bool ChecksClasses() const { return typeCheck.load(); }
    void SkipClassChecks() { typeCheck.store(false); }

    // ArchiveMountPrefix + companion of node 0 + each serialized node's path.
    static std::vector<CoreString> SerializedFilePaths(const ArchiveFileSystem& archive);
    // The node-path rule above.
    static bool IsSafeNodePath(std::string_view path);
    static bool HasSerializedFile(const ArchiveFileSystem& mounted);

protected:
    ArchiveOperation(std::string_view sourceName, bool typeCheck);
    void DestroyArchive();
    // Every node path is safe; otherwise fails with UnusableArchive.
    bool CheckNodePaths(const ArchiveFileSystem& mounted);
    bool CreateAsset(const std::vector<CoreString>& files);

    CoreString archivePath;
    bool archivePathInCache = false;
    bool holdsMemoryFileSystem = false;
    ArchiveFileSystem* archive = nullptr;
    int32_t assetId = 0;
    uint32_t expectedCrc = 0;
    std::atomic<int32_t> resultCode{ArchiveResult::None};
    Mutex errorMutex;
    CoreString errorText;
    CoreString name;
    // Read by the main-thread integration; a script may clear it from its own thread.
    std::atomic<bool> typeCheck{false};
    std::atomic<bool> completed{false};
};

// Converting arriving bytes into an archive file of an output folder (a cache entry when
// the operation has a cache key, else a temporary folder in memory).
class ArchiveStreamOperation : public ArchiveOperation, public ArchiveConverterReceiver {
public:
    // The output's LZ4 block size in bytes.
    static constexpr uint32_t OutputBlockSize = 131072;
    // The name of a temporary folder of an archive without nodes.
    static constexpr const char* DefaultTempFolderName = "ArchiveTempFolder";
    static constexpr int32_t UniqueFolderAttempts = 100;
    // Progress = conversion share x ConversionWeight + the operation's progress x TransferWeight.
    static constexpr float ConversionWeight = 0.5f;
    static constexpr float TransferWeight = 0.5f;

    static ArchiveStreamOperation* Create(std::string_view sourceName, std::string_view cacheKey, bool typeCheck,
                                          bool threaded = true);
    ~ArchiveStreamOperation() override;

    bool Feed(const void* data, uint64_t length);
    bool Finalize();
    bool TryLoadFromCache();
    void SetPriority(int32_t priority) override;
    int32_t GetPriority() const override { return priority; }
    uint64_t ArchiveSize() const;
    float Progress() const;

    bool OnArchiveMounted(ArchiveStreamConverter& converter, ArchiveFileSystem& mounted) override;
    bool OnDirectoryKnown(ArchiveStreamConverter& converter, ArchiveFileSystem& mounted) override;

    bool PrepareCacheFolder();
    bool PrepareTempFolder();
    bool CommitToCache();
    const CoreString& CacheKey() const { return cacheKey; }

    // Made through Create, which adds the completion reference.
    ArchiveStreamOperation(std::string_view sourceName, std::string_view key, bool typeCheck, bool threaded);

protected:
    // The current cache folder and the key's entry path in it; false without a key, a folder
    // or a path.
    bool FindCacheEntry(CacheFolder*& folder, CoreString& entryPath) const;
    bool FinishConversion();
    CoreString OutputFile() const;
    void ReleaseFolderLock(bool deleteFile);

    ArchiveStreamConverter* converter = nullptr;
    float conversionProgress = 0;
    FileHandle folderLock;
    CoreString cacheKey;
    bool threaded = true;
    int32_t priority = 2;
};

class ArchiveFileOperation : public ArchiveStreamOperation {
public:
    // File conversion reads pieces of at most this many bytes.
    static constexpr uint64_t MaximumPieceSize = 0x100000;

    static ArchiveFileOperation* Create(std::string_view path, uint64_t offset, uint32_t crc, bool typeCheck);
    void StartAsync();
    void RunSync();

    ArchiveFileOperation(std::string_view path, uint64_t offset, bool typeCheck);

private:
    bool ConvertFromFile();
    static void MountJob(void* operation);
    static void ConvertJob(void* operation);

    CoreString sourcePath;
    uint64_t sourceOffset = 0;
};

class ArchiveMemoryOperation : public ArchiveStreamOperation {
public:
    static constexpr const char* MemorySourceName = "memory";

    static ArchiveMemoryOperation* Create(uint32_t crc, bool typeCheck);
    void StartAsync(const void* data, uint64_t length);
    void RunSync(const void* data, uint64_t length);

    explicit ArchiveMemoryOperation(bool typeCheck);

private:
    static void FinalizeJob(void* operation);
};

class ArchiveCacheOperation : public ArchiveStreamOperation {
public:
    static ArchiveCacheOperation* Create(std::string_view address, const Hash128& version, uint32_t crc,
                                         bool typeCheck);
    void Start();
    // The content hash of the cached archive (16 bytes, copied).
    void SetHash(const Hash128& hash) { contentHash = hash; }
    const Hash128& ContentHash() const { return contentHash; }

    ArchiveCacheOperation(std::string_view address, std::string_view key, bool typeCheck);

private:
    static void LoadJob(void* operation);

    Hash128 contentHash;
};
