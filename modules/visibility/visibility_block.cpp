/*
 * Loads a visibility block from a reader or a memory range into 16-byte aligned memory, and frees
 * it again. LoadBlock reads the header first to learn the size, allocates, reads the body, then
 * has NormaliseLoadedBlock bring the words to native order before the content check runs. The
 * distance back to the allocation is kept in the word before the block, and ReleaseVisibilityBlock
 * depends on it. The remaining functions classify a header word, swap words and look up user ids
 * in a block already in native order.
 */
#include "modules/visibility/visibility_block.h"

#include "core/memory/memory_manager.h"

namespace Visibility {

namespace {

// Room for the offset word before the block and for moving the block to 16 bytes.
constexpr uint64_t AllocationSlack = 20;

void FreeAllocation(void* allocation, BlockAllocator* allocator)
{
    // The allocator must be the one used for the load, null included, because nothing in the block
    // records which one it was.
    if (allocator != nullptr)
        allocator->Free(allocation);
    else
        MemFree(allocation, LabelVisibilityRuntime);
}

// The size and version a header announces, in native order; false for a foreign magic.
bool ReadHeaderSize(const uint32_t header[3], uint64_t& size, uint32_t& version)
{
    // The magic is the high half of the first word and the version the low half: 0xD6000012 is
    // version 18. In the other byte order the same word reads 0x120000D6, so it is swapped before
    // the second test.
    if ((header[0] >> 16) == BlockMagic) {
        size = header[2];
        version = header[0] & 0xFFFFu;
        return true;
    }
    const uint32_t swapped = SwapWord(header[0]);
    if ((swapped >> 16) != BlockMagic)
        return false;
    size = SwapWord(header[2]);
    version = swapped & 0xFFFFu;
    return true;
}

uint8_t* LoadBlock(BlockReader& reader, BlockAllocator* allocator, uint64_t availableBytes)
{
    uint32_t header[3];
    if (reader.Read(header, BlockHeaderSize) != BlockHeaderSize)
        return nullptr;
    uint64_t size = 0;
    uint32_t version = 0;
    if (!ReadHeaderSize(header, size, version))
        return nullptr;
    // The size word is outside data: it must hold the header (and, for the version the runtime
    // reads, every header field) before it decides an allocation or a body read.
    if (size < BlockHeaderSize || (version == BlockVersion && size < BlockMinimumSize) || size > availableBytes)
        return nullptr;

    // The size comes from a 32-bit word, so adding the slack in 64 bits cannot wrap.
    const uint64_t allocationSize = size + AllocationSlack;
    void* allocation = allocator != nullptr
                           ? allocator->Allocate(static_cast<size_t>(allocationSize), 0)
                           : MemAlloc(static_cast<size_t>(allocationSize), 16, LabelVisibilityRuntime,
                                      AllocOptionAllowFailure);
    if (allocation == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(allocation);
    // Rounding down after adding 20 leaves a distance of 5 to 20 bytes. That is enough for the
    // 4-byte distance word, and the block still ends inside the allocation. A start of 0x1000
    // gives a block at 0x1010 and distance 16; 0x100C gives 0x1020 and distance 20.
    uint8_t* block = reinterpret_cast<uint8_t*>((start + AllocationSlack) & ~uintptr_t{15});
    const uint32_t distance = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) - start);
    std::memcpy(block - 4, &distance, sizeof(distance));
    // The header is copied as it was read, still in its own byte order, so that normalising can
    // swap header and body together.
    std::memcpy(block, header, BlockHeaderSize);

    const size_t bodySize = static_cast<size_t>(size - BlockHeaderSize);
    if (reader.Read(block + BlockHeaderSize, bodySize) != bodySize) {
        FreeAllocation(allocation, allocator);
        return nullptr;
    }
    // Normalising has to come first, because the version test and the content check read words in
    // native order.
    if (NormaliseLoadedBlock(block, static_cast<size_t>(size)) != block ||
        (BlockVersionOf(block) == BlockVersion && ReadWord(block, 0) != DeadBlockWord &&
         !CheckVisibilityBlock(block, static_cast<size_t>(size)))) {
        FreeAllocation(allocation, allocator);
        return nullptr;
    }
    return block;
}

}  // namespace

size_t MemoryBlockReader::Read(void* destination, size_t byteCount)
{
    // A request past the end delivers what is left, and the loader takes the short count as
    // failure. The cursor moves on for a null destination too, which makes it a skip.
    const size_t delivered = byteCount < remaining ? byteCount : remaining;
    if (destination != nullptr && delivered != 0)
        std::memcpy(destination, cursor, delivered);
    cursor += delivered;
    remaining -= delivered;
    return delivered;
}

