/*
 * Hands out short-lived blocks to several threads by bumping an atomic offset in the current
 * fixed-size block, without a lock on the usual path. A span carries a 12-byte header in front of
 * the user pointer, and freeing reads it to find the block or fallback allocation to give back to.
 * Freeing only lowers the block's live count; its bytes are reused as a whole once that count is 0
 * and the block becomes current again. When no block can serve, requests go to the fallback label.
 * The mutex guards changes of the current block and growth of the table, while per-frame counts
 * feed a warning about blocks that live too long.
 */
#include "core/memory/shared_linear_allocator.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/memory_report.h"
#include "core/memory/pass_through_block.h"
#include "core/text/format_string.h"

namespace {
// Three 32-bit words directly before the user pointer: the requested size, the location, and the
// check word with the frame slot in its top four bits.
constexpr uint32_t HeaderSize = 12;
// In the location word, bits 0 to 7 hold the block index, bit 8 marks a fallback span, and the
// bits from 9 up hold the distance from span start to user pointer.
constexpr uint32_t FromFallbackBit = 1u << 8;
constexpr uint32_t DistanceShift = 9;
// The distance field has 23 bits; larger alignments cannot be recorded.
constexpr size_t LargestAlignment = size_t(1) << 22;

uint32_t* HeaderWords(const void* user) { return reinterpret_cast<uint32_t*>(const_cast<void*>(user)) - 3; }
}  // namespace

SharedLinearAllocator::SharedLinearAllocator(uint32_t size, int32_t maxBlocks, const char* name, bool passThroughSpans)
    : AllocatorBase(name),
      blockTable(nullptr),
      currentBlockIndex(-1),
      blockCount(0),
      fallbackCount(0),
      blockSize(size),
      maxBlockCount(maxBlocks),
      frameIndex(0),
      frameLiveCounts{},
      passThrough(passThroughSpans)
{
    blockTable = static_cast<BlockRecord*>(SystemAlloc(sizeof(BlockRecord) * maxBlockCount));
    if (blockTable == nullptr)
        return;  // every request then takes its span from label 3
    // All records are constructed up front and the table never moves, so other threads can index
    // it without the mutex.
    for (int32_t index = 0; index < maxBlockCount; ++index)
        new (&blockTable[index]) BlockRecord{nullptr, {0}, {0}};
    MutexLock lock(mutex);
    // No block is current yet, so -1 excludes none. If the first block cannot be reserved, the
    // current index stays -1 and requests use the fallback.
    FindOrAddBlock(-1);
}

SharedLinearAllocator::~SharedLinearAllocator()
{
    if (passThrough) {
        MutexLock lock(passThroughMutex);
        for (const auto& [user, size] : passThroughSpans) {
            // Fallback spans came from MemAlloc, so they must not go to FreePassThroughBlock.
            if ((HeaderWords(reinterpret_cast<void*>(user))[1] & FromFallbackBit) == 0)
                FreePassThroughBlock(reinterpret_cast<void*>(user), HeaderSize);
        }
        passThroughSpans.clear();
    }
    MutexLock lock(mutex);
    if (blockTable == nullptr)
        return;
    const int32_t count = blockCount.load(std::memory_order_relaxed);
    // Only records below blockCount have a base to return.
    for (int32_t index = 0; index < count; ++index)
        SystemFree(blockTable[index].base, blockSize);
    for (int32_t index = 0; index < maxBlockCount; ++index)
        blockTable[index].~BlockRecord();
    SystemFree(blockTable, sizeof(BlockRecord) * maxBlockCount);
    blockTable = nullptr;
}

void* SharedLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < alignof(uint32_t))
        alignment = alignof(uint32_t);
    if (alignment > LargestAlignment)
        return nullptr;
    // Room for the header and the worst alignment padding. With size 100 and alignment 16 the span
    // is 127 bytes; from a start at 0x1000 the user pointer is 0x1010, the header lies at 0x1004,
    // and the user bytes end 116 bytes into the span.
    const uint64_t span = uint64_t(size) + alignment + (HeaderSize - 1);

    int32_t blockIndex = -1;
    // A span of a whole block or more skips the blocks, since moving on to another block could not
    // help it.
    char* spanStart = span < blockSize ? ClaimSpan(span, blockIndex) : nullptr;
    char* user;
    uint32_t location;
    if (spanStart != nullptr) {
        if (passThrough) {
            user = static_cast<char*>(AllocatePassThroughBlock(HeaderSize, size, alignment));
            if (user == nullptr) {
                // Only the live count is taken back; the claimed bytes stay used until the block
                // is reset.
                blockTable[blockIndex].liveCount.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
        } else {
            user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(spanStart) + alignment + (HeaderSize - 1)) &
                                           ~(uintptr_t(alignment) - 1));
        }
        location = static_cast<uint32_t>(blockIndex);
    } else {
        // Raised before the allocation and lowered after the free, because Contains asks the
        // fallback allocator only while this count is at least 1.
        fallbackCount.fetch_add(1, std::memory_order_relaxed);
        spanStart = static_cast<char*>(MemAlloc(span, 16, LabelTempFallback, 0));
        if (spanStart == nullptr) {
            fallbackCount.fetch_sub(1, std::memory_order_relaxed);
            return nullptr;
        }
        user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(spanStart) + alignment + (HeaderSize - 1)) &
                                       ~(uintptr_t(alignment) - 1));
        // A distance of 16 gives 256 + 16 * 512 = 8448. Deallocate needs the distance to get back
        // from the user pointer to the address MemAlloc returned.
        location = FromFallbackBit | (static_cast<uint32_t>(user - spanStart) << DistanceShift);
    }
    // A pass-through block does not lie in its claimed span, so it has no distance to record; it
    // is freed by its user pointer.
    if (!passThrough && (location & FromFallbackBit) == 0)
        location |= static_cast<uint32_t>(user - spanStart) << DistanceShift;

    const uint32_t frame = frameIndex.load(std::memory_order_relaxed);
    uint32_t* header = HeaderWords(user);
    header[0] = static_cast<uint32_t>(size);
    header[1] = location;
    // The slot is stored with the block so that a free in a later frame lowers the count that this
    // allocation raised.
    header[2] = LiveCheckWord | (frame << 28);
    frameLiveCounts[frame].fetch_add(1, std::memory_order_relaxed);

    if (passThrough) {
        MutexLock lock(passThroughMutex);
        try {
            passThroughSpans.emplace(reinterpret_cast<uintptr_t>(user), size);
        } catch (const std::bad_alloc&) {
            // Without its record the block could not be freed; give it back at once.
            header[2] = FreedCheckWord;
            frameLiveCounts[frame].fetch_sub(1, std::memory_order_relaxed);
            if ((location & FromFallbackBit) != 0) {
                MemFree(spanStart, LabelTempFallback);
                fallbackCount.fetch_sub(1, std::memory_order_relaxed);
            } else {
                FreePassThroughBlock(user, HeaderSize);
                blockTable[blockIndex].liveCount.fetch_sub(1, std::memory_order_acq_rel);
            }
            return nullptr;
        }
    }
    return user;
}

// Claims bytes from the current block, retrying whenever another thread changes it. On success the
// caller owns one live count on blockIndex; on null it owns none and blockIndex is untouched.
char* SharedLinearAllocator::ClaimSpan(uint64_t span, int32_t& blockIndex)
{
    for (;;) {
        const int32_t index = currentBlockIndex.load(std::memory_order_acquire);
        if (index < 0)
            return nullptr;
        BlockRecord& record = blockTable[index];
        // The live count rises before the claim, so a block in use is never reset.
        record.liveCount.fetch_add(1, std::memory_order_acq_rel);
        // A block that stopped being current between the index read and the
        // raised count may be reset under us; claim only from the block that is current now.
        if (currentBlockIndex.load(std::memory_order_acquire) != index) {
            record.liveCount.fetch_sub(1, std::memory_order_acq_rel);
            continue;
        }
        const uint64_t used = record.bytesUsed.fetch_add(span, std::memory_order_acq_rel);
        // A failed claim is not subtracted, so bytesUsed may pass the block size. With 65536-byte
        // blocks and 65500 used, a span of 127 leaves 65627, and later claims fail too until the
        // block is reset.
        if (used + span <= blockSize) {
            blockIndex = index;
            return record.base + used;
        }
        record.liveCount.fetch_sub(1, std::memory_order_acq_rel);
        MutexLock lock(mutex);
        // Checked again under the mutex: if another thread has already switched blocks, the loop
        // simply tries the new one. Otherwise, with no block to switch to, the index becomes -1
        // and requests fall back until Deallocate revives a block.
        if (currentBlockIndex.load(std::memory_order_acquire) == index && !FindOrAddBlock(index)) {
            int32_t expected = index;
            currentBlockIndex.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
            return nullptr;
        }
    }
}

