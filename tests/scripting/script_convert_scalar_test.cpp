/*
 * Exercises the converters for the primitive field types one command at a time, without
 * registering them. A test pairs a field with the converter for its code and transfer kind, runs
 * the list through the fixture's Write, Read, ReadByName or BuildTree, and compares bytes, values
 * or tree nodes. Nothing in these tests derives the code from the field, so a test has to name the
 * one that fits the field's type. Reads go into a fresh holder or one with known starting values,
 * which shows whether a value was really stored or left alone.
 */
#include "scripting/script_convert_scalar.h"

#include <gtest/gtest.h>

#include "serialize/stored_type_conversion.h"
#include "tests/scripting/script_convert_fixture.h"
#include "tests/serialize/listed_record_store.h"

namespace {

using ScriptScalarConvertTest = ScriptConvertTest;

// The code selects the set of converters for one primitive type, and the kind then picks the one
// for the transfer being run.
ScriptFieldConverter KindOf(int32_t code, ScriptTransferKind kind) { return ScriptScalarConverters::Field(code).For(kind); }

// A native record of the stored layout that the by-name tests read from: a short where the
// script class has an int, a float where it has a bool, and no field of the script's long.
struct StoredScalars {
    // Negative and too large for one byte, so widening it to an int checks both the sign and the
    // second byte.
    int16_t count = -300;
    float flag = 2.5f;
    uint8_t small = 9;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int16("count", count);
        visitor.Float("flag", flag);
        visitor.UInt8("small", small);
        visitor.Align();
    }
};

}  // namespace

// A value narrower than four bytes is padded before the next one starts: 1 + 3, 2 + 2 and 4 make
// twelve. The -2 is 0xFFFE and appears as FE FF, low byte first.
TEST_F(ScriptScalarConvertTest, BoolThenInt16ThenInt32WriteTwelveBytesWithPadding)
{
    ScriptFieldPtr flag = Field("flag", "Boolean");
    ScriptFieldPtr small = Field("small", "Int16");
    ScriptFieldPtr wide = Field("wide", "Int32");
    ScriptObjectPtr object = NewHolder();
    SetValue<uint8_t>(object, flag, 1);
    SetValue<int16_t>(object, small, -2);
    SetValue<int32_t>(object, wide, 0x01020304);

    const auto write = [&](ScriptFieldPtr field, int32_t code) { return Command(field, KindOf(code, ScriptTransferKind::Write)); };
    const DynamicArray<uint8_t> bytes = Write({write(flag, 2), write(small, 6), write(wide, 8)}, object);
    EXPECT_EQ(BytesOf(bytes), (std::vector<uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0, 0, 4, 3, 2, 1}));

    ScriptObjectPtr copy = NewHolder();
    const auto read = [&](ScriptFieldPtr field, int32_t code) {
        return Command(field, KindOf(code, ScriptTransferKind::ReadNative));
    };
    // The read returns the position it reached. Twelve means the padding after the first two
    // values was skipped as well.
    EXPECT_EQ(Read({read(flag, 2), read(small, 6), read(wide, 8)}, copy, bytes), 12u);
    EXPECT_EQ(ValueOf<uint8_t>(copy, flag), 1u);
    EXPECT_EQ(ValueOf<int16_t>(copy, small), -2);
    EXPECT_EQ(ValueOf<int32_t>(copy, wide), 0x01020304);
}

