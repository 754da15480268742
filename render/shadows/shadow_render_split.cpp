// Shares of the shadow render jobs.

#include "render/shadows/shadow_render_split.h"

#include <algorithm>

int32_t SplitShadowRenderJobs(bool pointLight, int32_t entryCount, int32_t jobCount, ShadowRenderShare* shares)
{
    jobCount = std::clamp(jobCount, 1, 6);
    entryCount = std::max(entryCount, 0);
    if (pointLight) {
        const int32_t faces = 6 / jobCount;
        for (int32_t i = 0; i < jobCount; ++i)
            shares[i] = ShadowRenderShare{0, entryCount, faces * i, faces * (i + 1) - 1};
        // A count that does not divide six leaves the last job the remaining faces.
        shares[jobCount - 1].lastFace = 5;
        return faces;
    }
    const int32_t each = entryCount / jobCount;
    for (int32_t i = 0; i < jobCount; ++i)
        shares[i] = ShadowRenderShare{each * i, i == jobCount - 1 ? entryCount - each * i : each, 0, 0};
    return 0;
}
