/*
 * Checks how script arrays and lists pass through the stream write, the plain and swapped stream
 * reads, the read by name and the field tree. The tests declare fields on fake script classes, run
 * one transfer, then compare bytes, element values and object identity. In the stream an array is
 * a 32-bit count followed by its elements, with zero bytes up to a multiple of 4 where the
 * elements end short of one. Identity matters as much as the values: a read keeps the array it
 * finds when its count matches the stored one and stores a new array otherwise.
 */
#include "scripting/script_convert_array.h"

#include <gtest/gtest.h>

#include "core/transfer/value_transfers.h"
#include "scripting/script_array_field_run.h"
#include "serialize/stored_type_conversion.h"
#include "tests/scripting/script_field_converter_fixture.h"

namespace {

class ScriptConvertArrayTest : public ScriptFieldConverterTest {};

// A null array becomes a count of zero, so the round trip cannot bring the null back: it yields an
// array of length 0.
TEST_F(ScriptConvertArrayTest, NullArrayWritesCountZeroAndReadsBackEmptyNotNull)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr values = ArrayField(holder, "values", int32Class);
    ScriptObjectPtr object = fake.NewObject(holder);

    const std::vector<uint8_t> bytes = WriteObject(object, holder);
    EXPECT_EQ(bytes, Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Get<ScriptArrayPtr>(object, values), nullptr) << "a write stores nothing";

    ReadObject(bytes, object, holder);
    ScriptArrayPtr read = Get<ScriptArrayPtr>(object, values);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ScriptArray::Length(read), 0u);
}

