/*
 * Keeps the script classes that navigation results are built from, and turns native points,
 * integers and triangulations into script arrays and objects. The first Get registers Build and
 * Free with the bridge's class caches and then builds the shared record at once. The builders at
 * the end fetch their navigation classes through Get and raise if one is null, then copy the
 * native data into new script memory. MakeTriangulation combines three such arrays in one object,
 * finding its fields by name.
 */
#include "modules/navigation/bindings/navigation_script_classes.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

// Null before the first build, after Free, and when the allocation in Build failed.
NavigationScriptClassCache* cache = nullptr;
// Stays true after Free, so the callbacks are registered once however often the cache is rebuilt.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, NavigationBindings::Namespace, name);
}

ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", NavigationBindings::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

// Stores the array in the named reference field of the object; a field the class lacks stays
// null.
void StoreField(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, ScriptArrayPtr array)
{
    // The lookup is by name, so the order of the fields in the script class does not matter here.
    ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    if (field == nullptr)
        return;
    // The field's offset is counted in bytes from the start of the object, hence the char pointer.
    char* address = reinterpret_cast<char*>(object) + ScriptField::Offset(field);
    ScriptArrayField::StoreReference(object, address, array);
}

}  // namespace

void NavigationScriptClassCache::Build()
{
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(NavigationScriptClassCache), 16, Label76, 0);
        if (storage == nullptr)
            return;
        // Constructed in place in MemAlloc storage, which is why Free calls the destructor by hand
        // and returns the memory under the same label.
        cache = new (storage) NavigationScriptClassCache();
    }
    // Runs on an existing record too: a rebuild overwrites both pointers in place, and a class
    // that is no longer found becomes null.
    cache->triangulationClass = Find(TriangulationClassName);
    cache->vectorClass = Find(VectorClassName);
}

void NavigationScriptClassCache::Free()
{
    if (cache == nullptr)
        return;
    cache->~NavigationScriptClassCache();
    MemFree(cache, Label76);
    // With the pointer null again, the next Get rebuilds the record.
    cache = nullptr;
}

const NavigationScriptClassCache& NavigationScriptClassCache::Get()
{
    // Stands in when the record could not be allocated. Its classes are null, so Get can still
    // return a reference and the builders raise.
    static const NavigationScriptClassCache none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&NavigationScriptClassCache::Build, &NavigationScriptClassCache::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

namespace NavigationScript {

ScriptArrayPtr MakeVectorArray(const Vector3f* points, uint32_t count)
{
    const ScriptClassPtr vectorClass =
        ClassOrRaise(NavigationScriptClassCache::Get().vectorClass, NavigationScriptClassCache::VectorClassName);
    // Null points give an empty array whatever the count says.
    if (points == nullptr)
        count = 0;
    ScriptArrayPtr array = ScriptArray::New(vectorClass, sizeof(Vector3f), count);
    // An empty array has no element 0 to copy to, and a failed creation is passed on as null.
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Vector3f)), points, count * sizeof(Vector3f));
    return array;
}

ScriptArrayPtr MakeInt32Array(const int32_t* values, uint32_t count)
{
    // The integer class comes from the graphics module's lookup, not from this cache.
    const ScriptClassPtr intClass = GraphicsScript::Int32ClassOrRaise();
    if (values == nullptr)
        count = 0;
    ScriptArrayPtr array = ScriptArray::New(intClass, sizeof(int32_t), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(int32_t)), values, count * sizeof(int32_t));
    return array;
}

ScriptObjectPtr MakeTriangulation(const NavTriangulation& triangulation)
{
    // Resolved first, so a missing class raises before any array is made.
    const ScriptClassPtr klass = ClassOrRaise(NavigationScriptClassCache::Get().triangulationClass,
                                              NavigationScriptClassCache::TriangulationClassName);
    ScriptArrayPtr vertices = MakeVectorArray(triangulation.vertices.Data(), triangulation.vertices.Size());
    ScriptArrayPtr indices = MakeInt32Array(triangulation.indices.Data(), triangulation.indices.Size());
    ScriptArrayPtr areas = MakeInt32Array(triangulation.areas.Data(), triangulation.areas.Size());
    ScriptObjectPtr object = ScriptObject::New(klass);
    if (object == nullptr)
        return nullptr;
    StoreField(object, klass, NavigationScriptClassCache::VerticesField, vertices);
    StoreField(object, klass, NavigationScriptClassCache::IndicesField, indices);
    StoreField(object, klass, NavigationScriptClassCache::AreasField, areas);
    return object;
}

}  // namespace NavigationScript