// Every code: its stream width and padding, the native read giving back the value, and the
// swapped read of the same value stored in the other byte order.
TEST_F(ScriptScalarConvertTest, EachCodeHasItsWidthAndReadsBackInBothByteOrders)
{
    struct Case {
        int32_t code;
        const char* type;
        uint32_t width;
        // The first width bytes are copied straight from memory, which gives the low bytes on a
        // little-endian host.
        uint64_t value;  // the low width bytes
    };
    // Many of the values have their top bit set, to expose a wrong sign or width. The
    // floating-point entries are bit patterns, for example 0x3FC00000 for 1.5.
    const Case cases[] = {
        {2, "Boolean", 1, 0x01},          {3, "Char", 2, 0x0041},          {4, "SByte", 1, 0x80},
        {5, "Byte", 1, 0xFE},             {6, "Int16", 2, 0x8001},         {7, "UInt16", 2, 0xBEEF},
        {8, "Int32", 4, 0x80000001},      {9, "UInt32", 4, 0xDEADBEEF},    {10, "Int64", 8, 0x8000000000000001},
        {11, "UInt64", 8, 0x0102030405060708}, {12, "Single", 4, 0x3FC00000}, {13, "Double", 8, 0x400921FB54442D18},
    };
    for (const Case& scalar : cases) {
        SCOPED_TRACE(scalar.type);
        // Using the type name as the field name keeps the names in the shared holder class
        // distinct from pass to pass.
        ScriptFieldPtr field = Field(scalar.type, scalar.type);
        ScriptObjectPtr object = NewHolder();
        // Copying raw bytes lets one loop serve all types, and the comparisons below see bits
        // rather than converted values.
        std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &scalar.value, scalar.width);

        const DynamicArray<uint8_t> bytes = Write({Command(field, KindOf(scalar.code, ScriptTransferKind::Write))}, object);
        // Rounds the width up to a multiple of four: width 1 gives 4 * (4 / 4) = 4, and width 8
        // gives 4 * (11 / 4) = 8.
        ASSERT_EQ(bytes.Size(), 4u * ((scalar.width + 3) / 4));
        EXPECT_EQ(std::memcmp(bytes.Data(), &scalar.value, scalar.width), 0);

        ScriptObjectPtr native = NewHolder();
        EXPECT_EQ(Read({Command(field, KindOf(scalar.code, ScriptTransferKind::ReadNative))}, native, bytes), bytes.Size());
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(native) + ScriptField::Offset(field), &scalar.value, scalar.width), 0);

        std::vector<uint8_t> other = BytesOf(bytes);
        // Reverses the value alone and leaves the padding behind it. A UInt16 0xBEEF is stored as
        // EF BE 00 00 and becomes BE EF 00 00; reversing all four bytes would move the padding to
        // the front.
        std::reverse(other.begin(), other.begin() + scalar.width);
        ScriptObjectPtr swapped = NewHolder();
        EXPECT_EQ(Read({Command(field, KindOf(scalar.code, ScriptTransferKind::ReadSwapped))}, swapped, ArrayOf(other)),
                  bytes.Size());
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(swapped) + ScriptField::Offset(field), &scalar.value, scalar.width),
                  0);
    }
}

TEST_F(ScriptScalarConvertTest, FieldTreeDeclaresTheNativeTypeNamesAndTheCommandsMetaFlags)
{
    ScriptFieldPtr flag = Field("flag", "Boolean");
    ScriptFieldPtr letter = Field("letter", "Char");
    ScriptFieldPtr amount = Field("amount", "Double");
    ScriptObjectPtr object = NewHolder();
    FieldTree tree(LabelTempThread);
    BuildTree(tree,
              {Command(flag, KindOf(2, ScriptTransferKind::FieldTree), ScriptFieldMetaFlags::Boolean),
               Command(letter, KindOf(3, ScriptTransferKind::FieldTree), ScriptFieldMetaFlags::Char),
               Command(amount, KindOf(13, ScriptTransferKind::FieldTree))},
              object);

    // The nodes follow the order of the commands, so stepping through siblings visits flag, letter
    // and amount.
    FieldTreeIterator node = tree.Root().FirstChild();
    EXPECT_STREQ(node.FieldName(), "flag");
    EXPECT_STREQ(node.TypeName(), CommonString::UInt8);
    EXPECT_EQ(node.Node().byteSize, 1);
    EXPECT_EQ(node.Node().metaFlags & 0x100u, 0x100u);
    EXPECT_EQ(node.Node().metaFlags & 0x4000u, 0x4000u);  // alignment follows it
    // The node reports where the field lies in the script object, which is not its position in the
    // stream.
    EXPECT_EQ(node.ByteOffset(), static_cast<int32_t>(ScriptField::Offset(flag)));
    node = node.NextSibling();
    EXPECT_STREQ(node.TypeName(), CommonString::UInt16);
    EXPECT_EQ(node.Node().byteSize, 2);
    // Char and UInt16 share a type name. This bit comes from the flag given with the command and
    // marks the character.
    EXPECT_EQ(node.Node().metaFlags & 0x2000000u, 0x2000000u);
    node = node.NextSibling();
    EXPECT_STREQ(node.TypeName(), CommonString::Double);
    EXPECT_EQ(node.Node().byteSize, 8);
    // Eight bytes already end on a four-byte boundary, so no alignment is marked, unlike for the
    // one-byte flag above.
    EXPECT_EQ(node.Node().metaFlags & 0x4000u, 0u);
}

