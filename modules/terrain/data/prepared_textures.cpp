/*
 * Splits a texture's life into separate steps: creation leaves it without an instance id,
 * registration supplies one later, and lookup finds objects through the id map.
 */
#include "modules/terrain/data/prepared_textures.h"

#include "graphics/texture/texture2d.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"

namespace {

constexpr int32_t ClampWrapMode = 1;

}  // namespace

Texture2D* FindLiveTexture2D(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    // Held across both the lookup and the class check, but released on return, so it does not
    // cover the caller's use of the pointer.
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

Texture2D* CreateUnregisteredTexture2D(MemoryLabel label)
{
    // A start-up without the graphics classes has no factory.
    if (Texture2D::typeRecord.factory == nullptr)
        return nullptr;
    // The factory alone: ProduceObject would enter a run-time id into the map.
    auto* texture = static_cast<Texture2D*>(Texture2D::typeRecord.factory(label, CreateMode::ForLoading));
    if (texture == nullptr)
        return nullptr;
    texture->RefreshClassIndex();
    texture->Reset();
    return texture;
}

bool RegisterPreparedTexture(Texture2D& texture)
{
    // An id already present is kept. Allocation comes first so that a failure leaves flags and
    // wrap mode unchanged.
    if (texture.GetInstanceId() == 0 && !texture.AllocateInstanceId())
        return false;
    texture.SetHideFlags(NativeObject::EngineMadeHideFlags);
    texture.SetWrapMode(ClampWrapMode);
    return true;
}
