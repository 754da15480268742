/*
 * Rasterises projected quads into small bit-mask rectangles and manages the memory that holds
 * them. PrepareFaceRasterData turns the view into rows for each face, ProjectFaceQuad makes a quad
 * from them, and RasterisePortal adds to a target the pixels that lie in both the quad and a
 * source rectangle. The target needs masks from Allocate or Grow first. Those come from a
 * CoverageBlockPool, which must be initialised beforehand; when it runs out, a rectangle points at
 * the pool's shared full-coverage masks, which the merging and rasterising code refuses to write
 * and the pool never frees.
 */
#include "modules/visibility/coverage.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Visibility {

namespace {

constexpr int32_t MasksPerBlock = CoverageBlockBytes / 4;
// Added to the half pixel by which every edge is pushed out, so that rounding in the edge
// functions never drops a pixel the quad touches.
constexpr float ConservativeSlack = 1.0f / 64.0f;
// Twice the pixel area under which a projected quad counts as having none.
constexpr double DegenerateQuadArea = 1.0e-6;
// Rectangles of fewer half-blocks than this are walked half-block by half-block.
constexpr int32_t SmallRectHalfBlocks = 11;

// Rounds up to whole blocks: with 32-byte blocks holding 8 masks, 8 masks take one block and 9
// take two.
int32_t BlocksFor(int32_t masks) { return (masks + MasksPerBlock - 1) / MasksPerBlock; }

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// One array per coefficient, so that PixelInside evaluates the four edges at once. Its aligned
// loads require the 16-byte alignment.
struct Edges {
    alignas(16) float a[4];
    alignas(16) float b[4];
    alignas(16) float c[4];
};

// Inside is negative on all four edges; false when the quad must be taken as covering all.
bool BuildEdges(const ProjectedQuad& quad, Edges& edges)
{
    double x[4];
    double y[4];
    for (int k = 0; k < 4; ++k) {
        const float* v = quad.vertices[k];
        // A vertex at or behind the camera has no usable projection. Returning false makes the
        // caller treat the quad as covering everything, which may keep too much but does not lose
        // a visible pixel.
        if (!(v[2] > 0.0f) || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return false;
        x[k] = double(v[0]) / v[2];
        y[k] = double(v[1]) / v[2];
    }
    double area = 0.0;
    // The shoelace sum gives twice the signed area, so a unit square yields 2 or -2 depending on
    // its winding.
    for (int k = 0; k < 4; ++k)
        area += x[k] * y[(k + 1) % 4] - x[(k + 1) % 4] * y[k];
    if (!(std::fabs(area) > DegenerateQuadArea))
        return false;
    // A counter-clockwise loop has its inside on the positive side of each edge line.
    const double orientation = area > 0.0 ? -1.0 : 1.0;
    for (int k = 0; k < 4; ++k) {
        const float* v = quad.vertices[k];
        const float* w = quad.vertices[(k + 1) % 4];
        // The cross product of two homogeneous vertices gives the line through them without
        // dividing. Since both w values are positive, its sign agrees with that of the projected
        // points.
        double a = double(v[1]) * w[2] - double(v[2]) * w[1];
        double b = double(v[2]) * w[0] - double(v[0]) * w[2];
        double c = double(v[0]) * w[1] - double(v[1]) * w[0];
        const double norm = std::fabs(a) + std::fabs(b);
        if (norm == 0.0) {
            // A repeated vertex bounds nothing.
            edges.a[k] = 0.0f;
            edges.b[k] = 0.0f;
            edges.c[k] = -1.0f;
            continue;
        }
        // After scaling so that |a| + |b| = 1, moving from a pixel's centre to its corner changes
        // the edge value by at most 0.5. With a = 0.6 and b = 0.4, that is 0.3 + 0.2. Subtracting
        // 0.5 from c therefore accepts every pixel whose square reaches the inner side, not just
        // those whose centre does.
        a = orientation * a / norm;
        b = orientation * b / norm;
        c = orientation * c / norm;
        edges.a[k] = static_cast<float>(a);
        edges.b[k] = static_cast<float>(b);
        edges.c[k] = static_cast<float>(c - 0.5 - ConservativeSlack);
    }
    return true;
}

// 1 when pixel (x, y) tests inside every edge. Both walks call exactly this.
inline bool PixelInside(const Edges& edges, int32_t x, int32_t y)
{
    const __m128 px = _mm_set1_ps(static_cast<float>(x) + 0.5f);
    const __m128 py = _mm_set1_ps(static_cast<float>(y) + 0.5f);
    const __m128 value = _mm_add_ps(_mm_mul_ps(_mm_load_ps(edges.a), px),
                                    _mm_add_ps(_mm_mul_ps(_mm_load_ps(edges.b), py), _mm_load_ps(edges.c)));
    // The mask collects the four sign bits, so 0xF means all four edge values are negative.
    return _mm_movemask_ps(value) == 0xF;
}

}  // namespace

// ======== CoverageBlockPool ========

void CoverageBlockPool::Init(uint32_t* fullCoverageMasks)
{
    std::memset(bitmap, 0, sizeof(bitmap));
    marker = -1;
    low = 0;
    // The pool is filled from both ends: ordinary runs rise from low and are marked in the bitmap,
    // while short-lived runs descend from top and leave no marks. Blocks between the two are free.
    top = CoverageBlockCount;
    reserved = 0;
    fullCoverage = fullCoverageMasks;
}

void* CoverageBlockPool::Alloc(int32_t n, bool shortLived)
{
    // A request that could not fit even an empty pool fails before any state changes.
    if (n < 0 || n > CoverageBlockCount)
        return nullptr;
    auto used = [this](int32_t block) { return (bitmap[block / 32] >> (block % 32)) & 1u; };
    auto mark = [this](int32_t first, int32_t count) {
        for (int32_t block = first; block < first + count; ++block)
            bitmap[block / 32] |= 1u << (block % 32);
    };
    int32_t free = top - low;
    // Free lowers low only when the run it releases ends there, so blocks released earlier may lie
    // unused just below. They are joined to the gap here, and only when the gap is too small
    // without them.
    if (free < n && low > 0)
        while (free < n && low > 0 && used(low - 1) == 0) {
            --low;
            ++free;
        }
    if (free >= n) {
        if (shortLived) {
            // Nothing is marked, and Free ignores these blocks because they sit at or above low.
            // The space they take is not returned one run at a time.
            top -= n;
            return blocks[top];
        }
        const int32_t first = low;
        mark(first, n);
        low += n;
        return blocks[first];
    }
    // With the middle gap too small, a hole left by earlier releases is used. A short-lived
    // request that ends up here is marked like any other, so Free can release it.
    const int32_t start = FindFreeRun(n);
    if (start < 0)
        return nullptr;
    low = Max(low, start + n);
    mark(start, n);
    return blocks[start];
}

int32_t CoverageBlockPool::FindFreeRun(int32_t n) const
{
    if (n <= 0)
        return 0;
    int32_t start = 0;
    int32_t run = 0;
    // The scan must stay below top, because short-lived blocks have no bits set and would look
    // free. Only whole words are scanned: with top at 100, blocks 0 to 95 are searched.
    const int32_t words = top / 32;
    for (int32_t w = 0; w < words; ++w) {
        const uint32_t word = bitmap[w];
        if (word == 0) {
            // A run may continue from the previous word, so start moves only when a new one
            // begins. For n = 40, with blocks 20 to 31 free and the next word empty, the run grows
            // from 12 to 44 and the result is 20.
            if (run == 0)
                start = w * 32;
            run += 32;
            if (run >= n)
                return start;
            continue;
        }
        if (word == 0xFFFFFFFFu) {
            run = 0;
            continue;
        }
        for (int32_t bit = 0; bit < 32; ++bit) {
            if ((word >> bit) & 1u) {
                run = 0;
                continue;
            }
            if (run == 0)
                start = w * 32 + bit;
            if (++run >= n)
                return start;
        }
    }
    return -1;
}

// Compared as addresses: the pointer may lie outside the pool, and a pointer formed past the
// first block's own 32 bytes would leave that array.
bool CoverageBlockPool::Owns(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&blocks);
    return address >= first && address - first < sizeof(blocks);
}

