/*
 * Creates two GUIDs and checks that both are non-zero, carry the expected version and variant
 * bits, and differ from each other.
 */
#include "core/hash/guid.h"

#include <gtest/gtest.h>

TEST(CreateGuid, MakesDistinctVersion4Guids)
{
    Hash128 first;
    Hash128 second;
    CreateGuid(first);
    CreateGuid(second);
    for (const Hash128& guid : {first, second}) {
        EXPECT_FALSE(guid.IsZero());
        EXPECT_EQ(guid.bytes[6] >> 4, 4);          // version 4
        EXPECT_EQ(guid.bytes[8] & 0xC0, 0x80);     // RFC 4122 variant
    }
    EXPECT_FALSE(first == second);
}
