/*
 * Allocates and frees the arrays a clip set needs while it plays, all from the BlobAllocator the
 * caller passes. Create returns a zeroed skeleton whose curve maps, layout and masks are still
 * null and are filled in afterwards. Destroy walks whatever has been attached by then, and Create
 * also calls it to undo a partial allocation, so the same allocator must go to both.
 */
#include "modules/animation/controller/clip_set_runtime.h"

#include <cstring>

#include "modules/animation/runtime/value_set_ops.h"

namespace {

// Null means either a count of zero or a refused allocation, so a caller has to look at its count
// to tell the two apart.
template <class T>
T* AllocateZeroed(BlobAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* piece = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (piece != nullptr)
        std::memset(piece, 0, sizeof(T) * count);
    return static_cast<T*>(piece);
}

}  // namespace

ClipSetRuntime* ClipSetRuntime::Create(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                       BlobAllocator& allocator)
{
    auto* runtime = AllocateZeroed<ClipSetRuntime>(allocator, 1);
    if (runtime == nullptr)
        return nullptr;
    runtime->layerCount = layerCount;
    runtime->clipCount = clipCount;
    runtime->parameterCount = parameterCount;
    runtime->clips = AllocateZeroed<ClipBindingEntry>(allocator, clipCount);
    runtime->parameterMap = AllocateZeroed<int32_t>(allocator, parameterCount);
    runtime->layerMasks = AllocateZeroed<ValueSetMask*>(allocator, layerCount);
    runtime->specialValueIndex = -1;
    runtime->integerStride = ObjectTableStride;
    // A null array is a refusal only if its count is not zero: a set with 0 parameters keeps a
    // null parameterMap and still succeeds.
    const bool refused = (clipCount != 0 && runtime->clips == nullptr) ||
                         (parameterCount != 0 && runtime->parameterMap == nullptr) ||
                         (layerCount != 0 && runtime->layerMasks == nullptr);
    if (refused) {
        Destroy(runtime, allocator);
        return nullptr;
    }
    for (uint32_t index = 0; index < parameterCount; ++index)
        runtime->parameterMap[index] = -1;
    return runtime;
}

void ClipSetRuntime::Destroy(ClipSetRuntime* runtime, BlobAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    // The null test matters when Create gives up: clipCount is already set then, though clips may
    // have been refused. The entry's clip and intTable are not freed here.
    for (uint32_t index = 0; runtime->clips != nullptr && index < runtime->clipCount; ++index) {
        ClipBindingEntry& entry = runtime->clips[index];
        for (int16_t* map : {entry.positionCurve, entry.rotationCurve, entry.eulerCurve, entry.rotationOrder,
                             entry.scaleCurve, entry.floatCurve, entry.intCurve})
            allocator.Deallocate(map);
    }
    for (uint32_t layer = 0; runtime->layerMasks != nullptr && layer < runtime->layerCount; ++layer)
        ValueSets::Release(runtime->layerMasks[layer], allocator);
    // The descriptors are an allocation of their own, reached through the layout, so they go
    // first.
    if (runtime->layout != nullptr) {
        allocator.Deallocate(runtime->layout->descriptors.Data());
        allocator.Deallocate(runtime->layout);
    }
    allocator.Deallocate(runtime->layerMasks);
    allocator.Deallocate(runtime->parameterMap);
    allocator.Deallocate(runtime->clips);
    allocator.Deallocate(runtime);
}