// The caller passes the same block count it allocated, since the pool keeps no sizes; a larger
// count would release a neighbour's blocks.
void CoverageBlockPool::Free(void* pointer, int32_t n)
{
    if (pointer == nullptr || pointer == fullCoverage || !Owns(pointer) || n <= 0)
        return;
    const int32_t index = static_cast<int32_t>(
        (reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(&blocks)) / CoverageBlockBytes);
    if (index >= low)
        return;
    const int32_t end = Min(index + n, CoverageBlockCount);
    for (int32_t block = index; block < end; ++block)
        bitmap[block / 32] &= ~(1u << (block % 32));
    // Releasing the highest run hands its space straight back to the gap: with low at 6, freeing
    // blocks 4 and 5 brings low to 4. Other releases only clear bits.
    if (index + n == low)
        low = index;
}

// ======== CoverageRect ========

bool CoverageRect::Allocate(CoverageBlockPool& pool, CoverageRect& rect, const uint8_t blocks[4], bool shortLived)
{
    rect.x0 = blocks[0];
    rect.y0 = blocks[1];
    rect.x1 = blocks[2];
    rect.y1 = blocks[3];
    // The masks are not cleared here and may hold bits from a previous owner. Grow zeroes them
    // itself after calling this; other callers must do so before merging into them.
    void* memory = pool.Alloc(BlocksFor(rect.MaskCount()), shortLived);
    if (memory == nullptr) {
        // The coordinates stay as requested, so a rectangle that got no memory counts as fully
        // covered rather than empty.
        rect.masks = pool.fullCoverage;
        return false;
    }
    rect.masks = static_cast<uint32_t*>(memory);
    return true;
}

