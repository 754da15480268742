// The packed colour's transfers over the real contexts: one 32-bit field whose bytes are the
// channels in memory order in every context and both byte orders.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "math/color.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using ColorTransferTest = RecordTransferTest;

// The expected stored form is listed channel by channel, so it does not depend on the machine's
// byte order as the packed word would.
std::vector<uint8_t> Bytes(ColorRGBA32 color) { return {color.r, color.g, color.b, color.a}; }

TEST_F(ColorTransferTest, ChannelBytesKeepTheirOrderInEveryContext)
{
    // Four different values make any exchange of channels visible in the comparisons below.
    ColorRGBA32 color(0x11, 0x22, 0x33, 0x44);
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, color);
    EXPECT_EQ(stored.bytes, Bytes(color));
    EXPECT_EQ(TransferTestSupport::TreeLines(stored.tree),
              (std::vector<std::string>{"root ColorRGBA32 4 version 2", "root.rgba uint32 4"}));
    // A machine of the other byte order stores the same bytes.
    EXPECT_EQ(stored.BigEndian(), Bytes(color));

    // Both passes read the same bytes and differ only in the flag. A swapped read that reversed
    // the field like an ordinary 32-bit integer would give 0x44, 0x33, 0x22, 0x11 and fail.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        ColorRGBA32 read;
        const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, stored.bytes, swapped);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.end, 4u);
        EXPECT_EQ(read, color);

        ColorRGBA32 byName;
        EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes, swapped));
        EXPECT_EQ(byName, color);
    }
}

TEST_F(ColorTransferTest, AWordStoredWithAnotherTypeConvertsAsOneWordAndAnAbsentOneKeepsTheColour)
{
    StoredFormWriter retyped(ColorRGBA32::TypeName, 2, LabelTempThread);
    // The field name matches but the type is signed, so the value is converted as one number: its
    // lowest byte 0x11 becomes red and its highest, 0x44, alpha.
    retyped.Int(ColorRGBA32::WordFieldName, 0x44332211);
    retyped.Finish();
    ColorRGBA32 converted;
    EXPECT_FALSE(RecordTransfers::ReadByName(converted, retyped));
    EXPECT_EQ(converted, ColorRGBA32(0x11, 0x22, 0x33, 0x44));

    StoredFormWriter renamed(ColorRGBA32::TypeName, 2, LabelTempThread);
    renamed.UInt("rgb", 0x44332211u);
    renamed.Finish();
    // The starting colour differs from the stored word, so a read that took the unmatched field
    // anyway would show.
    ColorRGBA32 kept(1, 2, 3, 4);
    EXPECT_FALSE(RecordTransfers::ReadByName(kept, renamed));
    EXPECT_EQ(kept, ColorRGBA32(1, 2, 3, 4));
}

}  // namespace
