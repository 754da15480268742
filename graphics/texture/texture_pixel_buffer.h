#pragma once
// The flat pixel buffer that the 3D texture, the 2D array and the cube array own by
// themselves (never shared, unlike the 2D texture's pixel block): one allocation under Label19,
// 32-byte aligned. The owner keeps the pointer and its byte count and frees it here.

#include <cstdint>

#include "core/memory/memory_label.h"

namespace TexturePixelBuffer {

constexpr MemoryLabel Label = Label19;
constexpr uint32_t Alignment = 32;
// The largest buffer a texture kind makes or reads: the largest signed 32-bit value.
constexpr uint64_t MaximumBytes = 2147483647u;

// byteCount + slackBytes bytes, each set to fill when fill is 0 to 255; null, quietly, when
// memory runs out or the total passes MaximumBytes.
uint8_t* Allocate(uint64_t byteCount, uint32_t slackBytes, int32_t fill);
// Nothing for null.
void Free(uint8_t* buffer);

}  // namespace TexturePixelBuffer