// Returns true when the rectangle has its own masks for the union, or when its bounds did not need
// to change. On failure the bounds still grow, but the old bits are replaced by full coverage.
bool CoverageRect::Grow(CoverageBlockPool& pool, CoverageRect& rect, const uint8_t blocks[4], bool shortLived)
{
    if (rect.masks == nullptr) {
        const uint8_t own[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
        if (!Allocate(pool, rect, own, shortLived))
            return false;
        std::memset(rect.masks, 0, sizeof(uint32_t) * static_cast<size_t>(rect.MaskCount()));
    }
    CoverageRect grown;
    const bool targetEmpty = blocks[2] <= blocks[0] || blocks[3] <= blocks[1];
    if (rect.Empty()) {
        // The union with an empty rectangle is the other one.
        grown.x0 = blocks[0];
        grown.y0 = blocks[1];
        grown.x1 = blocks[2];
        grown.y1 = blocks[3];
    } else if (targetEmpty) {
        grown = rect;
    } else {
        grown.x0 = rect.x0 < blocks[0] ? rect.x0 : blocks[0];
        grown.y0 = rect.y0 < blocks[1] ? rect.y0 : blocks[1];
        grown.x1 = rect.x1 > blocks[2] ? rect.x1 : blocks[2];
        grown.y1 = rect.y1 > blocks[3] ? rect.y1 : blocks[3];
    }
    if (grown.x0 == rect.x0 && grown.y0 == rect.y0 && grown.x1 == rect.x1 && grown.y1 == rect.y1)
        return true;
    // Shared masks cannot be resized or copied into, so only the bounds change.
    if (rect.masks == pool.fullCoverage) {
        grown.masks = rect.masks;
        rect = grown;
        return false;
    }
    const int32_t held = BlocksFor(rect.MaskCount());
    const int32_t needed = BlocksFor(grown.MaskCount());
    grown.masks = rect.masks;
    // Block rounding often leaves room to grow in place: with 8 masks to a block, going from 5 to
    // 6 masks needs no new memory.
    if (needed > held) {
        void* memory = pool.Alloc(needed, shortLived);
        if (memory == nullptr) {
            pool.Free(rect.masks, held);
            grown.masks = pool.fullCoverage;
            rect = grown;
            return false;
        }
        grown.masks = static_cast<uint32_t*>(memory);
    }
    // The old masks are read here, so they are released only afterwards, and only if the new ones
    // live elsewhere.
    Rebase(grown, rect);
    if (grown.masks != rect.masks)
        pool.Free(rect.masks, held);
    rect = grown;
    return true;
}

// The new rectangle must contain the old one; old masks outside it would be dropped. Masks with no
// old counterpart become zero, which also clears freshly allocated blocks.
void CoverageRect::Rebase(CoverageRect& newRect, const CoverageRect& oldRect)
{
    const int32_t newWidth = newRect.Width();
    const int32_t count = newRect.MaskCount();
    const int32_t oldWidth = oldRect.Width();
    // From the last mask backwards: each old mask sits at or before its new place, so an
    // in-place move never overwrites a mask it has still to read.
    for (int32_t index = count - 1; index >= 0; --index) {
        // Growing a single row from columns 1 and 2 to columns 0 to 3 sends old mask 1 to place 2,
        // then old mask 0 to place 1, and zeroes both ends.
        const int32_t x = newRect.x0 + index % newWidth;
        const int32_t y = newRect.y0 + index / newWidth;
        uint32_t value = 0;
        if (oldRect.masks != nullptr && x >= oldRect.x0 && x < oldRect.x1 && y >= oldRect.y0 && y < oldRect.y1)
            value = oldRect.masks[(y - oldRect.y0) * oldWidth + (x - oldRect.x0)];
        newRect.masks[index] = value;
    }
}

bool CoverageRect::Merge(CoverageRect& target, const CoverageRect& source, const CoverageBlockPool& pool)
{
    if (source.masks == nullptr || target.masks == nullptr || target.masks == pool.fullCoverage)
        return false;
    bool changed = false;
    for (int32_t by = source.y0; by < source.y1; ++by)
        for (int32_t bx = source.x0; bx < source.x1; ++bx) {
            // Merging does not enlarge the target: source blocks beyond its bounds are dropped, so
            // a caller wanting them all grows the target first.
            if (bx < target.x0 || bx >= target.x1 || by < target.y0 || by >= target.y1)
                continue;
            const uint32_t bits = source.MaskAt(bx, by);
            uint32_t& mask = target.MaskAt(bx, by);
            // Compared before the bits are added, otherwise nothing would ever appear new. The
            // result tells the caller whether the target gained a pixel.
            changed = changed || (bits & ~mask) != 0;
            mask |= bits;
        }
    return changed;
}

bool CoverageRect::TestRect(const CoverageRect& rect, const int32_t pixels[4])
{
    if (rect.masks == nullptr)
        return false;
    // Pixel bounds are half-open, and each mask spans 8 x 4 pixels. Clipping to the rectangle
    // first keeps the MaskAt calls below within its bounds.
    const int32_t x0 = Max(Max(pixels[0], rect.x0 * 8), 0);
    const int32_t y0 = Max(Max(pixels[1], rect.y0 * 4), 0);
    const int32_t x1 = Min(Min(pixels[2], rect.x1 * 8), DepthBufferSize);
    const int32_t y1 = Min(Min(pixels[3], rect.y1 * 4), DepthBufferSize);
    if (x0 >= x1 || y0 >= y1)
        return false;
    for (int32_t by = y0 / 4; by <= (y1 - 1) / 4; ++by) {
        const int32_t rowFirst = Max(y0 - by * 4, 0);
        const int32_t rowEnd = Min(y1 - by * 4, 4);
        for (int32_t bx = x0 / 8; bx <= (x1 - 1) / 8; ++bx) {
            // The window covers only the requested part of a block: columns 6 to 10, end excluded,
            // test bits 6 and 7 of the first block and 0 and 1 of the second.
            const int32_t columnFirst = Max(x0 - bx * 8, 0);
            const int32_t columnEnd = Min(x1 - bx * 8, 8);
            uint32_t window = 0;
            for (int32_t r = rowFirst; r < rowEnd; ++r)
                for (int32_t c = columnFirst; c < columnEnd; ++c)
                    window |= 1u << CoverageBit(c, r);
            if ((rect.MaskAt(bx, by) & window) != 0)
                return true;
        }
    }
    return false;
}

void CoverageRect::Release(CoverageBlockPool& pool, CoverageRect& rect)
{
    // The block count is derived from the bounds, so they must still be those the masks were
    // allocated for; the reset comes after.
    if (rect.masks != nullptr && rect.masks != pool.fullCoverage)
        pool.Free(rect.masks, BlocksFor(rect.MaskCount()));
    rect = CoverageRect();
}

// ======== Faces ========

void PrepareFaceRasterData(const QueryView& view, FaceRasterData faces[6])
{
    const float* m = view.clipMatrix;
    float pixelRows[3][4];
    for (int c = 0; c < 4; ++c) {
        // Folds the mapping 32 n + 32 into the matrix before the division by w, so that -1 lands
        // on pixel 0 and 1 on pixel 64.
        pixelRows[0][c] = 32.0f * m[c] + 32.0f * m[12 + c];
        pixelRows[1][c] = 32.0f * m[4 + c] + 32.0f * m[12 + c];
        pixelRows[2][c] = m[12 + c];
    }
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        // Columns are reordered to (u, v, plane axis, translation), letting ProjectFaceQuad ignore
        // which axis it works on. Faces 2 and 3 both use z, x, y; the two faces of an axis get
        // identical rows.
        const int order[4] = {(axis + 1) % 3, (axis + 2) % 3, axis, 3};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                faces[face].rows[r][c] = pixelRows[r][order[c]];
    }
}

