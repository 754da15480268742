#pragma once
// The memory label of the analytics records, queues and stores.

#include "core/memory/memory_label.h"

constexpr MemoryLabel AnalyticsMemoryLabel = LabelCoreRecords;
