#pragma once
// Memory labels of the object store.

#include "core/memory/memory_label.h"

// The store's id remapper, object files, the explicit-location set and the store's standard
// containers.
constexpr MemoryLabel LabelObjectStoreContainers = 37;
// The store object itself.
constexpr MemoryLabel LabelObjectStore = 12;
// The record of a side file read whole for an object file.
constexpr MemoryLabel LabelSideFileRecord = 54;
