#pragma once
// IgnoredColliderPairs: the collider pairs that scripts told to ignore each other. An
// open-addressing set with tombstones over ColliderPairKey2D (32 buckets at least, grown when
// more than half full, shrunk at the first insertion after erasures), buckets under Label65.
// Main thread.

#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "modules/physics2d/collider_pair_key2d.h"

class IgnoredColliderPairs {
public:
    IgnoredColliderPairs();

    // Both answer whether the set changed.
    bool Insert(int32_t idA, int32_t idB);
    bool Erase(int32_t idA, int32_t idB);
    bool Contains(int32_t idA, int32_t idB) const;
    // Erases every pair naming the id.
    void Forget(int32_t id);

    uint32_t Size() const { return static_cast<uint32_t>(pairs.size()); }
    uint32_t BucketCount() const { return static_cast<uint32_t>(pairs.bucket_count()); }

private:
    DenseHashMap<ColliderPairKey2D, uint8_t, ColliderPairKeyHash2D, Label65> pairs;
};
