// JsonRead: the conversions of every JSON kind into each field type, lookup by exact and
// former names, arrays, versions and parse failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/error/error.h>

#include "serialize/transfer_rename.h"
#include "tests/serialize/json_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Reads member "v" of text into a field that starts as initial.
template <class T>
T ReadV(const char* text, void (JsonRead::*operation)(T&, const char*, uint32_t), T initial, uint32_t metaFlags = 0)
{
    JsonRead reader(text, 0, Label68);
    // Callers pass an initial value that differs from the expected result, so a conversion that
    // leaves the field untouched cannot pass for one that wrote it.
    T value = initial;
    (reader.*operation)(value, "v", metaFlags);
    return value;
}

TEST(JsonReadTest, IntegerConversions)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Fractions are cut towards zero, and text is read up to its first character that is not a
    // digit. 1e30 is clamped to the largest 64-bit value, whose low 32 bits are all ones, hence
    // -1; -1e30 is clamped to the smallest, whose low 32 bits are all zero, hence 0. 4294967297 is
    // 2^32 + 1, which leaves 1.
    const Case cases[] = {
        {R"({"v":3.9})", 3},
        {R"({"v":-3.9})", -3},
        {R"({"v":"42abc"})", 42},
        {R"({"v":true})", 0},
        {R"({"v":{}})", 0},
        {R"({"v":[]})", 0},
        {R"({"v":null})", 0},
        {R"({"v":"none"})", 0},
        // Numbers a 64-bit truncation cannot hold: NaN gives 0, the rest is clamped to the
        // 64-bit range and keeps its low 32 bits.
        {R"({"v":NaN})", 0},
        {R"({"v":1e30})", -1},
        {R"({"v":-1e30})", 0},
        {R"({"v":4294967297})", 1},
    };
    // 99 is no row's expected value: a kind that cannot be converted stores 0, it does not keep
    // the old number.
    for (const Case& testCase : cases)
        EXPECT_EQ(ReadV(testCase.text, &JsonRead::TransferInt32, 99), testCase.expected) << testCase.text;

    // An absent member differs from an unconvertible one: the field keeps its value and DidRead
    // turns false. The same reader then finds another member, so a miss does not spoil later
    // reads.
    JsonRead absent(R"({"other":1})", 0, Label68);
    int32_t kept = 99;
    absent.TransferInt32(kept, "v");
    EXPECT_EQ(kept, 99);
    EXPECT_FALSE(absent.DidRead());
    int32_t other = 0;
    absent.TransferInt32(other, "other");
    EXPECT_TRUE(absent.DidRead());
}

TEST(JsonReadTest, NarrowAndUnsignedConversions)
{
    // Unsigned and narrow fields keep the low bits of the same 64-bit truncation. -1 has all bits
    // set, and 1e300 is clamped to the largest 64-bit value, whose low 32 bits are all set too.
    EXPECT_EQ(ReadV(R"({"v":-1})", &JsonRead::TransferUInt32, 0u), 4294967295u);
    EXPECT_EQ(ReadV(R"({"v":1e300})", &JsonRead::TransferUInt32, 5u), 4294967295u);
    EXPECT_EQ(ReadV(R"({"v":NaN})", &JsonRead::TransferUInt32, 5u), 0u);
    // 300 - 256 = 44: the value wraps to the low byte and is not clamped to 255.
    EXPECT_EQ(ReadV(R"({"v":300})", &JsonRead::TransferUInt8, uint8_t{0}), 44);
    EXPECT_EQ(ReadV(R"({"v":-Infinity})", &JsonRead::TransferUInt8, uint8_t{7}), 0);
    EXPECT_EQ(ReadV(R"({"v":70000})", &JsonRead::TransferUInt16, uint16_t{0}), 70000 - 65536);
    // -129 + 256 = 127, so a value just below the signed range comes back positive.
    EXPECT_EQ(ReadV(R"({"v":-129})", &JsonRead::TransferInt8, int8_t{0}), 127);
    EXPECT_EQ(ReadV(R"({"v":40000})", &JsonRead::TransferInt16, int16_t{0}), 40000 - 65536);

    // Booleans are bytes only for fields that say so.
    EXPECT_EQ(ReadV(R"({"v":true})", &JsonRead::TransferUInt8, uint8_t{9}, JsonMeta::ByteAsBoolean), 1);
    // Both the flag and a JSON boolean are needed. Without the flag true converts to 0, and the
    // text "true" is 0 even with it.
    EXPECT_EQ(ReadV(R"({"v":false})", &JsonRead::TransferUInt8, uint8_t{9}, JsonMeta::ByteAsBoolean), 0);
    EXPECT_EQ(ReadV(R"({"v":true})", &JsonRead::TransferUInt8, uint8_t{9}), 0);
    EXPECT_EQ(ReadV(R"({"v":"true"})", &JsonRead::TransferUInt8, uint8_t{9}, JsonMeta::ByteAsBoolean), 0);
}

