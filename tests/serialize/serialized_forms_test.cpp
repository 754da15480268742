// The stream forms of the basic kinds of value, written through StreamWriteTransfer and read
// back through StreamReadTransfer.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "serialize/side_data_location.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Pins down the byte layout of strings, object references, byte blocks, pair arrays, side-data
// locations and 64-bit values. Writing is compared byte for byte with hand-built images, and
// reading starts from such images or from the writer's own output. Big-endian images go through
// the swapped read methods, which the caller has to choose. Padding is part of the layout, so a
// reader must align at the same points as the writer. This constant selects the form in which a
// reference is stored as file index and local id instead of as an instance id.
constexpr uint32_t FileForm = FlagBits(TransferFlags::FileReferences);

struct WrittenForm {
    const char* name;
    uint32_t flags;
    std::function<void(StreamWriteTransfer&)> write;
    std::vector<uint8_t> expected;
};

TEST(SerializedForms, WritesEachKindInItsStreamForm)
{
    // A reference takes 12 bytes in either form. In file form these are a u32 file index and a u64
    // local id; otherwise the instance id comes first and 8 zero bytes fill the rest.
    const std::vector<WrittenForm> cases = {
        {"string of length 5, then a u32", 0,
         [](StreamWriteTransfer& transfer) {
             transfer.TransferString(CoreString("hello"));
             // Length and characters end at byte 9, so 3 zeros follow and the next u32 starts at
             // 12.
             transfer.Align();
             transfer.Write32(0x11223344);
         },
         ByteImage().U32(5).Text("hello").Zeros(3).U32(0x11223344).bytes},
        {"null reference in file form", FileForm, [](StreamWriteTransfer& transfer) { transfer.WriteObjectRef(0); },
         ByteImage().Zeros(12).bytes},
        {"reference without file form", 0, [](StreamWriteTransfer& transfer) { transfer.WriteObjectRef(1234); },
         ByteImage().U32(1234).Zeros(8).bytes},
        {"typeless data", 0,
         [](StreamWriteTransfer& transfer) {
             const uint8_t data[] = {9, 8, 7, 6, 5};
             transfer.Align();
             // The byte count is written by hand because WriteBytesAligned puts out only the bytes
             // and their padding: 5 bytes and 3 zeros here.
             transfer.Write32(5);
             transfer.WriteBytesAligned(data, 5);
         },
         ByteImage().U32(5).U8(9).U8(8).U8(7).U8(6).U8(5).Zeros(3).bytes},
        {"pair array", 0,
         [](StreamWriteTransfer& transfer) {
             DynamicArray<uint64_t> pairs(Label68);
             // The count is in pairs, not in u32s, and the low half of each element goes first: 1,
             // then 2.
             pairs.PushBack(0x0000000200000001ull);
             transfer.TransferPairArray(pairs);
         },
         ByteImage().U32(1).U32(1).U32(2).bytes},
        {"side-data location", 0,
         [](StreamWriteTransfer& transfer) {
             SideDataLocation location;
             location.offset = 0x100;
             location.size = 0x20;
             location.path = "a/b.res";
             // Offset, size, path length and 7 characters make 19 bytes; the location pads itself
             // to 20 without an Align from the caller.
             location.TransferWrite(transfer);
         },
         ByteImage().U32(0x100).U32(0x20).U32(7).Text("a/b.res").Zeros(1).bytes},
        {"64-bit value", 0, [](StreamWriteTransfer& transfer) { transfer.Write64(0x0102030405060708ull); },
         ByteImage().U64(0x0102030405060708ull).bytes},
    };
    for (const WrittenForm& form : cases) {
        BoundWriter writer(form.flags);
        form.write(writer.transfer);
        EXPECT_EQ(writer.Complete(), form.expected) << form.name;
    }
}

