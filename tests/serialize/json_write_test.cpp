// JsonWrite: the JSON produced for each scalar field type and meta flag, the shape of the
// document, the skip rule, the text forms and the unexpected-kind error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/memory/memory_manager.h"
#include "tests/serialize/json_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// One row of the table: a label printed on failure, a call that writes a single field, and the
// exact compact text it must give.
struct ScalarCase {
    const char* what;
    std::function<void(JsonWrite&)> write;
    const char* expected;
};

TEST(JsonWriteTest, ScalarFieldsWriteTheirJsonForms)
{
    const int8_t minusOne8 = -1;
    const uint8_t byte255 = 255;
    const int64_t minusOne64 = -1;
    // The value 1 shows the byte order of the hexadecimal form, which -1 cannot, since all its
    // bytes are ff. The lowest byte comes first, giving 01 followed by seven 00 bytes.
    const int64_t one64 = 1;
    const uint64_t max64 = std::numeric_limits<uint64_t>::max();
    const float half = 0.5f;
    // NaN and the infinities are written as bare words, which standard JSON does not allow, so
    // only a reader that accepts them can take such text.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    const double tenth = 0.1;
    // The float is widened before it is printed. The nearest float to 0.1 is 0.10000000149011612
    // as a double, while a real double 0.1 prints as 0.1.
    const float floatTenth = 0.1f;
    // The length is given because the constructor would otherwise stop at the NUL. The written
    // text does stop there, so "cd" is lost.
    const std::string withNul("ab\0cd", 5);
    // A null reference is still written as an object with both ids at zero, not as a JSON null.
    const ObjectRef nullReference{};
    // Any nonzero byte counts as true, so 2 must not appear as a number.
    const uint8_t flag = 2;
    const int16_t minus300 = -300;
    const uint16_t u16 = 65535;
    const uint32_t u32 = 4294967295u;

    const ScalarCase cases[] = {
        {"i8 -1", [&](JsonWrite& w) { w.TransferInt8(minusOne8, "f"); }, R"({"f":-1})"},
        {"u8 255", [&](JsonWrite& w) { w.TransferUInt8(byte255, "f"); }, R"({"f":255})"},
        {"u8 255 as boolean", [&](JsonWrite& w) { w.TransferUInt8(byte255, "f", JsonMeta::ByteAsBoolean); },
         R"({"f":true})"},
        {"bool byte 2", [&](JsonWrite& w) { w.TransferBool(flag, "f"); }, R"({"f":true})"},
        {"i16", [&](JsonWrite& w) { w.TransferInt16(minus300, "f"); }, R"({"f":-300})"},
        {"u16", [&](JsonWrite& w) { w.TransferUInt16(u16, "f"); }, R"({"f":65535})"},
        {"u32", [&](JsonWrite& w) { w.TransferUInt32(u32, "f"); }, R"({"f":4294967295})"},
        {"i64 -1", [&](JsonWrite& w) { w.TransferInt64(minusOne64, "f"); }, R"({"f":-1})"},
        {"i64 -1 hexadecimal", [&](JsonWrite& w) { w.TransferInt64(minusOne64, "f", JsonMeta::HexadecimalInt64); },
         R"({"f":"ffffffffffffffff"})"},
        {"i64 1 hexadecimal, least significant byte first",
         [&](JsonWrite& w) { w.TransferInt64(one64, "f", JsonMeta::HexadecimalInt64); },
         R"({"f":"0100000000000000"})"},
        {"u64 max", [&](JsonWrite& w) { w.TransferUInt64(max64, "f"); }, R"({"f":18446744073709551615})"},
        {"float 0.5", [&](JsonWrite& w) { w.TransferFloat(half, "f"); }, R"({"f":0.5})"},
        {"float NaN", [&](JsonWrite& w) { w.TransferFloat(notANumber, "f"); }, R"({"f":NaN})"},
        {"float -infinity", [&](JsonWrite& w) { w.TransferFloat(minusInfinity, "f"); }, R"({"f":-Infinity})"},
        {"float 0.1 shows its double digits", [&](JsonWrite& w) { w.TransferFloat(floatTenth, "f"); },
         R"({"f":0.10000000149011612})"},
        {"double 0.1", [&](JsonWrite& w) { w.TransferDouble(tenth, "f"); }, R"({"f":0.1})"},
        {"string with an embedded NUL", [&](JsonWrite& w) { w.TransferString(withNul, "f"); }, R"({"f":"ab"})"},
        {"null reference, instance ids", [&](JsonWrite& w) { w.TransferObjectRef(nullReference, "f"); },
         R"({"f":{"file_index":0,"local_id":0}})"},
    };
    for (const ScalarCase& testCase : cases) {
        // Each case gets a new writer, since a shared one would pile up several "f" members in one
        // document.
        JsonWrite writer(0);
        testCase.write(writer);
        EXPECT_EQ(CompactText(writer), testCase.expected) << testCase.what;
    }
}

