/*
 * Gives each request its own system block and finds it again through a map keyed by the aligned
 * address the caller received. Allocate adds the entry and FreeBlock removes it, both adjusting
 * the reserved bytes and the statistics under the mutex. Reallocate is built from Allocate and
 * TryDeallocate, while Deallocate passes pointers unknown to the map on to the manager.
 */
#include "core/memory/system_heap_allocator.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/memory_report.h"

SystemHeapAllocator::SystemHeapAllocator(const char* name) : AllocatorBase(name) {}

SystemHeapAllocator::~SystemHeapAllocator()
{
    MutexLock lock(mutex);
    while (!blocks.empty())
        FreeBlock(blocks.begin());
}

void* SystemHeapAllocator::Allocate(size_t size, size_t alignment)
{
    // Stored as 1 so that the block contains its own start address, which FindBlockHolding tests
    // with address < start + size.
    if (size == 0)
        size = 1;
    if (alignment < SystemHeapAlignment)
        alignment = SystemHeapAlignment;
    // System blocks are 16-byte aligned; a larger alignment needs the difference as slack.
    const size_t rawSize = size + (alignment - SystemHeapAlignment);
    // The sum wraps around for a size near the top of size_t.
    if (rawSize < size)
        return nullptr;
    void* raw = SystemAlloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    // Example: size 100 with alignment 64 takes 148 bytes. If raw ends in 0x10, user lies 48 bytes
    // further on and its 100 bytes end exactly at the end of the raw block.
    const uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(uintptr_t(alignment) - 1);

    MutexLock lock(mutex);
    try {
        blocks.emplace(user, BlockRecord{raw, size, rawSize});
    } catch (const std::bad_alloc&) {
        // The map node comes from the system heap too and may be refused. Without an entry the
        // block could not be found again, so it goes back.
        SystemFree(raw, rawSize);
        return nullptr;
    }
    bytesReserved.fetch_add(rawSize, std::memory_order_relaxed);
    RecordAllocation(size, rawSize - size);
    return reinterpret_cast<void*>(user);
}

void* SystemHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0) {
        Deallocate(pointer);
        return nullptr;
    }
    size_t oldSize;
    {
        MutexLock lock(mutex);
        const auto block = blocks.find(reinterpret_cast<uintptr_t>(pointer));
        if (block == blocks.end())
            return nullptr;
        oldSize = block->second.size;
    }
    // The block is only ever freed by its owner, so it stays valid while it is copied.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    TryDeallocate(pointer);
    return moved;
}

void SystemHeapAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr || TryDeallocate(pointer))
        return;
    if (Contains(pointer)) {
        // Inside one of our blocks but not its start: handing it on would come back here.
        ReportMemoryProblem("Freeing a pointer that is not the start of a block; it is ignored",
                            ReportMode::ErrorAlt);
        return;
    }
    MemoryManager::Get().DeallocateThroughOwner(pointer);
}

bool SystemHeapAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    MutexLock lock(mutex);
    const auto block = blocks.find(reinterpret_cast<uintptr_t>(pointer));
    if (block == blocks.end())
        return false;
    FreeBlock(block);
    return true;
}

bool SystemHeapAllocator::Contains(const void* pointer) const
{
    MutexLock lock(mutex);
    return FindBlockHolding(reinterpret_cast<uintptr_t>(pointer)) != blocks.end();
}

size_t SystemHeapAllocator::GetPtrSize(const void* pointer) const
{
    MutexLock lock(mutex);
    const auto block = blocks.find(reinterpret_cast<uintptr_t>(pointer));
    return block == blocks.end() ? 0 : block->second.size;
}

SystemHeapAllocator::BlockMap::const_iterator SystemHeapAllocator::FindBlockHolding(uintptr_t address) const
{
    // upper_bound gives the first block starting after the address, so the one before it is the
    // only candidate. With 32 bytes at 0x1000, 0x101f is inside and 0x1020 is not; alignment slack
    // does not count.
    auto after = blocks.upper_bound(address);
    if (after == blocks.begin())
        return blocks.end();
    const auto block = std::prev(after);
    return address < block->first + block->second.size ? block : blocks.end();
}

void SystemHeapAllocator::FreeBlock(BlockMap::iterator block)
{
    // Copied first because erase destroys the map node, while the raw pointer and the sizes are
    // still needed. The caller holds the mutex.
    const BlockRecord record = block->second;
    blocks.erase(block);
    bytesReserved.fetch_sub(record.rawSize, std::memory_order_relaxed);
    RecordDeallocation(record.size, record.rawSize - record.size);
    SystemFree(record.raw, record.rawSize);
}
