/*
 * Finds where each section of a navigation tile lies within its single block of bytes, and checks
 * such a block before its contents are used. NavCheckTileData works from the outside in: the
 * header must fit, the computed layout must match the block's size, and then the indices in each
 * record are tested against the header's counts. That order matters, since each stage relies on
 * bounds set by the one before. The block is read in place and not altered.
 */
#include "modules/navigation/nav_tile_data.h"

#include "modules/navigation/nav_geometry.h"

// Sections follow one another without gaps, each offset being the previous one plus that section's
// size. A negative count returns before valid is set.
NavTileLayout NavComputeTileLayout(const NavTileHeader& header)
{
    NavTileLayout layout;
    if (header.polyCount < 0 || header.vertCount < 0 || header.detailMeshCount < 0 || header.detailVertCount < 0 ||
        header.detailTriCount < 0 || header.bvNodeCount < 0)
        return layout;
    layout.valid = true;
    layout.verts = sizeof(NavTileHeader);
    // A vertex is three floats, so 10 vertices put the polygons 120 bytes after the header. The
    // products are 64-bit because a large 32-bit count times 12 would overflow.
    layout.polys = layout.verts + 12u * uint64_t(header.vertCount);
    layout.detailMeshes = layout.polys + sizeof(NavPoly) * uint64_t(header.polyCount);
    layout.detailVerts = layout.detailMeshes + sizeof(NavPolyDetail) * uint64_t(header.detailMeshCount);
    layout.detailTris = layout.detailVerts + 12u * uint64_t(header.detailVertCount);
    layout.bvTree = layout.detailTris + sizeof(NavDetailTri) * uint64_t(header.detailTriCount);
    layout.size = layout.bvTree + sizeof(NavBVNode) * uint64_t(header.bvNodeCount);
    return layout;
}

namespace {

bool FiniteFloats(const float* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (!NavIsFinite(values[i]))
            return false;
    }
    return true;
}

// Zero is accepted as it stands. With the border bit set, the low 15 bits must be 0, 2, 4 or 6.
// Other codes are a polygon index plus one, so among 5 polygons code 5 passes and 6 fails.
bool ValidNeighbourCode(uint16_t code, int32_t polyCount)
{
    if (code == 0)
        return true;
    if ((code & NavBorderEdge) != 0) {
        const uint16_t side = code & 0x7FFF;
        return side == 0 || side == 2 || side == 4 || side == 6;
    }
    return int32_t(code) <= polyCount;
}

}  // namespace

NavStatus NavCheckTileData(const uint8_t* data, int32_t dataSize)
{
    constexpr NavStatus Invalid = NavFailure | NavInvalidParam;
    // The cast keeps the size comparison signed, so a negative dataSize is refused instead of
    // turning into a huge unsigned number.
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3u) != 0 || dataSize < int32_t(sizeof(NavTileHeader)))
        return Invalid;
    const NavTileHeader& header = *reinterpret_cast<const NavTileHeader*>(data);
    const NavTileLayout layout = NavComputeTileLayout(header);
    // The match must be exact, so spare bytes at the end are refused as well as missing ones.
    if (!layout.valid || layout.size != uint64_t(dataSize))
        return Invalid;
    // A reference holds 16 bits of polygon index; one detail mesh belongs to each polygon.
    if (header.polyCount > int32_t(NavPolysPerTileLimit) || header.detailMeshCount != header.polyCount)
        return Invalid;
    if (!FiniteFloats(header.bmin, 3) || !FiniteFloats(header.bmax, 3))
        return Invalid;
    const float* verts = reinterpret_cast<const float*>(data + layout.verts);
    const float* detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    if (!FiniteFloats(verts, 3u * uint64_t(header.vertCount)) ||
        !FiniteFloats(detailVerts, 3u * uint64_t(header.detailVertCount)))
        return Invalid;

    const NavPoly* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const NavPolyDetail* details = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    const NavDetailTri* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    for (int32_t i = 0; i < header.polyCount; ++i) {
        const NavPoly& poly = polys[i];
        // The vertex count is bounded first because the loop below indexes verts and neis with it.
        if (poly.vertCount < 3 || poly.vertCount > NavMaxVertsPerPoly || poly.area >= NavAreaCount)
            return Invalid;
        for (int k = 0; k < poly.vertCount; ++k) {
            if (int32_t(poly.verts[k]) >= header.vertCount || !ValidNeighbourCode(poly.neis[k], header.polyCount))
                return Invalid;
        }
        const NavPolyDetail& detail = details[i];
        // Summed in 64 bits so that a large base cannot wrap round to a small end.
        if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(header.detailVertCount) ||
            uint64_t(detail.triBase) + detail.triCount > uint64_t(header.detailTriCount))
            return Invalid;
        // Triangle indices run over the polygon's corners and its detail vertices together: 4
        // corners and 2 detail vertices allow 0 to 5.
        const uint32_t indexLimit = uint32_t(poly.vertCount) + detail.vertCount;
        for (uint32_t k = 0; k < detail.triCount; ++k) {
            const NavDetailTri& tri = tris[detail.triBase + k];
            for (const uint16_t index : tri.verts) {
                if (index >= indexLimit)
                    return Invalid;
            }
        }
    }

    const NavBVNode* nodes = reinterpret_cast<const NavBVNode*>(data + layout.bvTree);
    for (int32_t i = 0; i < header.bvNodeCount; ++i) {
        const int64_t index = nodes[i].index;
        // An index from 0 up names a polygon; a negative one is a distance to skip forward, which
        // may land just past the last node but no further. Among 10 nodes, -6 at node 4 gives 10
        // and passes, while -7 gives 11 and fails.
        if (index >= 0 ? index >= header.polyCount : int64_t(i) - index > int64_t(header.bvNodeCount))
            return Invalid;
    }
    return NavSuccess;
}
