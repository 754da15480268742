#pragma once
// CachedArchiveDownload: a download request of an archive by URL that the local file cache can
// serve. It is a WebRequestBase of kind HoldsArchiveKind whose work is done either by a web
// transfer (a WebRequestBase, normally a WebRequest) or by a load from the cache (an
// ArchiveCacheOperation); it holds one reference on each it has. Its bytes are never offered:
// the data and size operations refuse.
//
// Switching (Update, which the done query runs): a cache load first; a miss downloads into
// the cache and then loads from it; a download whose archive stream fails is made once more
// without the cache; a response that is no archive completes as a plain download. Any other
// failure is final, with its error text.
//
// Status (what scripts and the engine poll while it runs): progress, secondary progress, the
// error text, priority, waiting for completion. Progress is 1 once the request is done, even
// when it ended in failure, 1 once the download went to the cache, and 1 as soon as the cache
// has supplied the result.
//
// Threads: the operations run on the caller's thread (normally the main thread); the transfer
// works on its own worker and writes its error text there, so GetError copies the texts under
// the base lock. The other getters read single words.

#include <cstdint>

#include "modules/web/web_request_base.h"

class ArchiveCacheOperation;

class CachedArchiveDownload final : public WebRequestBase {
public:
    static constexpr const char* UnsupportedMessage = "The data of an archive download cannot be read directly";
    static constexpr const char* FailureFormat = "The archive download failed: %s";
    static constexpr const char* DownloadingFormat = "Downloading the archive '%s'";
    static constexpr const char* LoadingFromCacheFormat = "The archive '%s' is in the cache and loads from there";
    // The pause between two polls of WaitForCompletion, in seconds.
    static constexpr double WaitPollSeconds = 0.005;

    // Takes over one reference on each of download and cacheLoad (either may be null); the
    // cache load is given the content hash. Returns one reference.
    static CachedArchiveDownload* Create(const char* url, const Hash128& contentHash, uint32_t crc,
                                         WebRequestBase* download, ArchiveCacheOperation* cacheLoad);
    // The usual start: a load from the cache when the file cache is enabled, else a download
    // without caching.
    static CachedArchiveDownload* Start(const char* url, const Hash128& contentHash, uint32_t crc);

    // ---- Switching -----------------------------------------------------------------------
    // One step of the switching; true once the object is done (with its archive ready, a plain
    // download's result, or an error).
    bool Update();
    // Releases the current download and starts a new one with the cache flag.
    void StartDownload(bool withCache);
    // Waits, then the archive: the download's, or the cache load's (which counts as taken);
    // null for a plain download or a failure.
    AssetArchive* GetArchive();
    // The download was streamed into the cache and the cache load started.
    bool StreamedToCache() const { return streamedToCache != 0; }

    // ---- Status --------------------------------------------------------------------------
    int32_t GetPriority() const { return Priority(); }
    // Stores the value and passes it to the cache load and the transfer.
    void SetPriority(int32_t value) override;
    const char* GetAddress() const { return url; }
    float GetProgress() const;
    float GetSecondaryProgress() const;
    // Own error text when one is stored, else the transfer's, else empty.
    CoreString GetError() override;
    // An error is reported (mode 1) and answers false; otherwise the transfer's answer, or true
    // without a transfer.
    bool CheckSucceeded() override;
    // Polls until done: pumps the transfer, gives the background-job worker its budget while a
    // cache load exists, and sleeps. The final done answer.
    bool WaitForCompletion();
    // The cache load has finished without failure and named its result.
    bool CacheSupplied() const;

    // ---- Operations ----------------------------------------------------------------------
    // The four operations that an archive download does not support: one report each, and 0.
    const uint8_t* WaitForData() override;
    const uint8_t* Data() const override;
    uint64_t WaitForSize() override;
    uint64_t Size() const override;
    double SecondsRemaining() const override;
    void Lock() override { lock.Lock(); }
    void Unlock() override { lock.Unlock(); }
    // Aborts the transfer and, when the cache load's archive was never taken, waits for the
    // load and unloads what it produced; the request is done from then on.
    void Abort() override;
    // Update's answer: the switching advances on every done query.
    bool IsDone() const override;
    float DownloadProgress() const override { return GetProgress(); }
    float UploadProgress() const override { return GetSecondaryProgress(); }
    const char* Url() const override { return url; }
    CoreString ResponseHeaders() override;
    void Wait() override { WaitForCompletion(); }
    int32_t Kind() const override { return HoldsArchiveKind; }
    AssetArchive* HeldArchive() const override;

    WebRequestBase* Download() const { return download; }
    ArchiveCacheOperation* CacheLoad() const { return cacheLoad; }

private:
    CachedArchiveDownload(const char* url, const Hash128& contentHash, uint32_t crc);
    ~CachedArchiveDownload() override;
    // Releases the address copy, the cache load and the transfer, then frees the object.
    void Destroy() override;
    void ReportUnsupported() const;
    // Stores the text as the error and ends the object.
    void FailWith(const CoreString& text);
    void StartCacheLoad();
    // Runs the background jobs and sleeps until the cache load is done.
    void WaitForCacheLoad();

    char* url = nullptr;
    uint8_t finished = 0;  // a final state by error or abort
    uint8_t streamedToCache = 0;
    uint8_t archiveTaken = 0;
    WebRequestBase* download = nullptr;
    ArchiveCacheOperation* cacheLoad = nullptr;
};
