/*
 * Folds a run of keys into one hash and inserts keys into a sorted list without duplicates.
 */
#include "render/lighting/realtime/sorted_hash_vector.h"

#include "core/hash/spooky_hash.h"

Hash128 ChainedKeyHash(const Hash128* keys, size_t count, size_t stride)
{
    uint64_t seed1 = 0;
    uint64_t seed2 = 0;
    // The seeds carry each result into the next call, so key order matters. A stride of 24 reads
    // keys at bytes 0, 24 and 48.
    const uint8_t* key = keys->bytes;
    for (size_t i = 0; i < count; ++i, key += stride)
        SpookyHash128(key, 16, &seed1, &seed2);
    Hash128 result;
    std::memcpy(result.bytes, &seed1, 8);
    std::memcpy(result.bytes + 8, &seed2, 8);
    return result;
}

SortedHashList::InsertResult SortedHashList::InsertUnique(const Hash128& key)
{
    auto found = std::lower_bound(keys.begin(), keys.end(), key);
    if (found != keys.end() && *found == key)
        return {&*found, false};
    if (keys.size() == keys.capacity()) {
        // Growth by half the capacity, at least to the size needed.
        const size_t index = size_t(found - keys.begin());
        const size_t grown = std::min(MaximumSize, std::max(keys.size() + 1, keys.capacity() + keys.capacity() / 2));
        // Reallocation invalidates found, hence the saved index. A capacity of 4 grows to 6, and 0
        // grows to 1.
        keys.reserve(grown);
        found = keys.begin() + ptrdiff_t(index);
    }
    return {&*keys.insert(found, key), true};
}
