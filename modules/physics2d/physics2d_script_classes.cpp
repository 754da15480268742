/*
 * Looks up the script classes that 2D physics needs and turns native hits and vectors into script
 * values. The classes sit in one heap-allocated cache, built on first use; that first use also
 * hands its Build and Free to the script class cache. Hits are reshaped by AsRecord and then
 * stored by ScriptWrapper::Refresh, either in an array element or in a single record.
 */
#include "modules/physics2d/physics2d_script_classes.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "modules/physics2d/collider2d.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

Physics2DClassCache* cache = nullptr;
// Stays true after Free, so a later Get rebuilds the cache without registering the two callbacks
// again.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, Physics2DClassCache::Namespace, name);
}

// Inside a native call only: a class the assembly lacks raises, never reaching the runtime as
// null.
ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", Physics2DClassCache::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

RayHitRecord2D AsRecord(const QueryHit2D& hit)
{
    RayHitRecord2D record;
    // Copies the leading bytes of the hit as they stand, so the fields of QueryHit2D must keep the
    // order and size that the record's values expect. The collider is set separately below.
    std::memcpy(record.values, &hit, sizeof(record.values));
    record.object = static_cast<NativeObject*>(hit.collider);
    return record;
}

}  // namespace

void Physics2DClassCache::Build()
{
    // A repeated Build keeps the existing block and looks the classes up afresh, so references
    // handed out by Get stay valid.
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(Physics2DClassCache), 16, Label76, 0);
        if (storage == nullptr)
            return;
        cache = new (storage) Physics2DClassCache();
    }
    cache->collisionClass = Find(CollisionClassName);
    cache->contactClass = Find(ContactClassName);
    cache->hitClass = Find(HitClassName);
    cache->vectorClass = Find(VectorClassName);
}

void Physics2DClassCache::Free()
{
    if (cache == nullptr)
        return;
    // The object was made by placement new, so its destructor is called by hand before the block
    // is freed.
    cache->~Physics2DClassCache();
    MemFree(cache, Label76);
    cache = nullptr;
}

const Physics2DClassCache& Physics2DClassCache::Get()
{
    // Returned when the cache could not be allocated, so that Get always has an object to refer
    // to.
    static const Physics2DClassCache none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&Physics2DClassCache::Build, &Physics2DClassCache::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

namespace Physics2DScript {

uint32_t HitCapacity(ScriptArrayPtr array) { return ScriptArray::Length(array); }

void WriteHits(ScriptArrayPtr array, const QueryHit2D* hits, uint32_t count)
{
    // The count must not exceed the array's length; callers ensure that.
    for (uint32_t index = 0; index < count; ++index) {
        auto* element = reinterpret_cast<RayHitRecord2D*>(ScriptArray::ElementAddress(array, index, sizeof(RayHitRecord2D)));
        ScriptWrapper::Refresh(AsRecord(hits[index]), *element, array);
    }
}

void WriteHit(const QueryHit2D& hit, QueryHit2D& record)
{
    // The record is really script memory in RayHitRecord2D layout, despite its declared type.
    ScriptWrapper::Refresh(AsRecord(hit), *reinterpret_cast<RayHitRecord2D*>(&record), nullptr);
}

ScriptArrayPtr MakeQueryHit2DArray(const QueryHit2D* hits, uint32_t count)
{
    const ScriptClassPtr hitClass = ClassOrRaise(Physics2DClassCache::Get().hitClass, Physics2DClassCache::HitClassName);
    ScriptArrayPtr array = ScriptArray::New(hitClass, sizeof(RayHitRecord2D), count);
    if (array != nullptr)
        WriteHits(array, hits, count);
    return array;
}

ScriptArrayPtr MakeVector2Array(const Vector2f* first, uint32_t count, uint32_t stride)
{
    const ScriptClassPtr vectorClass =
        ClassOrRaise(Physics2DClassCache::Get().vectorClass, Physics2DClassCache::VectorClassName);
    // A null source gives an empty array, whatever count was passed.
    if (first == nullptr)
        count = 0;
    ScriptArrayPtr array = ScriptArray::New(vectorClass, sizeof(Vector2f), count);
    if (array == nullptr)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(first);
    // The stride is in bytes, so vectors can be picked out of larger structs: with stride 20,
    // element 2 is read from byte 40.
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(Vector2f)), bytes + index * stride, sizeof(Vector2f));
    return array;
}

}  // namespace Physics2DScript
