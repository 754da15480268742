#pragma once
// The tree instance record of a terrain data asset, shared by the terrain module (which stores
// and edits it) and the 3D physics terrain collider (which reads it through the terrain
// interface to give the trees collision).
//
// Stored form: the first eight fields, 36 bytes, in this order; scratchDistance is memory only.

#include <cstddef>
#include <cstdint>

struct TreePlacement {
    float position[3] = {0.0f, 0.0f, 0.0f};  // normalised to the terrain's size, each in [0, 1]
    float widthScale = 0.0f;                  // scale of x and z
    float heightScale = 0.0f;                 // scale of y
    float rotation = 0.0f;                    // about the vertical axis, radians
    uint8_t color[4] = {0, 0, 0, 0};          // tint, bytes r, g, b, a
    uint8_t lightmapColor[4] = {0, 0, 0, 0};  // baked lighting tint, bytes r, g, b, a
    int32_t prototypeIndex = 0;               // index into the terrain's tree prototypes
    float scratchDistance = 0.0f;             // the tree renderer's squared horizontal camera distance
};

constexpr uint32_t TreePlacementStoredBytes = 36;
static_assert(offsetof(TreePlacement, scratchDistance) == TreePlacementStoredBytes,
              "the stored fields are nine 32-bit units ahead of the scratch distance");
