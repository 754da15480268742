#pragma once
// ObjectRef: a reference held by an object to another, as the instance id alone (0 = null).
// Following it costs one map lookup; there is no cached pointer that could dangle after the
// target is destroyed. A target not in memory is asked of the object store: positive ids
// only, since run-time (negative) ids exist in memory or not at all.
//
// Main thread: the map is read without the lock (ResolveForReadLocked, for loading threads,
// takes it). Following a reference may block on the object store's load lock.

#include <cstdint>

#include "objects/instance_id_map.h"
#include "objects/object_store_slots.h"

class NativeObject;

struct ObjectRef {
    int32_t instanceId = 0;

    NativeObject* Dereference() const { return Dereference(instanceId); }

    // The object of the id: null for 0, the map's object, else the store's load.
    static NativeObject* Dereference(int32_t instanceId)
    {
        if (instanceId == 0)
            return nullptr;
        return FindOrLoad(instanceId);
    }
    // The same without the test for 0 (the store answers null for it).
    static NativeObject* FindOrLoad(int32_t instanceId)
    {
        if (const InstanceIdMap* map = InstanceIdMap::Get()) {
            if (NativeObject* object = map->Find(instanceId))
                return object;
        }
        return LoadFromObjectStore(instanceId);
    }
    // Null unless the id is positive and the store loads it.
    static NativeObject* LoadFromObjectStore(int32_t instanceId);

    // For the stream reads of references while a file is read: deferred 0 dereferences;
    // deferred 1 takes the store's object for the id without reading it now (a shell its
    // loader fills later).
    static NativeObject* ResolveForRead(int32_t instanceId, int32_t deferred);
    // The loading threads' form: deferred 1 searches the map under the global object lock,
    // else takes the store's object in preparation for the id.
    static NativeObject* ResolveForReadLocked(int32_t instanceId, int32_t deferred);

    // The reference of an object in the file being written (zeros for null or without a
    // store), and the instance id of a reference read from the file being loaded (0 without
    // a store).
    static void ToFileReference(const NativeObject* object, FileReference& out);
    static void ResolveFileReference(const FileReference& reference, int32_t& outInstanceId);
};
