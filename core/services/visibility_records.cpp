#include "core/services/visibility_records.h"

#include <new>

#include "core/base/bit_words.h"
#include "core/memory/memory_manager.h"

namespace Visibility {

namespace {

// The records hold pointers: on 64-bit they sit at the next 8-byte boundary, where 4-byte
// pointers needed only 4.
template <typename T>
T* AlignUp(void* address)
{
    constexpr uintptr_t alignment = alignof(T);
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<T*>((value + alignment - 1) & ~(alignment - 1));
}

}  // namespace

IndexList* IndexList::Init(void* memory, int32_t* data, int32_t capacity, int32_t count)
{
    IndexList* list = new (AlignUp<IndexList>(memory)) IndexList;
    list->data = data;
    list->capacity = capacity;
    list->count = count;
    return list;
}

IndexList* IndexList::AtAligned(void* address)
{
    return address == nullptr ? nullptr : AlignUp<IndexList>(address);
}

GateStateBits* GateStateBits::Create(int32_t gateCount)
{
    if (gateCount < 0)
        return nullptr;
    const size_t wordCount = WordsForBits(static_cast<uint32_t>(gateCount));
    // The record and its words are one block, so one free under the same label returns both.
    const size_t bytes = sizeof(GateStateBits) + (wordCount == 0 ? 1 : wordCount) * sizeof(uint32_t);
    void* memory = MemAlloc(bytes, 16, LabelVisibilityRuntime, AllocOptionAllowFailure);
    if (memory == nullptr)
        return nullptr;
    GateStateBits* gates = new (memory) GateStateBits;
    gates->gateCount = gateCount;
    uint32_t* words = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + sizeof(GateStateBits));
    gates->bits.Init(words, wordCount * sizeof(uint32_t), true);
    return gates;
}

void GateStateBits::Free(GateStateBits* gates)
{
    if (gates == nullptr)
        return;
    gates->~GateStateBits();
    MemFree(gates, LabelVisibilityRuntime);
}

VisibilityContext* VisibilityContext::Init(void* memory, IndexList* objectList, OcclusionBuffer* outputBuffer)
{
    VisibilityContext* context = new (AlignUp<VisibilityContext>(memory)) VisibilityContext;
    context->objectList = objectList;
    context->outputBuffer = outputBuffer;
    return context;
}

}  // namespace Visibility
