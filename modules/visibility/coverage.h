#pragma once
// Coverage masks of the 64 x 64 view: one 32-bit mask per block of 8 x 4 pixels (8 block
// columns, 16 block rows). Pixel (x, y) of a block is bit 16 ((x mod 8) / 4) + 4 (y mod 4) +
// (x mod 4): the low half covers the block's left 4 x 4 pixels, the high half its right ones.
//
// The masks live in a CoverageBlockPool of 1024 blocks of 32 bytes (eight masks each) taken
// from the work area. Long-lived blocks are placed from the bottom and tracked in a bitmap;
// short-lived blocks are stacked down from the top mark and all vanish when the owner puts
// the top mark back to 1024. A rectangle that cannot get its masks falls back to the shared
// full-coverage block (every mask all ones), which is never written and never returned: the
// fallback reports more as visible, never less.

#include <cstddef>
#include <cstdint>

#include "modules/visibility/query_view.h"

namespace Visibility {

constexpr int32_t CoverageBlockCount = 1024;
constexpr int32_t CoverageBlockBytes = 32;
constexpr int32_t CoverageColumns = 8;   // blocks across the view
constexpr int32_t CoverageRows = 16;     // blocks down the view
constexpr int32_t CoverageMaskCount = CoverageColumns * CoverageRows;

constexpr int32_t CoverageBit(int32_t x, int32_t y) { return 16 * ((x % 8) / 4) + 4 * (y % 4) + (x % 4); }

struct CoverageBlockPool {
    uint32_t bitmap[CoverageBlockCount / 32];  // 1 = long-lived block in use
    int32_t marker;
    int32_t low;  // L: long-lived blocks are placed from here up
    int32_t top;  // T: short-lived blocks are stacked down from here
    int32_t reserved;
    alignas(16) uint8_t blocks[CoverageBlockCount][CoverageBlockBytes];
    uint32_t* fullCoverage;  // CoverageMaskCount all-ones masks, owned by the pool's owner

    // An empty pool: bitmap clear, marker -1, low 0, top 1024.
    void Init(uint32_t* fullCoverageMasks);
    // n blocks (each eight masks), or null.
    void* Alloc(int32_t n, bool shortLived);
    int32_t FindFreeRun(int32_t n) const;
    // Returns n long-lived blocks; short-lived memory (at or above the low mark) is ignored.
    void Free(void* pointer, int32_t n);
    bool Owns(const void* pointer) const;
};

static_assert(offsetof(CoverageBlockPool, blocks) == 144, "the pool's header is 144 bytes");

// A rectangle of blocks (half-open, x in 0..8, y in 0..16) and its masks, row by row.
struct CoverageRect {
    uint8_t x0 = 0;
    uint8_t y0 = 0;
    uint8_t x1 = 0;
    uint8_t y1 = 0;
    uint32_t* masks = nullptr;  // null, the pool's blocks, or the pool's full-coverage block

    int32_t Width() const { return x1 > x0 ? x1 - x0 : 0; }
    int32_t Height() const { return y1 > y0 ? y1 - y0 : 0; }
    int32_t MaskCount() const { return Width() * Height(); }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    // Masks of the block at view block (bx, by); the block must lie inside the rectangle.
    uint32_t& MaskAt(int32_t bx, int32_t by) { return masks[(by - y0) * Width() + (bx - x0)]; }
    uint32_t MaskAt(int32_t bx, int32_t by) const { return masks[(by - y0) * Width() + (bx - x0)]; }

    // Takes masks for rect's rectangle; on failure the full-coverage block, and false.
    static bool Allocate(CoverageBlockPool& pool, CoverageRect& rect, const uint8_t blocks[4], bool shortLived);
    // Grows rect to hold blocks; true when its masks still say exactly what they said.
    static bool Grow(CoverageBlockPool& pool, CoverageRect& rect, const uint8_t blocks[4], bool shortLived);
    // Moves the old rectangle's masks into the new rectangle's layout (new contains old).
    static void Rebase(CoverageRect& newRect, const CoverageRect& oldRect);
    // ORs source into target (target contains source); true when a bit was new.
    static bool Merge(CoverageRect& target, const CoverageRect& source, const CoverageBlockPool& pool);
    // Whether any bit inside the pixel rectangle is set.
    static bool TestRect(const CoverageRect& rect, const int32_t pixels[4]);
    static void Release(CoverageBlockPool& pool, CoverageRect& rect);
};

// A projected quad: four vertices in homogeneous pixel coordinates (X, Y, W), pixel
// x = X / W and y = Y / W, in loop order (either winding).
struct ProjectedQuad {
    float vertices[4][3];
};

// What the traversal projects faces with: the clip matrix's rows scaled to pixels of the
// 64 x 64 view (x = 32 (x/w) + 32, rows in depth-buffer order), with the columns ordered for
// the face (its next axis, its third axis, its own axis, the constant), so a face corner
// (u, v) at plane coordinate c projects as rows x (u, v, c, 1).
struct FaceRasterData {
    float rows[3][4];
};

// One record per face 2 axis + side, from the view's clip matrix.
void PrepareFaceRasterData(const QueryView& view, FaceRasterData faces[6]);
ProjectedQuad ProjectFaceQuad(const FaceRasterData& face, float planeCoordinate, float uMinimum, float uMaximum,
                              float vMinimum, float vMaximum);

enum class RasterPath : int32_t {
    Automatic = 0,
    HalfBlocks = 1,
    Rows = 2,
};

// Adds the pixels the quad touches inside the clip rectangle (pixels, widened to 4 x 4
// half-blocks), masked by the source's coverage, to the target; true when a target bit was
// new. The edges are oriented from the quad itself; a quad with a vertex at or behind the
// camera plane, or of no area, covers the whole clip rectangle. The target must already hold
// the clip rectangle (CoverageRect::Grow).
bool RasterisePortal(CoverageRect& target, const int32_t clip[4], const ProjectedQuad& quad,
                     const CoverageRect& source, const CoverageBlockPool& pool);
// The same with the walk forced; both paths give the same masks.
bool RasterisePortalWith(CoverageRect& target, const int32_t clip[4], const ProjectedQuad& quad,
                         const CoverageRect& source, const CoverageBlockPool& pool, RasterPath path);

}  // namespace Visibility
