/*
 * Builds a humanoid description together with its handle and collider arrays from one allocator,
 * as a whole or not at all: when an allocation fails, what was already taken is given back and the
 * result is null.
 */
#include <new>

#include "modules/animation/runtime/rig_definition.h"
#include "serialize/blob/blob_allocation.h"

HumanoidDescription* HumanoidDescription::Create(const Skeleton* skeleton, const SkeletonPose* defaultPose,
                                                 uint32_t handleCount, uint32_t colliderCount,
                                                 BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(HumanoidDescription), 16);
    if (storage == nullptr)
        return nullptr;
    auto* description = new (storage) HumanoidDescription();
    description->skeleton.Set(skeleton);
    description->skeletonPose.Set(defaultPose);
    auto* handles = static_cast<HumanHandle*>(OffsetPtrArray::AllocateZeroed(
        RefOf(description->handles, &allocator), handleCount, sizeof(HumanHandle), 16));
    auto* colliders = static_cast<HumanCollider*>(OffsetPtrArray::AllocateZeroed(
        RefOf(description->colliders, &allocator), colliderCount, sizeof(HumanCollider), 16));
    // A null array is a failure only when elements were asked for; a count of 0 may leave it null.
    if ((handleCount != 0 && handles == nullptr) || (colliderCount != 0 && colliders == nullptr)) {
        Blob::ReleaseIfNotNull(handles, allocator);
        Blob::ReleaseIfNotNull(colliders, allocator);
        allocator.Deallocate(description);
        return nullptr;
    }
    // Zeroed storage does not replace construction: the constructors begin the elements' lifetimes
    // and set defaults that are not zero.
    for (uint32_t index = 0; index < handleCount; ++index)
        new (&handles[index]) HumanHandle();
    for (uint32_t index = 0; index < colliderCount; ++index)
        new (&colliders[index]) HumanCollider();
    return description;
}