// The caller holds the mutex. Reuses the first block other than current with no live spans before
// reserving a new one, and returns false at the block limit or when the system refuses.
bool SharedLinearAllocator::FindOrAddBlock(int32_t current)
{
    const int32_t count = blockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        if (index != current && blockTable[index].liveCount.load(std::memory_order_acquire) == 0) {
            MakeCurrent(index);
            return true;
        }
    }
    if (count >= maxBlockCount)
        return false;
    char* base = static_cast<char*>(SystemAlloc(blockSize));
    if (base == nullptr)
        return false;
    blockTable[count].base = base;
    blockTable[count].bytesUsed.store(0, std::memory_order_relaxed);
    blockTable[count].liveCount.store(0, std::memory_order_relaxed);
    // Published after the record is filled in, so a thread that reads the new count with acquire
    // also sees the base address.
    blockCount.store(count + 1, std::memory_order_release);
    currentBlockIndex.store(count, std::memory_order_release);
    return true;
}

void SharedLinearAllocator::MakeCurrent(int32_t index)
{
    // The offset must be reset before the index is published, or a claiming thread could still
    // find the block full.
    blockTable[index].bytesUsed.store(0, std::memory_order_release);
    currentBlockIndex.store(index, std::memory_order_release);
}

// Shrinking stays in place and keeps the recorded size: a block of 100 resized to 40 still records
// 100, so growing back to 100 does not move it, while 200 moves it and copies 100 bytes. When the
// move fails, the old block stays valid.
void* SharedLinearAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment < alignof(uint32_t))
        alignment = alignof(uint32_t);
    const size_t storedSize = HeaderWords(pointer)[0];
    if (storedSize >= size && reinterpret_cast<uintptr_t>(pointer) % alignment == 0)
        return pointer;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, storedSize < size ? storedSize : size);
    Deallocate(pointer);
    return moved;
}

void SharedLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    bool known = true;
    if (passThrough) {
        MutexLock lock(passThroughMutex);
        // The record is looked up first, so the header of a pointer unknown to pass-through mode
        // is never read.
        known = passThroughSpans.erase(reinterpret_cast<uintptr_t>(pointer)) == 1;
    }
    uint32_t* header = HeaderWords(pointer);
    if (!known || (header[2] & 0x0FFFFFFFu) != LiveCheckWord) {
        ReportMemoryProblem("A cross-thread temporary block is freed that this allocator did not give out, "
                            "or that was freed already",
                            ReportMode::Error);
        return;
    }
    const uint32_t check = header[2];
    // The changed check word makes a second free of the same block reportable; the frame slot bits
    // are kept.
    header[2] = (check & 0xF0000000u) | FreedCheckWord;
    frameLiveCounts[(check >> 28) % FrameSlots].fetch_sub(1, std::memory_order_relaxed);

    // Copied out before the memory is released, because the header goes with it and the block
    // index is still needed below.
    const uint32_t location = header[1];
    if ((location & FromFallbackBit) != 0) {
        MemFree(static_cast<char*>(pointer) - (location >> DistanceShift), LabelTempFallback);
        fallbackCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    if (passThrough)
        FreePassThroughBlock(pointer, HeaderSize);
    const int32_t index = static_cast<int32_t>(location & 0xFFu);
    // The last span leaving a block normally needs no action, as FindOrAddBlock finds the empty
    // block later. With no current block, though, ClaimSpan returns before searching, so the
    // emptied block has to be made current here.
    if (blockTable[index].liveCount.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        currentBlockIndex.load(std::memory_order_acquire) == -1) {
        MutexLock lock(mutex);
        if (currentBlockIndex.load(std::memory_order_acquire) == -1)
            MakeCurrent(index);
    }
}

