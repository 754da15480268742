#pragma once
// WebRequestBase: what every download request of the engine answers, whatever carries it
// (the core WebRequest, and the cached archive download): its data and size, progress, the
// error text, the response headers, the archive stream fed from its bytes, and the
// reference count.
//
// Ownership: made with one reference; AddRef and Release count atomically and the release
// that reaches 0, on any thread, destroys the request (its destructor waits for its worker).
// Dispose with deferred set moves the abort and the destruction onto a job thread.
//
// Locks: the base lock guards the error text only. A derived request's buffer lock may be
// held while the base lock is taken, never the other way round.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "files/assets/archive_request.h"

class ArchiveStream;

class WebRequestBase : public ArchiveRequest {
public:
    static constexpr int32_t DefaultPriority = 2;
    // The kind a core request answers; a cached archive download answers HoldsArchiveKind.
    static constexpr int32_t CoreRequestKind = 0;
    // Between a failed archive stream's text and the URL in the error text (six characters).
    static constexpr const char* StreamErrorSeparator = " from ";

    WebRequestBase(const WebRequestBase&) = delete;
    WebRequestBase& operator=(const WebRequestBase&) = delete;

    void AddRef();
    // Drops one reference; the last one destroys the request.
    void Release();
    int32_t ReferenceCount() const { return refCount.load(); }
    // deferred false: Release at once. deferred true: a job of the main job queue aborts the
    // request and releases it, so that waiting for its worker happens on the job thread
    // (without a main job queue both run on the caller).
    static void Dispose(WebRequestBase* request, bool deferred);

    // ---- Operations, in their order ---------------------------------------------------
    // The received bytes after the request ended.
    virtual const uint8_t* WaitForData() = 0;
    // The buffer now: stable only between Lock and Unlock.
    virtual const uint8_t* Data() const = 0;
    virtual uint64_t WaitForSize() = 0;
    virtual uint64_t Size() const = 0;
    // 0 once done; NoEstimate before the first estimate.
    virtual double SecondsRemaining() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Abort() = 0;
    bool IsDone() const override = 0;
    virtual float DownloadProgress() const = 0;
    virtual float UploadProgress() const = 0;
    // The stored error text; when none is stored and the archive stream failed, that
    // failure (stream text, separator, URL) becomes the stored text. Empty: no error.
    virtual CoreString GetError();
    void SetError(const char* text);
    virtual const char* Url() const = 0;
    virtual CoreString ResponseHeaders() = 0;
    virtual bool CheckSucceeded() = 0;
    virtual void Wait() = 0;
    int32_t Kind() const override { return CoreRequestKind; }
    ArchiveStream* GetArchiveStream() const { return archiveStream.load(std::memory_order_acquire); }
    // The stream's answer when there is a stream, else the cache flag.
    virtual bool IsCachedToDisk() const;
    virtual void SetPriority(int32_t priority) = 0;

    // ---- As an archive request --------------------------------------------------------
    // Waits for the request (and integrates its archive on the main thread).
    void Finish() override { Wait(); }
    // The result object stored for the request, else the archive object of the archive
    // stream; 0 without either.
    int32_t ResultInstanceId() const override;
    // The engine object made from the request's data (an archive a script opened from it).
    void SetResultObject(int32_t instanceId) { resultObject.store(instanceId); }

    bool CacheFlag() const { return cacheFlag; }
    const Hash128& ContentHash() const { return contentHash; }
    uint32_t Crc() const { return crc; }
    int32_t Priority() const { return priority.load(); }

protected:
    WebRequestBase(bool cacheFlag, const Hash128& contentHash, uint32_t crc);
    // Deletes the archive stream.
    ~WebRequestBase() override;
    // The last release: destroys the object and frees its memory.
    virtual void Destroy() = 0;
    // Replaces the error text only while it still equals expected.
    void ReplaceError(const CoreString& expected, const char* replacement);

    std::atomic<ArchiveStream*> archiveStream{nullptr};  // owned (Label54)
    bool streamChecked = false;
    uint64_t bytesFedToStream = 0;
    CoreString errorText;
    Mutex lock;
    bool cacheFlag = false;
    Hash128 contentHash;
    uint32_t crc = 0;
    std::atomic<int32_t> priority{DefaultPriority};
    CoreString responseHeaderText;  // guarded by the derived request's buffer lock
    std::atomic<int32_t> refCount{1};
    std::atomic<int32_t> resultObject{0};
};
