/*
 * Loads one cull's view, mask and planes, keeping both plane forms in step; a count of 12 keeps
 * the first 10, a negative one none.
 */
#include "render/camera/culling_parameters.h"

#include <algorithm>

void CullingParameters::SetPlanes(const CullingViewDescription& viewDescription, uint32_t mask, const Plane* source,
                                  int32_t count)
{
    view = viewDescription;
    planeCount = std::clamp(count, 0, MaximumPlanes);
    std::copy(source, source + planeCount, planes);
    PlanesToSoA(planes, planeCount, planeBlocks);
    layerDistanceMode = LayerDistanceMode::None;
    layerMask = mask;
}
