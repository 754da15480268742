#include "core/hash/spooky_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// SpookyHash V2's own test vectors: the low 32 bits of hash1, seeds 0, for the message
// bytes 128, 129, ... of lengths 0 to 31.
constexpr uint32_t ShortVectors[32] = {
    0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233,
    0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886, 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9,
    0xf274736c, 0x7e9ac0df, 0xc7aed250, 0xb1015811, 0xe23470f5, 0x48ac20c4, 0xe2ab3cd5, 0x608f8363,
    0xd0639e68, 0xc4e8e7ab, 0x863c7c5b, 0x4ea63579, 0x99ae8622, 0x170c658b, 0x149ba493, 0x027bca7c,
};

}  // namespace

TEST(SpookyHash, MatchesTheV2TestVectorsOfShortMessages)
{
    uint8_t message[32];
    for (size_t index = 0; index < sizeof(message); ++index)
        message[index] = static_cast<uint8_t>(index + 128);
    for (size_t length = 0; length < 32; ++length) {
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHash128(message, length, &hash1, &hash2);
        EXPECT_EQ(static_cast<uint32_t>(hash1), ShortVectors[length]) << length;
    }
}

TEST(SpookyHash, MatchesTheV2VerificationCodeOverBothPaths)
{
    // Keys of 0 to 255 bytes cover the short path and the long one (192 bytes and up); the
    // 4096-byte hash of all results takes the long path with whole blocks.
    uint8_t key[256];
    std::vector<uint8_t> results(16 * 256);
    for (uint32_t index = 0; index < 256; ++index) {
        key[index] = static_cast<uint8_t>(index);
        uint64_t hash1 = 256 - index, hash2 = 256 - index;
        SpookyHash128(key, index, &hash1, &hash2);
        std::memcpy(&results[index * 16], &hash1, 8);
        std::memcpy(&results[index * 16 + 8], &hash2, 8);
    }
    uint64_t hash1 = 0, hash2 = 0;
    SpookyHash128(results.data(), results.size(), &hash1, &hash2);
    EXPECT_EQ(static_cast<uint32_t>(hash1), 0x893CFCBEu);
}

TEST(SpookyHash, ShortIsThePathBelow192BytesAndBothSeedsCount)
{
    std::vector<uint8_t> message(400);
    for (size_t index = 0; index < message.size(); ++index)
        message[index] = static_cast<uint8_t>(index ^ 0x5A);
    for (size_t length : {size_t{0}, size_t{16}, size_t{191}, size_t{192}, size_t{400}}) {
        uint64_t base1 = 3, base2 = 4;
        SpookyHash128(message.data(), length, &base1, &base2);
        if (length < 192) {
            uint64_t short1 = 3, short2 = 4;
            SpookyHash::Short(message.data(), length, &short1, &short2);
            EXPECT_EQ(short1, base1) << length;
            EXPECT_EQ(short2, base2) << length;
        }
        uint64_t other1 = 3, other2 = 5;  // only the second seed differs
        SpookyHash128(message.data(), length, &other1, &other2);
        EXPECT_NE(other1, base1) << length;
        EXPECT_NE(other2, base2) << length;
    }
}