bool SharedLinearAllocator::TryDeallocate(void* pointer)
{
    Deallocate(pointer);
    return true;
}

// Outside pass-through mode this accepts any address in a reserved block, whether or not a live
// span covers it.
bool SharedLinearAllocator::InBlocks(const void* pointer) const
{
    if (passThrough) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        MutexLock lock(passThroughMutex);
        auto after = passThroughSpans.upper_bound(address);
        if (after == passThroughSpans.begin())
            return false;
        const auto span = std::prev(after);
        // Finds the last span starting at or below the address. An empty span counts as one byte,
        // so its own pointer is still recognised.
        return address < span->first + (span->second == 0 ? 1 : span->second);
    }
    const char* address = static_cast<const char*>(pointer);
    const int32_t count = blockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        if (address >= blockTable[index].base && address < blockTable[index].base + blockSize)
            return true;
    }
    return false;
}

bool SharedLinearAllocator::Contains(const void* pointer) const
{
    if (InBlocks(pointer))
        return true;
    return fallbackCount.load(std::memory_order_relaxed) >= 1 &&
           MemoryManager::Get().AllocatorForLabel(LabelTempFallback)->Contains(pointer);
}

// Gives the requested size without header or padding. The pointer must be one Allocate returned,
// since the word before it is read unchecked.
size_t SharedLinearAllocator::GetPtrSize(const void* pointer) const { return HeaderWords(pointer)[0]; }

void SharedLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t next = (frameIndex.load(std::memory_order_relaxed) + 1) % FrameSlots;
    // The slots form a ring, so the next slot still holds the oldest allocations' count. It is
    // emptied before new allocations use it; with four slots, moving on from slot 3 checks and
    // clears slot 0.
    const int32_t stillAlive = frameLiveCounts[next].exchange(0, std::memory_order_acq_rel);
    if (stillAlive > 0) {
        char message[160];
        FormatToBuffer(message, sizeof(message),
                       "%d cross-thread temporary blocks allocated four frames ago are still alive", stillAlive);
        ReportMemoryProblem(message, ReportMode::Warning);
    }
    frameIndex.store(next, std::memory_order_relaxed);
    if (!cleanup)
        return;
    const int32_t count = blockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        if (blockTable[index].liveCount.load(std::memory_order_acquire) != 0) {
            ReportMemoryProblem("Cross-thread temporary blocks are still alive at teardown", ReportMode::Warning);
            return;
        }
    }
}

size_t SharedLinearAllocator::GetAllocatedMemorySize() const
{
    size_t used = 0;
    const int32_t count = blockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index) {
        if (blockTable[index].liveCount.load(std::memory_order_relaxed) != 0) {
            const uint64_t bytes = blockTable[index].bytesUsed.load(std::memory_order_relaxed);
            // Includes headers, padding and spans already freed in blocks still in use, capped
            // because failed claims push the offset past the end. Fallback spans are not included.
            used += bytes < blockSize ? bytes : blockSize;
        }
    }
    return used;
}

size_t SharedLinearAllocator::GetReservedMemorySize() const
{
    return size_t(blockCount.load(std::memory_order_acquire)) * blockSize;
}

// Sampled whenever statistics are read: label 2 keeps no per-block size total.
size_t SharedLinearAllocator::GetPeakAllocatedMemorySize() const
{
    const_cast<SharedLinearAllocator*>(this)->RaisePeak(GetAllocatedMemorySize());
    return peakBytesInUse.load(std::memory_order_relaxed);
}

// Momentary while other threads allocate, since ClaimSpan raises a live count before it knows
// whether the claim succeeds.
size_t SharedLinearAllocator::GetAllocationCount() const
{
    size_t live = size_t(fallbackCount.load(std::memory_order_relaxed));
    const int32_t count = blockCount.load(std::memory_order_acquire);
    for (int32_t index = 0; index < count; ++index)
        live += size_t(blockTable[index].liveCount.load(std::memory_order_relaxed));
    return live;
}
