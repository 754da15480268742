/*
 * Serves merged keys without locking; an object made since the last merge is found under the lock
 * until MergePending moves its map node across.
 */
#include "graphics/keyed_object_cache.h"

void* KeyedObjectCache::Get(const KeyedObjectCacheKey& key)
{
    // The main map does not change while lookups run (see the header).
    const auto hit = main.find(key);
    if (hit != main.end())
        return hit->second;
    MutexLock held(lock);
    const auto pendingHit = pending.find(key);
    if (pendingHit != pending.end())
        return pendingHit->second;
    void* object = CreateObject(key);
    pending.emplace(key, object);
    return object;
}

void KeyedObjectCache::MergePending()
{
    MutexLock held(lock);
    // merge relinks the nodes, so no entry is allocated or copied.
    main.merge(pending);
    pending.clear();
}

void KeyedObjectCache::Clear()
{
    MergePending();
    for (auto& entry : main)
        DestroyObject(entry.second);
    main.clear();
}
