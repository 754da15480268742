#pragma once
// One decoded 4:2:0 picture as the video decoder hands it on, and its conversion into a
// video texture's ARGB pixel buffer.
//
// The planes belong to the video decoder and hold until its next packet. Strides may be
// negative (a plane stored bottom row first); every row address is computed in pointer-sized
// arithmetic. The plane sizes are part of the record so that the conversion can check the
// offsets and picture size, which come from the stream, before it reads anything.

#include <cstddef>
#include <cstdint>

struct YuvFrameDesc {
    const uint8_t* yPlane = nullptr;
    const uint8_t* uPlane = nullptr;
    const uint8_t* vPlane = nullptr;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    int32_t yStride = 0;
    int32_t chromaStride = 0;
    int32_t pictureX = 0;
    int32_t pictureY = 0;
    int32_t chromaStep = 1;
    // Sizes of the planes in samples: what the strides and offsets are checked against.
    int32_t yWidth = 0;
    int32_t yHeight = 0;
    int32_t chromaWidth = 0;
    int32_t chromaHeight = 0;
};

// Whether every sample the conversion of a picture clamped to width x height would read lies
// inside the planes the record names.
bool YuvFrameFitsPlanes(const YuvFrameDesc& frame, int32_t width, int32_t height);

// Converts the picture into pixels: width x height 32-bit pixels, bytes A, R, G, B, rows
// stored bottom row first, with one guard row of width pixels in front of pixels (the row an
// odd picture height spills into). The written area is the picture clamped to width x height;
// the alpha bytes are never written. False, with nothing written, when the record fails
// YuvFrameFitsPlanes or names no planes.
bool ConvertYuvFrame(const YuvFrameDesc& frame, uint8_t* pixels, int32_t width, int32_t height);
