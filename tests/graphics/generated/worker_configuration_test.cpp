// Worker configurations: active slots by thread mode and processors, and level words.

#include "graphics/generated/worker_configuration.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts the active slots and fails the test on a slot byte that is neither active nor idle, so a
// stray value can't pass as idle.
uint32_t ActiveSlots(const uint8_t (&block)[GeneratorLayout::ConfigBytes])
{
    uint32_t active = 0;
    for (uint32_t slot = 0; slot < GeneratorLayout::ConfigSlotCount; ++slot) {
        const uint8_t value = block[GeneratorLayout::ConfigSlots + slot];
        EXPECT_TRUE(value == GeneratorLayout::WorkerSlotActive || value == GeneratorLayout::WorkerSlotIdle);
        active += value == GeneratorLayout::WorkerSlotActive ? 1 : 0;
    }
    return active;
}

TEST(WorkerConfigurationTest, SlotsFollowTheThreadModeAndTheProcessors)
{
    struct Case {
        int32_t mode, processors;
        uint32_t active;
    };
    // Mode 2 expects half the processors, rounded down but at least one: 15 gives 7, and 0 gives
    // 1. Mode 1 expects one slot despite 8 processors, and modes 0 and 3 expect 32.
    const Case cases[] = {{2, 1, 1}, {2, 2, 1}, {2, 8, 4}, {2, 0, 1}, {2, 15, 7}, {1, 8, 1}, {0, 8, 32}, {3, 2, 32}};
    for (const Case& c : cases) {
        uint8_t block[GeneratorLayout::ConfigBytes];
        WorkerConfiguration::Build(block, c.mode, c.processors, 0, true);
        EXPECT_EQ(ActiveSlots(block), c.active) << "mode " << c.mode << ", " << c.processors << " processors";
        // The count alone can't tell which slot is active; in mode 1 it must be the first.
        if (c.mode == 1) {
            EXPECT_EQ(block[GeneratorLayout::ConfigSlots], GeneratorLayout::WorkerSlotActive);
        }
    }
}

TEST(WorkerConfigurationTest, LevelsMapToTheirWords)
{
    struct Case {
        int32_t level;
        bool foreground;
        uint32_t word;
    };
    // Level 4 is the one tried both ways: in the foreground it shares level 0's word, in the
    // background it gives 1, as does -1.
    const Case cases[] = {{0, true, 0x8000000}, {1, true, 0x10000000}, {2, false, 0x20000000}, {3, true, 0},
                          {4, true, 0x8000000}, {4, false, 1},         {-1, false, 1}};
    for (const Case& c : cases) {
        uint8_t block[GeneratorLayout::ConfigBytes];
        WorkerConfiguration::Build(block, 2, 4, c.level, c.foreground);
        uint32_t word = 0;
        // Copied out because a byte array promises no alignment for a 32-bit read.
        std::memcpy(&word, block + GeneratorLayout::ConfigLevel, 4);
        EXPECT_EQ(word, c.word) << c.level << (c.foreground ? " foreground" : " background");
    }
}

}  // namespace
