/*
 * Runs the value transfers for single bytes, hashes, integer sequences and sorted maps against the
 * fake contexts, and compares bytes, values, labels, open fields and report counts with results
 * worked out by hand. Stream tests write with a fake writer of one byte order and read the bytes
 * back through the matching read routine. By-name tests describe a stored tree with TestRoot and
 * SequenceField, supply its bytes, and let ReadValuesField open the root and the field around the
 * transfer. The root has to be opened first, because the fake context takes its first FindField as
 * the root whatever name it is given. Field tree tests compare the recorded calls line by line.
 */
#include "core/transfer/value_transfers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/sorted_map.h"
#include "core/memory/stl_allocator.h"
#include "tests/core/transfer/fake_transfer_contexts.h"
#include "tests/support/report_capture.h"

namespace {

// The label of the object that owns the arrays read: a fixed label with an allocator of its
// own (a run-time label without one is reported once the memory manager is set up, as it is
// after any memory test in the same process).
constexpr MemoryLabel ObjectLabel = Label54;
using PlainIntVector = std::vector<int32_t, StlAllocator<int32_t, LabelNewDelete>>;
using HashMap = SortedMap<int32_t, Hash128>;
using HashPair = PairRecord<Int32Value, Hash128Value>;

// Native goes with a little-endian writer and TransferRead, Swapped with a big-endian writer and
// TransferReadSwapped. The fake reader doesn't know the order of its bytes, so a test has to pick
// the matching routine itself: a native count of 3 read as swapped would come out as 0x03000000.
enum class ByteOrder { Native, Swapped };
const ByteOrder BothOrders[] = {ByteOrder::Native, ByteOrder::Swapped};

const char* OrderName(ByteOrder order) { return order == ByteOrder::Native ? "native" : "swapped"; }

// The stream a file of that byte order holds: big-endian stands in for the other order.
FakeStreamWriter WriterFor(ByteOrder order) { return FakeStreamWriter(order == ByteOrder::Swapped); }

// Serves both as hand-made input and as expected output, without going through the transfers under
// test. For example {2, 0xFFFFFFFD} gives 02 00 00 00 FD FF FF FF in native order and 00 00 00 02
// FF FF FF FD in swapped order.
std::vector<uint8_t> Words(ByteOrder order, std::initializer_list<uint32_t> words)
{
    FakeStreamWriter writer = WriterFor(order);
    for (const uint32_t word : words)
        writer.Write32(word);
    return writer.bytes;
}

// The step of 17 makes the sixteen bytes differ from one another even after wrapping: the largest
// distance is 15 * 17 = 255, still below 256. A byte that is dropped, repeated or moved therefore
// changes the comparison. Starting from 3, the bytes run 3, 20, 37 and so on, and the last wraps
// from 258 to 2.
Hash128 CountingHash(uint8_t first)
{
    Hash128 hash;
    for (uint8_t index = 0; index < 16; ++index)
        hash.bytes[index] = static_cast<uint8_t>(first + index * 17);
    return hash;
}

// Copies into a vector with the default allocator, so that arrays and vectors with other
// allocators compare against the same expected list.
template <class Sequence>
std::vector<int32_t> Values(const Sequence& sequence)
{
    return std::vector<int32_t>(sequence.begin(), sequence.end());
}

// ---- Stored trees of one class "Test" ------------------------------------------------

StoredField TestRoot(std::vector<StoredField> fields)
{
    return StoredField{CommonString::Root, "Test", -1, 0, false, std::move(fields)};
}

// A field of the sequence type holding the array node; element null: no element member.
StoredField SequenceField(const char* name, const StoredField* element)
{
    // The size member has to be child 0: the fake context places any later child of an array node
    // by the running element index. It takes the first four bytes, which is why the callers give
    // their element an offset of 4.
    std::vector<StoredField> arrayChildren{StoredField{CommonString::Size, CommonString::Int32, 4, 0}};
    if (element != nullptr)
        arrayChildren.push_back(*element);
    // The sequence field and its array node both have offset 0, so the count lies right at the
    // data position of the field. Size -1 marks them as variable.
    return StoredField{name, TransferName::SequenceType, -1, 0, false,
                       {StoredField{TransferName::ArrayNode, TransferName::ArrayNode, -1, 0, true, arrayChildren}}};
}

// Passing -1 skips nothing and gives the full set of sixteen. The others keep their own index as
// offset, so leaving out byte 5 still has byte 6 read from offset 6.
std::vector<StoredField> HashByteFields(int32_t skippedByte)
{
    std::vector<StoredField> fields;
    for (int32_t index = 0; index < 16; ++index) {
        if (index != skippedByte)
            fields.push_back(StoredField{TransferName::Hash128ByteFields[index], CommonString::UInt8, 1,
                                         static_cast<uint32_t>(index)});
    }
    return fields;
}

// The class routine of a class whose one member is a sequence field named "values".
template <class Sequence, class Transfer>
void ReadValuesField(FakeTransferByName& context, Sequence& values, Transfer transfer)
{
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(context.FindField(CommonString::Root, "Test", nullptr, true), 1);
    FakeTransferByName::ConversionFunction conversion = nullptr;
    // Any result but 0 means a field was opened, including -1 for a type mismatch, so it needs its
    // EndField. On 0 nothing was opened, and an EndField here would pop the root instead.
    if (context.FindField("values", TransferName::SequenceType, &conversion, false) != 0) {
        transfer(context, values);
        context.EndField();
    }
    // Closes the root, so a balanced transfer leaves OpenFieldCount at 0 for callers of this
    // helper. Tests that open the root themselves expect 1.
    context.EndField();
}

void ReadIntArrayField(FakeTransferByName& context, DynamicArray<int32_t>& values)
{
    ReadValuesField(context, values, [](FakeTransferByName& c, DynamicArray<int32_t>& v) { IntArray::TransferByName(c, v); });
}

}  // namespace

