#include "modules/terrain/quadtree/terrain_patch_index_cache.h"

#include <cstdio>
#include <mutex>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "math/triangle_stripper.h"

namespace TerrainPatchIndexCache {

namespace {

constexpr int32_t Last = 16;

struct Vertex {
    int32_t i, j;
};

// A side's inward distance u and position w along it, to patch coordinates. Side 0: i = 0,
// side 1: i = 16, side 2: j = 16, side 3: j = 0 (the mask's bit order).
Vertex OnSide(int32_t side, int32_t u, int32_t w)
{
    switch (side) {
    case 0:
        return {u, w};
    case 1:
        return {Last - u, w};
    case 2:
        return {w, Last - u};
    default:
        return {w, u};
    }
}

// Whether the vertex is one that a stitched side leaves out: an odd position on that side.
bool LeftOut(int32_t edgeMask, Vertex v)
{
    const bool stitched[4] = {(edgeMask & 1) == 0, (edgeMask & 2) == 0, (edgeMask & 4) == 0, (edgeMask & 8) == 0};
    return (stitched[0] && v.i == 0 && (v.j & 1) != 0) || (stitched[1] && v.i == Last && (v.j & 1) != 0) ||
           (stitched[2] && v.j == Last && (v.i & 1) != 0) || (stitched[3] && v.j == 0 && (v.i & 1) != 0);
}

void Append(DynamicArray<uint32_t>& out, Vertex a, Vertex b, Vertex c)
{
    // Turned sides mirror the pattern: restore the patch's one winding.
    if ((b.i - a.i) * (c.j - a.j) - (c.i - a.i) * (b.j - a.j) > 0) {
        Vertex swap = b;
        b = c;
        c = swap;
    }
    for (Vertex v : {a, b, c})
        out.PushBack(uint32_t(v.i * 17 + v.j));
}

// Plain storage, never freed: the strips serve every terrain for the whole process, and a
// static array with a destructor would free into a memory manager already gone at exit.
struct Entry {
    std::once_flag built;
    uint16_t* indices = nullptr;
    uint32_t count = 0;
};

Entry entries[EdgeMaskCount];

void Build(int32_t edgeMask, Entry& entry)
{
    DynamicArray<uint32_t> triangles(Label14);
    BuildTriangles(edgeMask, triangles);
    DynamicArray<uint32_t> built(Label14);
    uint16_t* indices = nullptr;
    if (BuildTriangleStrip(triangles.Data(), triangles.Size(), built))
        indices = static_cast<uint16_t*>(MemAlloc(size_t(built.Size()) * sizeof(uint16_t), 16, Label14, AllocOptionAllowFailure));
    if (indices == nullptr) {
        char message[128];
        std::snprintf(message, sizeof(message), "The terrain patch strip of edge mask %d cannot be built; such patches draw nothing",
                      int(edgeMask));
        ReportAt(message, ReportMode::Error);
        return;
    }
    for (uint32_t k = 0; k < built.Size(); ++k)
        indices[k] = uint16_t(built[k]);
    entry.indices = indices;
    entry.count = built.Size();
}

}  // namespace

void BuildTriangles(int32_t edgeMask, DynamicArray<uint32_t>& out)
{
    out.Resize(0);
    const bool stitched[4] = {(edgeMask & 1) == 0, (edgeMask & 2) == 0, (edgeMask & 4) == 0, (edgeMask & 8) == 0};
    for (int32_t i = 0; i < Last; ++i) {
        for (int32_t j = 0; j < Last; ++j) {
            if ((stitched[0] && i == 0) || (stitched[1] && i == Last - 1) || (stitched[2] && j == Last - 1) ||
                (stitched[3] && j == 0))
                continue;
            Append(out, {i, j}, {i, j + 1}, {i + 1, j + 1});
            Append(out, {i, j}, {i + 1, j + 1}, {i + 1, j});
        }
    }
    for (int32_t side = 0; side < 4; ++side) {
        if (!stitched[side])
            continue;
        for (int32_t k = 0; k < 8; ++k) {
            const Vertex fans[3][3] = {
                {OnSide(side, 1, 2 * k), OnSide(side, 0, 2 * k), OnSide(side, 1, 2 * k + 1)},
                {OnSide(side, 0, 2 * k), OnSide(side, 0, 2 * k + 2), OnSide(side, 1, 2 * k + 1)},
                {OnSide(side, 0, 2 * k + 2), OnSide(side, 1, 2 * k + 2), OnSide(side, 1, 2 * k + 1)}};
            for (const auto& triangle : fans) {
                // At a corner of two stitched sides, the triangle that would use the other
                // side's left-out vertex is the other side's to cover.
                if (LeftOut(edgeMask, triangle[0]) || LeftOut(edgeMask, triangle[1]) || LeftOut(edgeMask, triangle[2]))
                    continue;
                Append(out, triangle[0], triangle[1], triangle[2]);
            }
        }
    }
}

Strip GetStrip(int32_t edgeMask)
{
    if (edgeMask < 0 || edgeMask >= EdgeMaskCount)
        return {};
    Entry& entry = entries[edgeMask];
    std::call_once(entry.built, [&] { Build(edgeMask, entry); });
    return {entry.indices, entry.count};
}

}  // namespace TerrainPatchIndexCache
