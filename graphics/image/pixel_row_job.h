#pragma once
// The argument record of every row converter and row scaling kernel, and the shape of those
// functions. Converters read destination, source and count; kernels read every field.

#include <cstdint>

struct PixelRowJob {
    // First destination pixel of the row.
    void* destination = nullptr;
    // First pixel of the source row; for scaling the upper of the two sampled rows.
    const void* source = nullptr;
    // Scaling only: the lower sampled row.
    const void* nextSource = nullptr;
    // Destination pixels to produce.
    uint32_t count = 0;
    // Scaling only: 16.16 source x of the first destination pixel, and its advance per pixel
    // (positions wrap in 32 bits).
    uint32_t xStart = 0;
    uint32_t xStep = 0;
    // Scaling only: the weight of nextSource; byte-family kernels read the 16-bit fraction,
    // float-family kernels the fraction / 65536.
    union {
        uint32_t yFraction;
        float yWeight;
    };

    PixelRowJob() : yFraction(0) {}
};

using PixelRowFunction = void (*)(const PixelRowJob& job);
