#pragma once
// The billboard quads of far mesh trees: one 32-byte vertex layout (mesh channels position,
// colour and two texture coordinate sets, mask 29) carrying the instance position, its colour,
// its atlas column and the corner offsets, which the billboard shader expands to face the
// camera; the 16-bit quad indices; and the fill of a billboard mesh from a list of instances.
//
// 16-bit indices reach 16384 quads: a longer list goes into several meshes (SplitBatches).
// Main thread.

#include <cstddef>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/minmax_aabb.h"
#include "modules/terrain/trees/tree_draw_prototype.h"

class Mesh;

struct TreeBillboardVertex {
    float position[3];
    uint8_t color[4];
    float texcoord0[2];
    float texcoord1[2];
};
static_assert(sizeof(TreeBillboardVertex) == 32, "the billboard vertex is stored as 32 bytes");
static_assert(offsetof(TreeBillboardVertex, color) == 12 && offsetof(TreeBillboardVertex, texcoord0) == 16 &&
                  offsetof(TreeBillboardVertex, texcoord1) == 24,
              "the billboard vertex's channels sit where the mesh layout puts them");

namespace TreeBillboards {

// Position, colour, texture coordinates 0 and 1.
constexpr uint32_t ChannelMask = 29;
constexpr uint32_t MaxQuadsPerMesh = 16384;
constexpr uint32_t IndicesPerQuad = 6;

// The normalised atlas strip of one prototype: x, y, width, height.
struct AtlasRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The instance's colour bytes: colour times lightmap colour, r, g and b through the sRGB curve
// when linear, each clamped to 0..1, times 255, plus 0.5, truncated.
void InstanceColor(const TreePlacement& instance, bool linear, uint8_t (&out)[4]);
// The four corners of the instance's quad. rect is its prototype's atlas strip; swapped writes
// the colour as b, g, r, a.
void WriteQuad(const TreeDrawSource& source, int32_t index, const AtlasRect& rect, bool linear, bool swapped,
               TreeBillboardVertex (&out)[4]);
// The box a quad can cover once expanded: centred on the quad's middle height, half sizes
// (hw, H * sy / 2, hw).
MinMaxAABB QuadBounds(const TreeDrawSource& source, int32_t index);
// The six indices of quad q: 4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3.
inline void WriteQuadIndex(uint16_t* out, uint32_t q)
{
    const auto base = uint16_t(4 * q);
    out[0] = base;
    out[1] = uint16_t(base + 1);
    out[2] = uint16_t(base + 2);
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 1);
    out[5] = uint16_t(base + 3);
}
// Quads 0 .. count - 1 in order.
void WriteQuadIndices(uint16_t* out, uint32_t count);

// The mesh resized to four vertices an instance of the list (at most MaxQuadsPerMesh of them),
// filled in list order, its bounds set and its vertices marked changed; with withIndices its
// submesh 0 takes the quads in list order. rects holds one strip per prototype (a prototype
// without one reads an empty strip). False when the fill could not complete (no memory for
// it): the mesh is then left with no vertices and must not be drawn.
bool BuildBillboards(Mesh& mesh, const TreeDrawSource& source, const int32_t* indices, uint32_t count,
                     const AtlasRect* rects, uint32_t rectCount, bool withIndices);

// How many meshes a list of count quads needs.
constexpr uint32_t BatchCount(uint32_t count) { return (count + MaxQuadsPerMesh - 1) / MaxQuadsPerMesh; }

}  // namespace TreeBillboards