// Every primitive element kind writes a count, its elements and, below 4 bytes, padding to 4.
TEST_F(ScriptConvertArrayTest, StreamBytesOfEachElementWidth)
{
    struct Case {
        const char* element;
        std::vector<uint8_t> elements;  // raw element bytes, two elements
        std::vector<uint8_t> expected;
    };
    // Both elements follow the count 2, a little-endian word. Two Byte elements end at 4 + 2 = 6
    // and are padded to 8, two Int16 end at 8 and need nothing, and two Int64 start right after
    // the count at offset 4, with no alignment to 8.
    const Case cases[] = {
        {"Byte", {1, 2}, {2, 0, 0, 0, 1, 2, 0, 0}},
        {"Boolean", {1, 0}, {2, 0, 0, 0, 1, 0, 0, 0}},
        {"SByte", {0xFF, 2}, {2, 0, 0, 0, 0xFF, 2, 0, 0}},
        {"Int16", {1, 0, 2, 0}, {2, 0, 0, 0, 1, 0, 2, 0}},
        {"Char", {0x41, 0, 0x42, 0}, {2, 0, 0, 0, 0x41, 0, 0x42, 0}},
        {"Single", {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}},
        {"Int64", {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // Each case has a class of its own (HolderByte, HolderInt16 and so on), so the field of
        // one case does not add to the layout of the next.
        ScriptClassPtr holder = SerializableClass((std::string("Holder") + c.element).c_str());
        ScriptFieldPtr values = ArrayField(holder, "values", Core(c.element));
        ScriptObjectPtr object = fake.NewObject(holder);
        // Two elements per case, so the width is half the raw size: 2 bytes give 1 for Byte, 16
        // bytes give 8 for Int64.
        const uint32_t width = uint32_t(c.elements.size() / 2);
        ScriptArrayPtr two = NewArray(Core(c.element), 2);
        std::memcpy(ScriptArray::ElementAddress(two, 0, width), c.elements.data(), c.elements.size());
        Set(object, values, two);
        EXPECT_EQ(WriteObject(object, holder), c.expected);

        // A second object starts with a null field, so what is found there afterwards came from
        // the stream and not from the array just written.
        ScriptObjectPtr copy = fake.NewObject(holder);
        ReadObject(c.expected, copy, holder);
        ScriptArrayPtr read = Get<ScriptArrayPtr>(copy, values);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(ScriptArray::Length(read), 2u);
        // The length passed here counts bytes, not elements: 4 for Int16 and 16 for Int64, which
        // is just the storage of the two elements.
        EXPECT_EQ(Values<uint8_t>(read, uint32_t(c.elements.size())), c.elements);
    }
}

// The int after the array is what makes the padding visible: 4 count bytes and 5 elements end at
// 9, so 3 zero bytes bring the value 7 to offset 12.
TEST_F(ScriptConvertArrayTest, ByteArrayOfFiveWritesNineBytesAndThreePadding)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr values = ArrayField(holder, "values", Core("Byte"));
    ScriptFieldPtr after = Field(holder, "after", int32Class);
    ScriptObjectPtr object = fake.NewObject(holder);
    Set(object, values, ArrayOfValues<uint8_t>(Core("Byte"), {1, 2, 3, 4, 5}));
    Set<int32_t>(object, after, 7);
    EXPECT_EQ(WriteObject(object, holder), Bytes({5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 7, 0, 0, 0}));
}

TEST_F(ScriptConvertArrayTest, ReadOverwritesAnArrayOfTheSameLengthAndReplacesAnotherLength)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr values = ArrayField(holder, "values", int32Class);
    std::vector<uint8_t> stored;
    Append32(stored, 3);
    for (uint32_t value : {10u, 20u, 30u})
        Append32(stored, value);

    ScriptObjectPtr object = fake.NewObject(holder);
    // Length 3 meets the stored count 3, so the pointer in the field has to survive and other
    // holders of this array see the new values.
    ScriptArrayPtr same = ArrayOfValues<int32_t>(int32Class, {0, 0, 0});
    Set(object, values, same);
    ReadObject(stored, object, holder);
    EXPECT_EQ(Get<ScriptArrayPtr>(object, values), same);
    EXPECT_EQ(Values<int32_t>(same, 3), (std::vector<int32_t>{10, 20, 30}));

    // Length 5 does not match the stored 3, and a script array cannot change its length, so the
    // field must receive a new array.
    ScriptArrayPtr longer = ArrayOfValues<int32_t>(int32Class, {1, 2, 3, 4, 5});
    Set(object, values, longer);
    ReadObject(stored, object, holder);
    ScriptArrayPtr replaced = Get<ScriptArrayPtr>(object, values);
    EXPECT_NE(replaced, longer);
    ASSERT_EQ(ScriptArray::Length(replaced), 3u);
    EXPECT_EQ(Values<int32_t>(replaced, 3), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(Values<int32_t>(longer, 5), (std::vector<int32_t>{1, 2, 3, 4, 5})) << "the old array is left alone";
}

TEST_F(ScriptConvertArrayTest, ListWritesItsCountAndReadsInPlaceOrReplacesTheItems)
{
    ScriptClassPtr list = ListOf(int32Class);
    ScriptFieldPtr items = ScriptClass::ListItemsField(list);
    ScriptFieldPtr size = ScriptClass::FieldByName(list, ScriptArrayField::ListCountFieldName);
    ASSERT_NE(items, nullptr);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "numbers", list);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptObjectPtr listObject = fake.NewObject(list);
    // Capacity 8 with a count of 3: the 9s are spare places past the count. They must not reach
    // the stream, and an in-place read must not touch them.
    ScriptArrayPtr capacityEight = ArrayOfValues<int32_t>(int32Class, {1, 2, 3, 9, 9, 9, 9, 9});
    Set(listObject, items, capacityEight);
    Set<int32_t>(listObject, size, 3);
    Set(object, field, listObject);

    const std::vector<uint8_t> written = WriteObject(object, holder);
    std::vector<uint8_t> expected;
    for (uint32_t value : {3u, 1u, 2u, 3u})
        Append32(expected, value);
    EXPECT_EQ(written, expected);

    std::vector<uint8_t> stored;
    for (uint32_t value : {3u, 7u, 8u, 9u})
        Append32(stored, value);
    ReadObject(stored, object, holder);
    EXPECT_EQ(Get<ScriptArrayPtr>(listObject, items), capacityEight) << "count 3 into count 3: in place";
    EXPECT_EQ(Values<int32_t>(capacityEight, 8), (std::vector<int32_t>{7, 8, 9, 9, 9, 9, 9, 9}));

    // The capacity of 8 could still hold three items, but the list's count is now 5 and the stored
    // count is 3. The count decides, not the capacity, so the items are replaced by an array of
    // exactly 3 and the count goes back to 3.
    Set<int32_t>(listObject, size, 5);
    ReadObject(stored, object, holder);
    ScriptArrayPtr replaced = Get<ScriptArrayPtr>(listObject, items);
    EXPECT_NE(replaced, capacityEight);
    ASSERT_EQ(ScriptArray::Length(replaced), 3u);
    EXPECT_EQ(Get<int32_t>(listObject, size), 3);
    // The list object itself stays in the field; the replacement happens inside it.
    EXPECT_EQ(Get<ScriptObjectPtr>(object, field), listObject);
}

// Writing a null list gives the bytes of an empty one and leaves the field null, while a read has
// to make the list, its items array and its count.
TEST_F(ScriptConvertArrayTest, NullListIsWrittenEmptyAndReadIntoANewList)
{
    ScriptClassPtr list = ListOf(int32Class);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "numbers", list);
    ScriptObjectPtr object = fake.NewObject(holder);
    EXPECT_EQ(WriteObject(object, holder), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Get<ScriptObjectPtr>(object, field), nullptr);

    std::vector<uint8_t> stored;
    for (uint32_t value : {2u, 5u, 6u})
        Append32(stored, value);
    ReadObject(stored, object, holder);
    ScriptObjectPtr made = Get<ScriptObjectPtr>(object, field);
    ASSERT_NE(made, nullptr);
    // The count is a field apart from the items array, so a read that stored the items alone would
    // leave a list that looks empty.
    EXPECT_EQ(Get<int32_t>(made, ScriptClass::FieldByName(list, ScriptArrayField::ListCountFieldName)), 2);
    EXPECT_EQ(Values<int32_t>(Get<ScriptArrayPtr>(made, ScriptClass::ListItemsField(list)), 2),
              (std::vector<int32_t>{5, 6}));
}

