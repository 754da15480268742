#pragma once
// EmissionTriangle: one used triangle of a mesh shape's cache, 12 bytes. The cache holds them
// sorted by area, largest first, so that the area-weighted pick finds large triangles early.

#include <cstdint>

struct EmissionTriangle {
    // Half the length of the cross product of the two edges from the first vertex.
    float area;
    // Vertex indices in the order of the source triangle, each below the mesh's vertex count.
    uint16_t index0;
    uint16_t index1;
    uint16_t index2;
    // The triangle's submesh among the used submeshes: its entry in the submesh colours.
    int16_t submeshOrdinal;
};

static_assert(sizeof(EmissionTriangle) == 12, "the cache's record is 12 bytes");
