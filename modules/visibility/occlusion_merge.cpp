// Joining the occlusion buffers of a camera split into jobs.

#include <cstdint>

#include "modules/visibility/work_area.h"

namespace Visibility {

// Widens this buffer to take in the source's split rectangle and keeps, for each pixel of that
// rectangle, the larger of the two depths, so 0.4 merged with 0.7 gives 0.7. Pixels outside the
// source's rectangle stay as they were.
void OcclusionBuffer::Merge(const OcclusionBuffer& source)
{
    farDepth = source.farDepth > farDepth ? source.farDepth : farDepth;
    const int32_t* a = view.splitRect;
    const int32_t* b = source.view.splitRect;
    const int32_t rect[4] = {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1], a[2] > b[2] ? a[2] : b[2],
                             a[3] > b[3] ? a[3] : b[3]};
    view.SetSplitRect(rect);
    // The view and the far depth are already merged at this point, even when one side carries no
    // depth pixels.
    if (depth == nullptr || source.depth == nullptr)
        return;
    const int32_t x0 = b[0] < 0 ? 0 : b[0];
    const int32_t y0 = b[1] < 0 ? 0 : b[1];
    const int32_t x1 = b[2] > DepthBufferSize ? DepthBufferSize : b[2];
    const int32_t y1 = b[3] > DepthBufferSize ? DepthBufferSize : b[3];
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t index = DepthIndex(x, y);
            depth[index] = source.depth[index] > depth[index] ? source.depth[index] : depth[index];
        }
}

void MergeOcclusionBuffers(void* targetStorage, const void* sourceStorage)
{
    // Rounds up to a 16-byte boundary: 0x1004 becomes 0x1010, and 0x1010 stays.
    auto aligned = [](const void* address) { return (reinterpret_cast<uintptr_t>(address) + 15) & ~uintptr_t{15}; };
    OcclusionBuffer* target = reinterpret_cast<OcclusionBuffer*>(aligned(targetStorage));
    const OcclusionBuffer* source = reinterpret_cast<const OcclusionBuffer*>(aligned(sourceStorage));
    if (source->valid == 0)
        return;
    // An invalid target has no rectangle or depths to merge with, so it takes over the source.
    if (target->valid == 0) {
        target->CopyFrom(*source);
        return;
    }
    target->Merge(*source);
}

}  // namespace Visibility
