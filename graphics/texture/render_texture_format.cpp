/*
 * Looks up the bytes per pixel of a render texture's colour and depth surfaces in tables indexed
 * by format code, with 0 for codes out of range.
 */
#include "graphics/texture/render_texture_format.h"

namespace {

constexpr uint8_t ColorBytes[RenderTextureFormatCount] = {
    4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4,
};
// No depth buffer, 16 bits, 24 bits with 8 of stencil.
constexpr uint8_t DepthBytes[RenderTextureDepthFormatCount] = {0, 2, 4};

}  // namespace

uint32_t RenderTextureFormatBytesPerPixel(RenderTextureFormat format)
{
    const int32_t code = static_cast<int32_t>(format);
    return IsValidRenderTextureFormat(code) ? ColorBytes[code] : 0;
}

uint32_t RenderTextureDepthBytesPerPixel(int32_t depthFormat)
{
    // Cast to unsigned, a negative code becomes very large, so one comparison covers both ends.
    return uint32_t(depthFormat) < uint32_t(RenderTextureDepthFormatCount) ? DepthBytes[depthFormat] : 0;
}
