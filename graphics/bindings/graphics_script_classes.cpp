/*
 * Looks up the script structs that graphics calls build arrays of, and keeps those whose array
 * elements have the size of the matching engine type. Get is the way in: on first use it registers
 * Build and Free with the script class cache, builds when nothing is cached, and falls back to an
 * instance of nulls when no storage can be had. A class that failed its lookup or size check stays
 * null in the cache, and ClassOrRaise turns that null into a script exception at the point of use.
 */
#include "graphics/bindings/graphics_script_classes.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/texture/screen_manager.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

GraphicsScriptClassCache* cache = nullptr;
// Free leaves this true, so a Get after a reload rebuilds without registering the same two
// callbacks again.
bool registered = false;

// The class of the name, kept only when its array elements are elementSize bytes: the calls
// copy elementSize bytes per element, so a script struct of another layout must not be written.
ScriptClassPtr Find(const char* name, int32_t elementSize)
{
    ScriptClassPtr klass =
        ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, GraphicsBindings::Namespace, name);
    // The null test comes first because a class that was not found has no element size to compare.
    if (klass != nullptr && ScriptClass::ArrayElementSize(klass) != elementSize) {
        ReportAt(FormatString("The script struct %s.%s has %d-byte array elements, the engine's has %d",
                              GraphicsBindings::Namespace, name, ScriptClass::ArrayElementSize(klass), elementSize)
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    return klass;
}

}  // namespace

void GraphicsScriptClassCache::Build()
{
    // Storage is taken only when there is none, so a repeated Build refreshes the fields in place
    // and references handed out by Get stay valid until Free.
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(GraphicsScriptClassCache), 16, Label76, 0);
        if (storage == nullptr)
            return;
        cache = new (storage) GraphicsScriptClassCache();
    }
    cache->vectorClass = Find(VectorClassName, int32_t(sizeof(Vector4f)));
    cache->colorClass = Find(ColorClassName, int32_t(sizeof(ColorRGBAf)));
    cache->matrixClass = Find(MatrixClassName, int32_t(sizeof(Matrix4x4f)));
    cache->vector2Class = Find(Vector2ClassName, int32_t(sizeof(Vector2f)));
    cache->vector3Class = Find(Vector3ClassName, int32_t(sizeof(Vector3f)));
    cache->color32Class = Find(Color32ClassName, int32_t(sizeof(ColorRGBA32)));
    cache->boneWeightClass = Find(BoneWeightClassName, int32_t(sizeof(BoneWeights4)));
    cache->resolutionClass = Find(ResolutionClassName, int32_t(sizeof(DisplayMode)));
    cache->rectClass = Find(RectClassName, int32_t(sizeof(Rectf)));
}

void GraphicsScriptClassCache::Free()
{
    if (cache == nullptr)
        return;
    // The object was made with placement new, so its destructor is run by hand and the memory goes
    // back under the label it was taken with.
    cache->~GraphicsScriptClassCache();
    MemFree(cache, Label76);
    cache = nullptr;
}

const GraphicsScriptClassCache& GraphicsScriptClassCache::Get()
{
    static const GraphicsScriptClassCache none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&GraphicsScriptClassCache::Build, &GraphicsScriptClassCache::Free);
            registered = true;
        }
        Build();
    }
    // Build can leave the cache null when the allocation fails; callers still get a usable
    // reference, and each class in it is null.
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr GraphicsScript::ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script struct %s.%s is missing from %s or has another layout",
                                GraphicsBindings::Namespace, name, ScriptCore::CoreAssemblyName);
    return klass;
}

ScriptClassPtr GraphicsScript::FloatClassOrRaise()
{
    ScriptCore* core = ScriptCore::Get();
    // A missing runtime core is folded into the null class, so both cases end in the one exception
    // below.
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().Float() : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The runtime's float class is not known");
    return klass;
}

ScriptClassPtr GraphicsScript::Int32ClassOrRaise()
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().Int32() : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The runtime's Int32 class is not known");
    return klass;
}
