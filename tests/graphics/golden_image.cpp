/*
 * Moves RGBA frames between the device, PNG data and a byte-for-byte comparison. A test fills a
 * GoldenFrame with ReadGoldenFrame and passes it to CompareWithGolden, whose result is empty on
 * success and otherwise text for the failure message. The PNG functions use libpng's simplified
 * interface and report failure through their result. PrepareOpenGLTestEnvironment sets
 * process-wide variables, so it must run before a context is made.
 */
#include "tests/graphics/golden_image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graphics/graphics_device.h"

namespace {

// The rest of a read whose header has been read into image.
bool FinishPngRead(png_image& image, GoldenFrame& out)
{
    // The format has to be chosen before the buffer is sized, since PNG_IMAGE_SIZE depends on it.
    // libpng then converts other PNG layouts to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

}  // namespace

bool ReadPngFile(const std::string& path, GoldenFrame& out)
{
    png_image image;
    // libpng requires a zeroed structure with its version set before a read begins. If the header
    // cannot be read, out keeps its former contents.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    return png_image_begin_read_from_file(&image, path.c_str()) != 0 && FinishPngRead(image, out);
}

bool ReadPngBytes(const uint8_t* bytes, size_t size, GoldenFrame& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    return png_image_begin_read_from_memory(&image, bytes, size) != 0 && FinishPngRead(image, out);
}

bool WritePngFile(const std::string& path, const GoldenFrame& frame)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, frame.pixels.data(), 0, nullptr) != 0;
}

std::string CompareWithGolden(const std::string& name, const GoldenFrame& frame)
{
    return CompareWithGoldenIn(ENGINE_GOLDEN_IMAGE_DIR, name, frame);
}

std::string CompareWithGoldenIn(const std::string& folder, const std::string& name, const GoldenFrame& frame)
{
    const std::string golden = folder + "/" + name + ".png";
    const char* rewrite = std::getenv("ENGINE_REWRITE_GOLDEN");
    // Only the exact value 1 rewrites. A successful rewrite returns an empty string, so the
    // calling test passes without comparing anything.
    if (rewrite != nullptr && std::strcmp(rewrite, "1") == 0)
        return WritePngFile(golden, frame) ? std::string() : "could not rewrite " + golden;
    GoldenFrame expected;
    const bool haveGolden = ReadPngFile(golden, expected);
    // The sizes are compared as well as the pixels, because a 2 x 8 and a 4 x 4 frame both hold 64
    // bytes.
    if (haveGolden && expected.width == frame.width && expected.height == frame.height &&
        expected.pixels == frame.pixels)
        return {};
    const std::string written = std::string(ENGINE_GOLDEN_OUTPUT_DIR) + "/" + name + ".png";
    WritePngFile(written, frame);
    if (!haveGolden)
        return "no golden image " + golden + "; the frame is in " + written;
    size_t differing = 0;
    // Counts bytes, not pixels: one pixel wrong in red and blue adds 2. With different sizes only
    // the common length is counted.
    for (size_t index = 0; index < std::min(expected.pixels.size(), frame.pixels.size()); ++index)
        differing += expected.pixels[index] != frame.pixels[index] ? 1 : 0;
    return "the frame differs from " + golden + " in " + std::to_string(differing) + " bytes; it is in " + written;
}

void PrepareOpenGLTestEnvironment()
{
    setenv("MESA_SHADER_CACHE_DIR", ENGINE_SHADER_CACHE_DIR, 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

bool ReadGoldenFrame(GraphicsDevice& device, int32_t width, int32_t height, GoldenFrame& out)
{
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    return device.ReadPixels(0, 0, width, height, out.pixels.data());
}
