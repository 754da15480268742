#pragma once
// InstanceIdRemapper: the object store's mapping between instance ids and the (file index,
// local id) locations of objects stored in files.
//
// Every location the engine ever asks about gets a positive even instance id: the first is 2,
// each new one the last plus 2. An id is never handed out twice, not even after its location
// was forgotten; once the positive 32-bit range is used up no further id is given (0,
// reported). File index -1 means "no file" and never enters the maps.
//
// Two ordered maps hold the same pairs in opposite directions; their nodes come from one
// BlockPool (16384-byte blocks, Label72, alignment 16), so mapping many objects costs no
// general-heap allocation per object.
//
// An active range reserves a block of consecutive ids for one file, computed by arithmetic
// instead of map lookups: local id n of the range's file is range first + 2n. The range
// serves only the local ids it was reserved for (0 to its count); other local ids of that
// file go through the maps, so that no id past range last can be computed and later handed
// out again for another location. Range ids are never entered in the maps: once the range is
// cleared they no longer map back to their file.
//
// Threads and locks: no lock of its own; the store calls every operation with its load lock
// held. CollectLiveIds reads the InstanceIdMap under the global object lock, one lookup at a
// time, since loader threads insert into the map meanwhile.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "core/containers/block_pool.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"

// An object's place in the files: a file index (-1 = no file) and the object's local id.
struct ObjectLocation {
    int32_t fileIndex;
    int64_t localId;

    bool operator==(const ObjectLocation& other) const = default;
    // By file index, then by local id, both signed.
    bool operator<(const ObjectLocation& other) const
    {
        return fileIndex != other.fileIndex ? fileIndex < other.fileIndex : localId < other.localId;
    }
};

// An ordered set of instance ids, as the store's collecting queries fill them.
using InstanceIdSet = std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, Label37>>;

class InstanceIdRemapper {
public:
    static constexpr uint32_t PoolBlockSize = 16384;
    static constexpr uint32_t PoolAlignment = 16;
    // Room for one node of either map: the tree links (colour word and three pointers) and
    // the larger of the two value types.
    static constexpr uint32_t NodeSize = 4 * sizeof(void*) + 24;

    InstanceIdRemapper();
    InstanceIdRemapper(const InstanceIdRemapper&) = delete;
    InstanceIdRemapper& operator=(const InstanceIdRemapper&) = delete;

    // The id of a location, assigned when the location is new; 0 for file index -1 and,
    // reported, once no positive even id is left.
    int32_t InstanceIdFor(const ObjectLocation& location);
    // InstanceIdFor of each local id of the file in turn, into outIds. Ascending local ids
    // (a file's listing) step through the map from one to the next instead of descending it
    // for each.
    void InstanceIdsFor(int32_t fileIndex, const int64_t* localIds, int32_t* outIds, uint32_t count);
    // The location of an id from the active range or the maps; false with (-1, 0) when the id
    // is in neither (0, run-time ids, forgotten ids).
    bool Lookup(int32_t instanceId, ObjectLocation& outLocation) const;
    // Drops the id's pair from both maps; ids of the active range and unknown ids are left.
    void Forget(int32_t instanceId);
    // Drops every pair of the file from both maps and appends their ids to the list.
    void ForgetFile(int32_t fileIndex, DynamicArray<int32_t>& outIds);
    // Inserts every mapped id of the file whose object is live in the InstanceIdMap.
    void CollectLiveIds(int32_t fileIndex, InstanceIdSet& outIds) const;

    // Reserves the ids of local ids 0 to count (count + 1 ids) for the file, replacing any
    // earlier range. False, with nothing changed, for a negative count or when range last
    // would leave the positive 32-bit range; the caller then maps each id by itself.
    bool SetActiveRange(int64_t count, int32_t fileIndex, int32_t& outFirst, int32_t& outLast);
    void ClearActiveRange();

    int32_t LastId() const { return lastId; }
    // Pairs in the maps (both hold the same number).
    uint32_t MappedCount() const { return static_cast<uint32_t>(byId.size()); }
    const BlockPool& NodePool() const { return nodePool; }

private:
    // Hands each map node out of the remapper's pool; maps only ever ask for one node at a
    // time.
    template <class T>
    struct NodeAllocator {
        using value_type = T;

        explicit NodeAllocator(BlockPool* nodePool) noexcept : pool(nodePool) {}
        template <class U>
        NodeAllocator(const NodeAllocator<U>& other) noexcept : pool(other.pool)
        {
        }
        T* allocate(size_t count)
        {
            static_assert(sizeof(T) <= NodeSize && alignof(T) <= PoolAlignment, "a map node must fit a pool element");
            void* element = count == 1 ? pool->AllocateOne() : nullptr;
            if (element == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(element);
        }
        void deallocate(T* element, size_t) noexcept { pool->Free(element); }
        template <class U>
        bool operator==(const NodeAllocator<U>& other) const noexcept
        {
            return pool == other.pool;
        }

        BlockPool* pool;
    };

    using ByLocation = std::map<ObjectLocation, int32_t, std::less<ObjectLocation>,
                                NodeAllocator<std::pair<const ObjectLocation, int32_t>>>;
    using ById = std::map<int32_t, ObjectLocation, std::less<int32_t>, NodeAllocator<std::pair<const int32_t, ObjectLocation>>>;

    // Whether the active range serves the location.
    bool RangeHolds(const ObjectLocation& location) const;

    // Declared before the maps, so that the maps return their nodes before it goes.
    BlockPool nodePool;
    ByLocation byLocation;
    ById byId;
    int32_t lastId = 0;
    int32_t rangeFirst = 0;
    int32_t rangeLast = 0;  // inclusive
    int32_t rangeFile = -1;
};
