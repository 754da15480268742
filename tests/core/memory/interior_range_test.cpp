#include "core/memory/interior_range.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const void* At(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

// Only whole units count, a block inside one unit has none, and a block that would wrap the
// address space or a null one is refused before any rounding.
TEST(InteriorRangeTest, WholeUnitsInsideTheBlockOnly)
{
    const uintptr_t unit = 0x1000;
    const struct {
        uintptr_t begin;
        size_t bytes;
        bool found;
        uintptr_t first;
        uintptr_t last;
    } cases[] = {
        {0x10000, 0x3000, true, 0x10000, 0x13000},       // aligned both ends
        {0x10010, 0x3000, true, 0x11000, 0x13000},       // partial units at both ends
        {0x10010, 0x1ff0, true, 0x11000, 0x12000},       // ends on a boundary
        {0x10010, 0x0ff0, false, 0, 0},                  // inside one unit
        {0x10000, 0, false, 0, 0},                       // empty
        {UINTPTR_MAX - 0x0fff, 0x2000, false, 0, 0},     // wraps
        {0, 0x4000, false, 0, 0},                        // null
    };
    for (const auto& c : cases) {
        uintptr_t first = 0;
        uintptr_t last = 0;
        const bool found = InteriorRange(At(c.begin), c.bytes, unit, &first, &last);
        EXPECT_EQ(found, c.found) << std::hex << c.begin << " " << c.bytes;
        if (c.found && found) {
            EXPECT_EQ(first, c.first) << std::hex << c.begin;
            EXPECT_EQ(last, c.last) << std::hex << c.begin;
        }
    }
}

}  // namespace
