/*
 * Writes an 8-bit pixel buffer as a PNG stream through a caller's callback, last buffer row first.
 * EncodePngRows creates and frees the libpng objects, WriteRows drives the library, and
 * PngWriteCallback hands the finished bytes on. A library error or a refused write jumps back into
 * WriteRows, which answers false, so the cleanup after it runs either way.
 */
#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "graphics/image/image_encoding.h"

namespace {

struct PngWriter {
    void* context;
    ImageWriteCallback callback;
};

[[noreturn]] void PngEncodeError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngEncodeWarning(png_structp, png_const_charp) {}

void PngWriteCallback(png_structp png, png_bytep bytes, size_t count)
{
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    // The callback takes a 32-bit size and answers false to stop; png_error does not return, so
    // both cases end the encoding.
    if (count > UINT32_MAX || !writer->callback(writer->context, bytes, uint32_t(count)))
        png_error(png, "write stopped");
}
void PngFlush(png_structp) {}

bool WriteRows(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
               TextureFormatCode format, PngWriter* writer)
{
    // Set before the calls below, because PngEncodeError jumps here and this frame must still be
    // active.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, writer, &PngWriteCallback, &PngFlush);
    png_set_compression_level(png, 1);
    // Format 3 supplies three bytes a pixel; any other format is read as four bytes, alpha last.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 format == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With height 3 the buffer rows go out as 2, 1, 0.
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + size_t(row) * size_t(rowBytes));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool EncodePngRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormatCode format,
                   void* context, ImageWriteCallback callback)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || callback == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngEncodeError, &PngEncodeWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngWriter writer{context, callback};
    const bool written = WriteRows(png, info, pixels, width, height, rowBytes, format, &writer);
    png_destroy_write_struct(&png, &info);
    return written;
}
