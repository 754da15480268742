#pragma once
// FileReadCache: the read provider that serves one file in fixed-size blocks read by the
// file read thread, with one block of read-ahead. Object files read every object through
// one (7168-byte blocks).
//
// Two slots hold blocks; requests 0 and 1 fill slots 0 and 1 and request 2 serves direct
// reads. Locking block i makes sure the other slot holds or loads block i + 1, so a
// cursor moving forward block by block finds each next block requested already.
//
// Threads: one cursor on one thread drives the cache; the file read thread fills the
// buffers. A request's fields are written only while it is not queued, and a buffer is
// read only after its request was waited for. The file read thread must outlive the
// cache; a cache built while there is none reports it and serves length 0.
//
// Failures: a file of 4 GiB or more is refused (report naming it, length 0), since block
// offsets are 32-bit. A block whose read fails locks as an empty range, which the cursor
// reports and turns into its error state. A direct read past the end is reported and
// only the bytes inside the file are read; the rest of the destination is zeroed.

#include <cstdint>

#include "core/base/auto_reset_event.h"
#include "files/cache/cache_providers.h"
#include "files/file_read_thread.h"

class FileReadCache final : public ReadCacheProvider {
public:
    static constexpr uint32_t ObjectFileBlockSize = 7168;
    static constexpr uint32_t NoBlock = 0xFFFFFFFF;

    // Resolves the path through the file-system manager and takes the file's length once.
    FileReadCache(const char* path, uint32_t blockSize);
    ~FileReadCache() override;
    FileReadCache(const FileReadCache&) = delete;
    FileReadCache& operator=(const FileReadCache&) = delete;

    bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override;
    void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) override;
    void UnlockBlock(uint32_t index) override;
    uint32_t GetBlockSize() override { return blockSize; }
    void GetName(CoreString& out) override { out = path; }
    uint32_t GetLength() override { return length; }

private:
    struct Slot {
        uint8_t* buffer = nullptr;  // blockSize bytes, label 54, 16-byte aligned
        uint32_t blockIndex = NoBlock;
        uint32_t locked = 0;
    };

    uint32_t AcquireSlot(uint32_t index);
    bool RequestBlock(uint32_t index, uint32_t slot);
    bool IsQueued(FileReadRequest& request);

    FileReadThread* reader = nullptr;  // null: no thread existed, nothing is read
    CoreString path;
    uint32_t blockSize;
    uint32_t length = 0;
    Slot slots[2];
    AutoResetEvent events[3];
    FileReadRequest requests[3];
};
