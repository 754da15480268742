/*
 * Tests and narrows UTF-16 text unit by unit, stopping at the first one above 127.
 */
#include "graphics/device_support.h"

bool IsAsciiUtf16(const char16_t* units, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index) {
        if (units[index] > 127)
            return false;
    }
    return true;
}

bool NarrowAsciiUtf16(char* destination, const char16_t* units, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index) {
        if (units[index] > 127)
            return false;
        // The cast loses nothing, since the unit is at most 127 here.
        destination[index] = static_cast<char>(units[index]);
    }
    return true;
}
