#pragma once
// Internal to graphics/image: the per-channel rules shared by the single-pixel and block
// routines, so that both give the same bytes. Promises nothing to other code.

#include <cstdint>
#include <cstring>

#include "core/log/report.h"
#include "graphics/image/texture_format.h"

namespace ImagePixelRules {

// [0, 1], NaN as 0: the comparisons are false for NaN.
inline float Saturate(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Saturated, scaled and rounded half up: the 8-bit form of a float channel.
inline uint8_t ToByte(float value)
{
    return uint8_t(Saturate(value) * 255.0f + 0.5f);
}

inline uint32_t ToBits(float value, float scale)
{
    return uint32_t(Saturate(value) * scale + 0.5f);
}

template <class T>
inline T Load(const void* source)
{
    T value;
    std::memcpy(&value, source, sizeof(T));
    return value;
}

template <class T>
inline void Store(void* destination, T value)
{
    std::memcpy(destination, &value, sizeof(T));
}

// The formats ReadPixel and ReadPixel32 read.
inline bool IsReadable(TextureFormatCode format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 20) || format == 23;
}

// Errors of the pixel routines carry no file.
inline void ReportPixelError(const char* message)
{
    Report(message, 0, "", 0, ReportMode::Error, 0, 0, 0);
}

void ReportUnsupportedFormat(const char* function, TextureFormatCode format);

}  // namespace ImagePixelRules