// ---- One-byte members ------------------------------------------------------------------

TEST(OneByteMember, StoredBooleanTwoReadsBackAsTwoInEveryContext)
{
    for (const ByteOrder order : BothOrders) {
        // The value 2 tells a raw byte copy from a conversion through bool, which would give 1.
        // The second byte is there to show that just one is consumed.
        FakeStreamReader reader({2, 1}, ObjectLabel);
        uint8_t flag = 0;
        if (order == ByteOrder::Native)
            OneByteMember::TransferRead(reader, flag);
        else
            OneByteMember::TransferReadSwapped(reader, flag);
        EXPECT_EQ(flag, 2) << OrderName(order);
        EXPECT_EQ(reader.position, 1u);
    }

    FakeStreamWriter writer;
    const uint8_t two = 2;
    OneByteMember::TransferWrite(writer, two);
    EXPECT_EQ(writer.bytes, (std::vector<uint8_t>{2}));

    // The context is set to big-endian, yet the byte must arrive unchanged, since a single byte
    // has no order to swap.
    FakeTransferByName context(TestRoot({StoredField{"flag", TransferName::BooleanType, 1, 0}}), {2}, true,
                               ObjectLabel);
    uint8_t flag = 0;
    context.FindField(CommonString::Root, "Test", nullptr, true);
    OneByteMember::TransferByName(context, flag, "flag", TransferName::BooleanType);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(context.OpenFieldCount(), 1u);
}

