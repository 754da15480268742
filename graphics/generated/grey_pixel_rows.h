#pragma once
// Rows of 3-byte RGB pixels turned into 8-bit grey, (r + g + b) / 3 exactly. The division is
// the multiply-high (sum x 21846) >> 16, which equals sum / 3 for every sum up to 765. Rows
// go 16 pixels at a time through SSSE3 byte shuffles where the processor has them (checked
// once), and pixel by pixel otherwise and for the tail.
//
// Threads: pure; any thread.

#include <cstdint>

void GreyRowFromRgb(const uint8_t* source, uint8_t* target, int64_t width);
