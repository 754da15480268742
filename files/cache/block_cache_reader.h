#pragma once
// BlockCacheReader: the byte cursor through which serialized streams are read. It owns no
// storage: it walks a ReadCacheProvider (not owned; it must outlive the reader), keeping
// exactly one block locked, and may read only inside its range [range start, range end).
//
// The stream transfers read inside the locked block without a call: to read n bytes they
// test cursor + n <= blockEnd, copy from the cursor and advance it; otherwise they call
// Read. That inline path makes no range check; the first block's end is clipped to the
// range at Init so it cannot pass the range there, and every out-of-line operation checks.
//
// Positions are absolute offsets in the store: blockIndex * blockSize + (cursor -
// blockStart). The cursor may point past blockEnd (after ReadLarge or Align); the formula
// still holds and every slow path re-derives the position from it and re-locks the block
// that holds it.
//
// A read, skip or seek that reaches past the store's length or the range end, or starts
// before the range start, is reported (mode 0x8011, naming the provider) and puts the
// reader in its error state; so does a block inside the store that the provider hands
// out empty (its read failed) for the rest of its life: reads yield zeros, seeks and aligns
// do not move, End still unlocks and returns the position where the error happened.
//
// Calling order: Construct (the constructor does it), Init, reads, skips, seeks and aligns,
// End; after End only Init again. One thread at a time.

#include <cstdint>

#include "files/cache/cache_providers.h"

struct WholeFileBuffer;

class BlockCacheReader {
public:
    static constexpr uint32_t NoBlock = 0xFFFFFFFF;
    static constexpr int32_t SideFileCount = 3;

    BlockCacheReader() { Construct(); }

    // No provider, no block, error flag clear, side-file slots null.
    void Construct();
    // Binds to the provider and the range [offset, offset + size) and seeks to offset.
    // The error flag is kept; only Construct clears it.
    void Init(ReadCacheProvider* provider, uint32_t offset, uint32_t size);
    // Copies n bytes, n at most one block size.
    void Read(void* dest, uint32_t n);
    // Copies n bytes of any size; whole blocks go through the provider's direct read.
    void ReadLarge(void* dest, uint32_t n);
    void Skip(uint32_t n);
    void Seek(uint32_t position);
    // Rounds the position up to a multiple of 4 of the store (block sizes are multiples of
    // 4), without switching blocks: the next read does that. Padding past the range end or
    // the store's length is a range fault.
    void Align();
    // Checks the position reached, unlocks the block and answers the position; callers
    // compare it with the expected end of the object to detect over- and under-reads.
    uint32_t End();
    void SetSideFiles(WholeFileBuffer* first, WholeFileBuffer* second, WholeFileBuffer* third);

    // The absolute position in the store.
    uint64_t Position() const
    {
        return uint64_t(blockIndex) * blockSize + uint64_t(cursor - blockStart);
    }
    bool HasError() const { return errorFlag != 0; }

    // Fields in the stream contract's order; the transfers' inline path reads cursor and
    // blockEnd directly.
    const uint8_t* cursor;
    const uint8_t* blockStart;
    const uint8_t* blockEnd;  // one past the last readable byte of the locked block
    ReadCacheProvider* provider;
    uint32_t blockIndex;      // NoBlock when none is locked
    uint32_t blockSize;       // copied from the provider at Init
    uint32_t rangeStart;
    // 64-bit so that offset + size cannot wrap; every end is compared in 64 bits.
    uint64_t rangeEnd;
    uint8_t errorFlag;
    // Filled by the owner (object files: the buffers of the file's side files) so that
    // transfers of external data can reach them; null otherwise. Not owned.
    WholeFileBuffer* sideFiles[SideFileCount];

private:
    void CheckRange(uint64_t position, uint64_t n);
    // Locks blockIndex; an empty block inside the store is a failed read, reported once
    // and turned into the error state.
    void LockCurrentBlock();
    void SeekTo(uint64_t position);
    // Copies the part of the absolute range [position, position + n) that lies inside the
    // locked block to the matching place in dest.
    void CopyFromBlock(uint8_t* dest, uint64_t position, uint64_t n) const;
};
