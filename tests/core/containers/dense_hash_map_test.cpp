/*
 * Checks the table sizes of DenseHashMap and how it treats erased and reserved keys. The tests
 * build their maps through MakeMap, which sets both reserved keys before the first insert.
 */
#include "core/containers/dense_hash_map.h"

#include <gtest/gtest.h>

#include "core/hash/integer_hash.h"

namespace {

using IdMap = DenseHashMap<int32_t, int32_t, IntegerHash, LabelHashMap>;

IdMap MakeMap(size_t expected = 0)
{
    IdMap map(expected);
    // The table uses -1 to mark empty buckets and -2 to mark erased ones, so neither may be stored
    // as a key. The tests insert only keys from 0 up.
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    return map;
}

}  // namespace

TEST(DenseHashMap, StartsWith32BucketsAndNeverShrinksBelow)
{
    IdMap map = MakeMap();
    EXPECT_EQ(map.bucket_count(), 32u);
    for (int32_t key = 0; key < 1000; ++key)
        map[key] = key * 2;
    EXPECT_GT(map.bucket_count(), 32u);
    for (int32_t key = 0; key < 1000; ++key)
        map.erase(key);
    map[5] = 1;  // an insert after erasures is when the table shrinks
    EXPECT_GE(map.bucket_count(), 32u);
    map.clear_no_resize();
    EXPECT_GE(map.bucket_count(), 32u);
    EXPECT_TRUE(map.empty());
}

TEST(DenseHashMap, ExpectedCountSizesTheTableSoInsertsDoNotRehash)
{
    IdMap map = MakeMap(131072);
    const size_t buckets = map.bucket_count();
    // The table gets four buckets for each expected entry: 131072 * 4 = 524288. The inserts below
    // fill a quarter of it and cause no growth.
    EXPECT_EQ(buckets, 524288u);
    for (int32_t key = 0; key < 131072; ++key)
        map[key] = key;
    EXPECT_EQ(map.bucket_count(), buckets);
    EXPECT_EQ(map.size(), 131072u);
}

TEST(DenseHashMap, ErasedKeysAreSkippedByIterationAndLookup)
{
    IdMap map = MakeMap();
    map[10] = 100;
    map[20] = 200;
    map.erase(10);
    EXPECT_EQ(map.find(10), map.end());
    EXPECT_EQ(map.size(), 1u);
    // Erasing leaves the table at its size; the erased entry only stops counting.
    EXPECT_EQ(map.bucket_count(), 32u);
    int visited = 0;
    for (const auto& entry : map) {
        EXPECT_EQ(entry.first, 20);
        ++visited;
    }
    EXPECT_EQ(visited, 1);
    // Looking the reserved keys up finds nothing and does not assert.
    EXPECT_EQ(map.find(-1), map.end());
    EXPECT_EQ(map.find(-2), map.end());
}
