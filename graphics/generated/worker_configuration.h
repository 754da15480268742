#pragma once
// The generator configuration block the job manager gives a package instance: worker slots by
// the thread mode and the processor count, and the level word of the package's foreground or
// background level (GeneratorLayout::Config*).
//
// Worker count W = max(1, max(1, processors) / 2). Thread mode 2: W active slots; mode 1: the
// first slot only; any other mode: all 32. Level words: 0 -> 0x8000000, 1 -> 0x10000000,
// 2 -> 0x20000000, 3 -> 0; any other level 0x8000000 in the foreground and 1 in the background.
//
// Pure; any thread.

#include <cstdint>

#include "platform/generator/generator_library.h"

namespace WorkerConfiguration {

uint32_t WorkerCount(int32_t processorCount);
uint32_t LevelWord(int32_t level, bool foreground);
void Build(uint8_t (&block)[GeneratorLayout::ConfigBytes], int32_t threadMode, int32_t processorCount, int32_t level,
           bool foreground);

}  // namespace WorkerConfiguration
