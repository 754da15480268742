/*
 * Spreads a byte stream over the provider's blocks by copying into the locked block at cursor and
 * changing blocks when the position reaches a boundary. WriteLarge cuts big inputs into pieces
 * that Write can take, and AlignWithZeros hands a zero to Write when storing it would fill the
 * block. Init must run first, since the other methods use the provider and the block it sets.
 */
#include "files/cache/block_cache_writer.h"

#include <algorithm>
#include <cstring>

void BlockCacheWriter::Init(WriteCacheProvider* target)
{
    provider = target;
    blockIndex = 0;
    provider->LockBlock(0, blockStart, blockEnd);
    cursor = blockStart;
}

void BlockCacheWriter::Write(const void* data, uint32_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const uint64_t blockSize = provider->GetBlockSize();
    const uint64_t room = cursor < blockEnd ? uint64_t(blockEnd - cursor) : 0;
    const uint64_t fitting = std::min<uint64_t>(room, n);
    if (fitting != 0)
        std::memcpy(cursor, in, fitting);

    // Taken before the lock below replaces blockStart. With 256-byte blocks, 10 bytes at position
    // 250 put 6 here, end at 260 and leave 4 for block 1.
    const uint64_t position = uint64_t(blockIndex) * blockSize + uint64_t(cursor - blockStart);
    const uint64_t end = position + n;
    const uint32_t target = uint32_t(end / blockSize);
    if (target != blockIndex) {
        provider->UnlockBlock(blockIndex);
        blockIndex = target;
        provider->LockBlock(target, blockStart, blockEnd);
        // The rest of the data that falls inside the new block.
        const uint64_t blockBase = uint64_t(target) * blockSize;
        const uint64_t low = std::max(position + fitting, blockBase);
        const uint64_t high = std::min(end, blockBase + uint64_t(blockEnd - blockStart));
        if (low < high)
            std::memcpy(blockStart + (low - blockBase), in + (low - position), high - low);
    }
    cursor = blockStart + (end - uint64_t(blockIndex) * blockSize);
}

void BlockCacheWriter::WriteLarge(const void* data, uint32_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Strictly less: input that exactly fills the block goes to Write, which locks the next one.
    if (cursor < blockEnd && n < uint64_t(blockEnd - cursor)) {
        if (n != 0)
            std::memcpy(cursor, in, n);
        cursor += n;
        return;
    }
    const uint32_t blockSize = provider->GetBlockSize();
    while (n > 0) {
        const uint32_t piece = std::min(blockSize, n);
        Write(in, piece);
        in += piece;
        n -= piece;
    }
}

void BlockCacheWriter::AlignWithZeros()
{
    // Offset 5 gives 3 bytes of padding, offset 8 gives none.
    const uint32_t pad = uint32_t(-uint64_t(cursor - blockStart)) & 3u;
    const uint8_t zero = 0;
    for (uint32_t i = 0; i < pad; ++i) {
        if (cursor + 1 < blockEnd)
            *cursor++ = 0;
        else
            Write(&zero, 1);
    }
}

uint32_t BlockCacheWriter::Position() const
{
    return uint32_t(uint64_t(provider->GetBlockSize()) * blockIndex + uint64_t(cursor - blockStart));
}

bool BlockCacheWriter::Complete()
{
    // Position only subtracts pointers, so it still works after the unlock.
    provider->UnlockBlock(blockIndex);
    return provider->SetLength(Position());
}
