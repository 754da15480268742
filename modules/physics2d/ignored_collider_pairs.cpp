/*
 * Keeps a set of collider id pairs as the keys of a hash map whose values carry no meaning.
 */
#include "modules/physics2d/ignored_collider_pairs.h"

IgnoredColliderPairs::IgnoredColliderPairs()
{
    // The map needs both reserved keys before its first insertion or erasure, and neither may be
    // stored as a real pair.
    pairs.set_empty_key(EmptyColliderPairKey2D);
    pairs.set_deleted_key(DeletedColliderPairKey2D);
}

bool IgnoredColliderPairs::Insert(int32_t idA, int32_t idB)
{
    return pairs.insert({ColliderPairKey2D::Of(idA, idB), 1}).second;
}

bool IgnoredColliderPairs::Erase(int32_t idA, int32_t idB) { return pairs.erase(ColliderPairKey2D::Of(idA, idB)) != 0; }

bool IgnoredColliderPairs::Contains(int32_t idA, int32_t idB) const
{
    return pairs.find(ColliderPairKey2D::Of(idA, idB)) != pairs.end();
}

void IgnoredColliderPairs::Forget(int32_t id)
{
    // Erasing marks the bucket deleted and leaves the iteration valid.
    for (auto entry = pairs.begin(); entry != pairs.end(); ++entry) {
        if (entry->first.Holds(id))
            pairs.erase(entry);
    }
}