TEST(OneByteMember, ByNameReadOfAMissingFieldLeavesMemberAndCurrentFieldAlone)
{
    // The level byte 9 lies at offset 0 and the two bytes of the int16 follow at offset 1. Both
    // fields are children of the root, so each lookup depends on the one before it having left the
    // root as current field.
    FakeTransferByName context(TestRoot({StoredField{"level", TransferName::UnsignedByteType, 1, 0},
                                         StoredField{"wide", CommonString::Int16, 2, 1}}),
                               {9, 0, 0}, false, ObjectLabel);
    context.FindField(CommonString::Root, "Test", nullptr, true);

    uint8_t missing = 7;
    // The lookup returns 0 and opens nothing here. An unconditional EndField in the transfer would
    // pop the root, which the two checks on the current field would show.
    OneByteMember::TransferByName(context, missing, "missing", TransferName::BooleanType);
    EXPECT_EQ(missing, 7);
    EXPECT_EQ(context.OpenFieldCount(), 1u);
    EXPECT_STREQ(context.CurrentFieldName(), CommonString::Root);

    // Stored with another type and no conversion: the member keeps its value, the field closes.
    uint8_t other = 5;
    // Unlike the missing name, this lookup does open the field and returns -1. The fake converts
    // only int16 to int32, so no conversion is offered, and the transfer has to close the field
    // without having touched the member.
    OneByteMember::TransferByName(context, other, "wide", TransferName::UnsignedByteType);
    EXPECT_EQ(other, 5);
    EXPECT_EQ(context.OpenFieldCount(), 1u);

    // Reading a good field last shows that the two failed reads left the context usable and still
    // placed at the root.
    uint8_t level = 0;
    OneByteMember::TransferByName(context, level, "level", TransferName::UnsignedByteType);
    EXPECT_EQ(level, 9);
    EXPECT_STREQ(context.CurrentFieldName(), CommonString::Root);
}

TEST(OneByteMember, FieldTreeIsOneByteOfTheGivenType)
{
    FakeFieldTreeBuilder builder;
    uint8_t flag = 0;
    OneByteMember::TransferFieldTree(builder, flag, "flag", TransferName::BooleanType);
    // The builder adds a meta suffix only for flags other than 0, so the bare first line also
    // fixes the flags at 0.
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"Begin flag bool", "Size 1", "End"}));
}

// ---- Hash128 ---------------------------------------------------------------------------

TEST(Hash128Transfer, SameSixteenBytesInBothByteOrders)
{
    const Hash128 hash = CountingHash(3);
    // The expected stream is the memory image for both orders. A transfer that went through four
    // 32-bit values would pass with the native writer, but come out with each group of four bytes
    // reversed with the swapped one.
    const std::vector<uint8_t> memoryBytes(hash.bytes, hash.bytes + 16);
    for (const ByteOrder order : BothOrders) {
        FakeStreamWriter writer = WriterFor(order);
        Hash128Transfer::TransferWrite(writer, hash);
        EXPECT_EQ(writer.bytes, memoryBytes) << OrderName(order);

        FakeStreamReader reader(memoryBytes, ObjectLabel);
        Hash128 read;
        if (order == ByteOrder::Native)
            Hash128Transfer::TransferRead(reader, read);
        else
            Hash128Transfer::TransferReadSwapped(reader, read);
        EXPECT_TRUE(read == hash) << OrderName(order);
        EXPECT_EQ(reader.position, 16u);
    }
}

TEST(Hash128Transfer, ByNameReadsEachByteOnItsOwnAndKeepsAbsentOnes)
{
    const Hash128 stored = CountingHash(1);
    for (const ByteOrder order : BothOrders) {
        // The data holds all sixteen bytes and only the tree lacks field 5. Stored byte 5 is 1 + 5
        // * 17 = 86, so a transfer that copied the hash as one block would overwrite the 0xEE that
        // must survive.
        FakeTransferByName context(TestRoot(HashByteFields(5)), std::vector<uint8_t>(stored.bytes, stored.bytes + 16),
                                   order == ByteOrder::Swapped, ObjectLabel);
        Hash128 hash;
        // No byte of the stored hash equals 0xEE, so a byte that was wrongly left unread can't
        // pass for a read one.
        for (uint8_t& byte : hash.bytes)
            byte = 0xEE;
        context.FindField(CommonString::Root, "Test", nullptr, true);
        Hash128Transfer::TransferByName(context, hash);
        for (int index = 0; index < 16; ++index)
            EXPECT_EQ(hash.bytes[index], index == 5 ? 0xEE : stored.bytes[index]) << OrderName(order) << " " << index;
        EXPECT_EQ(context.OpenFieldCount(), 1u);
    }
}

