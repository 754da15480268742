/*
 * Sizes and frees the index buffer; Allocate drops the old buffer first.
 */
#include "render/camera/visible_index_list.h"

#include "core/memory/memory_manager.h"

bool VisibleIndexList::Allocate(int32_t newCapacity)
{
    Free();
    if (newCapacity <= 0)
        return true;
    data = static_cast<int32_t*>(
        MemAlloc(size_t(newCapacity) * sizeof(int32_t), 16, LabelTempShared, AllocOptionAllowFailure));
    if (data == nullptr)
        return false;
    // Set only once the memory is held, so a failed allocation leaves capacity 0.
    capacity = newCapacity;
    return true;
}

void VisibleIndexList::Free()
{
    if (data != nullptr)
        MemFree(data, LabelTempShared);
    data = nullptr;
    size = 0;
    capacity = 0;
}
