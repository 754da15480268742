#pragma once
// ScriptMethodCache: the process-wide map from (script class, method name) to the method
// handle that the runtime's class walk finds, so that engine messages sent by name and
// animation events search each pair once per assembly load. Misses are cached too: a message
// that a script does not handle costs no runtime call after the first time.
//
// Entries hold their own copy of the name (label 89) and a hit compares it, so two names of
// one class whose name hashes collide each keep their own method. The bucket index is
// MurmurHash2A (seed 0x1A21CAC4) over the class handle's 8 bytes followed by the name hash's 4,
// written field by field so that no padding enters it.
//
// Life: Create at the script runtime's start (with the bridge's slots), Destroy at its end;
// Clear runs on every assemblies-loaded event (GlobalCallbacks list 1), so that no handle of a
// replaced class survives a reload. Without an instance Find searches the runtime every time.
//
// Threads: main thread only (messages and animation events are delivered there); no lock.

#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "platform/script_runtime/script_runtime_handles.h"

// Outside the class: the map needs the key complete (default-constructible) where it is declared.
struct ScriptMethodCacheKey {
    ScriptClassPtr klass = nullptr;  // null only in the empty and deleted keys
    uint32_t nameHash = 0;           // 0: empty key, 1: deleted key (with a null class)
    const char* name = nullptr;      // the entry's copy; the caller's text while looking up
};

// An entry's method and its parameter count, known once a caller that calls the method has
// asked and the signature has loaded (until then 0).
struct ScriptMethodCacheEntry {
    ScriptMethodHandle method;
    uint32_t parameterCount = 0;
    bool parameterCountKnown = false;
};

class ScriptMethodCache {
public:
    static constexpr uint32_t NameHashSeed = 0xd00dd00du;
    static constexpr uint32_t KeyHashSeed = 0x1A21CAC4u;

    using Key = ScriptMethodCacheKey;
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct KeyEqual {
        bool operator()(const Key& left, const Key& right) const;
    };
    using Map = DenseHashMap<Key, ScriptMethodCacheEntry, KeyHash, Label89, KeyEqual>;

    // A second Create while one exists does nothing.
    static void Create();
    static void Destroy();
    static ScriptMethodCache* Get();
    // Empties the instance's map, frees the name copies and goes back to the minimum bucket
    // count; nothing without an instance.
    static void Clear();

    // The instance method of the name in the class or its nearest base that has one (any
    // parameter count; static methods are never found), or the empty handle. A null class or
    // name gives the empty handle and caches nothing.
    static ScriptMethodHandle Find(ScriptClassPtr klass, const char* name);
    static ScriptMethodHandle FindForward(ScriptClassPtr klass, const char* name);
    // Find with the name's NameHash taken by the caller, for one name asked of many classes,
    // and the method's parameter count (0 for the empty handle and for a method whose signature
    // does not load). The count is asked of the runtime the first time, in the calls
    // ScriptMethod::ParameterCount makes, and kept once the signature has loaded, so that a
    // repeated message asks nothing of the method but the call itself.
    static ScriptMethodCacheEntry FindToCall(ScriptClassPtr klass, const char* name, uint32_t nameHash);

    static uint32_t NameHash(const char* name);

    size_t Size() const { return map.size(); }
    size_t BucketCount() const { return map.bucket_count(); }

    ScriptMethodCache();
    ~ScriptMethodCache();
    ScriptMethodCache(const ScriptMethodCache&) = delete;
    ScriptMethodCache& operator=(const ScriptMethodCache&) = delete;

private:
    // The entry of the pair, searched and entered on a miss; valid until the next insertion.
    ScriptMethodCacheEntry& Lookup(ScriptClassPtr klass, const char* name, uint32_t nameHash);
    void FreeNames();
    static void ResetKeys(Map& map);

    Map map;
};