TEST(Hash128Transfer, FieldTreeIsSixteenDistinctUnsignedBytes)
{
    FakeFieldTreeBuilder builder;
    Hash128 hash;
    Hash128Transfer::TransferFieldTree(builder, hash);
    std::vector<std::string> expected;
    for (int index = 0; index < 16; ++index) {
        expected.push_back(std::string("Begin ") + TransferName::Hash128ByteFields[index] + " uint8");
        expected.push_back("Size 1");
        expected.push_back("End");
    }
    EXPECT_EQ(builder.calls, expected);
    // A by-name lookup stops at the first child whose name matches. Two equal names would make two
    // hash bytes read the same stored byte, which the list comparison above can't reveal because
    // it takes its names from the same table.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_STRNE(TransferName::Hash128ByteFields[a], TransferName::Hash128ByteFields[b]);
}

// ---- Integer sequences in streams --------------------------------------------------------

TEST(IntegerSequence, StreamRoundTripInBothByteOrdersAndBothForms)
{
    // The values are chosen to expose mistakes: -2 has its high bits set, and 0x12345678 has four
    // different bytes, so a wrong order shows in any position.
    const std::vector<int32_t> expected{1, -2, 0x12345678};
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        const bool swapped = order == ByteOrder::Swapped;

        DynamicArray<int32_t> array(Label0);
        for (const int32_t value : expected)
            array.PushBack(value);
        FakeStreamWriter arrayWriter = WriterFor(order);
        IntArray::TransferWrite(arrayWriter, array);
        // The count comes first, as a 32-bit value in the order of the stream, and the elements
        // follow without padding: 4 + 3 * 4 = 16 bytes, which is also the position expected after
        // reading.
        EXPECT_EQ(arrayWriter.bytes, Words(order, {3, 1, 0xFFFFFFFEu, 0x12345678}));

        PlainIntVector vector(expected.begin(), expected.end());
        FakeStreamWriter vectorWriter = WriterFor(order);
        IntVector::TransferWrite(vectorWriter, vector);
        EXPECT_EQ(vectorWriter.bytes, arrayWriter.bytes);

        // An array without a buffer takes the label of the object being read.
        DynamicArray<int32_t> readArray(Label0);
        FakeStreamReader arrayReader(arrayWriter.bytes, ObjectLabel);
        if (swapped)
            IntArray::TransferReadSwapped(arrayReader, readArray);
        else
            IntArray::TransferRead(arrayReader, readArray);
        EXPECT_EQ(Values(readArray), expected);
        EXPECT_EQ(readArray.Label(), ObjectLabel);
        EXPECT_EQ(arrayReader.position, 16u);

        // The vector starts with a 9 that must be gone afterwards: a read replaces the contents
        // and does not append.
        PlainIntVector readVector{9};
        FakeStreamReader vectorReader(vectorWriter.bytes, ObjectLabel);
        if (swapped)
            IntVector::TransferReadSwapped(vectorReader, readVector);
        else
            IntVector::TransferRead(vectorReader, readVector);
        EXPECT_EQ(Values(readVector), expected);
        EXPECT_FALSE(arrayReader.failed || vectorReader.failed);
    }
}

TEST(IntegerSequence, ReadIntoAnArrayWithABufferKeepsItsLabel)
{
    DynamicArray<uint32_t> array(LabelCoreRecords);
    // The push is what gives the array a buffer. Without it the array would take ObjectLabel on
    // reading, as in the round trip test, and the label check below would fail.
    array.PushBack(4);
    FakeStreamReader reader(Words(ByteOrder::Native, {2, 7, 8}), ObjectLabel);
    IntArray::TransferRead(reader, array);
    EXPECT_EQ(array.Label(), LabelCoreRecords);
    EXPECT_EQ(array.Size(), 2u);
    EXPECT_EQ(array[1], 8u);
}