TEST(SerializedForms, ReadsReferencesAndSwappedValuesBack)
{
    FileReferenceTable table;
    // Both halves of the local id are non-zero, so a read that lost the upper half or exchanged
    // the two would not find this entry.
    table.Add(2, 0x0000000500000007ll, 4321);

    struct ReadCase {
        const char* name;
        uint32_t flags;
        bool swapped;
        std::vector<uint8_t> bytes;
        int32_t expectedId;
    };
    const std::vector<ReadCase> cases = {
        {"null reference in file form", FileForm, false, ByteImage().Zeros(12).bytes, 0},
        {"instance id without file form", 0, false, ByteImage().U32(1234).Zeros(8).bytes, 1234},
        {"local id ignored without file form", 0, false, ByteImage().U32(1234).U64(99).bytes, 1234},
        {"file form resolved", FileForm, false, ByteImage().U32(2).U64(0x0000000500000007ull).bytes, 4321},
        {"file form swapped", FileForm, true, ByteImage(true).U32(2).U64(0x0000000500000007ull).bytes, 4321},
        {"instance id swapped", 0, true, ByteImage(true).U32(1234).Zeros(8).bytes, 1234},
    };
    for (const ReadCase& c : cases) {
        BoundReader bound(c.bytes, c.flags);
        // No case expects -1, so a read that leaves the id untouched is noticed.
        int32_t instanceId = -1;
        if (c.swapped)
            bound.transfer.ReadObjectRefSwapped(instanceId);
        else
            bound.transfer.ReadObjectRef(instanceId);
        EXPECT_EQ(instanceId, c.expectedId) << c.name;
        // All 12 bytes are consumed even where the local id is ignored; otherwise whatever follows
        // a reference would be read from the wrong place.
        EXPECT_EQ(bound.End(), 12u) << c.name;
    }

    // The bytes are in big-endian order, so after swapping the first one becomes the highest.
    BoundReader swapped({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    uint64_t value = 0;
    swapped.transfer.ReadSwapped64(value);
    EXPECT_EQ(value, 0x0102030405060708ull);
}

TEST(SerializedForms, StringWithU32RoundTripsInBothByteOrders)
{
    BoundWriter writer;
    writer.transfer.TransferString(CoreString("hello"));
    writer.transfer.Align();
    writer.transfer.Write32(77);

    BoundReader native(writer.Complete());
    // The longer old text must be replaced completely, with no tail left behind the 5 new
    // characters.
    TempString text("previous text, longer");
    native.transfer.TransferString(text);
    // Skips the 3 padding bytes from 9 to 12. Without it the u32 would be read from the padding.
    native.transfer.Align();
    uint32_t after = 0;
    native.transfer.Read32(after);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(after, 77u);
    EXPECT_EQ(native.End(), 16u);

    // Only the length and the number differ in byte order; the characters are stored the same way
    // in both.
    BoundReader swapped(ByteImage(true).U32(5).Text("hello").Zeros(3).U32(77).bytes);
    CoreString swappedText;
    swapped.transfer.TransferStringSwapped(swappedText);
    swapped.transfer.Align();
    swapped.transfer.ReadSwapped32(after);
    EXPECT_EQ(swappedText, "hello");
    EXPECT_EQ(after, 77u);
}

TEST(SerializedForms, SideDataLocationReadsInBothByteOrders)
{
    for (const bool bigEndian : {false, true}) {
        // The final u32 isn't part of the location. It gives the read something to run into if it
        // goes too far.
        BoundReader bound(ByteImage(bigEndian).U32(0x100).U32(0x20).U32(5).Text("x.res").Zeros(3).U32(6).bytes);
        SideDataLocation location;
        if (bigEndian)
            location.TransferReadSwapped(bound.transfer);
        else
            location.TransferRead(bound.transfer);
        EXPECT_EQ(location.offset, 0x100u) << bigEndian;
        EXPECT_EQ(location.size, 0x20u) << bigEndian;
        EXPECT_EQ(location.path, "x.res") << bigEndian;
        // Three u32s and 5 characters end at 17. Position 20 shows that the location skips its own
        // padding and stops before the trailing 6.
        EXPECT_EQ(bound.transfer.reader.Position(), 20u) << bigEndian;
    }
}

}  // namespace
