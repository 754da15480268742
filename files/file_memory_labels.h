#pragma once
// Memory labels of the file system.

#include "core/memory/memory_label.h"

constexpr MemoryLabel LabelFileSystem = 54;  // the manager, its handlers and its mount list
