#pragma once
// ReadCacheProvider and WriteCacheProvider: the block stores behind BlockCacheReader and
// BlockCacheWriter. A store is a run of equal-size blocks addressed by absolute u32
// offsets (a stream addresses at most 4 GB); a cursor keeps one block locked at a time
// and reads or writes inside it through the pointers LockBlock gives.
//
// Contracts every implementation keeps:
// - GetBlockSize answers a non-zero multiple of 4 that stays the same for the store's
//   life (the cursors align absolute positions through block-relative offsets).
// - The pointers of a locked block stay valid until that block is unlocked.
// - A store may be shared between cursors only when it locks per block itself.

#include <cstdint>

#include "core/containers/core_string.h"

class ReadCacheProvider {
public:
    virtual ~ReadCacheProvider() = default;
    // Copies size bytes starting at the absolute offset straight into dest, bypassing the
    // blocks. The base has no direct path: it reports an error and answers false.
    virtual bool ReadDirect(void* dest, uint32_t offset, uint32_t size);
    // Makes block index readable: [start, end) are its bytes. The last block may be
    // shorter than the block size; a block at or past the end of the store gives an
    // empty range (start == end).
    virtual void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) = 0;
    // The cursor no longer uses block index.
    virtual void UnlockBlock(uint32_t index) = 0;
    virtual uint32_t GetBlockSize() = 0;
    // A name of the source for messages (the absolute path for files).
    virtual void GetName(CoreString& out) = 0;
    // The total number of bytes in the store.
    virtual uint32_t GetLength() = 0;
};

class WriteCacheProvider {
public:
    virtual ~WriteCacheProvider() = default;
    // The store's final length in bytes; called once, by BlockCacheWriter::Complete.
    // A store that cannot hold the length answers false.
    virtual bool SetLength(uint32_t length) = 0;
    // The number of bytes written so far, for owners that read a store back before it is
    // completed. The writer never calls it; the base reports an error and answers 0.
    virtual uint32_t GetLength();
    // Makes block index writable, creating it and any missing blocks before it:
    // [start, start + block size). A store that cannot grow fails here, in its own way.
    virtual void LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnlockBlock(uint32_t index) = 0;
    virtual uint32_t GetBlockSize() = 0;
};

// Copies [offset, offset + size) out of any read provider, locking each block it touches
// once; size 0 locks nothing. Bytes a block does not hold (past the store's end) are
// zeroed in dest.
void CopyFromReadProvider(ReadCacheProvider& provider, void* dest, uint32_t offset, uint32_t size);
