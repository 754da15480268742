/*
 * Checks the integer hash against known values, for key 0 also at compile time, and checks a range
 * of ids for collisions.
 */
#include "core/hash/integer_hash.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(IntegerHash, MatchesThePublishedSixShiftHash)
{
    struct Case {
        uint32_t key;
        uint32_t hash;
    };
    const Case cases[] = {
        {0u, 0x6b4ed927u}, {1u, 0xb48681b6u}, {2u, 0xe267b84cu},
        {12345u, 0xb6523c53u}, {0xfffffffeu, 0x7e1dcac2u}, {0xffffffffu, 0xfe64c182u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegerHash{}(c.key), c.hash) << c.key;
    static_assert(IntegerHash{}(0u) == 0x6b4ed927u);
}

TEST(IntegerHash, DistinctKeysGiveDistinctHashes)
{
    // Instance ids: small positive ones and negative even ones.
    std::unordered_set<uint32_t> seen;
    // Covers 40001 ids; the cast wraps negative ones, so -2 is hashed as 0xfffffffe. insert
    // reports false for a repeated hash.
    for (int32_t id = -40000; id <= 40000; id += 2)
        EXPECT_TRUE(seen.insert(IntegerHash{}(uint32_t(id))).second) << id;
}
