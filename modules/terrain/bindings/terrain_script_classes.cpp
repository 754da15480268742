/*
 * Keeps one heap-allocated record of script class pointers for the process, filled on first use.
 * The bridge's class-cache lists call the same build and drop functions around a reload, so a
 * pointer taken from the record should not be kept across one.
 */
#include "modules/terrain/bindings/terrain_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

TerrainScriptClassCache* cache = nullptr;
// Stays true after a drop, so the build and drop functions are registered once however often the
// cache is rebuilt.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, TerrainBindings::Namespace, name);
}

}  // namespace

void TerrainScriptClassCache::Build()
{
    // An existing record is kept and its classes are looked up again, so a repeated build
    // allocates nothing.
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(TerrainScriptClassCache), alignof(TerrainScriptClassCache), Label76, 0);
        if (storage == nullptr)
            return;
        cache = new (storage) TerrainScriptClassCache();
    }
    cache->detailPrototypeClass = Find(DetailPrototypeClassName);
    cache->splatPrototypeClass = Find(SplatPrototypeClassName);
    cache->terrainClass = Find(TerrainClassName);
    cache->treeInstanceClass = Find(TreeInstanceClassName);
    cache->treePrototypeClass = Find(TreePrototypeClassName);
}

void TerrainScriptClassCache::Drop()
{
    if (cache == nullptr)
        return;
    cache->~TerrainScriptClassCache();
    MemFree(cache, Label76);
    cache = nullptr;
}

bool TerrainScriptClassCache::IsBuilt() { return cache != nullptr; }

const TerrainScriptClassCache& TerrainScriptClassCache::Get()
{
    // Handed out when allocation fails; its classes are all null, which ClassOrRaise turns into an
    // exception. The next call tries to build again.
    static const TerrainScriptClassCache none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&TerrainScriptClassCache::Build, &TerrainScriptClassCache::Drop);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr TerrainScriptClassCache::ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", TerrainBindings::Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}
