/*
 * Fills the PNG library's simplified image description from an image buffer and has the library
 * write the file in one call.
 */
#include "graphics/png_encoding.h"

#include <png.h>

#include <climits>
#include <cstring>

#include "graphics/image_buffer.h"

bool WritePngFile(const ImageBuffer& image, const char* path)
{
    if (image.Data() == nullptr || path == nullptr || image.Width() > INT32_MAX || image.Height() > INT32_MAX ||
        image.RowBytes() > uint64_t(INT32_MAX))
        return false;
    png_image description;
    std::memset(&description, 0, sizeof(description));
    description.version = PNG_IMAGE_VERSION;
    description.width = png_uint_32(image.Width());
    description.height = png_uint_32(image.Height());
    description.format = image.Format() == ImageFormat::RGB24 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // The stride is counted in channels, which at 8 bits each equals the bytes of a row; the cast
    // relies on the limit checked above.
    const int written = png_image_write_to_file(&description, path, 0, image.Data(),
                                                png_int_32(image.RowBytes()), nullptr);
    png_image_free(&description);
    return written != 0;
}