TEST(JsonReadTest, FloatingAndBooleanConversions)
{
    EXPECT_EQ(ReadV(R"({"v":"1.5"})", &JsonRead::TransferFloat, 0.0f), 1.5f);
    // Text is read up to the exponent, so "1e3" gives 1, while a JSON number is taken whole.
    EXPECT_EQ(ReadV(R"({"v":"1e3"})", &JsonRead::TransferFloat, 0.0f), 1.0f);
    EXPECT_EQ(ReadV(R"({"v":2})", &JsonRead::TransferFloat, 0.0f), 2.0f);
    EXPECT_EQ(ReadV(R"({"v":true})", &JsonRead::TransferFloat, 5.0f), 0.0f);
    EXPECT_TRUE(std::isnan(ReadV(R"({"v":NaN})", &JsonRead::TransferFloat, 0.0f)));
    EXPECT_EQ(ReadV(R"({"v":-Infinity})", &JsonRead::TransferDouble, 0.0), -std::numeric_limits<double>::infinity());
    // Text passes through float precision even for a double field, so the result is 0.1f widened.
    // The JSON number 0.1 on the next line keeps its full double value.
    EXPECT_EQ(ReadV(R"({"v":"0.1"})", &JsonRead::TransferDouble, 0.0), static_cast<double>(0.1f));
    EXPECT_EQ(ReadV(R"({"v":0.1})", &JsonRead::TransferDouble, 0.0), 0.1);

    struct Case {
        const char* text;
        uint8_t expected;
    };
    // Text counts as true when it spells the word, whatever its case here; "yes" does not. A
    // number is true when it is not zero, and 0.5 shows that it is not truncated to an integer
    // first.
    const Case booleans[] = {
        {R"({"v":"TRUE"})", 1}, {R"({"v":"yes"})", 0}, {R"({"v":2})", 1},     {R"({"v":0})", 0},
        {R"({"v":0.5})", 1},    {R"({"v":false})", 0}, {R"({"v":null})", 0}, {R"({"v":{}})", 0},
    };
    for (const Case& testCase : booleans)
        EXPECT_EQ(ReadV(testCase.text, &JsonRead::TransferBool, uint8_t{7}), testCase.expected) << testCase.text;
}

TEST(JsonReadTest, SixtyFourBitConversions)
{
    constexpr uint32_t Hex = JsonMeta::HexadecimalInt64;
    struct Case {
        const char* text;
        uint32_t metaFlags;
        int64_t expected;
    };
    // The hexadecimal form is sixteen digits in byte order, lowest byte first: "01" followed by
    // zeros is 1, and "0001" followed by zeros is 256. A shorter or longer text, a character that
    // is no hex digit, or a plain number gives 0. Without the flag just integers count: 1.5 gives
    // 0 here, where the 32-bit fields would truncate it, and the largest unsigned value keeps its
    // bits and reads as -1.
    const Case cases[] = {
        {R"({"v":"FFFFFFFFFFFFFFFF"})", Hex, -1},
        {R"({"v":"ffffffffffffffff"})", Hex, -1},
        {R"({"v":"0100000000000000"})", Hex, 1},
        {R"({"v":"0001000000000000"})", Hex, 256},
        {R"({"v":"FFF"})", Hex, 0},
        {R"({"v":"01000000000000000"})", Hex, 0},
        {R"({"v":"0100000000000g00"})", Hex, 0},
        {R"({"v":12})", Hex, 0},
        {R"({"v":-9223372036854775808})", 0, std::numeric_limits<int64_t>::min()},
        {R"({"v":18446744073709551615})", 0, -1},
        {R"({"v":12})", 0, 12},
        {R"({"v":1.5})", 0, 0},
        {R"({"v":"12"})", 0, 0},
        {R"({"v":true})", 0, 0},
        {R"({"v":null})", 0, 0},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(ReadV(testCase.text, &JsonRead::TransferInt64, int64_t{77}, testCase.metaFlags), testCase.expected)
            << testCase.text;
    // The same sixteen digits that give -1 in a signed field fill the unsigned one with its
    // maximum.
    EXPECT_EQ(ReadV(R"({"v":"FFFFFFFFFFFFFFFF"})", &JsonRead::TransferUInt64, uint64_t{0}, Hex),
              std::numeric_limits<uint64_t>::max());
}

TEST(JsonReadTest, StringConversions)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Numbers and booleans turn into their JSON spelling. Null and an array have no text form and
    // replace the old content with an empty string. The last row lies above the signed 64-bit
    // range, so it has to be printed as unsigned.
    const Case cases[] = {
        {R"({"v":"text"})", "text"}, {R"({"v":12})", "12"},     {R"({"v":-12})", "-12"},
        {R"({"v":1.5})", "1.5"},     {R"({"v":true})", "true"}, {R"({"v":false})", "false"},
        {R"({"v":null})", ""},       {R"({"v":[1]})", ""},
        {R"({"v":18446744073709551615})", "18446744073709551615"},
    };
    for (const Case& testCase : cases) {
        JsonRead reader(testCase.text, 0, Label68);
        CoreString value("old");
        reader.TransferString(value, "v");
        EXPECT_EQ(std::string(value.c_str(), value.size()), testCase.expected) << testCase.text;
    }
}

