#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "core/memory/memory_manager.h"
#include "graphics/image/image_decoder.h"

// The library objects of one open PNG decoder. Every function below that calls libpng sets the
// jump point first and keeps no object with a destructor alive across the calls, so the jump
// back skips nothing.
struct PngDecoderState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ImageDecoder::ReadCallback read = nullptr;
    void* context = nullptr;
};

namespace {

// libpng's error callback: the message is the library's; the jump lands in the decoder.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnoreWarning(png_structp, png_const_charp) {}

// A short read is a library error: the file ends before the library has what it needs.
void PngReadCallback(png_structp png, png_bytep buffer, size_t count)
{
    auto* reader = static_cast<PngDecoderState*>(png_get_io_ptr(png));
    size_t delivered = 0;
    while (delivered < count) {
        const uint32_t ask = uint32_t(count - delivered > UINT32_MAX ? UINT32_MAX : count - delivered);
        const uint32_t got = reader->read(reader->context, buffer + delivered, ask);
        if (got == 0)
            break;
        delivered += got;
    }
    if (delivered < count)
        png_error(png, "read error");
}

// Opens the structures and reads the header. Answers false on any library error.
bool OpenPng(PngDecoderState& state, bool keepChecksumPolicy, png_uint_32& width,
             png_uint_32& height)
{
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngIgnoreWarning);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr)
        return false;
    if (setjmp(png_jmpbuf(state.png)) != 0)
        return false;
    // The checksum policy is set explicitly either way, so it never depends on a default.
    if (keepChecksumPolicy)
        png_set_crc_action(state.png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
    else
        png_set_crc_action(state.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_read_fn(state.png, &state, &PngReadCallback);
    png_read_info(state.png, state.info);
    width = png_get_image_width(state.png, state.info);
    height = png_get_image_height(state.png, state.info);
    return true;
}

// The transformations a destination format asks for; false for a format not produced.
bool RequestTransforms(png_structp png, png_infop info, TextureFormatCode format)
{
    const int colourType = png_get_color_type(png, info);
    const bool hasAlpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (format) {
    case 4:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    case 5:
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        else
            png_set_swap_alpha(png);
        break;
    case 14:
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        return false;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0.0)
        png_set_gamma(png, PngImageDecoder::ScreenGamma, fileGamma);
    return true;
}

// The rows of every pass through the row pointers; false on a library error or a refusal.
bool DecodePng(PngDecoderState& state, uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format,
               int32_t height)
{
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(state.png)) != 0) {
        MemFree(rows, LabelTempThread);
        return false;
    }
    if (!RequestTransforms(state.png, state.info, format))
        return false;
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    // Every format produced has four bytes a pixel; a row wider than the destination's is
    // refused before anything is written.
    if (png_get_rowbytes(state.png, state.info) > size_t(rowBytes) ||
        png_get_channels(state.png, state.info) != 4)
        return false;
    const uint64_t pointerBytes = uint64_t(height) * sizeof(png_bytep);
    if (height <= 0 || pointerBytes / sizeof(png_bytep) != uint64_t(height) || pointerBytes > SIZE_MAX)
        return false;
    rows = static_cast<png_bytep*>(MemAlloc(size_t(pointerBytes), 16, LabelTempThread, 0));
    for (int32_t i = 0; i < height; ++i)
        rows[i] = destination + size_t(bottomUp ? height - 1 - i : i) * size_t(rowBytes);
    png_read_image(state.png, rows);
    MemFree(rows, LabelTempThread);
    rows = nullptr;
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

PngImageDecoder::~PngImageDecoder() { Destroy(); }

void PngImageDecoder::Destroy()
{
    if (state == nullptr)
        return;
    if (state->png != nullptr)
        png_destroy_read_struct(&state->png, state->info != nullptr ? &state->info : nullptr, nullptr);
    MemFree(state, LabelTempThread);
    state = nullptr;
}

void PngImageDecoder::Open()
{
    Destroy();
    state = static_cast<PngDecoderState*>(MemAlloc(sizeof(PngDecoderState), 16, LabelTempThread, 0));
    *state = PngDecoderState{};
    state->read = read;
    state->context = readerContext;
    png_uint_32 headerWidth = 0;
    png_uint_32 headerHeight = 0;
    if (read == nullptr || !OpenPng(*state, keepChecksumPolicy != 0, headerWidth, headerHeight) ||
        !AcceptSides(headerWidth, headerHeight)) {
        Fail();
        Destroy();
    }
}

void PngImageDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format)
{
    if (errorFlag != 0 || state == nullptr)
        return;
    if (destination == nullptr || rowBytes <= 0 ||
        !DecodePng(*state, destination, rowBytes, bottomUp, format, height))
        errorFlag = 1;
    Destroy();
}
