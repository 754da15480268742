// Integration: objects of the loaded-object table enter the InstanceIdMap and get OnLoaded
// (AfterRead) in the load queue's class order.

#include <algorithm>

#include "core/memory/memory_label.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/native_object.h"
#include "serialize/object_store.h"

NativeObject* ObjectStore::IntegrateOne(int32_t instanceId)
{
    const auto found = loaded.find(instanceId);
    if (found == loaded.end() || found->second.complete == 0) {
        integrationLock.Unlock();
        return nullptr;
    }
    NativeObject* object = found->second.object;
    loaded.erase(found);
    object->RegisterLocked();
    integrationLock.Unlock();
    CallOnLoadedGuarded(object, LoadMode::AfterRead);
    return object;
}

void ObjectStore::CollectLoadedObjects(LoadQueue& queue)
{
    queue.Reserve(static_cast<uint32_t>(loaded.size()));
    // The table hands its objects out in scattered memory order: an iterator running
    // PrefetchDistance entries ahead warms each object before Add reads its id and class.
    auto ahead = loaded.begin();
    for (uint32_t step = 0; step < LoadQueue::PrefetchDistance && ahead != loaded.end(); ++step)
        ++ahead;
    for (const auto& [instanceId, entry] : loaded) {
        if (ahead != loaded.end()) {
            __builtin_prefetch(ahead->second.object);
            ++ahead;
        }
        queue.Add(entry.object);
    }
    ClearLoadedTable();
}

void ObjectStore::ClearLoadedTable()
{
    // Back to the minimum bucket count with fresh thresholds, no elements and no deleted marks.
    // (emptied in place, then shrunk: an empty table shrinks to 32 buckets).
    loaded.clear_no_resize();
    loaded.resize(0);
}

void ObjectStore::Integrate()
{
    // Callers hold the load lock; it is taken here as well (re-entrantly) so that the lock
    // order holds even for a caller that forgot it: OnLoaded calls below run with the
    // integration lock held and may load further objects on this thread, whose entries the
    // next pass takes, after every object of this pass got its OnLoaded.
    MutexLock load(loadLock);
    MutexLock outer(integrationLock);
    while (!loaded.empty()) {
        LoadProducedEntries();
        LoadQueue queue;
        queue.Init(LabelTempThread);
        {
            MutexLock inner(integrationLock);
            CollectLoadedObjects(queue);
        }
        queue.RegisterAll();
        queue.AwakeAll();
        queue.Release();
    }
}

void ObjectStore::IntegrateAllPending()
{
    LoadQueue queue;
    queue.Init(LabelTempThread);
    {
        MutexLock lock(integrationLock);
        CollectLoadedObjects(queue);
    }
    queue.RegisterAll();
    queue.AwakeAll();
    queue.Release();
}

void ObjectStore::TakeLoadedObjects(const int32_t* ids, uint32_t count, LoadQueue& queue)
{
    MutexLock lock(integrationLock);
    queue.Reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        const auto found = loaded.find(ids[index]);
        if (found == loaded.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(found->second.object);
        loaded.erase(found);
    }
}

void ObjectStore::CollectPendingIds(InstanceIdSet& out)
{
    LoadQueue queue;
    queue.Init(LabelTempThread);
    {
        MutexLock lock(integrationLock);
        queue.Reserve(static_cast<uint32_t>(loaded.size()));
        for (const auto& [instanceId, entry] : loaded)
            queue.Add(entry.object);
    }
    for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
        for (const LoadQueueItem& item : queue.GetBucket(static_cast<LoadBucket>(bucket)))
            out.insert(item.instanceId);
    }
}

void ObjectStore::QueuePendingIntegrations(PendingIdSink sink, void* userData)
{
    LoadQueue queue;
    queue.Init(LabelTempThread);
    {
        MutexLock lock(integrationLock);
        queue.Reserve(static_cast<uint32_t>(loaded.size()));
        for (const auto& [instanceId, entry] : loaded) {
            if (entry.object != nullptr)
                queue.Add(entry.object);
        }
    }
    DynamicArray<int32_t> ids(LabelTempThread);
    for (int32_t bucket = 0; bucket < LoadBucketCount; ++bucket) {
        const LoadQueue::Bucket& items = queue.GetBucket(static_cast<LoadBucket>(bucket));
        if (!ids.Resize(0) || !ids.Reserve(items.Size()))
            continue;
        for (const LoadQueueItem& item : items)
            ids.PushBack(item.instanceId);
        std::sort(ids.begin(), ids.end());
        for (const int32_t instanceId : ids)
            sink(instanceId, userData);
    }
    queue.Release();
}

void ObjectStore::SkipKnownIds(int32_t* ids, uint32_t count)
{
    // An empty table may still hold a large bucket array left by erasures: walking it finds nothing.
    if (MutexLock lock(integrationLock); !loaded.empty()) {
        DynamicArray<int32_t> keys(LabelTempThread);
        keys.Reserve(static_cast<uint32_t>(loaded.size()));
        for (const auto& [instanceId, entry] : loaded)
            keys.PushBack(instanceId);
        std::sort(keys.begin(), keys.end());
        for (uint32_t index = 0; index < count; ++index) {
            if (std::binary_search(keys.begin(), keys.end(), ids[index]))
                ids[index] = 0;
        }
    }
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index) {
        if (ids[index] != 0 && map->Find(ids[index]) != nullptr)
            ids[index] = 0;
    }
}
