// Shadow caster sort keys.

#include "render/shadows/shadow_sort_keys.h"

#include <algorithm>

uint64_t MakeShadowSortKey(uint32_t depthOrBatch, uint32_t itemFirstWord, uint32_t sortingOrder,
                           uint32_t materialSortId, bool twoSided)
{
    using namespace ShadowSortKeyBits;
    return (uint64_t(depthOrBatch & 0xFFFFu) << DepthShift) | (uint64_t(itemFirstWord & 0xFFu) << ItemByteShift) |
           (uint64_t(sortingOrder & 0xFFFFu) << SortingOrderShift) |
           ((uint64_t(materialSortId) & MaterialMask) << MaterialShift) | (uint64_t(twoSided ? 1 : 0) << TwoSidedShift);
}

uint32_t QuantizeShadowDepth(float depth)
{
    // NaN compares false both ways and lands on 0.
    const float clamped = depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f;
    return uint32_t(clamped * 65535.0f);
}

void SortShadowItems(ShadowSortItem* items, int32_t count)
{
    if (count > 1)
        std::sort(items, items + count, [](const ShadowSortItem& a, const ShadowSortItem& b) { return a.key < b.key; });
}
