/*
 * Duplicates a visible-light list record by record; the counts are written only after the last
 * record succeeds.
 */
#include "render/camera/prepared_render_nodes.h"

bool CopyVisibleLights(const ActiveLightList& source, ActiveLightList& destination)
{
    for (uint32_t index = 0; index < source.Size(); ++index) {
        ActiveLight* record = destination.Push();
        if (record == nullptr)
            return false;
        *record = source[index];
        // The assignment copied just the pointer; without a reference of its own, the copy could
        // outlive the data once the source lets go.
        if (record->sharedData != nullptr)
            record->sharedData->Retain();
    }
    destination.hasMainLight = source.hasMainLight;
    destination.directionalCount = source.directionalCount;
    destination.visibleSpotCount = source.visibleSpotCount;
    destination.visiblePointCount = source.visiblePointCount;
    destination.outerSpotCount = source.outerSpotCount;
    destination.outerPointCount = source.outerPointCount;
    destination.directionalShadows = source.directionalShadows;
    return true;
}
