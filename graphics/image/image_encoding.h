#pragma once
// PNG and JPEG encoding of image views, over libpng and libjpeg-turbo (API 62).
//
// Rows: engine images store their bottom row first and files their top row first, so both
// encoders emit the view's last row first.
//
// Library errors never escape: both encoders run every library call under a jump point and
// answer false after freeing the library objects (the JPEG encoder too, where the standard
// error manager would otherwise end the process).
//
// Output goes through a write callback; AppendToByteArray is the one that fills a byte array.
// No shared state; any thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/image/image_reference.h"

// Delivers count bytes; false stops the encoder, which then fails.
using ImageWriteCallback = bool (*)(void* context, const uint8_t* bytes, uint32_t count);

// Appends to a DynamicArray<uint8_t> (the context), raising the capacity to the larger of 1.5
// times itself and the size needed; false when the array would pass 32 bits or memory runs
// out.
bool AppendToByteArray(void* context, const uint8_t* bytes, uint32_t count);

// 8-bit RGB (colour type 2) for format 3, RGBA (6) for every other format: the caller hands
// format 3 or 4 rows of width x 3 or x 4 bytes. Compression level 1, no interlacing. False
// when the library objects cannot be made or a library error or the callback stops it.
bool EncodePngRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormatCode format,
                   void* context, ImageWriteCallback callback);
// RGB rows of width x 3 bytes at the quality (1 to 100; the library clamps), through a
// 65535-byte output buffer. False on a library error or when the callback stops it.
bool EncodeJpegRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
                    void* context, ImageWriteCallback callback);

// The view as PNG into output: format 4 when its format has alpha, else 3; other formats are
// converted into a temporary first. True when any byte was produced.
bool EncodeToPng(const ImageReference& image, DynamicArray<uint8_t>& output);
// The view as JPEG (converted to format 3 first unless it is format 3). True when any byte
// was produced.
bool EncodeToJpeg(const ImageReference& image, DynamicArray<uint8_t>& output, int32_t quality);
// EncodeToPng, then the bytes written to the path; false when encoding or the write fails.
bool WritePngFile(const ImageReference& image, const char* path);
