/*
 * Makes and frees one labelled block for a texture's pixels, with slack bytes behind them and an
 * optional fill.
 */
#include "graphics/texture/texture_pixel_buffer.h"

#include <cstring>

#include "core/memory/memory_manager.h"

namespace TexturePixelBuffer {

uint8_t* Allocate(uint64_t byteCount, uint32_t slackBytes, int32_t fill)
{
    const uint64_t total = byteCount + slackBytes;
    // byteCount is bounded by itself, so a sum that wrapped in 64 bits cannot reach the allocator.
    if (byteCount > MaximumBytes || total == 0)
        return nullptr;
    auto* buffer = static_cast<uint8_t*>(MemAlloc(size_t(total), Alignment, Label, AllocOptionAllowFailure));
    if (buffer != nullptr && fill >= 0 && fill <= 255)
        std::memset(buffer, fill, size_t(total));
    return buffer;
}

void Free(uint8_t* buffer)
{
    if (buffer != nullptr)
        MemFree(buffer, Label);
}

}  // namespace TexturePixelBuffer
