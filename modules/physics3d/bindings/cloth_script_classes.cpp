/*
 * Looks up the managed classes the cloth bindings need and keeps them in one heap object. Get is
 * the way in: on an empty cache it registers Build and Free with ScriptClassCache, once, and then
 * builds. Free clears the pointer, so the next Get looks the classes up again.
 */
#include "modules/physics3d/bindings/cloth_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

ClothScriptClasses* cache = nullptr;
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, ClothScriptClasses::Namespace, name);
}

}  // namespace

void ClothScriptClasses::Build()
{
    // An existing cache object is kept, and only its classes are looked up afresh.
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(ClothScriptClasses), 16, Label76, 0);
        if (storage == nullptr)
            return;
        cache = new (storage) ClothScriptClasses();
    }
    cache->coefficientClass = Find(CoefficientClassName);
    cache->spherePairClass = Find(SpherePairClassName);
    cache->vectorClass = Find(VectorClassName);
}

void ClothScriptClasses::Free()
{
    if (cache == nullptr)
        return;
    cache->~ClothScriptClasses();
    MemFree(cache, Label76);
    cache = nullptr;
}

const ClothScriptClasses& ClothScriptClasses::Get()
{
    static const ClothScriptClasses none;
    if (cache == nullptr) {
        // The flag outlives Free, so rebuilding the cache does not register the pair a second
        // time.
        if (!registered) {
            ScriptClassCache::Register(&ClothScriptClasses::Build, &ClothScriptClasses::Free);
            registered = true;
        }
        Build();
    }
    // After a failed allocation callers get the all-null instance, whose null classes OrRaise
    // turns into a script exception.
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr ClothScriptClasses::OrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}
