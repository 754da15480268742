#pragma once
// A BlobAllocator over the memory manager under one label: the animation nodes' own buffers
// (Label25) and the per-evaluation temporaries (LabelTempThread, LabelTempShared). A refused
// allocation answers null; every piece goes back under the same label.

#include <cstddef>

#include "core/memory/memory_label.h"
#include "core/memory/memory_manager.h"
#include "serialize/blob/offset_ptr.h"

class LabelledBlobAllocator final : public BlobAllocator {
public:
    explicit LabelledBlobAllocator(MemoryLabel label) : label(label) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        return MemAlloc(size, alignment < 16 ? 16u : uint32_t(alignment), label, AllocOptionAllowFailure);
    }
    void Deallocate(void* piece) override
    {
        if (piece != nullptr)
            MemFree(piece, label);
    }
    MemoryLabel GetLabel() const { return label; }

private:
    MemoryLabel label;
};
