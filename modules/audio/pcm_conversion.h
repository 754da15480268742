#pragma once
// Sample conversions between the layer's stored formats (SampleFormat: 8-, 16-, packed 24- and
// 32-bit signed integers, 32-bit floats) and floats in [-1, 1]. Writing is the inverse of
// reading: x full scale, truncated toward zero, clamped to the width's range.

#include <cstdint>

// count samples; an unknown format reports an error and converts nothing.
void ConvertPcmToFloat(const void* in, float* out, uint32_t count, int32_t format);
void ConvertFloatToPcm(const float* in, void* out, uint32_t count, int32_t format);