TEST(JsonReadTest, MembersAreFoundByExactNameInAnyOrder)
{
    // The members stand in another order than the reads, and "Name" differs from "name" by case
    // alone, which must be enough to miss it.
    JsonRead reader(R"({"b":2,"Name":1,"a":1})", 0, Label68);
    int32_t a = 0;
    int32_t b = 0;
    int32_t name = 5;
    reader.TransferInt32(a, "a");
    reader.TransferInt32(b, "b");
    reader.TransferInt32(name, "name");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(name, 5);
    // DidRead speaks of the latest read: it is false after the miss, although the two reads before
    // it succeeded.
    EXPECT_FALSE(reader.DidRead());
}

struct Renamed {
    int32_t speed = 0;
};

void ReadRenamed(JsonRead& reader, Renamed& record)
{
    // The type name given here is the key under which former names are looked up while the lambda
    // runs, so it has to match the name used when registering.
    reader.ReadField("record", 0, "Renamed", [&] { reader.TransferInt32(record.speed, "speed"); });
}

TEST(JsonReadTest, FormerNamesAreTriedByTypeAndNameOwnTableFirst)
{
    // The registry's order is by content: "rate" before "velocity".
    TransferRename::RegisterRenamedField("Renamed", "velocity", "speed");
    TransferRename::RegisterRenamedField("Renamed", "rate", "speed");
    // This table knows "velocity" and not "rate". With both members in the text, the result
    // therefore tells which table was asked first: 4 from this one, 3 from the global one.
    TransferRename own(true);
    own.Add("Renamed", "velocity", "speed");

    struct Case {
        const char* text;
        bool ownTable;
        int32_t expected;
    };
    // Former names come into play when the current one is missing, so "speed" wins even though it
    // stands after "velocity". An unregistered name such as "pace" leaves the default 0.
    const Case cases[] = {
        {R"({"record":{"velocity":3}})", false, 3},
        {R"({"record":{"velocity":4,"rate":3}})", false, 3},  // the registry's order decides
        {R"({"record":{"velocity":4,"rate":3}})", true, 4},   // the context's own registry first
        {R"({"record":{"velocity":3,"speed":5}})", false, 5},  // the current name wins
        {R"({"record":{"pace":3}})", false, 0},
    };
    for (const Case& testCase : cases) {
        JsonRead reader(testCase.text, 0, Label68);
        if (testCase.ownTable)
            reader.SetFormerNames(&own);
        Renamed record;
        ReadRenamed(reader, record);
        EXPECT_EQ(record.speed, testCase.expected) << testCase.text;
    }

    // At the root the key's type is the one the caller names.
    JsonRead root(R"({"velocity":6})", 0, Label68);
    Renamed rootRecord;
    // No type has been named for the root yet, so the registered rename does not apply and the
    // field stays 0. After SetCurrentTypeName the same read finds "velocity".
    root.TransferInt32(rootRecord.speed, "speed");
    EXPECT_EQ(rootRecord.speed, 0);
    root.SetCurrentTypeName("Renamed");
    root.TransferInt32(rootRecord.speed, "speed");
    EXPECT_EQ(rootRecord.speed, 6);

    // The key is the enclosing value's type: the same member of another type is not renamed.
    JsonRead reader(R"({"record":{"velocity":3}})", 0, Label68);
    Renamed record;
    reader.ReadField("record", 0, "Other", [&] { reader.TransferInt32(record.speed, "speed"); });
    EXPECT_EQ(record.speed, 0);
    // The registrations above are global, so they are dropped here and do not reach tests that run
    // later in the same process.
    TransferRename::DestroyGlobal();
}

