/*
 * Remembers, per class and method name, what the hierarchy search for an instance method answered,
 * misses included, so a repeated query costs one hash lookup. Find and FindToCall go through
 * Lookup, which searches and inserts on the first request. One shared instance lives between
 * Create and Destroy; without it both search the runtime on each call and store nothing. The map
 * owns the name copies in its keys, and loading assemblies empties it.
 */
#include "scripting/script_method_cache.h"

#include <cstring>

#include "core/hash/hash_functions.h"
#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "scripting/script_api.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_invocation.h"

namespace {

ScriptMethodCache* instance = nullptr;

// Both reserved keys have a null class, so only these hashes tell them apart. A real name may hash
// to 0 or 1 without clashing, since its class is not null.
constexpr uint32_t EmptyHash = 0;
constexpr uint32_t DeletedHash = 1;

void ClearOnLoad() { ScriptMethodCache::Clear(); }

}  // namespace

size_t ScriptMethodCache::KeyHash::operator()(const Key& key) const
{
    // Packed by hand so that no struct padding enters the hash. The name pointer stays out too:
    // equal texts at different addresses must hash alike.
    uint8_t bytes[sizeof(key.klass) + sizeof(key.nameHash)];
    std::memcpy(bytes, &key.klass, sizeof(key.klass));
    std::memcpy(bytes + sizeof(key.klass), &key.nameHash, sizeof(key.nameHash));
    return MurmurHash2A(bytes, sizeof(bytes), KeyHashSeed);
}

bool ScriptMethodCache::KeyEqual::operator()(const Key& left, const Key& right) const
{
    if (left.klass != right.klass || left.nameHash != right.nameHash)
        return false;
    // The empty and deleted keys carry no name.
    if (left.klass == nullptr || left.name == right.name)
        return true;
    // Different names can share a 32-bit hash, so the text decides.
    return left.name != nullptr && right.name != nullptr && std::strcmp(left.name, right.name) == 0;
}

uint32_t ScriptMethodCache::NameHash(const char* name)
{
    return MurmurHash2A(name, std::strlen(name), NameHashSeed);
}

void ScriptMethodCache::ResetKeys(Map& map)
{
    map.set_empty_key(Key{nullptr, EmptyHash, nullptr});
    map.set_deleted_key(Key{nullptr, DeletedHash, nullptr});
}

ScriptMethodCache::ScriptMethodCache() { ResetKeys(map); }

ScriptMethodCache::~ScriptMethodCache() { FreeNames(); }

void ScriptMethodCache::FreeNames()
{
    for (auto& [key, handle] : map)
        MemFree(const_cast<char*>(key.name), Label89);
}

void ScriptMethodCache::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<ScriptMethodCache>(Label89);
    GlobalCallbacks::Get().Register<GlobalList::AssembliesLoaded>(&ClearOnLoad);
}

void ScriptMethodCache::Destroy()
{
    if (instance == nullptr)
        return;
    GlobalCallbacks::Get().Unregister<GlobalList::AssembliesLoaded>(&ClearOnLoad);
    DeleteLabelled(instance, Label89);
    instance = nullptr;
}

ScriptMethodCache* ScriptMethodCache::Get() { return instance; }

void ScriptMethodCache::Clear()
{
    if (instance == nullptr)
        return;
    // Names go first, while the old map can still be walked; the swap then moves the dangling keys
    // into fresh, which dies on return.
    instance->FreeNames();
    // A fresh map: clearing in place would keep the grown bucket table.
    Map fresh;
    ResetKeys(fresh);
    instance->map.swap(fresh);
}

ScriptMethodHandle ScriptMethodCache::Find(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return {};
    if (instance == nullptr)
        return ScriptClass::FindMethodInHierarchy(klass, name, ScriptMethodFilter::InstanceOnly);
    return instance->Lookup(klass, name, NameHash(name)).method;
}

// nameHash must be NameHash(name); with another value the entry would be stored under a key that
// Find never probes.
ScriptMethodCacheEntry ScriptMethodCache::FindToCall(ScriptClassPtr klass, const char* name, uint32_t nameHash)
{
    if (klass == nullptr || name == nullptr)
        return {};
    if (instance == nullptr) {
        const ScriptMethodHandle method = ScriptClass::FindMethodInHierarchy(klass, name, ScriptMethodFilter::InstanceOnly);
        return {method, method.IsEmpty() ? 0u : ScriptMethod::ParameterCount(method.method), true};
    }
    // Held by reference, so the count filled in below stays in the map for later calls.
    ScriptMethodCacheEntry& entry = instance->Lookup(klass, name, nameHash);
    if (entry.method.IsEmpty())
        return {};
    // An unloadable signature is asked again each time, as an uncached count would be.
    if (!entry.parameterCountKnown)
        entry.parameterCount = ScriptMethod::ParameterCount(entry.method.method, &entry.parameterCountKnown);
    return entry;
}

ScriptMethodHandle ScriptMethodCache::FindForward(ScriptClassPtr klass, const char* name) { return Find(klass, name); }

ScriptMethodCacheEntry& ScriptMethodCache::Lookup(ScriptClassPtr klass, const char* name, uint32_t nameHash)
{
    // The probe borrows the caller's name for the search only. The stored key needs its own copy,
    // as the caller's text may be a temporary string.
    const Key probe{klass, nameHash, name};
    if (const auto found = map.find(probe); found != map.end())
        return found->second;
    const ScriptMethodHandle method = ScriptClass::FindMethodInHierarchy(klass, name, ScriptMethodFilter::InstanceOnly);
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(MemAlloc(length + 1, 1, Label89, 0));
    std::memcpy(copy, name, length + 1);
    return map.insert({Key{klass, probe.nameHash, copy}, ScriptMethodCacheEntry{method}}).first->second;
}
