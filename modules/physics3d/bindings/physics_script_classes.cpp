/*
 * Keeps one shared set of script class handles and uses it to turn native hits into script
 * records, arrays and objects. Get builds the set on first use and registers Build and Free with
 * the script class cache, so that the handles can be dropped and looked up again. Raycast hits
 * pass through Copy, which swaps the native collider for its wrapper, and arrays are filled from a
 * small stack buffer. The handles don't outlive Free, so the functions here ask Get each time.
 */
#include "modules/physics3d/bindings/physics_script_classes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/controller_hit_report.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_object_fields.h"
#include "scripting/script_wrapper.h"

namespace {

PhysicsScriptClasses* cache = nullptr;
// Stays true after Free, so a later rebuild doesn't register the two callbacks a second time.
bool registered = false;

// Inside a native call only: a class the assembly lacks raises, never reaching the runtime as
// null.
ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", PhysicsScriptClasses::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

// Hits go into an array through a buffer on this stack, a chunk at a time, and each chunk
// through one write barrier.
constexpr uint32_t HitChunk = 32;

// The values copied, the collider as its wrapper. The wrapper stays put: its handle pins it.
void Copy(const RayHitRecord& hit, ScriptRayHit& record)
{
    // Copies the 40 bytes before the collider, relying on the layout asserts in the header.
    std::memcpy(record.values, &hit, sizeof(record.values));
    const ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(hit.collider);
    // A plain byte copy without a write barrier, so the record must be on the stack. WriteHits
    // gets its records into the managed array through CopyValues instead.
    std::memcpy(&record.collider, &wrapper, sizeof(wrapper));
}

}  // namespace

void PhysicsScriptClasses::Build()
{
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(PhysicsScriptClasses), 16, Label76, 0);
        // The cache stays null here, and Get then answers with its empty set.
        if (storage == nullptr)
            return;
        cache = new (storage) PhysicsScriptClasses();
    }
    const char* assembly = ScriptCore::CoreAssemblyName;
    cache->collisionClass = ScriptCore::FindClassOrReport(assembly, Namespace, CollisionClassName);
    cache->contactPointClass = ScriptCore::FindClass(assembly, Namespace, ContactPointClassName);
    cache->controllerHitClass = ScriptCore::FindClassOrReport(assembly, Namespace, ControllerHitClassName);
    cache->hitClass = ScriptCore::FindClassOrReport(assembly, Namespace, HitClassName);
    // Depends on the look-up just above, so it must follow it.
    cache->hitArrayClass = cache->hitClass != nullptr ? ScriptArray::ClassOf(cache->hitClass, 1) : nullptr;
}

void PhysicsScriptClasses::Free()
{
    if (cache == nullptr)
        return;
    // The object was made by placement new, so its destructor is called by hand before the memory
    // goes back under the same label.
    cache->~PhysicsScriptClasses();
    MemFree(cache, Label76);
    cache = nullptr;
}

const PhysicsScriptClasses& PhysicsScriptClasses::Get()
{
    // All its handles are null, so callers treat a failed allocation just like missing classes.
    static const PhysicsScriptClasses none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&PhysicsScriptClasses::Build, &PhysicsScriptClasses::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

namespace PhysicsScript {

void WriteHit(const RayHitRecord& hit, ScriptRayHit& record) { Copy(hit, record); }

void WriteHits(ScriptArrayPtr array, const RayHitRecord* hits, uint32_t count)
{
    // The runtime's copy checks no bounds.
    count = std::min(count, ScriptArray::Length(array));
    ScriptRayHit chunk[HitChunk];
    // 70 hits go over as chunks of 32, 32 and 6.
    for (uint32_t first = 0; first < count; first += HitChunk) {
        const uint32_t size = std::min(HitChunk, count - first);
        for (uint32_t index = 0; index < size; ++index)
            Copy(hits[first + index], chunk[index]);
        ScriptArray::CopyValues(array, first, chunk, size);
    }
}

ScriptArrayPtr MakeRayHitRecordArray(const RayHitRecord* hits, uint32_t count)
{
    const PhysicsScriptClasses& classes = PhysicsScriptClasses::Get();
    ClassOrRaise(classes.hitClass, PhysicsScriptClasses::HitClassName);
    ScriptArrayPtr array =
        classes.hitArrayClass != nullptr ? ScriptArray::NewOfClass(classes.hitArrayClass, count) : nullptr;
    if (array != nullptr)
        WriteHits(array, hits, count);
    return array;
}

ScriptObjectPtr MakeControllerHitObject(const ControllerHitMessageData& data)
{
    const ScriptClassPtr klass = PhysicsScriptClasses::Get().controllerHitClass;
    const ScriptObjectPtr object = klass != nullptr ? ScriptObject::New(klass) : nullptr;
    // Without a hit record the new object goes back with its fields unset.
    if (object == nullptr || data.hit == nullptr)
        return object;
    const ControllerHitRecord& hit = *data.hit;
    ScriptObjectFields::SetReference(object, klass, "controller", ScriptObject::GetOrCreateWrapper(data.controller));
    ScriptObjectFields::SetReference(object, klass, "collider", ScriptObject::GetOrCreateWrapper(hit.collider));
    ScriptObjectFields::SetValue(object, klass, "point", hit.point);
    ScriptObjectFields::SetValue(object, klass, "normal", hit.normal);
    ScriptObjectFields::SetValue(object, klass, "moveDirection", hit.moveDirection);
    ScriptObjectFields::SetValue(object, klass, "moveLength", hit.moveLength);
    ScriptObjectFields::SetValue(object, klass, "pushed", int32_t{0});
    return object;
}

}  // namespace PhysicsScript
