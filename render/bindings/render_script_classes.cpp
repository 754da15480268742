/*
 * Keeps one lazily built set of script classes for the render calls. Get creates it and registers
 * Build and Free with the script class cache, which calls them around assembly reloads.
 * ClassOrRaise then guards each use.
 */
#include "render/bindings/render_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "render/bindings/render_bindings.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

RenderScriptClassCache* cache = nullptr;
// Free leaves this set, so the pair is registered only once.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, RenderBindings::Namespace, name);
}

}  // namespace

void RenderScriptClassCache::Build()
{
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(RenderScriptClassCache), 16, Label76, 0);
        // On failure the cache stays null and Get answers its empty fallback.
        if (storage == nullptr)
            return;
        cache = new (storage) RenderScriptClassCache();
    }
    // Looked up again on every Build, even when the storage already exists.
    cache->lightmapClass = Find(LightmapClassName);
    cache->coefficientClass = Find(CoefficientClassName);
    cache->commandBufferClass = Find(CommandBufferClassName);
    cache->vectorClass = Find(VectorClassName);
}

void RenderScriptClassCache::Free()
{
    if (cache == nullptr)
        return;
    // Placement new needs this explicit destructor call before the memory goes back under the same
    // label. References obtained from Get end here.
    cache->~RenderScriptClassCache();
    MemFree(cache, Label76);
    cache = nullptr;
}

const RenderScriptClassCache& RenderScriptClassCache::Get()
{
    static const RenderScriptClassCache none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&RenderScriptClassCache::Build, &RenderScriptClassCache::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr RenderScript::ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", RenderBindings::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}