TEST(IntegerSequence, CountZeroConsumesNoValueBytes)
{
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        std::vector<uint8_t> bytes = Words(order, {0});
        // This byte belongs to whatever follows the sequence. Reading it next, from position 4,
        // shows that an empty sequence takes its count and nothing more.
        bytes.push_back(0xAA);

        DynamicArray<int32_t> array(Label0);
        // Both sequences hold values beforehand, so the size checks prove that a count of 0 clears
        // them and is not just skipped.
        array.PushBack(5);
        FakeStreamReader arrayReader(bytes, ObjectLabel);
        PlainIntVector vector{5, 6};
        FakeStreamReader vectorReader(bytes, ObjectLabel);
        if (order == ByteOrder::Native) {
            IntArray::TransferRead(arrayReader, array);
            IntVector::TransferRead(vectorReader, vector);
        } else {
            IntArray::TransferReadSwapped(arrayReader, array);
            IntVector::TransferReadSwapped(vectorReader, vector);
        }
        EXPECT_EQ(array.Size(), 0u);
        EXPECT_TRUE(vector.empty());
        for (FakeStreamReader* reader : {&arrayReader, &vectorReader}) {
            EXPECT_EQ(reader->position, 4u);
            uint8_t next = 0;
            reader->Read8(next);
            EXPECT_EQ(next, 0xAA);
        }
    }
}

TEST(IntegerSequence, StoredCountBeyondTheRemainingBytesFailsWithoutAllocating)
{
    // Against the eight bytes present, a count of 2 needs exactly 8 and fits, while 3 needs 12.
    // The large counts aim at overflow: 0x40000000 * 4 is 2^32, which wraps to 0 in 32 bits and
    // would seem to fit if the check multiplied in that width.
    struct Case {
        uint32_t count;
        bool fits;
    };
    // Eight value bytes follow the count.
    const Case cases[] = {{2, true}, {3, false}, {0x40000000u, false}, {0xFFFFFFFFu, false}};
    for (const ByteOrder order : BothOrders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(OrderName(order)) + " count " + std::to_string(c.count));
            const std::vector<uint8_t> bytes = Words(order, {c.count, 1, 2});
            // Declared inside the loop so that the count starts anew for each case; the two
            // failing reads below must add up to exactly 2 reports.
            ReportCapture reports;

            DynamicArray<int32_t> array(Label0);
            FakeStreamReader arrayReader(bytes, ObjectLabel);
            PlainIntVector vector;
            FakeStreamReader vectorReader(bytes, ObjectLabel);
            if (order == ByteOrder::Native) {
                IntArray::TransferRead(arrayReader, array);
                IntVector::TransferRead(vectorReader, vector);
            } else {
                IntArray::TransferReadSwapped(arrayReader, array);
                IntVector::TransferReadSwapped(vectorReader, vector);
            }
            EXPECT_EQ(arrayReader.failed, !c.fits);
            EXPECT_EQ(vectorReader.failed, !c.fits);
            if (c.fits) {
                EXPECT_EQ(Values(array), (std::vector<int32_t>{1, 2}));
                EXPECT_TRUE((reports.Count() == 0));
            } else {
                // A null buffer and a vector capacity of 0 show that the count was turned down
                // before any memory was requested. Size 0 alone would also hold after an
                // allocation that was later emptied.
                EXPECT_EQ(array.Data(), nullptr);
                EXPECT_EQ(array.Size(), 0u);
                EXPECT_EQ(vector.capacity(), 0u);
                EXPECT_EQ(reports.Count(), 2u);
            }
        }
    }
}

TEST(IntegerSequence, FieldTreeIsAnArrayOfOneInt32Element)
{
    FakeFieldTreeBuilder builder;
    DynamicArray<int32_t> array(Label0);
    // The flags passed here belong to the array: 0x40 is recorded in decimal as 64 on the
    // BeginArray line, and the element line carries none.
    IntArray::TransferFieldTree(builder, &array, 0x40);
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"BeginArray array array meta 64", "Begin data int32", "Size 4",
                                                       "End", "EndVariableSize"}));
}

