// Shadow caster sort keys.

#include "render/shadows/shadow_sort_keys.h"

#include <algorithm>
#include <utility>

#include "core/containers/dynamic_array.h"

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

namespace {

// Below this many items a comparison sort is cheaper than the digit passes.
constexpr int32_t RadixSortThreshold = 256;
constexpr int32_t DigitBits = 8;
constexpr int32_t DigitCount = 64 / DigitBits;
constexpr int32_t BucketCount = 1 << DigitBits;

}  // namespace

void SortShadowItems(ShadowSortItem* items, int32_t count)
{
    if (count <= 1)
        return;
    if (count < RadixSortThreshold) {
        std::sort(items, items + count, [](const ShadowSortItem& a, const ShadowSortItem& b) { return a.key < b.key; });
        return;
    }
    // Least significant digit first, one pass per byte of the key. A map's keys share most
    // bytes (the sorting order, the item byte, the material's high bits): every byte's counts
    // come from one read, and a byte all items share takes no pass.
    uint32_t counts[DigitCount][BucketCount] = {};
    for (int32_t index = 0; index < count; ++index) {
        const uint64_t key = items[index].key;
        for (int32_t digit = 0; digit < DigitCount; ++digit)
            ++counts[digit][(key >> (digit * DigitBits)) & (BucketCount - 1)];
    }
    DynamicArray<ShadowSortItem> scratch(LabelTempThread);
    ShadowSortItem* from = items;
    ShadowSortItem* to = nullptr;
    for (int32_t digit = 0; digit < DigitCount; ++digit) {
        const uint32_t shared = uint32_t((items[0].key >> (digit * DigitBits)) & (BucketCount - 1));
        if (counts[digit][shared] == uint32_t(count))
            continue;
        if (to == nullptr) {
            scratch.Resize(uint32_t(count));
            to = scratch.Data();
        }
        uint32_t offsets[BucketCount];
        uint32_t running = 0;
        for (int32_t bucket = 0; bucket < BucketCount; ++bucket) {
            offsets[bucket] = running;
            running += counts[digit][bucket];
        }
        for (int32_t index = 0; index < count; ++index) {
            const ShadowSortItem& item = from[index];
            to[offsets[(item.key >> (digit * DigitBits)) & (BucketCount - 1)]++] = item;
        }
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + count, items);
}
