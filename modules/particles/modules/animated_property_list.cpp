/*
 * Connects animated property paths to the accessors that read and write particle system settings.
 * Register creates the single installed list, and Build lets the accessors add their records and
 * sorts them by path hash. BindByName and GetValueType search by hash; GetValueType returns the
 * record's position, which GetValue and SetValue then use directly without another search. Such a
 * position holds only until the records are built again. The ParticleProperty setters finish
 * pending jobs and then convert and store the value.
 */
#include "modules/particles/modules/animated_property_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/hash/crc32.h"
#include "core/services/module_interface_slots.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/particle_allocation.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"

namespace {
// Null until Register succeeds in allocating the list; Register also uses it to detect that a list
// already exists.
AnimatedPropertyList* installed = nullptr;

void SyncJobs()
{
    // Without a manager there is nothing to wait for and the write goes ahead.
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(true);
}
}  // namespace

void AnimatedPropertyList::Add(const char* path, int32_t typeCode, int32_t index)
{
    // The accessor comes from the member that Build sets, so a call outside Build would record a
    // null accessor.
    records.PushBack(AnimatedPropertyRecord{Crc32OfCString(path), enumerating, typeCode, index});
}

void AnimatedPropertyList::Build(ParticlePropertyAccessor* const* accessors, int32_t count)
{
    // Starting from empty makes a repeated Build replace the records instead of doubling them.
    records.Resize(0);
    for (int32_t i = 0; i < count; ++i) {
        enumerating = accessors[i];
        enumerating->Enumerate(*this);
    }
    enumerating = nullptr;
    // Hashes compare as signed numbers, so 0x80000001 sorts before 0x00000001. Find must use the
    // same order or its binary search would miss records.
    std::sort(records.begin(), records.end(), [](const AnimatedPropertyRecord& a, const AnimatedPropertyRecord& b) {
        return int32_t(a.nameHash) < int32_t(b.nameHash);
    });
}

const AnimatedPropertyRecord* AnimatedPropertyList::Find(uint32_t hash) const
{
    const AnimatedPropertyRecord* end = records.begin() + records.Size();
    const AnimatedPropertyRecord* at =
        std::lower_bound(records.begin(), end, int32_t(hash), [](const AnimatedPropertyRecord& record, int32_t key) {
            return int32_t(record.nameHash) < key;
        });
    // The search yields the first record not below the key, which may belong to a larger hash, so
    // equality still has to be checked.
    return at != end && at->nameHash == hash ? at : nullptr;
}

bool AnimatedPropertyList::BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record)
{
    (void)flags;
    const uint32_t hash = Crc32OfCString(attributeName.c_str());
    // The hash is stored even when no property matches; GetValueType later looks the property up
    // by it.
    record.attributeHash = hash;
    return Find(hash) != nullptr;
}

int32_t AnimatedPropertyList::GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                           int32_t& bindingIndex)
{
    (void)target;
    if (record.isObjectRefCurve != 0)
        return BindingValueTypeRefused;
    const AnimatedPropertyRecord* found = Find(record.attributeHash);
    if (found == nullptr)
        return BindingValueTypeRefused;
    // The position in the sorted array is handed out, not the accessor's own index. A refused
    // binding leaves bindingIndex untouched.
    bindingIndex = int32_t(found - records.begin());
    return found->typeCode;
}

float AnimatedPropertyList::GetValue(const BoundProperty& property)
{
    if (property.target == nullptr || property.bindingIndex < 0 || uint32_t(property.bindingIndex) >= records.Size())
        return 0.0f;
    const AnimatedPropertyRecord& record = records[uint32_t(property.bindingIndex)];
    // The cast is unchecked and relies on the list being registered under the ParticleSystem class
    // id.
    return record.accessor->Get(*static_cast<ParticleSystem*>(property.target), record.index);
}