TEST_F(ScriptConvertArrayTest, SwappedReadSwapsCountAndWideElementsButNotBytes)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr shorts = ArrayField(holder, "shorts", Core("Int16"));
    ScriptFieldPtr bytes = ArrayField(holder, "bytes", Core("Byte"));
    ScriptFieldPtr doubles = ArrayField(holder, "doubles", Core("Double"));
    // The rows take 8, 8 and 12 bytes. The three bytes end at 8 + 4 + 3 = 15, so one pad byte puts
    // the count of the doubles at offset 16.
    const std::vector<uint8_t> stored = {0, 0, 0, 2, 0x01, 0x02, 0x03, 0x04,  // two 16-bit values
                                         0, 0, 0, 3, 0xA1, 0xA2, 0xA3, 0,     // three bytes, padding
                                         0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8};  // one double
    ScriptObjectPtr object = fake.NewObject(holder);
    ReadObject(stored, object, holder, true);
    // The swap goes by element width: 01 02 03 04 gives 0x0102, 0x0304. Swapping the four bytes as
    // one word would give the two values in the wrong order.
    EXPECT_EQ(Values<uint16_t>(Get<ScriptArrayPtr>(object, shorts), 2), (std::vector<uint16_t>{0x0102, 0x0304}));
    EXPECT_EQ(Values<uint8_t>(Get<ScriptArrayPtr>(object, bytes), 3), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
    // Comparing the bit pattern instead of a double checks the place of all eight bytes.
    EXPECT_EQ(Values<uint64_t>(Get<ScriptArrayPtr>(object, doubles), 1),
              (std::vector<uint64_t>{0x0102030405060708ull}));
}

// The elements are read into the existing array and swapped there.
TEST_F(ScriptConvertArrayTest, SwappedReadOverwritesAnArrayOfTheSameLengthInPlace)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr shorts = ArrayField(holder, "shorts", Core("Int16"));
    ScriptFieldPtr longs = ArrayField(holder, "longs", Core("Int64"));
    ScriptObjectPtr object = fake.NewObject(holder);
    // The old values 7 and 9 do not occur as results, so an element the read missed would show.
    ScriptArrayPtr sameShorts = ArrayOfValues<uint16_t>(Core("Int16"), {7, 7, 7});
    ScriptArrayPtr sameLongs = ArrayOfValues<uint64_t>(Core("Int64"), {9});
    Set(object, shorts, sameShorts);
    Set(object, longs, sameLongs);
    // Three shorts end at 4 + 6 = 10, so two pad bytes come before the count of the longs at
    // offset 12.
    const std::vector<uint8_t> stored = {0, 0, 0, 3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,
                                         0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8};
    ReadObject(stored, object, holder, true);
    EXPECT_EQ(Get<ScriptArrayPtr>(object, shorts), sameShorts);
    EXPECT_EQ(Get<ScriptArrayPtr>(object, longs), sameLongs);
    EXPECT_EQ(Values<uint16_t>(sameShorts, 3), (std::vector<uint16_t>{0x0102, 0x0304, 0x0506}));
    EXPECT_EQ(Values<uint64_t>(sameLongs, 1), (std::vector<uint64_t>{0x0102030405060708ull}));
}

TEST_F(ScriptConvertArrayTest, ImpossibleStoredCountIsReportedAndReadAsEmpty)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr values = ArrayField(holder, "values", int32Class);
    ScriptObjectPtr object = fake.NewObject(holder);
    std::vector<uint8_t> stored;
    // At 4 bytes per element this count needs 0x100000000 bytes, which wraps to 0 in 32 bits,
    // while the stream has just 4 bytes left. The count therefore has to be judged before it is
    // used as a size.
    Append32(stored, 0x40000000u);
    Append32(stored, 1);
    ReadObject(stored, object, holder);
    ScriptArrayPtr read = Get<ScriptArrayPtr>(object, values);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ScriptArray::Length(read), 0u);
    EXPECT_GE(reports.Count(), 1u);
    reports.Clear();
}

