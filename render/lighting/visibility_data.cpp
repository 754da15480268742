/*
 * Moves a baked visibility block between its stored bytes and the visibility runtime, and answers
 * queries on the scene records. A read goes through BeforeRead, the fields, then AfterFieldsRead,
 * which passes transferBytes to LoadBlock; a write first fills transferBytes from the runtime.
 */
#include "render/lighting/visibility_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "objects/native_class_registration.h"

void VisibilityData::RegisterClass() { RegisterNativeClass<VisibilityData, NamedObject>("VisibilityData"); }

VisibilityData::VisibilityData(MemoryLabel label, CreateMode mode)
    : NamedObject(label, mode), scenes(ArrayLabel), transferBytes(LabelTempThread)
{
}

void VisibilityData::WillDestroy()
{
    // Released before the base teardown; ReleaseHandle nulls the handle, so a repeated call does
    // nothing.
    ReleaseHandle();
    NamedObject::WillDestroy();
}

const VisibilitySceneRecord* VisibilityData::FindScene(const Guid& guid) const
{
    for (const VisibilitySceneRecord& record : scenes)
        if (record.sceneGuid == guid)
            return &record;
    return nullptr;
}

int32_t VisibilityData::GetTotalRendererCount() const
{
    // The counts are stored data: a negative one counts nothing, and the sum stops at the
    // largest count rather than wrapping.
    int64_t total = 0;
    for (const VisibilitySceneRecord& record : scenes)
        total = std::min<int64_t>(total + std::max(record.rendererCount, 0), INT32_MAX);
    return int32_t(total);
}

void VisibilityData::ReleaseHandle()
{
    if (handle == nullptr)
        return;
    if (VisibilityInterface* runtime = GetVisibilityInterface())
        runtime->ReleaseBlock(handle);
    handle = nullptr;
}

void VisibilityData::LoadBlock(const uint8_t* bytes, uint32_t count)
{
    ReleaseHandle();
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (count != 0 && runtime != nullptr)
        handle = runtime->LoadBlock(bytes, count);
}

void VisibilityData::BeforeRead()
{
    transferBytes.ClearAndFree();
    readByName = false;
    // The address of this one-byte buffer is the marker; if the resize fails there is none, and
    // the field counts as read.
    unreadMarker = transferBytes.Resize(1) ? transferBytes.Data() : nullptr;
}

void VisibilityData::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // Addresses are compared rather than sizes, since a stored block could also be one byte long.
    // Other reads leave readByName false, so even zero bytes replace the old block.
    const bool absent = readByName && unreadMarker != nullptr && transferBytes.Data() == unreadMarker;
    if (!absent)
        LoadBlock(transferBytes.Data(), transferBytes.Size());
    transferBytes.ClearAndFree();
    unreadMarker = nullptr;
    readByName = false;
}

void VisibilityData::CopyBlockForWrite()
{
    transferBytes.ClearAndFree();
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (handle == nullptr || runtime == nullptr)
        return;
    const int32_t size = runtime->GetBlockSize(handle);
    // The handle is itself the address of the block's bytes, so it can be copied from directly.
    if (size > 0 && transferBytes.Resize(uint32_t(size)))
        std::memcpy(transferBytes.Data(), handle, size_t(size));
}
