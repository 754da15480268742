// A file data range's transfers over the real contexts: the stream form in both byte orders
// (the text's count and both 64-bit values swapped, the text's bytes not), and the read by name
// of the path character by character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_data_range.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using FileDataRangeTransferTest = RecordTransferTest;

// The offset 2^32 + 2 is stored as 00 00 00 01 00 00 00 02 in big-endian data.
TEST_F(FileDataRangeTransferTest, AFileDataRangeReadsInBothByteOrders)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "native");
        ByteImage image(bigEndian);
        image.U32(3).Text("abc").Zeros(1).U64((uint64_t(1) << 32) + 2).U64(0x0102030405060708ull);
        if (bigEndian) {
            EXPECT_EQ(std::vector<uint8_t>(image.bytes.begin() + 8, image.bytes.begin() + 16),
                      (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 2}));
        }
        FileDataRange range;
        const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(range, image.bytes, bigEndian);
        EXPECT_EQ(range.text, "abc");
        EXPECT_EQ(range.offset, (uint64_t(1) << 32) + 2);
        EXPECT_EQ(range.length, 0x0102030405060708ull);
        EXPECT_EQ(outcome.end, uint32_t(image.bytes.size()));
        if (!bigEndian) {
            EXPECT_EQ(RecordTransfers::Write(range), image.bytes);
        }
    }
}

TEST_F(FileDataRangeTransferTest, ByNameAPathStoredWithoutItsCharactersKeepsItsText)
{
    FileDataRange written;
    written.text = "sounds/rain.bank";
    written.offset = 12;
    written.length = 34;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    FileDataRange read;
    EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
    EXPECT_EQ(read.text, "sounds/rain.bank");
    EXPECT_EQ(read.length, 34u);

    // A string node without its array of characters: the characters are read as the string
    // containers read their elements, so the text stays (a whole-string read would empty it).
    StoredFormWriter form(FileDataRange::TypeName, 1, LabelTempThread);
    form.Begin(FileDataRange::TextFieldName, CommonString::String);
    form.End();
    const uint64_t offset = 7;
    form.Scalar(FileDataRange::OffsetFieldName, CommonString::UInt64, &offset, 8);
    form.Finish();
    FileDataRange kept;
    kept.text = "kept";
    EXPECT_FALSE(RecordTransfers::ReadByName(kept, form));
    EXPECT_EQ(kept.text, "kept");
    EXPECT_EQ(kept.offset, 7u);
}

}  // namespace