// ---- Integer sequences by name -----------------------------------------------------------

TEST(IntegerSequenceByName, FixedSizeElementsAreReadFromTheirPositions)
{
    // Offset 4 steps over the count. With a stored size of 4, element i lies at 4 + 4 * i, so the
    // 30 is read from byte 12.
    const StoredField element{TransferName::ElementField, CommonString::Int32, 4, 4};
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        const std::vector<uint8_t> bytes = Words(order, {3, 10, 0xFFFFFFECu, 30});

        FakeTransferByName arrayContext(TestRoot({SequenceField("values", &element)}), bytes,
                                        order == ByteOrder::Swapped, ObjectLabel);
        DynamicArray<int32_t> array(Label0);
        ReadIntArrayField(arrayContext, array);
        EXPECT_EQ(Values(array), (std::vector<int32_t>{10, -20, 30}));
        EXPECT_EQ(array.Label(), ObjectLabel);
        EXPECT_EQ(arrayContext.OpenFieldCount(), 0u);

        FakeTransferByName vectorContext(TestRoot({SequenceField("values", &element)}), bytes,
                                         order == ByteOrder::Swapped, ObjectLabel);
        // Five old values against a stored count of 3 check that the sequence also shrinks and
        // keeps none of its former tail.
        PlainIntVector vector{1, 2, 3, 4, 5};
        ReadValuesField(vectorContext, vector,
                        [](FakeTransferByName& c, PlainIntVector& v) { IntVector::TransferByName(c, v); });
        EXPECT_EQ(Values(vector), (std::vector<int32_t>{10, -20, 30}));
        EXPECT_EQ(vectorContext.OpenFieldCount(), 0u);
        EXPECT_FALSE(arrayContext.failed || vectorContext.failed);
    }
}

TEST(IntegerSequenceByName, ElementsOfAnotherIntegerTypeConvertOneAtATime)
{
    const StoredField element{TransferName::ElementField, CommonString::Int16, 2, 4};
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        // Only six bytes follow the count, two for each int16. A bounds check that used the four
        // bytes of the int32 in memory would ask for 12 and wrongly refuse this input.
        std::vector<uint8_t> bytes = Words(order, {3});
        // 0xFFFF and 0x8000 must become -1 and -32768, which needs sign extension from 16 bits;
        // 300 has two different bytes and shows a wrong byte order.
        for (const uint16_t half : {uint16_t(0xFFFF), uint16_t(300), uint16_t(0x8000)}) {
            // The low byte is pushed first, so swapping beforehand yields big-endian output: 300
            // is 0x012C, becomes 0x2C01, and is stored as 01 2C.
            const uint16_t stored = order == ByteOrder::Swapped ? __builtin_bswap16(half) : half;
            bytes.push_back(static_cast<uint8_t>(stored & 0xFF));
            bytes.push_back(static_cast<uint8_t>(stored >> 8));
        }
        FakeTransferByName context(TestRoot({SequenceField("values", &element)}), bytes, order == ByteOrder::Swapped,
                                   ObjectLabel);
        DynamicArray<int32_t> array(Label0);
        ReadIntArrayField(context, array);
        EXPECT_EQ(Values(array), (std::vector<int32_t>{-1, 300, -32768}));
        EXPECT_EQ(context.conversions, 3);
        EXPECT_EQ(context.OpenFieldCount(), 0u);
    }
}

