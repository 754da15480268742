#pragma once
// The archive manager as the object model sees it (the unreferenced-object collection): the
// files library fills the record when its archive manager starts; tests fill it with a
// fake. Without one, no archive holds anything.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct AssetArchiveManagerSlots {
    // Appends the instance ids of every object the loaded archives hold (their preload
    // lists), under the manager's reader lock.
    void (*CollectHeldObjects)(DynamicArray<int32_t>& out) = nullptr;
};

AssetArchiveManagerSlots& GetAssetArchiveManagerSlots();
