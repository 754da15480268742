#include "core/memory/pass_through_block.h"

#include <cstdint>
#include <cstring>

#include "core/memory/system_heap.h"

namespace {
struct SystemRecord {
    void* raw;
    size_t rawSize;
};

uintptr_t AlignUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) & ~(uintptr_t(alignment) - 1); }
}  // namespace

void* AllocatePassThroughBlock(size_t headerSize, size_t size, size_t alignment)
{
    const size_t lead = sizeof(SystemRecord) + headerSize;
    // System blocks are 16-byte aligned: up to 16 the lead rounds exactly; beyond, the
    // difference is slack.
    const size_t leadAligned = AlignUp(lead, alignment <= SystemHeapAlignment ? alignment : SystemHeapAlignment);
    const size_t rawSize = leadAligned + size + (alignment > SystemHeapAlignment ? alignment - SystemHeapAlignment : 0);
    void* raw = SystemAlloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    const uintptr_t user = AlignUp(reinterpret_cast<uintptr_t>(raw) + lead, alignment);
    const SystemRecord record{raw, rawSize};
    // The record may sit at any 4-byte boundary in front of the header; copy, never cast.
    std::memcpy(reinterpret_cast<char*>(user) - lead, &record, sizeof(record));
    return reinterpret_cast<void*>(user);
}

void FreePassThroughBlock(void* user, size_t headerSize)
{
    SystemRecord record;
    std::memcpy(&record, static_cast<char*>(user) - headerSize - sizeof(SystemRecord), sizeof(record));
    SystemFree(record.raw, record.rawSize);
}
