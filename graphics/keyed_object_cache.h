#pragma once
// KeyedObjectCache: device objects (states, layouts, samplers) made once per 32-byte
// descriptor. A derived cache supplies how to create the object of a key and how to destroy
// one. Map nodes are allocated under Label14; keys compare as 32 raw bytes, unsigned, first
// byte most significant.
//
// Threads and locks: Get may run on several threads at once. It reads the main map without a
// lock; a miss takes the lock, looks in the pending map and otherwise creates the object there,
// so two threads asking for one key get one object. The main map changes only in MergePending
// and Clear, which the owner calls while no lookups run (between frames, at shut-down).

#include <cstdint>
#include <cstring>
#include <map>

#include "core/base/mutex.h"
#include "core/memory/stl_allocator.h"

struct KeyedObjectCacheKey {
    uint8_t bytes[32] = {};
    bool operator<(const KeyedObjectCacheKey& other) const { return std::memcmp(bytes, other.bytes, 32) < 0; }
};

class KeyedObjectCache {
public:
    KeyedObjectCache() = default;
    // Does not destroy the objects: the owner calls Clear first.
    virtual ~KeyedObjectCache() = default;
    KeyedObjectCache(const KeyedObjectCache&) = delete;
    KeyedObjectCache& operator=(const KeyedObjectCache&) = delete;

    // The object of the key, created on first use.
    void* Get(const KeyedObjectCacheKey& key);
    // Moves every pending entry into the main map.
    void MergePending();
    // Merges, destroys every object once and empties the maps.
    void Clear();

    size_t Size() const { return main.size() + pending.size(); }

protected:
    virtual void* CreateObject(const KeyedObjectCacheKey& key) = 0;
    virtual void DestroyObject(void* object) = 0;

private:
    using Map = std::map<KeyedObjectCacheKey, void*, std::less<KeyedObjectCacheKey>,
                         StlAllocator<std::pair<const KeyedObjectCacheKey, void*>, Label14>>;

    Map main;
    Map pending;
    Mutex lock;
};