void AnimatedPropertyList::SetValue(const BoundProperty& property, float value)
{
    // A write with no target or with an index outside the records is dropped before any job is
    // waited for.
    if (property.target == nullptr || property.bindingIndex < 0 || uint32_t(property.bindingIndex) >= records.Size())
        return;
    const AnimatedPropertyRecord& record = records[uint32_t(property.bindingIndex)];
    record.accessor->Set(*static_cast<ParticleSystem*>(property.target), record.index, value);
}

void AnimatedPropertyList::Register()
{
    AnimationBindingRegistry* registry = GetAnimationInterface();
    // The registry is tested before allocating, so no list is created without one, and a repeated
    // call keeps the existing list.
    if (registry == nullptr || installed != nullptr)
        return;
    installed = NewParticleObject<AnimatedPropertyList>();
    if (installed == nullptr)
        return;
    // Build copies these pointers into the records, so the array itself may be local. Their order
    // does not affect lookups, which follow the sorted hashes.
    ParticlePropertyAccessor* const accessors[] = {&InitialModule::PropertyAccessor(),
                                                   &ParticleShape::PropertyAccessor(),
                                                   &EmissionModule::PropertyAccessor(),
                                                   &InheritVelocityModule::PropertyAccessor(),
                                                   &ForceModule::PropertyAccessor(),
                                                   &WindZoneModule::PropertyAccessor(),
                                                   &VelocityLimitModule::PropertyAccessor(),
                                                   &CurlNoiseModule::PropertyAccessor(),
                                                   &AngularVelocityByAgeModule::PropertyAccessor(),
                                                   &AngularVelocityBySpeedModule::PropertyAccessor(),
                                                   &ColorOverLifetimeModule::PropertyAccessor(),
                                                   &ColorBySpeedModule::PropertyAccessor(),
                                                   &ParticleSizeOverLifetime::PropertyAccessor(),
                                                   &ParticleSizeBySpeed::PropertyAccessor(),
                                                   &ParticleVelocityOverLifetime::PropertyAccessor(),
                                                   &ParticleTrails::PropertyAccessor(),
                                                   &ParticleLightModule::PropertyAccessor(),
                                                   &ParticleCollision::PropertyAccessor(),
                                                   &ParticleTrigger::PropertyAccessor()};
    // The list is filled before it is registered, so the registry receives one that can already
    // answer lookups.
    installed->Build(accessors, int32_t(sizeof accessors / sizeof accessors[0]));
    registry->RegisterGenericBinding(ParticleSystem::PersistentId, ParticlePropertyBindingKind, installed);
}

void AnimatedPropertyList::Release() { DeleteParticleObject(installed); }

AnimatedPropertyList* AnimatedPropertyList::Get() { return installed; }

namespace ParticleProperty {

int32_t ToInteger(float value)
{
    // 2^31 is exact as a float; anything at or past it (or NaN) has no 32-bit value.
    constexpr float Limit = 2147483648.0f;
    // Converting an out-of-range float to an integer is undefined in C++, so it is caught first;
    // the negated test catches NaN too. For example, -2.7 gives -2, while 2147483648 gives
    // INT32_MIN.
    if (!(value >= -Limit && value < Limit))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

uint8_t ToByte(float value)
{
    // The limits are those of the value before truncation: -0.4 and 0.9 give 0, 255.9 gives 255,
    // and 256 gives 0 instead of saturating.
    if (!(value > -1.0f && value < 256.0f))
        return 0;
    return uint8_t(std::trunc(value) < 0.0f ? 0 : std::trunc(value));
}

void SetCurveScalar(MinMaxCurve& curve, float value)
{
    // Waiting comes before the store so that pending particle jobs do not see the curve change
    // under them; the other setters keep the same order.
    SyncJobs();
    curve.SetScalar(value);
}

void SetInteger(int32_t& field, float value)
{
    SyncJobs();
    field = ToInteger(value);
}

void SetByte(uint8_t& field, float value)
{
    SyncJobs();
    field = ToByte(value);
}

void CompletePendingJobs() { SyncJobs(); }

void SetFloat(float& field, float value)
{
    SyncJobs();
    field = value;
}

}  // namespace ParticleProperty