TEST_F(ScriptScalarConvertTest, ByNameKeepsAbsentFieldsConvertsOtherTypesAndSkipsWhatCannotConvert)
{
    ScriptFieldPtr count = Field("count", "Int32");    // stored as int16: converted
    ScriptFieldPtr flag = Field("flag", "Boolean");    // stored as float: no conversion, kept
    ScriptFieldPtr small = Field("small", "Byte");     // stored as it is
    ScriptFieldPtr absent = Field("absent", "Int64");  // not stored: kept

    StoredForm stored;
    StoredScalars record;
    StoreListedRecord(stored, record, "Holder");

    ScriptObjectPtr object = NewHolder();
    // The starting values differ from anything stored. A 7 left in count would mean no conversion
    // took place, and absent must still hold its -5.
    SetValue<int32_t>(object, count, 7);
    SetValue<uint8_t>(object, flag, 1);
    SetValue<int64_t>(object, absent, -5);
    // The conversions are shared state. They are registered for this one read and cleared right
    // after it, so other tests run without them.
    StoredTypeConversions::RegisterAll();
    ReadByName(stored,
               {Command(count, KindOf(8, ScriptTransferKind::ReadByName)),
                Command(flag, KindOf(2, ScriptTransferKind::ReadByName)),
                Command(small, KindOf(5, ScriptTransferKind::ReadByName)),
                Command(absent, KindOf(10, ScriptTransferKind::ReadByName))},
               object);
    StoredTypeConversions::Clear();
    EXPECT_EQ(ValueOf<int32_t>(object, count), -300);
    EXPECT_EQ(ValueOf<uint8_t>(object, flag), 1u);
    // This field comes after the one that could not be converted, so it also shows that the
    // failure did not stop the rest of the list.
    EXPECT_EQ(ValueOf<uint8_t>(object, small), 9u);
    EXPECT_EQ(ValueOf<int64_t>(object, absent), -5);
}

// A struct held inline: its field offsets count one object header, which the value address
// takes off again (the fake's header is 24 bytes, Mono's 16).
TEST_F(ScriptScalarConvertTest, InlineStructFieldLiesAtTheStructOffsetPlusTheFieldOffsetMinusOneHeader)
{
    ScriptClassPtr pair = UserClass("Pair", nullptr, ScriptFakeClassDeclaration{.isValueType = true});
    // Takes the first place in the struct, so that the field under test has an offset of its own
    // to add.
    fake.AddField(pair, "first", CoreType("Int32"));
    ScriptFieldPtr second = fake.AddField(pair, "second", CoreType("Int32"));
    ScriptFieldPtr before = Field("before", "Int32");
    ScriptFieldPtr inlined = Field("pair", ScriptFakeRuntime::TypeOf(pair));
    ScriptObjectPtr object = NewHolder();
    SetValue<int32_t>(object, before, 11);

    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    // The host names the holder as the base object, Pair as the class, and the struct's place in
    // the holder as an extra offset. If pair lies at 28 and second at 28, the value goes to 28 +
    // 28 - 24 = 32.
    ScriptFieldHost host{0, object, pair, static_cast<intptr_t>(ScriptField::Offset(inlined))};
    const DynamicArray<uint8_t> bytes = ArrayOf(ExpectedBytes().Word(77).bytes);
    Read({Command(second, KindOf(8, ScriptTransferKind::ReadNative))}, object, bytes, &host);

    int32_t stored = 0;
    std::memcpy(&stored, reinterpret_cast<char*>(object) + ScriptField::Offset(inlined) + ScriptField::Offset(second) - header,
                sizeof(stored));
    EXPECT_EQ(stored, 77);
    // The neighbouring field keeps its 11, so the write did not land on it.
    EXPECT_EQ(ValueOf<int32_t>(object, before), 11);
}
