#include "modules/ui/bindings/ui_canvas_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"

namespace {

UICanvasScriptClasses* cache = nullptr;
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, UICanvasScriptClasses::Namespace, name);
}

}  // namespace

void UICanvasScriptClasses::Build()
{
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(UICanvasScriptClasses), 16, Label76, AllocOptionAllowFailure);
        if (storage == nullptr)
            return;
        cache = new (storage) UICanvasScriptClasses();
    }
    cache->updateMethod =
        ScriptCore::FindMethod(ScriptCore::CoreAssemblyName, Namespace, UpdateClassName, UpdateMethodName);
    cache->vertexClass = Find(VertexClassName);
    cache->vector2Class = Find(Vector2ClassName);
    cache->vector3Class = Find(Vector3ClassName);
    cache->vector4Class = Find(Vector4ClassName);
    cache->colourClass = Find(ColourClassName);
}

void UICanvasScriptClasses::Free()
{
    if (cache == nullptr)
        return;
    cache->~UICanvasScriptClasses();
    MemFree(cache, Label76);
    cache = nullptr;
}

const UICanvasScriptClasses& UICanvasScriptClasses::Get()
{
    static const UICanvasScriptClasses none;
    if (cache == nullptr && ScriptCore::Get() != nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&UICanvasScriptClasses::Build, &UICanvasScriptClasses::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr UICanvasScriptClasses::ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

void UICanvasScriptClasses::InvokeUpdate()
{
    if (ScriptCore::Get() == nullptr)
        return;
    const ScriptMethodHandle method = Get().updateMethod;
    if (method.IsEmpty())
        return;
    ScriptObjectPtr exception = nullptr;
    ScriptInvocation::InvokeWithoutArguments(method, nullptr, 0, &exception, ScriptInvocation::LeaveExceptionUnlogged);
}