TEST(JsonWriteTest, DocumentShape)
{
    // The root is an object from the start, so a writer that was given nothing still yields valid
    // JSON.
    JsonWrite empty(0);
    EXPECT_EQ(CompactText(empty), "{}");

    // Members keep their order and are never merged.
    JsonWrite twice(0);
    const int32_t one = 1;
    const int32_t two = 2;
    twice.TransferInt32(one, "a");
    twice.TransferInt32(two, "b");
    twice.TransferInt32(two, "a");
    EXPECT_EQ(CompactText(twice), R"({"a":1,"b":2,"a":2})");
}

TEST(JsonWriteTest, MetaFlagsReachArrayElementsAndTheStackUnwinds)
{
    JsonWrite writer(0);
    DynamicArray<uint8_t> bytes(Label68);
    bytes.PushBack(1);
    bytes.PushBack(0);
    // The flag is given for the array but acts on its elements: the bytes 1 and 0 become true and
    // false.
    writer.TransferArray(bytes, "flags", JsonMeta::ByteAsBoolean);
    // The same bytes without the flag come out as numbers, which shows that the flag ended with
    // the previous field.
    writer.TransferArray(bytes, "bytes");
    const DynamicArray<uint8_t> none(Label68);
    writer.TransferArray(none, "none");
    EXPECT_EQ(CompactText(writer), R"({"flags":[true,false],"bytes":[1,0],"none":[]})");
    EXPECT_EQ(writer.MetaFlags(), 0u);
}

TEST(JsonWriteTest, MarkedFieldsAreSkippedOnlyUnderTransferFlag2)
{
    const int32_t value = 7;
    // Skipping needs both the transfer flag on the writer and the mark on the field. The unmarked
    // field is written here, and the marked one is written below by a writer without the flag.
    JsonWrite skipping(JsonTransferFlag::SkipMarkedFields);
    skipping.TransferInt32(value, "marked", JsonMeta::SkippableField);
    skipping.TransferInt32(value, "kept");
    EXPECT_EQ(CompactText(skipping), R"({"kept":7})");

    JsonWrite keeping(0);
    keeping.TransferInt32(value, "marked", JsonMeta::SkippableField);
    EXPECT_EQ(CompactText(keeping), R"({"marked":7})");
}

TEST(JsonWriteTest, CompactAndPrettyText)
{
    JsonWrite writer(0);
    const int32_t one = 1;
    const std::string text = "two words";
    // The callback runs with the new member as the current value, so the transfers inside it
    // become members of "outer" and not of the root.
    writer.WriteField("outer", 0, [&] {
        writer.TransferInt32(one, "x");
        writer.TransferString(text, "s");
    });
    DynamicArray<int32_t> list(Label68);
    list.PushBack(1);
    list.PushBack(2);
    writer.TransferArray(list, "list");
    // A callback that writes nothing still leaves an empty object behind, not a null or a missing
    // member.
    writer.WriteField("empty", 0, [] {});

    EXPECT_EQ(CompactText(writer), R"({"outer":{"x":1,"s":"two words"},"list":[1,2],"empty":{}})");
    // Pretty text indents by four spaces and puts each array element on its own line, but keeps an
    // empty object on one line and ends without a line break.
    EXPECT_EQ(PrettyText(writer), "{\n"
                                  "    \"outer\": {\n"
                                  "        \"x\": 1,\n"
                                  "        \"s\": \"two words\"\n"
                                  "    },\n"
                                  "    \"list\": [\n"
                                  "        1,\n"
                                  "        2\n"
                                  "    ],\n"
                                  "    \"empty\": {}\n"
                                  "}");

    JsonWrite emptyArray(0);
    const DynamicArray<int32_t> none(Label68);
    emptyArray.TransferArray(none, "a");
    EXPECT_EQ(PrettyText(emptyArray), "{\n    \"a\": []\n}");
}

