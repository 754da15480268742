#pragma once
// One casting render node of a shadow map: its world box, its node, the cascades (or, for a
// point light, the current cube face) it is drawn into, and its run of draw items.

#include <cstdint>

struct AABB;

struct ShadowCasterEntry {
    const AABB* bounds = nullptr;
    int32_t nodeIndex = 0;
    // Bit c: draw into cascade c; a point light's bit 0: visible in the current face.
    uint32_t cascadeMask = 1;
    int32_t firstDrawItem = 0;
    int32_t endDrawItem = 0;
};
