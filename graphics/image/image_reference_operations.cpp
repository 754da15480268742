// The whole-image operations of ImageReference: thin forwards to the conversion engine and
// the resampler, and the reshaping operations that own buffers.

#include "graphics/image/image_blit.h"
#include "graphics/image/image_reference.h"

void ImageReference::Convert(const ImageReference& source, const ImageReference& destination, int32_t mode)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    BlitImage(source, destination, mode);
}

void ImageReference::BlitAt(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    BlitImageAt(source, destination, x, y);
}

void ImageReference::BlitWithMode(const ImageReference& destination, const ImageReference& source, int32_t mode)
{
    // Modes 0 to 3 are accepted; a mode such as -1 or 4 leaves the destination as it was and
    // reports nothing.
    if (source.data == nullptr || destination.data == nullptr || mode < 0 || mode > 3)
        return;
    // Mode 3 is the filtered resize, done in linear space; modes 0 to 2 go to the conversion
    // engine.
    if (mode == 3)
        BlitResampled(source, destination, false);
    else
        Convert(source, destination, mode);
}

void ImageReference::CopyFrom(const ImageReference& other, bool exact)
{
    // Copying an image onto itself has to stop here, because Reallocate may replace the very
    // buffer the copy would read.
    if (&other == this)
        return;
    Reallocate(other.width, other.height, other.format, exact);
    if (data != nullptr && other.data != nullptr)
        Convert(other, *this, 0);
}

void ImageReference::ReformatFrom(const ImageReference& other, int32_t newWidth, int32_t newHeight,
                                  TextureFormatCode newFormat, int32_t mode)
{
    ImageReference fresh;
    fresh.Reset(newWidth, newHeight, newFormat);
    if (fresh.data != nullptr && other.data != nullptr && mode >= 0 && mode <= 3)
        BlitWithMode(fresh, other, mode);
    // Reformat passes *this as other, so the old pixels must live until the blit has read them.
    // They are released even when the blit was skipped, and this image then takes over the buffer
    // of fresh.
    FreePixels(data);
    *this = fresh;
}

void ImageReference::Reformat(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, int32_t mode)
{
    if (newWidth != width || newHeight != height || newFormat != format)
        ReformatFrom(*this, newWidth, newHeight, newFormat, mode);
}

void ImageReference::ConstructFromData(int32_t newWidth, int32_t newHeight, int32_t sourceRowBytes,
                                       TextureFormatCode newFormat, const void* source)
{
    Reset(newWidth, newHeight, newFormat);
    // A null source still leaves the image reset to the requested size and format.
    if (source == nullptr)
        return;
    ImageReference view;
    // The view lays the caller's row stride over the caller's memory; it owns nothing, so it is
    // not freed.
    view.Init(newWidth, newHeight, sourceRowBytes, newFormat, const_cast<void*>(source));
    Convert(view, *this, 0);
}
