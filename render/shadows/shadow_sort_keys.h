#pragma once
// The order in which a shadow render job draws its casters: one 64-bit key per draw item,
// sorted ascending as an unsigned number, so that items sharing a material and two-sidedness
// run together, then by the node's sorting order, the item's first byte and depth.
//
// Key bits: 0-15 depth (or the static batch), 16-23 the low byte of the draw item's first
// word, 24-39 the node's sorting order, 40-62 the low 23 bits of the material's sort
// identifier, 63 two-sided (shadow casting mode 2). Value: the caster entry index in the low
// 32 bits, the draw item index in the high 32.

#include <cstdint>

struct ShadowSortItem {
    uint64_t key = 0;
    uint64_t value = 0;
};

namespace ShadowSortKeyBits {
inline constexpr uint32_t DepthShift = 0;
inline constexpr uint32_t ItemByteShift = 16;
inline constexpr uint32_t SortingOrderShift = 24;
inline constexpr uint32_t MaterialShift = 40;
inline constexpr uint32_t TwoSidedShift = 63;
inline constexpr uint64_t MaterialMask = (1ull << 23) - 1ull;
// The bits that decide whether consecutive items share their pass: material and two-sided.
inline constexpr uint64_t PassBits = ~((1ull << MaterialShift) - 1ull);
}  // namespace ShadowSortKeyBits

uint64_t MakeShadowSortKey(uint32_t depthOrBatch, uint32_t itemFirstWord, uint32_t sortingOrder,
                           uint32_t materialSortId, bool twoSided);

// z / w of a caster's centre in the camera's clip space, clamped to [0, 1], as 16 bits
// (truncated).
uint32_t QuantizeShadowDepth(float depth);

inline uint64_t MakeShadowSortValue(uint32_t casterIndex, uint32_t drawItemIndex)
{
    return uint64_t(casterIndex) | (uint64_t(drawItemIndex) << 32);
}
inline uint32_t ShadowSortCasterIndex(uint64_t value) { return uint32_t(value); }
inline uint32_t ShadowSortDrawItemIndex(uint64_t value) { return uint32_t(value >> 32); }

// Sorts items ascending by key; items with equal keys keep no particular order.
void SortShadowItems(ShadowSortItem* items, int32_t count);
