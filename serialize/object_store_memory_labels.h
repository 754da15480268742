#pragma once
// Memory labels of the object store.

#include "core/memory/memory_label.h"

// The store's id remapper, object files, the explicit-location set and the store's standard
// containers.
constexpr MemoryLabel LabelObjectStoreContainers = 37;
