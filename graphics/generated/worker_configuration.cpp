/*
 * Fills a generator configuration block: Build zeroes it, marks the active worker slots and writes
 * the level word.
 */
#include "graphics/generated/worker_configuration.h"

#include <cstring>

namespace WorkerConfiguration {

uint32_t WorkerCount(int32_t processorCount)
{
    // Half the processors, at least one: 8 gives 4, 3 gives 1, and 0 or less gives 1.
    const int32_t processors = processorCount > 1 ? processorCount : 1;
    return processors / 2 > 1 ? uint32_t(processors / 2) : 1u;
}

uint32_t LevelWord(int32_t level, bool foreground)
{
    switch (level) {
    case 0: return 0x8000000u;
    case 1: return 0x10000000u;
    case 2: return 0x20000000u;
    case 3: return 0u;
    // Only levels outside 0 to 3 depend on foreground.
    default: return foreground ? 0x8000000u : 1u;
    }
}

void Build(uint8_t (&block)[GeneratorLayout::ConfigBytes], int32_t threadMode, int32_t processorCount, int32_t level,
           bool foreground)
{
    std::memset(block, 0, sizeof(block));
    const uint32_t workers = WorkerCount(processorCount);
    for (uint32_t slot = 0; slot < GeneratorLayout::ConfigSlotCount; ++slot) {
        // Mode 2 activates as many leading slots as there are workers, mode 1 slot 0 alone, and
        // other modes leave every slot active.
        bool active = true;
        if (threadMode == 2)
            active = slot < workers;
        else if (threadMode == 1)
            active = slot == 0;
        block[GeneratorLayout::ConfigSlots + slot] = active ? GeneratorLayout::WorkerSlotActive : GeneratorLayout::WorkerSlotIdle;
    }
    const uint32_t word = LevelWord(level, foreground);
    std::memcpy(block + GeneratorLayout::ConfigLevel, &word, 4);
}

}  // namespace WorkerConfiguration
