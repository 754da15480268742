#pragma once
// InstanceIdMap: the process-wide map from the instance id of every live object to the
// object. Only the registration and unregistration operations of NativeObject change it,
// under the global object lock; lookups and queries read it without the lock on the main
// thread. Values are never null.
//
// A sparsehash dense map (IntegerHash, empty key -1, deleted key -2), buckets under
// Label65, the map object under Label50. Created by ObjectSystem::Startup sized for 131072
// objects, so that loading a large scene does not rehash; freed by ObjectSystem::Teardown.
// Erasing leaves the deleted key in the bucket; iteration visits buckets in bucket order and
// skips empty and deleted ones.
//
// The map counts its erasures: a holder of many ids that it found alive at one count knows
// they are all still alive while the count is unchanged, since ids are never reused and an
// id leaves the map only by erasure.

#include <atomic>
#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/integer_hash.h"
#include "core/memory/memory_label.h"

class NativeObject;
struct TypeRecord;

class InstanceIdMap {
public:
    static constexpr uint32_t ExpectedObjectCount = 131072;
    static constexpr int32_t EmptyKey = -1;
    static constexpr int32_t DeletedKey = -2;
    using Map = DenseHashMap<int32_t, NativeObject*, IntegerHash, Label65>;

    explicit InstanceIdMap(uint32_t expectedCount = ExpectedObjectCount);
    InstanceIdMap(const InstanceIdMap&) = delete;
    InstanceIdMap& operator=(const InstanceIdMap&) = delete;

    // The process-wide map; null outside ObjectSystem::Startup .. Teardown.
    static InstanceIdMap* Get() { return instance; }

    // The object of an id, or null (also for 0, -1 and -2).
    NativeObject* Find(int32_t instanceId) const
    {
        auto found = entries.find(instanceId);
        return found != entries.end() ? found->second : nullptr;
    }
    // Where a lookup or insertion of the id first probes: an address for a caller walking many
    // ids to prefetch, so that their cache misses overlap; never to be read through. Reads
    // the table's shape, so it needs the global object lock like any lookup.
    const void* FirstProbeOf(int32_t instanceId) const
    {
        const size_t firstProbe =
            static_cast<size_t>(IntegerHash{}(static_cast<uint32_t>(instanceId))) & (entries.bucket_count() - 1);
        return entries.Table() + firstProbe;
    }
    // Enters (id, object). False, reported, for 0, the two reserved keys, a null object, or
    // an id that already names another object (the map is then left alone).
    bool Insert(int32_t instanceId, NativeObject* object);
    // Erases the id when it names this object; its bucket takes the deleted key.
    void Erase(int32_t instanceId, const NativeObject* object);
    // How many ids have left the map since it was made.
    uint64_t EraseCount() const { return erasures.load(std::memory_order_acquire); }

    uint32_t Size() const { return static_cast<uint32_t>(entries.size()); }
    const Map& Entries() const { return entries; }

    // Appends every live object whose class lies in the record's range, in map order;
    // sorted orders the appended objects by ascending instance id, so run-time objects
    // (negative ids) come first.
    static void FindObjectsOfType(const TypeRecord& record, DynamicArray<NativeObject*>& out, bool sorted);

private:
    friend class ObjectSystem;
    static InstanceIdMap* instance;

    Map entries;
    std::atomic<uint64_t> erasures{0};
};

