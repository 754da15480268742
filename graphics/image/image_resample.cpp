/*
 * Scales an image to a different size with one stbir_resize call, converting formats around it
 * where the library cannot work in the image's own. BlitResampled picks a working format, converts
 * the source into a temporary if it differs, resamples, and converts the result into the
 * destination if that differs too. The small helpers translate the working format into the
 * library's data type, channel count, alpha position and filters. Both temporaries are released
 * before BlitResampled returns.
 */
#include "graphics/image/image_resample.h"

#include <stb/stb_image_resize.h>

#include "core/memory/memory_manager.h"

namespace {

bool IsFloatData(TextureFormatCode format)
{
    return format == 6 || format == 20 || format == 23;
}

// The default of 4 fits the remaining formats that ChooseResampleFormat can return: 4, 5, 6, 14
// and 20.
int32_t ChannelCount(TextureFormatCode format)
{
    switch (format) {
    case 1: return 1;
    case 3:
    case 8:
    case 23: return 3;
    default: return 4;
    }
}

// Gives the index of alpha within a pixel: first for 5 and 6, last for 4, 14 and 20. Format 1 has
// a single channel, which is itself alpha.
int32_t AlphaChannel(TextureFormatCode format)
{
    switch (format) {
    case 1:
    case 5:
    case 6: return 0;
    case 4:
    case 14:
    case 20: return 3;
    default: return STBIR_ALPHA_CHANNEL_NONE;
    }
}

// Enlarging takes the cubic B-spline, reducing Mitchell-Netravali; high-dynamic-range data is
// reduced with the triangle filter, whose weights are never negative, so bright texels do not
// ring into negative neighbours.
stbir_filter FilterFor(int32_t sourceSize, int32_t destinationSize, TextureFormatCode format)
{
    // Each axis is judged alone, and an unchanged side counts as enlarging: 100x100 to 200x50
    // takes the B-spline across and a reducing filter down.
    if (destinationSize >= sourceSize)
        return STBIR_FILTER_CUBICBSPLINE;
    return TextureFormat::IsHighDynamicRange(format) ? STBIR_FILTER_TRIANGLE : STBIR_FILTER_MITCHELL;
}

}  // namespace

TextureFormatCode ChooseResampleFormat(TextureFormatCode source, TextureFormatCode destination)
{
    const bool wantAlpha = !(TextureFormat::HasAlpha(source) && !TextureFormat::HasAlpha(destination));
    static constexpr TextureFormatCode Taken[] = {1, 3, 8, 4, 14, 5, 23, 6, 20};
    // The order of the list decides when both formats qualify: source 3 with destination 5 gives
    // 3, as 3 stands earlier.
    for (TextureFormatCode format : Taken)
        if (format == source || (wantAlpha && format == destination))
            return format;
    // The packed formats with alpha are tested before 7, so a pair of 7 and 2 works in 5 and keeps
    // room for alpha.
    if (source == 2 || destination == 2)
        return 5;
    if (source == 13 || destination == 13)
        return 4;
    if (source == 7 || destination == 7)
        return 3;
    return 0;
}

bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    const TextureFormatCode format = source.format;
    // The premultiplied flag stops the library from weighting colour by alpha itself. One format
    // describes both buffers, so the destination must share the source's.
    return stbir_resize(source.data, source.width, source.height, source.rowBytes, destination.data,
                        destination.width, destination.height, destination.rowBytes,
                        IsFloatData(format) ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, ChannelCount(format),
                        AlphaChannel(format), STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                        FilterFor(source.width, destination.width, format),
                        FilterFor(source.height, destination.height, format),
                        sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

void* ResampleAllocate(size_t size)
{
    return MemAlloc(size, 16, LabelTempThread, 0);
}

void ResampleFree(void* pointer)
{
    MemFree(pointer, LabelTempThread);
}

void ImageReference::BlitResampled(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    // Equal sizes need no filter, so a plain conversion does, and sRGB plays no part.
    if (source.width == destination.width && source.height == destination.height) {
        Convert(source, destination, 0);
        return;
    }
    const TextureFormatCode format = ChooseResampleFormat(source.format, destination.format);
    if (format == 0)
        return;
    const bool sourceTaken = format == source.format, destinationTaken = format == destination.format;
    ImageReference before, after;
    if (!sourceTaken) {
        before.Reset(source.width, source.height, format);
        Convert(source, before, 0);
    }
    if (!destinationTaken)
        after.Reset(destination.width, destination.height, format);
    const ImageReference& from = sourceTaken ? source : before;
    const ImageReference& to = destinationTaken ? destination : after;
    // The order of the tests matters: the library runs when both buffers exist, and the temporary
    // is converted onward if the library succeeded. After a refusal the destination gets nothing
    // from it.
    if (from.data != nullptr && to.data != nullptr && ResampleImage(from, to, sRGB) && !destinationTaken)
        Convert(after, destination, 0);
    FreePixels(before.data);
    FreePixels(after.data);
}