TEST(JsonReadTest, ArrayMembers)
{
    // The capture has to exist before the first read, so that it sees the report of the wrong kind
    // below.
    ReportCapture reports;
    JsonRead reader(R"({"null":null,"number":5,"three":[1,"2",3.5],"objects":[{},{}]})", 0, Label68);

    // Null is a valid way to say "no elements": the old content goes, and the member counts as
    // read.
    DynamicArray<int32_t> emptied(Label68);
    emptied.PushBack(9);
    reader.TransferArray(emptied, "null");
    EXPECT_EQ(emptied.Size(), 0u);
    EXPECT_TRUE(reader.DidRead());

    // A number in place of an array leaves the container alone and is reported. The count of
    // exactly one also shows that the null above was not reported.
    DynamicArray<int32_t> kept(Label68);
    kept.PushBack(9);
    reader.TransferArray(kept, "number");
    ASSERT_EQ(kept.Size(), 1u);
    EXPECT_EQ(kept[0], 9);
    EXPECT_EQ(reports.CountContaining({JsonName::UnexpectedKind}), 1u);

    // A container without storage takes the reader's container label.
    DynamicArray<int32_t> filled(Label0);
    reader.TransferArray(filled, "three");
    ASSERT_EQ(filled.Size(), 3u);
    EXPECT_EQ(filled[0], 1);
    // Elements go through the same conversions as single fields: the text "2" gives 2 and 3.5 is
    // cut to 3.
    EXPECT_EQ(filled[1], 2);
    EXPECT_EQ(filled[2], 3);
    EXPECT_EQ(filled.Label(), Label68);

    // New elements start zeroed; elements whose value lacks a member keep that.
    std::vector<Vector3f> vectors(1, Vector3f(7.0f, 7.0f, 7.0f));
    reader.TransferArray(vectors, "objects");
    ASSERT_EQ(vectors.size(), 2u);
    // The array grows from one element to two. The first was there before and keeps its sevens,
    // because {} has no member to overwrite them; the second is new and so is zero.
    EXPECT_EQ(vectors[0], Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(vectors[1], Vector3f());
}

TEST(JsonReadTest, UnnamedFieldsTakeTheElementsOfTheirArrayInTurn)
{
    JsonRead reader(R"({"first":[1,2],"second":[3]})", 0, Label68);
    // The last slot holds 9 to show a read that goes past the end of its array.
    int32_t values[4] = {0, 0, 0, 9};
    // A null name means the next element of the array in scope, so the order of these calls
    // decides which value lands where. The third call finds the two elements used up: it leaves
    // the 9 and DidRead is false.
    reader.ReadField("first", 0, JsonName::ArrayType, [&] {
        reader.TransferInt32(values[0], nullptr);
        reader.TransferInt32(values[1], nullptr);
        reader.TransferInt32(values[3], nullptr);
        EXPECT_FALSE(reader.DidRead());
    });
    // Each scope counts from its own start: this read gets the 3, wherever the first array's count
    // stopped.
    reader.ReadField("second", 0, JsonName::ArrayType, [&] { reader.TransferInt32(values[2], nullptr); });
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 9);
}

TEST(JsonReadTest, VersionIsOneWithoutAMemberAndLookedUpOncePerScope)
{
    // The version is stored as text, so GetVersion has to turn "2" into 2.
    JsonRead reader(R"({"plain":{},"versioned":{"serializedVersion":"2"}})", 0, Label68);
    int32_t plain = 0;
    int32_t versioned = 0;
    reader.ReadField("plain", 0, "T", [&] { plain = reader.GetVersion(); });
    reader.ReadField("versioned", 0, "T", [&] { versioned = reader.GetVersion(); });
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(versioned, 2);

    // Array elements share their array's scope: the first element's answer stands for all.
    struct Mask {
        uint32_t bits = 0;
    };
    // The first element has no version, so the scope settles on 1, and the "2" in the second
    // element is not looked at. Both values are then widened alike: 32 is 0x20, and the upper
    // sixteen bits are set.
    JsonRead masks(R"({"m":[{"bits":32},{"serializedVersion":"2","bits":32}]})", 0, Label68);
    std::vector<Mask> values;
    masks.TransferArray(values, "m");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].bits, 0xFFFF0020u);
    EXPECT_EQ(values[1].bits, 0xFFFF0020u);
}

