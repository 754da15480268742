/*
 * Writes one four-float slot as three words and then as four, and reads the 28 bytes back in
 * native and in reversed byte order.
 */
#include "serialize/blob/vector_slot_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/serialize/stream_transfer_test_support.h"

namespace {

TEST(VectorSlotWordsTest, SlotsTakeThreeOrFourWordsAndLeaveTheRest)
{
    alignas(16) const float slot[4] = {1.0f, -2.0f, 3.5f, 9.0f};
    BoundWriter writer;
    Write3x32(writer.transfer, slot);
    Write4x32(writer.transfer, slot);
    const std::vector<uint8_t> bytes = writer.Complete();
    ASSERT_EQ(bytes.size(), 28u);

    // Reversing the bytes within each word, with the words kept in place, gives the stream the
    // other byte order.
    std::vector<uint8_t> swapped = bytes;
    for (size_t offset = 0; offset < swapped.size(); offset += 4)
        std::reverse(swapped.begin() + long(offset), swapped.begin() + long(offset) + 4);
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        BoundReader reader(swap ? swapped : bytes);
        // The 42 stands where a fourth word would land, so a three-word read that stores a full
        // slot is caught.
        alignas(16) float three[4] = {0.0f, 0.0f, 0.0f, 42.0f};
        alignas(16) float four[4] = {};
        if (swap) {
            ReadSwapped3Words(reader.transfer, three);
            Read4x32Swapped(reader.transfer, four);
        } else {
            Read3x32(reader.transfer, three);
            Read4x32(reader.transfer, four);
        }
        EXPECT_EQ(three[2], 3.5f);
        EXPECT_EQ(three[3], 42.0f);
        EXPECT_EQ(std::memcmp(four, slot, sizeof(slot)), 0);
        // The two reads consume 12 and 16 bytes.
        EXPECT_EQ(reader.End(), 28u);
    }
}

}  // namespace