TEST_F(ScriptConvertArrayTest, ByNameReadConvertsSixteenBitElementsIntoAnIntArray)
{
    // The change from Int16 to int comes from the registered conversions, so they must be in place
    // before the read by name.
    StoredTypeConversions::RegisterAll();
    ScriptClassPtr stored = SerializableClass("Stored");
    ScriptFieldPtr storedValues = ArrayField(stored, "values", Core("Int16"));
    ScriptClassPtr current = SerializableClass("Current");
    ScriptFieldPtr values = ArrayField(current, "values", int32Class);
    ScriptFieldPtr untouched = ArrayField(current, "untouched", int32Class);

    ScriptObjectPtr from = fake.NewObject(stored);
    // -2 is stored as 0xFFFE and must be sign-extended, since a plain widening would give 65534.
    // 300 does not fit one byte, so it needs both bytes of the element.
    Set(from, storedValues, ArrayOfValues<int16_t>(Core("Int16"), {-2, 300}));
    ScriptObjectPtr into = fake.NewObject(current);
    ScriptArrayPtr kept = ArrayOfValues<int32_t>(int32Class, {42});
    Set(into, untouched, kept);
    ReadByName(from, stored, into, current);

    ScriptArrayPtr read = Get<ScriptArrayPtr>(into, values);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ScriptArray::Length(read), 2u);
    EXPECT_EQ(Values<int32_t>(read, 2), (std::vector<int32_t>{-2, 300}));
    EXPECT_EQ(Get<ScriptArrayPtr>(into, untouched), kept) << "a field the stored tree lacks is left alone";
}

// Lists made for a transfer start with an empty element array, as the runtime's constructor
// leaves them; only a read that found the field stores one.
TEST_F(ScriptConvertArrayTest, ByNameReadLeavesANullListAloneWhenTheFieldIsAbsent)
{
    ScriptClassPtr list = ListOf(int32Class);
    ScriptFieldPtr items = ScriptClass::ListItemsField(list);
    ScriptClassPtr element = int32Class;
    ScriptFakeMethodDeclaration constructor;
    // The captures are copies because the body runs later, when the transfer constructs a list.
    // Without this constructor a new list would have a null items array.
    constructor.body = [items, element](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        Set(target, items, ScriptArray::New(element, 0, 0));
        return nullptr;
    };
    fake.AddMethod(list, ScriptObject::ConstructorName, constructor);
    ScriptClassPtr stored = SerializableClass("Stored");
    // The stored class has one field, under another name, so the lookup of "numbers" finds
    // nothing.
    ScriptFieldPtr storedNumbers = Field(stored, "other", int32Class);
    ScriptClassPtr current = SerializableClass("Current");
    ScriptFieldPtr numbers = Field(current, "numbers", list);
    ScriptObjectPtr from = fake.NewObject(stored);
    Set<int32_t>(from, storedNumbers, 1);
    ScriptObjectPtr into = fake.NewObject(current);
    ReadByName(from, stored, into, current);
    EXPECT_EQ(Get<ScriptObjectPtr>(into, numbers), nullptr);

    // A stream carries no names, so absence cannot be seen there: the four zero bytes are taken as
    // the list's count, and a list is stored for them.
    ReadObject(Bytes({0, 0, 0, 0}), into, current);
    EXPECT_NE(Get<ScriptObjectPtr>(into, numbers), nullptr) << "a stream read always leaves a list";
}

TEST_F(ScriptConvertArrayTest, FieldTreeMatchesTheNativeDynamicArrayForms)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ArrayField(holder, "ints", int32Class);
    ArrayField(holder, "bytes", Core("Byte"));
    ArrayField(holder, "flags", Core("Boolean"));
    FieldTree scriptTree(Label75);
    // The arrays of this new object are null, so their element nodes have to come from the field
    // types and not from values.
    BuildTree(scriptTree, fake.NewObject(holder), holder);

    FieldTree nativeTree(Label75);
    {
        FieldTreeBuilder builder(nativeTree, 0, nullptr, 0);
        builder.BeginField(CommonString::Root, "Root", nullptr, 0);
        DynamicArray<int32_t> ints(LabelTempThread);
        builder.BeginField("ints", TransferName::SequenceType, nullptr, 0);
        IntArray::TransferFieldTree(builder, nullptr, 0);
        builder.EndField();
        for (const char* name : {"bytes", "flags"}) {
            // The test on the first letter picks out "flags": the Boolean array's node carries
            // 0x100, the Byte array's node carries 0.
            builder.BeginField(name, TransferName::SequenceType, nullptr, name[0] == 'f' ? 0x100u : 0u);
            builder.TransferByteArray(nullptr);
            builder.EndField();
            // Align is called for the two byte arrays and not for the ints, as the stream pads
            // after elements narrower than 4 bytes.
            builder.Align();
        }
        builder.EndField();
    }
    // Just the children are compared, so the name and type given to each root do not matter.
    EXPECT_EQ(DescribeChildren(scriptTree), DescribeChildren(nativeTree));
}

}  // namespace