uint8_t* LoadVisibilityBlock(BlockReader& reader, BlockAllocator* allocator)
{
    // A reader does not tell its length, so no limit applies here; a size word that is too large
    // shows up as refused memory or a short body.
    return LoadBlock(reader, allocator, UINT64_MAX);
}

uint8_t* LoadVisibilityBlockFromMemory(const void* bytes, size_t byteCount, BlockAllocator* allocator)
{
    MemoryBlockReader reader(bytes, byteCount);
    return LoadBlock(reader, allocator, reader.Remaining());
}

void ReleaseVisibilityBlock(uint8_t* block, BlockAllocator* allocator)
{
    if (block == nullptr)
        return;
    // Works only for pointers the loader returned, since it trusts the word stored just before the
    // block.
    uint32_t distance;
    std::memcpy(&distance, block - 4, sizeof(distance));
    FreeAllocation(block - distance, allocator);
}

BlockStatus ClassifyHeaderWord(uint32_t word)
{
    if ((word >> 16) == BlockMagic) {
        const uint32_t version = word & 0xFFFFu;
        if (version > BlockVersion)
            return BlockStatus::VersionNewer;
        if (version < BlockVersion)
            return BlockStatus::VersionOlder;
        return BlockStatus::Ok;
    }
    // Exchanging the two low bytes is enough to spot a swapped magic: 0x120000D6 has the low half
    // 0x00D6, which becomes 0xD600. The version is not judged until the words have been swapped.
    const uint32_t low = word & 0xFFFFu;
    const uint32_t exchanged = ((low & 0xFFu) << 8) | (low >> 8);
    return exchanged == BlockMagic ? BlockStatus::OtherByteOrder : BlockStatus::BadMagic;
}

BlockStatus GetBlockStatus(const uint8_t* block)
{
    if (block == nullptr)
        return BlockStatus::NullBlock;
    const BlockStatus status = ClassifyHeaderWord(ReadWord(block, 0));
    // Misalignment is reported only for a block that is otherwise Ok; a wrong version or magic
    // takes precedence.
    if (status == BlockStatus::Ok && (reinterpret_cast<uintptr_t>(block) & 15u) != 0)
        return BlockStatus::Misaligned;
    return status;
}

uint8_t* NormaliseLoadedBlock(uint8_t* block, size_t byteCount)
{
    // The block must be non-null and hold at least the header, as its first word and size word are
    // read below. The swap comes first so that both are in native order.
    if (GetBlockStatus(block) == BlockStatus::OtherByteOrder)
        SwapWords32(block, byteCount);
    const uint32_t first = ReadWord(block, 0);
    const uint32_t version = first & 0xFFFFu;
    if (first == DeadBlockWord || version == 0 || version == 1 || ReadWord(block, BlockField::Size) <= byteCount)
        return block;
    return nullptr;
}

void SwapWords32(void* words, size_t byteCount)
{
    uint8_t* bytes = static_cast<uint8_t*>(words);
    // Copying through a local word allows any alignment. One to three trailing bytes stay as they
    // are: 10 bytes means two swapped words and two bytes left alone.
    for (size_t offset = 0; offset + 4 <= byteCount; offset += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + offset, 4);
        word = SwapWord(word);
        std::memcpy(bytes + offset, &word, 4);
    }
}

uint32_t GetBlockSizeOrZero(const uint8_t* block)
{
    const uint32_t first = ReadWord(block, 0);
    return first == DeadBlockWord ? 0 : ReadWord(block, BlockField::Size);
}

int32_t BlockObjectUserId(const uint8_t* block, int32_t index)
{
    // The index is checked against the count before the table is touched, so a bad index gives -1
    // and reads nothing from it.
    if (ReadWord(block, BlockField::RemapSection) != 0 || index < 0 || index >= BlockObjectCount(block))
        return -1;
    const uint8_t* table = TableAt(block, BlockField::ObjectUserIds);
    return table == nullptr ? -1 : ReadInt(table, uint64_t(index) * 4);
}

int32_t BlockGateUserId(const uint8_t* block, int32_t index)
{
    // Unlike object ids, gate ids do not depend on the remap section.
    if (index < 0 || index >= BlockGateCount(block))
        return -1;
    const uint8_t* table = TableAt(block, BlockField::GateUserIds);
    return table == nullptr ? -1 : ReadInt(table, uint64_t(index) * 4);
}

}  // namespace Visibility