TEST(IntegerSequenceByName, MissingArrayNodeLeavesTheSequenceExactlyAsItWas)
{
    StoredField withoutArray = SequenceField("values", nullptr);
    // SequenceField adds an array node even without an element, so it is removed here. The field
    // itself is still found, but BeginArray then returns false and has opened nothing that would
    // need an EndArray.
    withoutArray.children.clear();
    FakeTransferByName context(TestRoot({withoutArray}), Words(ByteOrder::Native, {2, 8, 9}), false, ObjectLabel);

    DynamicArray<int32_t> array(LabelCoreRecords);
    for (const int32_t value : {1, 2, 3})
        array.PushBack(value);
    // Buffer and capacity are noted before the read, since equal values alone would not rule out a
    // reallocation. The data begins with a plausible count of 2, which must not be applied to the
    // three values.
    const int32_t* buffer = array.Data();
    const uint32_t capacity = array.Capacity();
    ReadIntArrayField(context, array);
    EXPECT_EQ(Values(array), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(array.Data(), buffer);
    EXPECT_EQ(array.Capacity(), capacity);
    EXPECT_EQ(array.Label(), LabelCoreRecords);
    EXPECT_EQ(context.OpenFieldCount(), 0u);
}

TEST(IntegerSequenceByName, MissingElementMemberResizesKeepsTheValuesAndBalancesFields)
{
    FakeTransferByName context(TestRoot({SequenceField("values", nullptr)}), Words(ByteOrder::Native, {2, 8, 9}),
                               false, ObjectLabel);
    DynamicArray<int32_t> array(Label0);
    // One value against a stored count of 2 shows both effects of the resize: the existing 5 stays
    // and the new slot is 0. The stored 8 and 9 have no element field that leads to them.
    array.PushBack(5);
    ReadIntArrayField(context, array);
    EXPECT_EQ(Values(array), (std::vector<int32_t>{5, 0}));  // the stored count, nothing to read
    EXPECT_EQ(context.OpenFieldCount(), 0u);
}

TEST(IntegerSequenceByName, StoredCountBeyondTheRemainingBytesFailsWithoutAllocating)
{
    const StoredField element{TransferName::ElementField, CommonString::Int32, 4, 4};
    // Three values are stored; the count claims more.
    for (const uint32_t count : {4u, 1000u, 0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        // Twelve value bytes are present, and already a count of 4 needs 16. 0x7FFFFFFF is the
        // largest count an int32_t holds, and 0x80000000 turns negative when BeginArray hands it
        // over as int32_t, so a check for too large a value alone would let it through.
        FakeTransferByName context(TestRoot({SequenceField("values", &element)}),
                                   Words(ByteOrder::Native, {count, 1, 2, 3}), false, ObjectLabel);
        ReportCapture reports;
        DynamicArray<int32_t> array(Label0);
        ReadIntArrayField(context, array);
        EXPECT_TRUE(context.failed);
        EXPECT_EQ(array.Data(), nullptr);
        EXPECT_EQ(array.Size(), 0u);
        EXPECT_EQ(reports.Count(), 1u);
        // The failure path has to close what it opened too: the element, the array and the fields
        // around them.
        EXPECT_EQ(context.OpenFieldCount(), 0u);
    }
}

// ---- Pairs and sorted maps ---------------------------------------------------------------

TEST(SortedMapTransfer, StreamRoundTripInBothByteOrders)
{
    // The keys go in as 7, then -3, but the stream is expected to start with count 2 and key
    // 0xFFFFFFFD, which is -3: the map is written in key order.
    HashMap map;
    map.Insert(7, CountingHash(1));
    map.Insert(-3, CountingHash(2));
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        FakeStreamWriter writer = WriterFor(order);
        SortedMapTransfer::TransferWrite<Int32Value, Hash128Value>(writer, map);
        // Four bytes of count, then 20 for each pair: a 4-byte key and a 16-byte hash.
        ASSERT_EQ(writer.bytes.size(), 4u + 2 * 20);
        EXPECT_EQ(std::vector<uint8_t>(writer.bytes.begin(), writer.bytes.begin() + 8), Words(order, {2, 0xFFFFFFFDu}));

        HashMap read;
        // An entry that isn't in the stream must not survive the read, so the map can't simply be
        // merged into.
        read.Insert(100, Hash128());
        FakeStreamReader reader(writer.bytes, ObjectLabel);
        if (order == ByteOrder::Native)
            SortedMapTransfer::TransferRead<Int32Value, Hash128Value>(reader, read);
        else
            SortedMapTransfer::TransferReadSwapped<Int32Value, Hash128Value>(reader, read);
        EXPECT_TRUE(read.Entries() == map.Entries());
        EXPECT_EQ(reader.position, writer.bytes.size());
    }
}

TEST(SortedMapTransfer, StoredCountIsCheckedAgainstTheBytesOfWholePairs)
{
    // One pair of 20 bytes follows a count of 2.
    std::vector<uint8_t> bytes = Words(ByteOrder::Native, {2, 5});
    // Extends the count and the key 5 with sixteen zero bytes for the hash, making one whole pair.
    // Two pairs would need 40 bytes; a check that counted only the keys would ask for 8 and accept
    // the count.
    bytes.resize(4 + 20);
    ReportCapture reports;
    HashMap map;
    FakeStreamReader reader(bytes, ObjectLabel);
    SortedMapTransfer::TransferRead<Int32Value, Hash128Value>(reader, map);
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(SortedMapTransfer, ByNameReadsFixedSizePairsInStoredOrder)
{
    // Offsets are relative to the parent: the key is at 0 and the hash at 4 within a pair, and the
    // first pair starts at 4, after the count. The hash of the second pair therefore starts at 4 +
    // 20 + 4 = 28.
    std::vector<StoredField> pairFields{StoredField{TransferName::PairFirst, CommonString::Int32, 4, 0},
                                        StoredField{TransferName::PairSecond, TransferName::Hash128Type, 16, 4, false,
                                                    HashByteFields(-1)}};
    const StoredField element{TransferName::ElementField, TransferName::PairType, 20, 4, false, pairFields};
    HashMap stored;
    stored.Insert(9, CountingHash(4));
    stored.Insert(2, CountingHash(8));
    // Insert leaves the entries as 2, 9 and the swap turns them into 9, 2. As the final comparison
    // is also made with 9, 2, the transfer must keep the order it finds and not sort while
    // reading.
    std::swap(stored.Entries()[0], stored.Entries()[1]);  // stored data need not be sorted
    for (const ByteOrder order : BothOrders) {
        SCOPED_TRACE(OrderName(order));
        FakeStreamWriter writer = WriterFor(order);
        SortedMapTransfer::TransferWrite<Int32Value, Hash128Value>(writer, stored);
        // The stream output can serve as by-name data because the tree above describes the same
        // layout: a count followed by packed 20-byte pairs.
        FakeTransferByName context(TestRoot({SequenceField("values", &element)}), writer.bytes,
                                   order == ByteOrder::Swapped, ObjectLabel);
        HashMap map;
        ReadValuesField(context, map, [](FakeTransferByName& c, HashMap& m) {
            SortedMapTransfer::TransferByName<Int32Value, Hash128Value>(c, m);
        });
        EXPECT_TRUE(map.Entries() == stored.Entries());
        EXPECT_EQ(context.OpenFieldCount(), 0u);
        EXPECT_FALSE(context.failed);
    }
}

TEST(SortedMapTransfer, FieldTreeIsAnArrayOfOnePairRecord)
{
    FakeFieldTreeBuilder builder;
    HashMap map;
    SortedMapTransfer::TransferFieldTree<Int32Value, Hash128Value>(builder, &map, 0);
    // The pair stays open around both of its members, and the hash around its sixteen bytes. That
    // is why three closing lines end the list: one for the hash, one for the pair and one for the
    // array.
    std::vector<std::string> expected{"BeginArray array array", "Begin data pair", "Begin first int32", "Size 4", "End",
                                      "Begin second Hash128"};
    for (int index = 0; index < 16; ++index) {
        expected.push_back(std::string("Begin ") + TransferName::Hash128ByteFields[index] + " uint8");
        expected.push_back("Size 1");
        expected.push_back("End");
    }
    expected.insert(expected.end(), {"End", "End", "EndVariableSize"});
    EXPECT_EQ(builder.calls, expected);
    // Ties the record's size to the 4 + 16 bytes that the tests above assume in their hand-made
    // data.
    static_assert(HashPair::MinimumStreamSize == 20);
}
