#pragma once
// Resampling through stb_image_resize: the choice of the format an image is resampled in,
// and the one library call. Allocation goes through ResampleAllocate (16-byte aligned, the
// per-thread temporary label).

#include <cstddef>
#include <cstdint>

#include "graphics/image/image_reference.h"

// The format the library resamples in, 0 when there is none: the source's or (unless that
// would drop the source's alpha) the destination's, when the library takes it; 5 for a 4444
// image, 4 for RGBA4444, 3 for 565.
TextureFormatCode ChooseResampleFormat(TextureFormatCode source, TextureFormatCode destination);

// One library call between two images of the same format; false when the library refuses.
bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB);

void* ResampleAllocate(size_t size);
void ResampleFree(void* pointer);
