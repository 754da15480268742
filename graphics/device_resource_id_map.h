#pragma once
// DeviceResourceIdMap: a map from 32-bit resource ids to 32-bit values that the device back
// ends fill and empty as they create and release resources. One process-wide map lives from
// right after the real device is created until right after it is destroyed; the texture side
// keeps a twin with the same behaviour, made and destroyed beside it.
//
// It is the core's DenseHashMap with IntegerHash, as the instance id map uses it: the map
// object under Label52, its buckets under Label65. Setting an id that is present replaces its
// value. Erasing leaves the deleted key in its bucket and marks the table for shrinking; the
// next insert first shrinks it (halving while the live entries stay under the minimum load,
// never below 32 buckets), then grows it when the entries would pass the maximum load.
// Every rebuild moves each live entry and drops the deleted ones. Ids 0xFFFFFFFF and
// 0xFFFFFFFE are the map's empty and deleted keys and cannot be stored.
//
// Not locked: the back end that owns the device owns the maps (main thread).

#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "core/hash/integer_hash.h"

class DeviceResourceIdMap {
public:
    static constexpr uint32_t EmptyKey = 0xFFFFFFFFu;
    static constexpr uint32_t DeletedKey = 0xFFFFFFFEu;
    using Map = DenseHashMap<uint32_t, uint32_t, IntegerHash, Label65>;

    DeviceResourceIdMap();

    // False, reported, for the two reserved ids.
    bool Set(uint32_t id, uint32_t value);
    void Erase(uint32_t id);
    // The value of an id, or false.
    bool Find(uint32_t id, uint32_t& outValue) const;

    uint32_t Size() const { return static_cast<uint32_t>(entries.size()); }
    uint32_t BucketCount() const { return static_cast<uint32_t>(entries.bucket_count()); }

private:
    Map entries;
};

// The device's map: made by CreateDeviceResourceIdMap (nothing when it exists), null otherwise.
void CreateDeviceResourceIdMap();
void DestroyDeviceResourceIdMap();
DeviceResourceIdMap* GetDeviceResourceIdMap();

// The texture side's twin.
void CreateTextureIdMap();
void DestroyTextureIdMap();
DeviceResourceIdMap* GetTextureIdMap();
