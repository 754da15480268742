#pragma once
// What a geometry job draws one system from besides its store: per-particle colours, sizes
// and sheet positions, filled from the store before the render-only modules scale them. Owned by the
// caller, 16-byte aligned, one entry per particle padded to whole groups of four.

#include <cstdint>

struct ParticleRenderData {
    uint32_t* colors = nullptr;
    float* sizeX = nullptr;
    // Read only when the store has three-axis sizes.
    float* sizeY = nullptr;
    float* sizeZ = nullptr;
    // One sheet position per particle, filled while the texture-sheet module is enabled;
    // null when the draw needs none.
    float* sheetFrames = nullptr;
};