ProjectedQuad ProjectFaceQuad(const FaceRasterData& face, float planeCoordinate, float uMinimum, float uMaximum,
                              float vMinimum, float vMaximum)
{
    // The corners go round the rectangle in order, because BuildEdges joins each vertex to the
    // next. The results stay undivided so that it can check w first.
    const float corners[4][2] = {{uMinimum, vMinimum}, {uMaximum, vMinimum}, {uMaximum, vMaximum}, {uMinimum, vMaximum}};
    ProjectedQuad quad;
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 3; ++r)
            quad.vertices[k][r] = face.rows[r][0] * corners[k][0] + face.rows[r][1] * corners[k][1] +
                                  face.rows[r][2] * planeCoordinate + face.rows[r][3];
    return quad;
}

// ======== Rasteriser ========

bool RasterisePortal(CoverageRect& target, const int32_t clip[4], const ProjectedQuad& quad,
                     const CoverageRect& source, const CoverageBlockPool& pool)
{
    return RasterisePortalWith(target, clip, quad, source, pool, RasterPath::Automatic);
}

bool RasterisePortalWith(CoverageRect& target, const int32_t clip[4], const ProjectedQuad& quad,
                         const CoverageRect& source, const CoverageBlockPool& pool, RasterPath path)
{
    if (target.masks == nullptr || target.masks == pool.fullCoverage || source.masks == nullptr)
        return false;
    const int32_t x0 = Max(Max(Max(clip[0], 0), target.x0 * 8), source.x0 * 8);
    const int32_t y0 = Max(Max(Max(clip[1], 0), target.y0 * 4), source.y0 * 4);
    const int32_t x1 = Min(Min(Min(clip[2], DepthBufferSize), target.x1 * 8), source.x1 * 8);
    const int32_t y1 = Min(Min(Min(clip[3], DepthBufferSize), target.y1 * 4), source.y1 * 4);
    if (x0 >= x1 || y0 >= y1)
        return false;
    // Bounds are widened to half-blocks of 4 x 4 pixels, so x from 5 to 9 covers pixels 4 to 11
    // and the clip is honoured only to that grain. Target and source edges lie on block
    // boundaries, so widening never leaves either rectangle.
    const int32_t hx0 = x0 / 4, hx1 = (x1 + 3) / 4;
    const int32_t hy0 = y0 / 4, hy1 = (y1 + 3) / 4;
    const int32_t columns = hx1 - hx0;
    const int32_t rows = hy1 - hy0;

    // Half-block masks of the quad, 16 bits each (row by row, four bits per row).
    uint16_t halfMasks[CoverageRows][CoverageColumns * 2];
    Edges edges;
    // Without usable edges every pixel passes, and the result is the source coverage alone within
    // the bounds.
    if (!BuildEdges(quad, edges)) {
        for (int32_t hy = hy0; hy < hy1; ++hy)
            for (int32_t hx = hx0; hx < hx1; ++hx)
                halfMasks[hy][hx] = 0xFFFFu;
    } else {
        // Both paths give the same bits, so this affects only speed: a 3 x 3 area of 9 half-blocks
        // goes half-block by half-block, and 4 x 3 goes by rows.
        if (path == RasterPath::Automatic)
            path = (columns * rows < SmallRectHalfBlocks || columns == 1 || rows == 1) ? RasterPath::HalfBlocks
                                                                                     : RasterPath::Rows;
        if (path == RasterPath::HalfBlocks) {
            for (int32_t hy = hy0; hy < hy1; ++hy)
                for (int32_t hx = hx0; hx < hx1; ++hx) {
                    uint32_t bits = 0;
                    for (int32_t r = 0; r < 4; ++r)
                        for (int32_t c = 0; c < 4; ++c)
                            if (PixelInside(edges, hx * 4 + c, hy * 4 + r))
                                bits |= 1u << (4 * r + c);
                    halfMasks[hy][hx] = static_cast<uint16_t>(bits);
                }
        } else {
            // The row walk ORs in single pixels, so its part of the uninitialised array must be
            // cleared first. Pixel (6, 9) then sets bit 6 of half-block column 1, row 2.
            for (int32_t hy = hy0; hy < hy1; ++hy)
                for (int32_t hx = hx0; hx < hx1; ++hx)
                    halfMasks[hy][hx] = 0;
            for (int32_t y = hy0 * 4; y < hy1 * 4; ++y)
                for (int32_t x = hx0 * 4; x < hx1 * 4; ++x)
                    if (PixelInside(edges, x, y))
                        halfMasks[y / 4][x / 4] = static_cast<uint16_t>(halfMasks[y / 4][x / 4] | (1u << (4 * (y % 4) + x % 4)));
        }
    }

    bool changed = false;
    for (int32_t hy = hy0; hy < hy1; ++hy)
        for (int32_t hx = hx0; hx < hx1; ++hx) {
            const int32_t bx = hx / 2;
            // An even half-block column is the low 16 bits of its mask and an odd one the high 16.
            // TestRect reads the same masks through CoverageBit, so the two layouts have to agree.
            const int32_t shift = 16 * (hx % 2);
            const uint32_t sourceBits = (source.MaskAt(bx, hy) >> shift) & 0xFFFFu;
            const uint32_t bits = (uint32_t{halfMasks[hy][hx]} & sourceBits) << shift;
            uint32_t& mask = target.MaskAt(bx, hy);
            changed = changed || (bits & ~mask) != 0;
            mask |= bits;
        }
    return changed;
}

}  // namespace Visibility
