#pragma once
// ArchiveStream: a block archive that arrives piece by piece from a download, decoded (and,
// with the cache flag, committed to the local file cache) by an ArchiveStreamOperation while
// the transfer runs.
//
// Threads: the download's worker feeds it (SetPriority may come from any thread); Wait may be
// called from any thread, and only the main thread turns the finished archive into its asset
// there. A Wait elsewhere returns once the final piece is decoded, and the main thread's
// background-job step integrates the asset later.
//
// Ownership: the stream holds both references of its operation; the completion reference
// goes with the completion after the final piece, the other with the stream.
//
// The operations are virtual so that a download can be tested with a stand-in; a stand-in
// derives through the protected constructor, which makes no operation.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/hash/hash128.h"

class ArchiveStreamOperation;

class ArchiveStream {
public:
    // The cache key is CacheFolder::EntryName(url, contentHash) when cacheFlag is set; no
    // cache key keeps the archive in memory. A non-zero crc is checked once decoded.
    ArchiveStream(const char* url, const Hash128& contentHash, uint32_t crc, bool cacheFlag);
    virtual ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // 0 to 4, for the decoding thread.
    virtual void SetPriority(int32_t priority);
    // Pieces fed before Start are refused (they fail the stream).
    virtual void Start();
    // Decodes the bytes; with final, finishes the archive and hands it to its completion.
    // After a failure further pieces are ignored.
    virtual void Feed(const void* data, uint64_t size, bool final);
    // Waits while a final piece is being decoded on another thread; then, on the main
    // thread, integrates the asset of a finished archive. The caller makes sure no final
    // piece is still to come (the download's worker has ended).
    virtual void Wait();
    virtual bool Failed() const;
    virtual CoreString ErrorText() const;
    // The archive's size from its header, 0 before the header arrived.
    virtual uint64_t ExpectedSize() const;
    // The decoded archive was committed to the local file cache.
    virtual bool IsCachedToDisk() const;
    // The instance id of the asset archive, 0 until it is integrated.
    virtual int32_t ArchiveObjectId() const;

protected:
    ArchiveStream() = default;

private:
    ArchiveStreamOperation* operation = nullptr;
    Mutex finishLock;  // guards the final feed against a concurrent Wait
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    bool completed = false;  // the completion reference was handed on
};
