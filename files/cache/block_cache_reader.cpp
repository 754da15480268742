#include "files/cache/block_cache_reader.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

// The error mode of faults in stored data; no context object.
constexpr uint32_t RangeErrorMode = 0x8011;
constexpr const char* RangeErrorLeadIn = "Reading '";
constexpr const char* RangeErrorClosing = "' went outside its data; the file is corrupt or truncated";
constexpr const char* BlockErrorClosing = "' failed: a block of its data could not be read";

}  // namespace

void BlockCacheReader::Construct()
{
    cursor = nullptr;
    blockStart = nullptr;
    blockEnd = nullptr;
    provider = nullptr;
    blockIndex = NoBlock;
    blockSize = 0;
    rangeStart = 0;
    rangeEnd = 0;
    errorFlag = 0;
    for (WholeFileBuffer*& sideFile : sideFiles)
        sideFile = nullptr;
}

void BlockCacheReader::Init(ReadCacheProvider* source, uint32_t offset, uint32_t size)
{
    provider = source;
    blockSize = provider->GetBlockSize();
    rangeStart = offset;
    rangeEnd = uint64_t(offset) + size;

    blockIndex = offset / blockSize;
    LockCurrentBlock();
    // Only this first block is clipped to the range; blocks locked later keep the
    // provider's end.
    const uint64_t blockBase = uint64_t(blockIndex) * blockSize;
    const uint64_t rangeInBlock = rangeEnd - blockBase;
    if (rangeInBlock < uint64_t(blockEnd - blockStart))
        blockEnd = blockStart + rangeInBlock;
    // Set before the seek so the position is defined even when the error flag, kept from
    // an earlier range, stops the seek.
    cursor = blockStart + (offset - blockBase);
    SeekTo(offset);
    if (errorFlag != 0)
        blockEnd = blockStart;
}

void BlockCacheReader::CheckRange(uint64_t position, uint64_t n)
{
    if (errorFlag != 0)
        return;
    // 64-bit ends: a 32-bit position + n could wrap and pass.
    const uint64_t end = position + n;
    const bool failures[] = {end > provider->GetLength(), end > rangeEnd, position < rangeStart};
    for (bool failed : failures) {
        if (!failed)
            continue;
        CoreString name;
        provider->GetName(name);
        ReportAt(FormatString("%s%s%s", RangeErrorLeadIn, name.c_str(), RangeErrorClosing).c_str(), RangeErrorMode);
        errorFlag = 1;
    }
    // An empty block sends the transfers' inline reads to Read, which yields zeros: the
    // error state holds for every read, not only for the out-of-line ones.
    if (errorFlag != 0)
        blockEnd = blockStart;
}

void BlockCacheReader::LockCurrentBlock()
{
    provider->LockBlock(blockIndex, blockStart, blockEnd);
    // A block inside the store that comes back empty could not be read: the same report
    // and error state as a range fault, so the object being read sees the failure.
    if (blockStart != blockEnd || uint64_t(blockIndex) * blockSize >= provider->GetLength() || errorFlag != 0)
        return;
    CoreString name;
    provider->GetName(name);
    ReportAt(FormatString("%s%s%s", RangeErrorLeadIn, name.c_str(), BlockErrorClosing).c_str(), RangeErrorMode);
    errorFlag = 1;
}

void BlockCacheReader::SeekTo(uint64_t position)
{
    CheckRange(position, 0);
    if (errorFlag != 0)
        return;
    // The check bounds the position by the provider's u32 length.
    const uint32_t index = uint32_t(position / blockSize);
    if (index != blockIndex) {
        if (blockIndex != NoBlock)
            provider->UnlockBlock(blockIndex);
        blockIndex = index;
        LockCurrentBlock();
    }
    cursor = blockStart + (position - uint64_t(blockIndex) * blockSize);
}

void BlockCacheReader::Seek(uint32_t position) { SeekTo(position); }