TEST(JsonWriteTest, WritingIntoAScalarParentIsReportedAndDropped)
{
    // The capture is created before the write, so that it is in place when the report is made.
    ReportCapture reports;
    JsonWrite writer(0);
    const int32_t value = 3;
    writer.WriteField("s", 0, [&] {
        // This turns the current value into a string, which can hold no members. The transfer that
        // follows is dropped with one report and leaves the string intact.
        writer.SetString("text");
        writer.TransferInt32(value, "inner");
    });
    EXPECT_EQ(CompactText(writer), R"({"s":"text"})");
    EXPECT_EQ(reports.CountContaining({JsonName::UnexpectedKind}), 1u);
}

TEST(JsonWriteTest, VersionMemberIsDecimalText)
{
    JsonWrite writer(0);
    // The number is written as the string "2", the same form in which the value classes carry
    // their version.
    writer.WriteVersion(2);
    EXPECT_EQ(CompactText(writer), R"({"serializedVersion":"2"})");
}

}  // namespace

namespace {

// Bytes now allocated under the temporary thread label. The test compares this figure before and
// after a writer's life, so a block that was not freed shows up as a difference.
uint64_t TempThreadBytes() { return MemoryManager::Get().AllocatorForLabel(LabelTempThread)->GetAllocatedMemorySize(); }

// The writer frees its arena at once; values moved in through Current () that hold blocks of
// their own must still be freed, one by one.
TEST(JsonWriteTest, EveryBlockIsFreedWithTheWriterAlsoThoseOfValuesMovedIn)
{
    // Texts this long do not fit inside a JSON value, so each one needs storage outside it.
    const std::string longText(4096, 't');
    const uint64_t before = TempThreadBytes();
    {
        JsonWrite writer(0);
        writer.TransferArray(std::vector<std::string>(64, longText), "texts");
    }
    EXPECT_EQ(TempThreadBytes(), before);
    {
        JsonWrite writer(0);
        // Locals are destroyed in reverse order, so this allocator goes before the writer, which
        // by then holds the values built with it.
        JsonAllocator ownBlocks;
        writer.WriteField("moved", 0, [&] {
            JsonValue text(longText.c_str(), static_cast<rapidjson::SizeType>(longText.size()), ownBlocks);
            JsonValue list(rapidjson::kArrayType);
            // Pushing moves the value: the text goes into the list and the list into the writer,
            // so each block has a single owner.
            list.PushBack(text, ownBlocks);
            // The current value must be an array before anything can be pushed to it.
            writer.Current().SetArray();
            writer.Current().PushBack(list, ownBlocks);
        });
        // The wrapping {"moved":[[""]]} is 16 characters, so the expected size is 4096 + 16 =
        // 4112.
        EXPECT_EQ(CompactText(writer).size(), longText.size() + std::strlen(R"({"moved":[[""]]})"));
    }
    EXPECT_EQ(TempThreadBytes(), before);
}

}  // namespace

namespace {

// The text goes straight into the caller's string: what it held is replaced, in both string
// types, and a text far longer than the first growth arrives whole.
TEST(JsonWriteTest, TextReplacesWhatTheStringHeldAndGrowsToAnyLength)
{
    JsonWrite writer(0);
    const std::string longText(100000, 'x');
    writer.TransferString(longText, "s");
    // The wrapping adds 8 characters, so the whole text is 100008 long.
    const std::string expected = R"({"s":")" + longText + R"("})";

    std::string text = "old text";
    writer.ToText(text, false);
    EXPECT_EQ(text, expected);
    CoreString coreText = "old text";
    writer.ToText(coreText, false);
    // The string is built from its reported size, so a wrong length fails even if the characters
    // before it match.
    EXPECT_EQ(std::string(coreText.c_str(), coreText.size()), expected);

    JsonWrite empty(0);
    // The string still holds the long text here, so this also checks that a shorter result leaves
    // no tail.
    empty.ToText(text, true);
    EXPECT_EQ(text, "{}");
}

}  // namespace
