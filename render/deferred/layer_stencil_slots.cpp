/*
 * Gives up to four excluded layers a stencil bit each, and translates node layers and light
 * culling masks into those bits; Build must run before either lookup.
 */
#include "render/deferred/layer_stencil_slots.h"

#include "render/lighting/active_light.h"

namespace {
constexpr uint32_t AllLayers = 0xFFFFFFFFu;
}

void LayerStencilSlots::Build(uint32_t mask)
{
    sourceMask = mask;
    setBitCount = 0;
    for (int32_t& slot : slots)
        slot = NoSlot;
    for (int32_t layer = 0; layer < LayerCount; ++layer) {
        if ((mask & (1u << layer)) == 0)
            continue;
        // Mask 0x1300 puts layers 8, 9 and 12 in slots 3, 2 and 1. From the fifth set bit on,
        // layers keep NoSlot.
        if (setBitCount < SlotCount)
            slots[layer] = SlotCount - 1 - setBitCount;
        ++setBitCount;
    }
}

uint32_t LayerStencilSlots::BitsForExcludedLayers(uint32_t cullingMask) const
{
    if (cullingMask == AllLayers)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < LayerCount; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && slots[layer] != NoSlot)
            bits |= 1u << slots[layer];
    return bits;
}

uint32_t LayerStencilSlots::BitForLayer(uint32_t layer) const
{
    if (layer >= uint32_t(LayerCount) || slots[layer] == NoSlot)
        return 0;
    return 1u << slots[layer];
}

uint32_t CollectLightExcludedLayers(const ActiveLightList& visibleLights)
{
    if (visibleLights.Size() == 0)
        return 0;
    uint32_t lit = AllLayers;
    // A zero mask is skipped, since it would mark every layer as excluded. Masks 0xFFFFFFFF and
    // 0xFFFFFEFF together give 0x100.
    for (uint32_t index = 0; index < visibleLights.Size(); ++index)
        if (const uint32_t mask = visibleLights[index].cullingMask; mask != 0)
            lit &= mask;
    return ~lit;
}
