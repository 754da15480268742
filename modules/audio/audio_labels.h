#pragma once
// The memory labels of the audio module's records and of the memory the audio engine layer
// allocates (by its memory type), by number until core/memory/memory_label.h names them.

#include "core/memory/memory_label.h"

namespace AudioLabels {
constexpr MemoryLabel Plain = MemoryLabelFromNumber(8);
constexpr MemoryLabel Module = MemoryLabelFromNumber(26);
constexpr MemoryLabel Library = MemoryLabelFromNumber(30);
constexpr MemoryLabel LibraryNormal = MemoryLabelFromNumber(31);
constexpr MemoryLabel LibraryDecode = MemoryLabelFromNumber(32);
constexpr MemoryLabel LibrarySecondary = MemoryLabelFromNumber(33);
}  // namespace AudioLabels