TEST(JsonReadTest, UnparsableTextLeavesEveryFieldAndKeepsTheError)
{
    JsonRead reader(R"({"v": 1, "w": )", 0, Label68);
    EXPECT_EQ(reader.ParseErrorCode(), rapidjson::kParseErrorValueInvalid);
    // Offset 14 is the closing parenthesis, where a value was expected. Member "v" stands before
    // it and is well formed, yet nothing of a failed parse is kept: the root is null and the field
    // stays 5.
    EXPECT_EQ(reader.ParseErrorOffset(), 14u);
    EXPECT_TRUE(reader.Root().IsNull());
    int32_t v = 5;
    reader.TransferInt32(v, "v");
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(reader.DidRead());

    // A root that is not an object finds no member.
    JsonRead number("12", 0, Label68);
    EXPECT_EQ(number.ParseErrorCode(), 0);
    number.TransferInt32(v, "v");
    EXPECT_EQ(v, 5);
}

TEST(JsonReadTest, NestingBeyondTheDepthLimitIsRefusedWhileParsing)
{
    // Even levels open an object and odd ones an array, so three levels give {"a":[{"a":0}]}. The
    // closing loop runs from the innermost level outwards, and testing before decrementing lets
    // its unsigned counter end at zero.
    const auto nested = [](uint32_t levels) {
        std::string text;
        for (uint32_t level = 0; level < levels; ++level)
            text += level % 2 == 0 ? "{\"a\":" : "[";
        text += "0";
        for (uint32_t level = levels; level-- > 0;)
            text += level % 2 == 0 ? "}" : "]";
        return text;
    };
    // The limit is inclusive: exactly MaximumDepth levels parse, and one more is refused.
    const std::string deepest = nested(JsonRead::MaximumDepth);
    JsonRead accepted(deepest.c_str(), 0, Label68);
    EXPECT_EQ(accepted.ParseErrorCode(), 0);

    const std::string tooDeep = nested(JsonRead::MaximumDepth + 1);
    JsonRead refused(tooDeep.c_str(), 0, Label68);
    // Termination is the code RapidJSON gives when the handler stops the parse, which sets the
    // depth limit apart from a syntax error.
    EXPECT_EQ(refused.ParseErrorCode(), rapidjson::kParseErrorTermination);
    EXPECT_TRUE(refused.Root().IsNull());

    // Far deeper text fails the same way without exhausting the stack.
    const std::string hostile(200000, '[');
    JsonRead hostileReader(hostile.c_str(), 0, Label68);
    EXPECT_EQ(hostileReader.ParseErrorCode(), rapidjson::kParseErrorTermination);
}

// Kind, number bits, text bytes and member order of two values, exactly.
bool SameValue(const JsonValue& a, const JsonValue& b)
{
    // GetType merely says "number", so the finer kinds are compared as well; 1 and 1.0 must not
    // pass as the same value.
    if (a.GetType() != b.GetType() || a.IsInt() != b.IsInt() || a.IsUint() != b.IsUint() ||
        a.IsInt64() != b.IsInt64() || a.IsUint64() != b.IsUint64() || a.IsDouble() != b.IsDouble())
        return false;
    // Comparing the bytes makes a NaN equal to an identical NaN and tells -0.0 from 0.0, both of
    // which == would get the other way round.
    if (a.IsDouble()) {
        const double x = a.GetDouble();
        const double y = b.GetDouble();
        return std::memcmp(&x, &y, sizeof(double)) == 0;
    }
    // The signed test comes first and covers every integer that fits; what reaches the unsigned
    // test lies above the signed range.
    if (a.IsInt64())
        return a.GetInt64() == b.GetInt64();
    if (a.IsUint64())
        return a.GetUint64() == b.GetUint64();
    if (a.IsBool())
        return a.GetBool() == b.GetBool();
    // The lengths are compared first, which keeps memcmp inside both texts and lets a NUL within
    // the text count.
    if (a.IsString())
        return a.GetStringLength() == b.GetStringLength() &&
               std::memcmp(a.GetString(), b.GetString(), a.GetStringLength()) == 0;
    if (a.IsArray()) {
        if (a.Size() != b.Size())
            return false;
        for (rapidjson::SizeType index = 0; index < a.Size(); ++index) {
            if (!SameValue(a[index], b[index]))
                return false;
        }
        return true;
    }
    if (a.IsObject()) {
        // The loop below checks the end of one object alone, so the counts have to match before it
        // starts.
        if (a.MemberCount() != b.MemberCount())
            return false;
        // Members are walked in pairs, not looked up by name, because a lookup could not tell two
        // members of the same name apart.
        for (auto x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y) {
            if (!SameValue(x->name, y->name) || !SameValue(x->value, y->value))
                return false;
        }
    }
    return true;
}

