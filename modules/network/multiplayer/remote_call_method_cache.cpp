#include "modules/network/multiplayer/remote_call_method_cache.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace RemoteCallMethodCache {

namespace {

struct NameKey {
    ScriptClassPtr klass;
    std::string_view name;
};

struct StoredKey {
    ScriptClassPtr klass;
    std::string name;
};

// Looked up by a borrowed name, stored with its own copy.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(const NameKey& key) const
    {
        return std::hash<std::string_view>()(key.name) ^ (std::hash<const void*>()(key.klass) * 31);
    }
    size_t operator()(const StoredKey& key) const { return (*this)(NameKey{key.klass, key.name}); }
};

struct KeyEqual {
    using is_transparent = void;
    static NameKey View(const NameKey& key) { return key; }
    static NameKey View(const StoredKey& key) { return NameKey{key.klass, key.name}; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const
    {
        const NameKey left = View(a), right = View(b);
        return left.klass == right.klass && left.name == right.name;
    }
};

struct Cache {
    std::unordered_map<StoredKey, CallMethod, KeyHash, KeyEqual> methods;
    std::unordered_map<ScriptMethodPtr, std::vector<RemoteCallArguments::ParameterShape>> parameters;
    // The last answer of each look-up: a script calls one method many times in a row, and the
    // maps' elements stay where they are until Drop.
    const StoredKey* lastKey = nullptr;
    const CallMethod* lastMethod = nullptr;
    ScriptMethodPtr lastParametersOf = nullptr;
    std::span<const RemoteCallArguments::ParameterShape> lastParameters;
    bool registered = false;
};

Cache& TheCache()
{
    static Cache cache;
    if (!cache.registered) {
        // Both lists drop it: the next call finds the methods of the classes then loaded.
        ScriptClassCache::Register(&Drop, &Drop);
        cache.registered = true;
    }
    return cache;
}

CallMethod LookUp(ScriptClassPtr klass, const char* name)
{
    CallMethod found;
    if (klass == nullptr)
        return found;
    found.method = ScriptClass::FindMethod(klass, name, -1, ScriptMethodFilter::InstanceOnly);
    if (found.method.method != nullptr) {
        const ScriptClassPtr attribute = ScriptCore::CoreClasses().RemoteCallAttribute();
        found.isRemoteCall = attribute != nullptr && ScriptMethod::HasAttribute(found.method.method, attribute);
    }
    return found;
}

}  // namespace

const CallMethod& Find(ScriptClassPtr klass, const char* name)
{
    Cache& cache = TheCache();
    if (cache.lastKey != nullptr && cache.lastKey->klass == klass && cache.lastKey->name == name)
        return *cache.lastMethod;
    auto known = cache.methods.find(NameKey{klass, name});
    if (known == cache.methods.end())
        known = cache.methods.emplace(StoredKey{klass, name}, LookUp(klass, name)).first;
    cache.lastKey = &known->first;
    cache.lastMethod = &known->second;
    return known->second;
}

std::span<const RemoteCallArguments::ParameterShape> Parameters(ScriptMethodPtr method)
{
    Cache& cache = TheCache();
    if (method != nullptr && method == cache.lastParametersOf)
        return cache.lastParameters;
    auto known = cache.parameters.find(method);
    if (known == cache.parameters.end()) {
        std::vector<RemoteCallArguments::ParameterShape> shapes(ScriptMethod::ParameterCount(method));
        for (size_t i = 0; i < shapes.size(); ++i)
            shapes[i] = RemoteCallArguments::ShapeOf(ScriptMethod::ParameterType(method, static_cast<int32_t>(i)));
        known = cache.parameters.emplace(method, std::move(shapes)).first;
    }
    cache.lastParametersOf = method;
    cache.lastParameters = known->second;
    return cache.lastParameters;
}

void Drop()
{
    Cache& cache = TheCache();
    cache.methods.clear();
    cache.parameters.clear();
    cache.lastKey = nullptr;
    cache.lastMethod = nullptr;
    cache.lastParametersOf = nullptr;
    cache.lastParameters = {};
}

}  // namespace RemoteCallMethodCache
