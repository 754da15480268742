#pragma once
// Rows of 3-byte RGB pixels turned into 8-bit grey, (r + g + b) / 3 exactly. The division is
// the multiply-high (sum x 21846) >> 16, which equals sum / 3 for every sum up to 765. Rows
// go 32 pixels at a time through AVX2 pair sums where the processor has them, 16 at a time
// through SSSE3 byte shuffles otherwise and for what is left (each checked once), and pixel by
// pixel for the tail.
//
// Threads: pure; any thread.

#include <cstdint>

void GreyRowFromRgb(const uint8_t* source, uint8_t* target, int64_t width);
