#pragma once
// BlockCacheWriter: the byte cursor through which serialized streams are written. It owns
// no storage: it fills a WriteCacheProvider (not owned; it must outlive the writer),
// keeping exactly one block locked, and moves to the next block as soon as a block is
// exactly full, so a write that ends on a block boundary already locks the following block.
//
// The stream transfers write inside the locked block without a call: to write n bytes they
// test cursor + n < blockEnd (strictly less), store and advance; otherwise they call Write.
//
// The writer makes no checks: a store that cannot grow fails in its own LockBlock or
// SetLength, and Complete passes SetLength's verdict on.
//
// Calling order: Init, writes and aligns, Complete; nothing after Complete but Init. One
// thread at a time.

#include <cstdint>

#include "files/cache/cache_providers.h"

class BlockCacheWriter {
public:
    // Locks block 0 and puts the cursor at its start.
    void Init(WriteCacheProvider* target);
    // Writes n bytes, n at most one block size.
    void Write(const void* data, uint32_t n);
    // Writes n bytes of any size.
    void WriteLarge(const void* data, uint32_t n);
    // Pads with zero bytes to a multiple of 4 counted from the start of the stream (block
    // sizes are multiples of 4).
    void AlignWithZeros();
    // The absolute position: block size * block index + (cursor - block start).
    uint32_t Position() const;
    // Unlocks the block and sets the store's length to the position reached.
    bool Complete();

    // Fields in the stream contract's order; the transfers' inline path uses cursor and
    // blockEnd directly.
    uint8_t* cursor = nullptr;
    uint8_t* blockStart = nullptr;
    uint8_t* blockEnd = nullptr;
    uint32_t blockIndex = 0;
    WriteCacheProvider* provider = nullptr;
};
