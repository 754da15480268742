/*
 * Turns script input into usable query input and native results into script arrays. Directions are
 * normalised or refused before a ray is built. For results that go into an array the script
 * already owns, the header's templates allocate a temporary buffer here, let the query fill it,
 * store what fits and free the buffer.
 */
#include "modules/physics3d/bindings/physics3d_binding_support.h"

#include <algorithm>

#include "core/memory/memory_manager.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace Physics3DBindingSupport {

PhysicsQuery* Query()
{
    PhysicsManager* manager = PhysicsManager::Get();
    return manager != nullptr ? &manager->GetQuery() : nullptr;
}

bool LongEnough(const Vector3f& direction) { return Magnitude(direction) > SmallestDirection; }

bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = Magnitude(direction);
    // Written as a negated "greater than" so that a NaN length is refused too; "length <=
    // SmallestDirection" would be false for NaN and let it through. On refusal unit is left
    // unwritten.
    if (!(length > SmallestDirection))
        return false;
    unit = direction / length;
    return true;
}

bool MakeRay(const Vector3f& origin, const Vector3f& direction, Ray& ray)
{
    Vector3f unit;
    if (!UnitDirection(direction, unit))
        return false;
    ray = Ray(origin, unit);
    return true;
}

ScriptArrayPtr EmptyHits() { return PhysicsScript::MakeRayHitRecordArray(nullptr, 0); }

uint32_t LengthOf(ScriptArrayPtr array) { return ScriptArray::Length(array); }

ScriptArrayPtr MakeColliderArray(Collider* const* colliders, uint32_t count)
{
    const ScriptCore* core = ScriptCore::Get();
    const ScriptClassPtr klass = core != nullptr ? core->ScriptClassOfNativeOrBase(Collider::typeRecord) : nullptr;
    // A missing script core and a missing class end in the same exception, since both leave klass
    // null.
    if (klass == nullptr)
        ScriptException::ThrowD("The script class of Collider is missing from %s", ScriptCore::CoreAssemblyName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptObjectPtr), count);
    // With a count of 0 the colliders pointer is not read, so it may be null.
    if (array != nullptr && count > 0)
        ScriptArray::FromNativeObjects(array, reinterpret_cast<NativeObject* const*>(colliders), count, 0);
    return array;
}

ScriptArrayPtr MakeColliderArray(const PhysicsQuery::ColliderList& colliders)
{
    return MakeColliderArray(colliders.data(), static_cast<uint32_t>(colliders.size()));
}

int32_t StoreColliders(ScriptArrayPtr results, Collider* const* colliders, int32_t found)
{
    // The smaller of the two wins: 12 found with an array of 8 stores 8, and 3 found stores 3. A
    // zero or negative count skips the loop, so the null buffer used for an empty array is not
    // read.
    const int32_t count = std::min<int32_t>(found, static_cast<int32_t>(LengthOf(results)));
    for (int32_t index = 0; index < count; ++index)
        ScriptArray::SetRef(results, static_cast<uintptr_t>(index), Binding::WrapperOf(colliders[index]));
    return count > 0 ? count : 0;
}

Collider** AllocateColliderBuffer(uint32_t capacity)
{
    return static_cast<Collider**>(MemAlloc(sizeof(Collider*) * capacity, alignof(Collider*), LabelTempThread, 0));
}

void FreeColliderBuffer(Collider** buffer)
{
    // The label must match the one given to MemAlloc above.
    if (buffer != nullptr)
        MemFree(buffer, LabelTempThread);
}

int32_t StoreHits(ScriptArrayPtr results, const RayHitRecord* hits, int32_t found)
{
    const int32_t count = std::min<int32_t>(found, static_cast<int32_t>(LengthOf(results)));
    // Must come before the cast below, where a negative count would turn into a huge unsigned one.
    if (count <= 0)
        return 0;
    PhysicsScript::WriteHits(results, hits, static_cast<uint32_t>(count));
    return count;
}

RayHitRecord* AllocateHitBuffer(uint32_t capacity)
{
    return static_cast<RayHitRecord*>(MemAlloc(sizeof(RayHitRecord) * capacity, alignof(RayHitRecord), LabelTempThread, 0));
}

void FreeHitBuffer(RayHitRecord* buffer)
{
    if (buffer != nullptr)
        MemFree(buffer, LabelTempThread);
}

}  // namespace Physics3DBindingSupport
