#pragma once
// What the archive manager asks of a pending archive asset load operation (the runtime's
// ArchiveAssetLoadOperation implements it): whether its loading is done, and its two id
// lists. The manager reads the lists under its reader lock while the operation is
// registered; the operation unregisters itself before its lists go.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class ArchivePendingOperation {
public:
    virtual bool IsDone() const = 0;
    virtual const DynamicArray<int32_t>& IdsToLoad() const = 0;
    virtual const DynamicArray<int32_t>& IdsAlreadyLoaded() const = 0;

protected:
    ~ArchivePendingOperation() = default;
};
