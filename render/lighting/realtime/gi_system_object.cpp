/*
 * Implements the system object whose output notices become dirty marks on the shared texture
 * record, and whose destruction returns its counts.
 */
#include "render/lighting/realtime/gi_system_object.h"

#include <new>

GISystemObject::~GISystemObject()
{
    // The record is not freed here, even at zero; FreeUnreferencedOutputRecords does that later.
    if (outputRecord != nullptr)
        outputRecord->referenceCount.fetch_sub(2, std::memory_order_acq_rel);
}

bool GISystemObject::CheckOutputChanged()
{
    if (!OutputChanged())
        return false;
    AcknowledgeOutputChange();
    if (outputRecord != nullptr) {
        outputRecord->MarkDirty(0);
        outputRecord->MarkDirty(1);
    }
    return true;
}

void GISystemObject::SetInputs(const uint8_t* albedoTexels, const uint8_t* emissionTexels)
{
    SetInputTexels(albedoTexels, emissionTexels);
}

void GISystemObject::SetEnvironmentId(uint64_t first, uint64_t second)
{
    // An unchanged pair leaves the flags alone, so no update is requested for it.
    if (environmentId[0] == first && environmentId[1] == second)
        return;
    environmentId[0] = first;
    environmentId[1] = second;
    flags |= FlagChangesPending;
}

GISystemBase* GIBackend::NewSystemObject(const Hash128& id, int32_t width, int32_t height)
{
    // Memory comes from the library's allocator, so the object must not be released with delete.
    void* memory = GIAllocate(sizeof(GISystemObject), alignof(GISystemObject), "gi_system_object", __LINE__, "system");
    return memory != nullptr ? new (memory) GISystemObject(id, width, height) : nullptr;
}
