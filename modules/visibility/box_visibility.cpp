// Box tests against a finished camera query's depth buffer.

#include <cmath>
#include <cstdint>

#include "modules/visibility/cell_runs.h"
#include "modules/visibility/float_control.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

namespace {


template <typename T>
const T* AlignedConst(const void* address)
{
    // Rounds up to the next multiple of 16: 0x1001 becomes 0x1010, while 0x1000 stays as it is.
    // The storage therefore needs up to 15 spare bytes beyond the object, and aligning an aligned
    // address again changes nothing.
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<const T*>((value + 15) & ~uintptr_t{15});
}


void Grow(const QueryView& view, const float minimum[3], const float maximum[3], float grownMinimum[4],
          float grownMaximum[4])
{
    for (int a = 0; a < 3; ++a) {
        grownMinimum[a] = minimum[a] - view.margin[a];
        grownMaximum[a] = maximum[a] + view.margin[a];
    }
    grownMinimum[3] = grownMaximum[3] = 1.0f;
}


// The box's pixel rectangle (outward to whole pixels) inside the split rectangle.
void PixelRect(const QueryView& view, const float minimum[4], const float maximum[4], int32_t rect[4], float* screenSize)
{
    float ndc[4];
    const float size = ObjectScreenRect(view, minimum, maximum, ndc);
    if (screenSize != nullptr)
        *screenSize = size;
    const int32_t pixels[4] = {PixelEdge(ndc[0], false), PixelEdge(ndc[1], false), PixelEdge(ndc[2], true),
                               PixelEdge(ndc[3], true)};
    for (int k = 0; k < 2; ++k) {
        // Takes the larger low edge and the smaller high edge, so a box clear of the split gives
        // an inverted rectangle: pixels 10 to 20 against a split of 32 to 64 give 32 to 20, which
        // ForEachPixel treats as empty.
        rect[k] = pixels[k] > view.splitRect[k] ? pixels[k] : view.splitRect[k];
        rect[k + 2] = pixels[k + 2] < view.splitRect[k + 2] ? pixels[k + 2] : view.splitRect[k + 2];
    }
}

// Visits the pixels of the clamped rectangle until visit answers false; false when the
// rectangle is empty, else whether every visit answered true.
template <typename Visit>
bool ForEachPixel(const int32_t rect[4], Visit visit)
{
    const int32_t x0 = rect[0] < 0 ? 0 : rect[0];
    const int32_t y0 = rect[1] < 0 ? 0 : rect[1];
    const int32_t x1 = rect[2] > DepthBufferSize ? DepthBufferSize : rect[2];
    const int32_t y1 = rect[3] > DepthBufferSize ? DepthBufferSize : rect[3];
    if (x0 >= x1 || y0 >= y1)
        return false;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (!visit(DepthIndex(x, y)))
                return false;
    return true;
}

}  // namespace

bool OcclusionBuffer::TestRect(const int32_t rect[4], float z) const
{
    if (depth == nullptr)
        return false;
    bool found = false;
    // The visitor answers false on the first pixel that passes, which ends the walk early. The
    // walk's own result is thus inverted and ignored; found carries the answer and stays false for
    // an empty rectangle.
    ForEachPixel(rect, [&](int32_t index) {
        found = depth[index] >= z;
        return !found;
    });
    return found;
}

bool OcclusionBuffer::TestRectInside(const int32_t rect[4], float z) const
{
    if (depth == nullptr)
        return false;
    return ForEachPixel(rect, [&](int32_t index) { return depth[index] >= z; });
}

bool OcclusionBuffer::TestBox(const float minimum[3], const float maximum[3], float* screenSize) const
{
    float low[4];
    float high[4];
    Grow(view, minimum, maximum, low, high);
    // Set before the frustum test so that a box rejected there reports size 0.
    if (screenSize != nullptr)
        *screenSize = 0.0f;
    if (!view.BoxInFrustum(low, high))
        return false;
    PlaneList crossing;
    if (view.ListPlanesOutside(low, high, crossing, nullptr)) {
        float clippedLow[4];
        float clippedHigh[4];
        view.ClipBoxBounds(low, high, &crossing, clippedLow, clippedHigh);
        for (int a = 0; a < 4; ++a) {
            low[a] = clippedLow[a];
            high[a] = clippedHigh[a];
        }
    }
    int32_t rect[4];
    // Without a depth buffer the frustum test alone decides, and the rectangle is computed just
    // for the screen size.
    if (depth == nullptr) {
        PixelRect(view, low, high, rect, screenSize);
        return true;
    }
    float z = BoxCornerDepth(view, low, high, false);
    // A nearest depth of exactly 0 counts as visible without a pixel test. No rectangle is
    // projected on this path, so the size is reported as 1.
    if (z == 0.0f) {
        if (screenSize != nullptr)
            *screenSize = 1.0f;
        return true;
    }
    // CullCellObjects stores depths of at most 1, so an unclamped 1.02 would fail against a pixel
    // holding 1.0; clamped, it passes.
    z = z < 1.0f ? z : 1.0f;
    PixelRect(view, low, high, rect, screenSize);
    return TestRect(rect, z);
}

bool OcclusionBuffer::TestBoxInside(const float minimum[3], const float maximum[3]) const
{
    float low[4];
    float high[4];
    Grow(view, minimum, maximum, low, high);
    // Nothing is clipped here as it is in TestBox, because the whole grown box must lie in the
    // frustum. The farthest corner depth is then used, so each pixel of the rectangle must reach
    // at least as deep as the box does.
    if (!view.BoxInsideFrustum(low, high, nullptr))
        return false;
    if (depth == nullptr)
        return true;
    float z = BoxCornerDepth(view, low, high, true);
    z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    int32_t rect[4];
    PixelRect(view, low, high, rect, nullptr);
    return TestRectInside(rect, z);
}

int32_t TestBoxVisibility(const void* bufferStorage, const float minimum[3], const float maximum[3], int32_t flags,
                          float* screenSize)
{
    const OcclusionBuffer* buffer = AlignedConst<OcclusionBuffer>(bufferStorage);
    // An invalid buffer gives the most permissive answer the flags allow, and screenSize is left
    // unwritten.
    if (buffer->valid == 0)
        return (flags & 1) != 0 ? 3 : 1;
    FloatMaskScope masks;
    return TestBoxVisibilityMasked(bufferStorage, minimum, maximum, flags, screenSize);
}

int32_t TestBoxVisibilityMasked(const void* bufferStorage, const float minimum[3], const float maximum[3], int32_t flags,
                                float* screenSize)
{
    const OcclusionBuffer* buffer = AlignedConst<OcclusionBuffer>(bufferStorage);
    const bool inside = (flags & 1) != 0;
    if (buffer->valid == 0)
        return inside ? 3 : 1;
    const bool visible = buffer->TestBox(minimum, maximum, screenSize);
    // The stricter test runs only for a visible box and when flag bit 0 asks for it. Results are 0
    // for hidden, 1 for visible and 3 for visible and wholly inside.
    if (visible && inside && buffer->TestBoxInside(minimum, maximum))
        return 3;
    return visible ? 1 : 0;
}

}  // namespace Visibility
