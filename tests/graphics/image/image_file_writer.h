/*
 * Builds PNG and JPEG files in memory as byte vectors and decodes JPEG bytes back to RGB rows. PNG
 * bytes reach the result through a write callback that libpng calls with the vector as its io
 * pointer, while JPEG bytes gather in a buffer the library allocates and are then copied out.
 * Library errors arrive by longjmp at the setjmp in the running function, which destroys the
 * library objects and answers an empty vector. The functions share no state between calls.
 */
#pragma once
// Test support: small PNG and JPEG files written straight through libpng and libjpeg-turbo, in
// the shapes the decoders must take (palettes with transparency, 16-bit grey, interlacing),
// and libjpeg-turbo's own decode of a file to compare the engine's decoder with. Rows are
// given and answered top row first, as the files store them.

#include <png.h>

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ImageFileWriter {

struct PngShape {
    int32_t width = 1;
    int32_t height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    // Written only when not empty; colour type PNG_COLOR_TYPE_PALETTE needs it.
    std::vector<png_color> palette;
    // One alpha byte per palette entry, from entry 0 on; entries past its end stay opaque.
    std::vector<uint8_t> transparency;
};

// libpng calls this for each piece of output, so the pieces must be appended in call order.
inline void AppendBytes(png_structp png, png_bytep bytes, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}
// With a null flush function libpng would use its own, which takes the io pointer for a FILE*;
// here it is a vector.
inline void NoFlush(png_structp) {}

// rows: height rows of the file's packed row bytes.
inline std::vector<uint8_t> WritePng(const PngShape& shape, const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The null handlers above leave libpng's default error handling, which jumps here.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, png_uint_32(shape.width), png_uint_32(shape.height), shape.bitDepth, shape.colourType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!shape.palette.empty())
        png_set_PLTE(png, info, shape.palette.data(), int(shape.palette.size()));
    if (!shape.transparency.empty())
        png_set_tRNS(png, info, shape.transparency.data(), int(shape.transparency.size()), nullptr);
    png_write_info(png, info);
    // The swap must follow png_write_info, as it changes rows and not header chunks. PNG stores
    // 16-bit samples high byte first: 0x1234 is given as 34 12 and stored as 12 34.
    if (shape.bitDepth == 16)
        png_set_swap(png);  // rows are given little-endian
    // Seven passes for Adam7, otherwise one. Each pass takes all the full-width rows again and
    // libpng picks the pixels it needs.
    const int passes = png_set_interlace_handling(png);
    // The inner loop runs over the rows given, not shape.height, so the two must agree.
    for (int pass = 0; pass < passes; ++pass)
        for (const std::vector<uint8_t>& row : rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Only the signature, the header chunk and an empty data chunk header: enough for a reader to
// learn the sides.
inline std::vector<uint8_t> WritePngHeaderOnly(int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    // A chunk length of 0 and the chunk type, with no checksum after it. No png_write_end comes
    // before this, so the file has no end chunk either.
    const uint8_t dataHeader[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    out.insert(out.end(), dataHeader, dataHeader + 8);
    return out;
}

struct JpegErrors {
    // Must stay the first member: JumpOnError casts the library's pointer to it back to the whole
    // struct.
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return; its default would end the process.
[[noreturn]] inline void JumpOnError(j_common_ptr object)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(object->err)->jump, 1);
}

// RGB rows of width x 3 bytes, top first.
inline std::vector<uint8_t> WriteJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& rgb, int quality,
                                      bool progressive)
{
    jpeg_compress_struct compressor;
    JpegErrors errors;
    compressor.err = jpeg_std_error(&errors.standard);
    // Set after jpeg_std_error, which fills in every handler and would overwrite it.
    errors.standard.error_exit = &JumpOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&compressor);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&compressor);
    // With a null buffer and size 0 the library allocates and grows the buffer itself, and the
    // caller must free it.
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = JDIMENSION(width);
    compressor.image_height = JDIMENSION(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; quality and progression come after because this
    // resets them.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        // The library advances next_scanline with each row written. At width 5, row 2 starts at
        // byte 2 x 5 x 3 = 30.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(compressor.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    // The size is final only once jpeg_finish_compress has flushed the last bytes.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return out;
}

// libjpeg-turbo's decode of the file into RGB rows, top first; empty on an error.
inline std::vector<uint8_t> DecodeJpegDirectly(const std::vector<uint8_t>& file, int32_t& width, int32_t& height)
{
    jpeg_decompress_struct decompressor;
    JpegErrors errors;
    decompressor.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = &JumpOnError;
    std::vector<uint8_t> out;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&decompressor);
        return {};
    }
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, file.data(), (unsigned long)file.size());
    jpeg_read_header(&decompressor, TRUE);
    // Must come between the header, which sets a default output space, and the start, which fixes
    // it. Three channels per pixel are what the buffer below counts on.
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    // Output sides are known once decompression has started; an error before this leaves the
    // caller's width and height as they were.
    width = int32_t(decompressor.output_width);
    height = int32_t(decompressor.output_height);
    out.resize(size_t(width) * size_t(height) * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = out.data() + size_t(decompressor.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return out;
}

}  // namespace ImageFileWriter
