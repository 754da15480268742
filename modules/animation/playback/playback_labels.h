#pragma once
// The memory label of the playback graph's records (the system, graphs, nodes, port-list
// blocks, handle records and request blocks), by number until core/memory/memory_label.h
// names it.

#include "core/memory/memory_label.h"

namespace PlaybackLabels {
constexpr MemoryLabel Records = MemoryLabelFromNumber(83);
}  // namespace PlaybackLabels
