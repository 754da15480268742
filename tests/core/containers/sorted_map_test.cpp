#include "core/containers/sorted_map.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SortedMap, InsertKeepsAscendingKeysAndFindUsesTheFirstNotLess)
{
    SortedMap<int32_t, int32_t> map;
    for (const int32_t key : {5, -1, 9, 3})
        map.Insert(key, key * 10);
    std::vector<int32_t> keys;
    for (const auto& entry : map.Entries())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, 3, 5, 9}));

    ASSERT_NE(map.Find(3), nullptr);
    EXPECT_EQ(*map.Find(3), 30);
    EXPECT_EQ(map.Find(4), nullptr);
    EXPECT_EQ(map.Find(10), nullptr);
    EXPECT_EQ(map.LowerBound(4)->first, 5);

    // An equal key goes in front of the entry it equals.
    map.Insert(5, 51);
    EXPECT_EQ(map.Size(), 5u);
    EXPECT_EQ(*map.Find(5), 51);
    EXPECT_EQ(map.Entries()[3].second, 50);
}
