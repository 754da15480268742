/*
 * Checks the name table's hash, its probing order and its handling of erased keys through both the
 * table's own calls and the underlying map. Other readers of the same map depend on where an
 * element lands, so bucket positions are tested and not just lookups.
 */
#include "files/archive/archive_name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ArchiveNameTableTest, HashIsDjb2OverSignedBytes)
{
    struct Case {
        std::string key;
        uint32_t hash;
    };
    // Starts from 5381 (0x1505), multiplies by 33 and XORs the next byte. For "a", 5381 * 33 is
    // 0x2B5A5, and XOR 0x61 gives 0x2B5C4. The byte 0xE9 is sign-extended to 0xFFFFFFE9, which
    // sets the high bits; unsigned bytes would give 0x0002B54C.
    const Case cases[] = {{"", 0x00001505u}, {"a", 0x0002B5C4u}, {"abc", 0x0B873285u}, {"\xE9", 0xFFFD4A4Cu}};
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveNameTable::Hash(c.key), c.hash) << c.key;
}

TEST(ArchiveNameTableTest, CollidingKeysProbeTriangularOffsetsFromTheirHomeBucket)
{
    ArchiveNameTable table;
    ArchiveNameMap& map = table.Map();
    ASSERT_EQ(map.bucket_count(), 32u);
    // Nine keys with the same home bucket in a 32-bucket table (below the growth point).
    std::vector<std::string> keys;
    const uint32_t home = ArchiveNameTable::Hash("k0") & 31u;
    for (int i = 0; keys.size() < 9; ++i) {
        const std::string key = "k" + std::to_string(i);
        // The low five bits of the hash choose among 32 buckets.
        if ((ArchiveNameTable::Hash(key) & 31u) == home)
            keys.push_back(key);
    }
    for (const std::string& key : keys)
        table.Set(key.c_str(), "value");
    // Growing would rehash the elements and invalidate the positions compared below.
    ASSERT_EQ(map.bucket_count(), 32u);
    const auto* first = map.find(CoreString(keys[0].c_str())).pos;
    // The step grows by one per collision, so offsets are 0, 1, 1+2, 1+2+3 and so on. The ninth,
    // 36, wraps to bucket 4 past home.
    const int offsets[] = {0, 1, 3, 6, 10, 15, 21, 28, 36};
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto* position = map.find(CoreString(keys[i].c_str())).pos;
        // Adding 32 before the modulo keeps the difference positive when a probe wrapped past the
        // end of the table.
        EXPECT_EQ(size_t(position - first + 32) % 32, size_t(offsets[i] % 32)) << keys[i];
    }
}

TEST(ArchiveNameTableTest, DeletionsLeaveNoLiveElementAndANewDeletedKeyCompactsFirst)
{
    ArchiveNameTable table;
    table.Set("a/b", "x/y");
    table.Set("c", "d");
    CoreString out;
    ASSERT_TRUE(table.Lookup("a/b", out));
    EXPECT_EQ(out, "x/y");
    table.Erase("a/b");
    table.Erase("c");
    // Erased buckets are marked, not emptied, so the count has to leave them out.
    EXPECT_EQ(table.LiveCount(), 0u);
    EXPECT_TRUE(table.Map().find(CoreString("c")) == table.Map().end());
    EXPECT_FALSE(table.Lookup("a/b", out));
    EXPECT_FALSE(table.Lookup("", out));

    // Buckets still marked with the old deleted key would read as live keys under a new
    // one; compaction first leaves none.
    table.Map().set_deleted_key(CoreString("##"));
    EXPECT_TRUE(table.Map().find(CoreString(ArchiveNameTableDeletedKey)) == table.Map().end());
    size_t visited = 0;
    for (const auto& pair : table.Map()) {
        (void)pair;
        ++visited;
    }
    EXPECT_EQ(visited, 0u);
}
