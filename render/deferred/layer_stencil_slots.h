#pragma once
// Which layers the deferred light pass tells apart by stencil bits. The layers that at least one
// visible light does not light (CollectLightExcludedLayers) get stencil slots, at most four: the
// lowest set bits take slots 3, 2, 1, 0 in that order. The geometry pass writes bit (1 << slot)
// into the stencil of every node of such a layer, and each light then skips the pixels of the
// layers its culling mask excludes (BitsForExcludedLayers). Layers past the fourth are lit like
// any other layer.

#include <cstdint>

class ActiveLightList;

struct LayerStencilSlots {
    static constexpr int32_t LayerCount = 32;
    static constexpr int32_t SlotCount = 4;
    static constexpr int32_t NoSlot = -1;

    uint32_t sourceMask = 0;
    int32_t slots[LayerCount] = {};
    // How many bits the source mask has set, including those without a slot.
    int32_t setBitCount = 0;

    void Build(uint32_t mask);
    // The stencil bits of the layers that a light of this culling mask does not light and that
    // have a slot; 0 for a light that lights every layer.
    uint32_t BitsForExcludedLayers(uint32_t cullingMask) const;
    // The node's stencil bit for its layer, 0 without a slot.
    uint32_t BitForLayer(uint32_t layer) const;
};

// The layers that at least one visible light does not light: the AND of every nonzero culling
// mask, inverted; 0 without visible lights.
uint32_t CollectLightExcludedLayers(const ActiveLightList& visibleLights);
