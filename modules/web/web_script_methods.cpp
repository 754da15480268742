#include "modules/web/web_script_methods.h"

#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace WebScriptMethods {

namespace {

struct Cache {
    Methods methods;
    bool built = false;
    bool registered = false;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

}  // namespace

void Drop()
{
    TheCache().methods = Methods{};
    TheCache().built = false;
}

const Methods& Get()
{
    Cache& cache = TheCache();
    if (!cache.registered) {
        // Both lists drop the cache: the next use rebuilds it from the classes then loaded.
        ScriptClassCache::Register(&Drop, &Drop);
        cache.registered = true;
    }
    if (!cache.built || cache.methods.handlerBase == nullptr) {
        cache.built = true;
        Methods& methods = cache.methods;
        // The engine's script assemblies, in their order.
        if (ScriptCore* core = ScriptCore::Get())
            for (ScriptImagePtr image : core->Images())
                if (image != nullptr && methods.handlerBase == nullptr)
                    methods.handlerBase = ScriptImage::FindClass(image, Namespace, HandlerBaseClass);
        if (methods.handlerBase != nullptr) {
            methods.receiveData = ScriptClass::FindMethodByName(methods.handlerBase, ReceiveDataName, 2);
            methods.receiveContentLength = ScriptClass::FindMethodByName(methods.handlerBase, ReceiveContentLengthName, 1);
            methods.completeContent = ScriptClass::FindMethodByName(methods.handlerBase, CompleteContentName, 0);
            methods.getProgress = ScriptClass::FindMethodByName(methods.handlerBase, GetProgressName, 0);
        }
    }
    return cache.methods;
}

}  // namespace WebScriptMethods