void BlockCacheReader::CopyFromBlock(uint8_t* dest, uint64_t position, uint64_t n) const
{
    const uint64_t blockBase = uint64_t(blockIndex) * blockSize;
    const uint64_t low = std::max(position, blockBase);
    const uint64_t high = std::min(position + n, blockBase + uint64_t(blockEnd - blockStart));
    if (low < high)
        std::memcpy(dest + (low - position), blockStart + (low - blockBase), high - low);
}

void BlockCacheReader::Read(void* dest, uint32_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint64_t position = Position();
    CheckRange(position, n);
    if (errorFlag != 0) {
        if (n != 0)
            std::memset(out, 0, n);
        return;
    }
    SeekTo(position);
    CopyFromBlock(out, position, n);
    if (errorFlag == 0 && cursor <= blockEnd && n <= uint64_t(blockEnd - cursor)) {
        cursor += n;
        return;
    }
    // The read crosses into the next block (n is at most one block size): lock the block
    // that holds its end, which leaves the cursor just after the read.
    SeekTo(position + n);
    CopyFromBlock(out, position, n);
    // A block that failed to load fails the whole read.
    if (errorFlag != 0 && n != 0)
        std::memset(out, 0, n);
}

void BlockCacheReader::ReadLarge(void* dest, uint32_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (cursor <= blockEnd && n <= uint64_t(blockEnd - cursor)) {
        if (n != 0)
            std::memcpy(out, cursor, n);
        cursor += n;
        return;
    }
    uint64_t position = Position();
    CheckRange(position, n);
    if (errorFlag != 0) {
        std::memset(out, 0, n);
        return;
    }
    // The head, up to the next block boundary, from the block that holds it.
    const uint32_t inBlock = uint32_t(position % blockSize);
    if (inBlock != 0) {
        const uint32_t head = std::min(blockSize - inBlock, n);
        Read(out, head);
        out += head;
        n -= head;
        position += head;
    }
    // Whole blocks straight from the provider; the cursor then points past the locked
    // block and encodes the new position.
    const uint64_t limit = std::min<uint64_t>(provider->GetLength(), position + n);
    const uint32_t wholeBlocks = uint32_t((limit - position) / blockSize);
    if (wholeBlocks > 0) {
        const uint32_t size = wholeBlocks * blockSize;
        // A provider without a direct read gives zeros, never stale bytes.
        if (!provider->ReadDirect(out, uint32_t(position), size))
            std::memset(out, 0, size);
        cursor += size;
        out += size;
        n -= size;
    }
    while (n > 0) {
        const uint32_t piece = std::min(blockSize, n);
        Read(out, piece);
        out += piece;
        n -= piece;
    }
}

void BlockCacheReader::Skip(uint32_t n)
{
    if (cursor <= blockEnd && n <= uint64_t(blockEnd - cursor)) {
        cursor += n;
        return;
    }
    SeekTo(Position() + n);
}

void BlockCacheReader::Align()
{
    // In the error state the position stays where the error happened.
    if (errorFlag != 0)
        return;
    const uint64_t inBlock = uint64_t(cursor - blockStart);
    const uint64_t padding = ((inBlock + 3) & ~uint64_t(3)) - inBlock;
    if (padding == 0)
        return;
    // The padding is stored data like any other: padding that passes the store's length or
    // the range end is a range fault, and the position stays before it. Inside the locked
    // block it needs no check, as for the transfers' inline reads.
    if (cursor > blockEnd || padding > uint64_t(blockEnd - cursor)) {
        CheckRange(Position(), padding);
        if (errorFlag != 0)
            return;
    }
    cursor += padding;
}

uint32_t BlockCacheReader::End()
{
    const uint64_t position = Position();
    CheckRange(position, 0);
    if (blockIndex != NoBlock)
        provider->UnlockBlock(blockIndex);
    blockIndex = NoBlock;
    return uint32_t(position);
}

void BlockCacheReader::SetSideFiles(WholeFileBuffer* first, WholeFileBuffer* second, WholeFileBuffer* third)
{
    sideFiles[0] = first;
    sideFiles[1] = second;
    sideFiles[2] = third;
}