// The innermost text is the caller's choice and may be invalid, which places a syntax error at a
// chosen depth.
std::string Nested(uint32_t levels, const char* innermost)
{
    std::string text;
    for (uint32_t level = 0; level < levels; ++level)
        text += level % 2 == 0 ? "{\"a\":" : "[";
    text += innermost;
    for (uint32_t level = levels; level-- > 0;)
        text += level % 2 == 0 ? "}" : "]";
    return text;
}

// Copied text is decoded by the faster recursive parser in a copy of the reader's own when it
// is shallow enough, and parsed by the iterative one otherwise or after any failure; text
// parsed in place only ever takes the iterative one. Both must give one document, one error
// code and one offset for every text, and the copied text stays as it was.
TEST(JsonReadTest, CopiedAndInPlaceParsesAgreeOnEveryText)
{
    const std::string texts[] = {
        R"({"a":1,"b":[1,2.5,-0,1e400],"c":{"d":"x\u00e9\ud83d\ude00"}})",
        R"({"a":1,"a":2,"b":true,"c":null,"d":NaN,"e":-Infinity,"f":18446744073709551615})",
        R"({"n":-9223372036854775808,"u":4294967296,"f":0.1,"g":1e-320,"h":123456789012345678901234567890})",
        R"({"a":"\"\\\/\b\f\n\r\t","b":"unterminated)",
        R"({"a":"\ud800"})",
        R"({"a":"\uZZZZ"})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"([1,2,3] trailing)",
        R"({"a":tru})",
        R"({"a":-})",
        R"({"a":1.})",
        R"({"a":01})",
        "{\"bad\":\"\xff\xfe\xc3\"}",
        "{\"ctl\":\"a\x01z\"}",
        "",
        "   ",
        "[",
        "\"text\"",
        "-12",
        Nested(63, "0"),
        Nested(64, "0"),
        Nested(65, "0"),
        Nested(64, "x"),
        Nested(65, "x"),
        Nested(JsonRead::MaximumDepth + 1, "0"),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        // Parsing in place writes into its buffer, so it gets a copy of its own. The source is
        // compared with the text at the end to show that the copying reader changed nothing.
        std::string buffer = text;
        const std::string source = text;
        JsonRead copied(source.c_str(), 0, Label68);
        JsonRead inPlace(buffer.data(), 0, Label68, true);
        EXPECT_EQ(copied.ParseErrorCode(), inPlace.ParseErrorCode());
        EXPECT_EQ(copied.ParseErrorOffset(), inPlace.ParseErrorOffset());
        EXPECT_TRUE(SameValue(copied.Root(), inPlace.Root()));
        EXPECT_EQ(source, text);
    }
}

TEST(JsonReadTest, InPlaceParsingPointsIntoTheBufferCopyingDoesNot)
{
    // The buffer has to outlive the reader, whose strings are pointers into it.
    std::string buffer = R"({"s":"text"})";
    JsonRead inPlace(buffer.data(), 0, Label68, true);
    const char* inPlaceText = inPlace.Root()["s"].GetString();
    EXPECT_TRUE(inPlaceText >= buffer.data() && inPlaceText < buffer.data() + buffer.size());

    const std::string source = R"({"s":"text"})";
    JsonRead copying(source.c_str(), 0, Label68);
    const char* copiedText = copying.Root()["s"].GetString();
    EXPECT_FALSE(copiedText >= source.data() && copiedText < source.data() + source.size());
    EXPECT_STREQ(copiedText, "text");
}

TEST(JsonReadTest, MarkedFieldsAreSkippedUnderTransferFlag2)
{
    // Skipping needs the reader's flag and the field's mark together. The second read has no mark
    // and so gets the value through the same reader.
    JsonRead reader(R"({"v":3})", JsonTransferFlag::SkipMarkedFields, Label68);
    int32_t value = 0;
    reader.TransferInt32(value, "v", JsonMeta::SkippableField);
    EXPECT_EQ(value, 0);
    reader.TransferInt32(value, "v");
    EXPECT_EQ(value, 3);
}

}  // namespace
