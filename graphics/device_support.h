#pragma once
// Small checks that the device layer, its back ends and their users share: the device types
// served by one shared back end, and the two tests that turn short UTF-16 texts into 8-bit
// text when every unit is ASCII.

#include <cstdint>

#include "graphics/graphics_device_types.h"

// True for device types 8, 11 and 17, which one back end serves.
constexpr bool IsSharedBackendDeviceType(GraphicsDeviceType type)
{
    return type == GraphicsDeviceType::OpenGLFamilyLevel1 || type == GraphicsDeviceType::OpenGLFamilyLevel2 ||
           type == GraphicsDeviceType::OpenGLCore;
}

// True when no unit exceeds 127.
bool IsAsciiUtf16(const char16_t* units, uint32_t count);
// Copies each unit's low byte to destination (count bytes of room); false at the first unit
// above 127, whose byte is not written (the bytes before it are). Writes no terminating zero.
bool NarrowAsciiUtf16(char* destination, const char16_t* units, uint32_t count);
