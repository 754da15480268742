/*
 * Looks up a conversion by the pair of stored and requested type names, runs it on hand-made file
 * bytes and compares the member's bits afterwards. A value passes through FileBytes into a fake
 * field, from there through the conversion into a guarded member, so the width read, the value
 * written and the extent of the write can be checked apart. The conversion table is static state
 * shared by the tests: the fixture fills it before a test and clears it afterwards. Further tests
 * cover pairs that must have no conversion, the replacing and clearing of entries, and stored
 * class ids that turn into type records.
 */
#include "serialize/stored_type_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/containers/common_string_block.h"
#include "tests/objects/object_test_support.h"

namespace {

// The open field of a by-name read: the stored value's bytes as the file holds them, the
// file's byte order, and the width of every read the conversion made. Reads past the bytes
// yield zeros, as the reader's error state does.
class FakeStoredField final : public StoredValueSource {
public:
    // The bytes must already be in the order that bigEndian names; the constructor does not
    // rearrange them, and the flag just decides whether the wider reads swap.
    FakeStoredField(std::vector<uint8_t> fileBytes, bool bigEndian) : fileBytes(std::move(fileBytes)), bigEndian(bigEndian) {}

    void ReadU8(uint8_t& out) override { Read(&out, 1); }
    void ReadU16(uint16_t& out) override
    {
        // Read fetches the bytes raw and the swap follows, which gives the right value on a
        // little-endian host. Zeros from a read past the end stay zero when swapped.
        Read(&out, 2);
        if (bigEndian)
            out = __builtin_bswap16(out);
    }
    void ReadU32(uint32_t& out) override
    {
        Read(&out, 4);
        if (bigEndian)
            out = __builtin_bswap32(out);
    }
    void ReadU64(uint64_t& out) override
    {
        Read(&out, 8);
        if (bigEndian)
            out = __builtin_bswap64(out);
    }

    std::vector<uint32_t> readWidths;

private:
    // There is no cursor: a read starts at the first byte whatever was read before. A conversion
    // that read twice would get the same bytes again, so the recorded widths are what gives it
    // away.
    void Read(void* out, uint32_t width)
    {
        // Recorded before the size check, so that a read wider than the stored value shows up in
        // readWidths too.
        readWidths.push_back(width);
        if (width > fileBytes.size()) {
            std::memset(out, 0, width);
            return;
        }
        std::memcpy(out, fileBytes.data(), width);
    }

    std::vector<uint8_t> fileBytes;
    bool bigEndian;
};

// Bytes of each role's value in memory and in the stored data.
uint32_t WidthOf(const char* type)
{
    const char* const oneByte[] = {CommonString::Bool, CommonString::Int8, CommonString::UInt8};
    const char* const twoBytes[] = {CommonString::Int16, CommonString::UInt16};
    const char* const fourBytes[] = {CommonString::Int32, CommonString::UInt32, CommonString::Float};
    // Names are compared by content, so a copy of a type name gets the same width as the constant.
    for (const char* name : oneByte)
        if (std::strcmp(type, name) == 0)
            return 1;
    for (const char* name : twoBytes)
        if (std::strcmp(type, name) == 0)
            return 2;
    for (const char* name : fourBytes)
        if (std::strcmp(type, name) == 0)
            return 4;
    // The size of the member, a pointer. A class reference is stored as an integer id, so this
    // width is not that of any stored form used in these tests.
    if (std::strcmp(type, CommonString::ClassReference) == 0)
        return sizeof(const TypeRecord*);
    // What is left of the names used here is the 64-bit integers and double. An unknown name also
    // ends up here, so a new narrower type must be added to a list above.
    return 8;
}

// The low `width` bytes of value in the given byte order.
std::vector<uint8_t> FileBytes(uint64_t value, uint32_t width, bool bigEndian)
{
    std::vector<uint8_t> bytes(width);
    // Index counts from the lowest byte of value. For 0x8001 in two bytes, index 0 yields 0x01 and
    // index 1 yields 0x80; big-endian puts them at positions 1 and 0, giving 80 01. Width must not
    // exceed 8, as a shift by 64 bits is undefined.
    for (uint32_t index = 0; index < width; ++index)
        bytes[bigEndian ? width - 1 - index : index] = static_cast<uint8_t>(value >> (8 * index));
    return bytes;
}

// The 32 bits are zero-extended to 64, which matches what GuardedMember::Bits returns for a
// four-byte member.
uint64_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
uint64_t DoubleBits(double value) { return std::bit_cast<uint64_t>(value); }

// A member with guard bytes after it: 0xAA wherever the conversion must not write.
struct GuardedMember {
    // Aligned to 8 so that a conversion may store a 64-bit integer or a double directly; the
    // second half remains as guard even for the widest member.
    alignas(8) uint8_t bytes[16];
    GuardedMember() { std::memset(bytes, 0xAA, sizeof(bytes)); }
    // Copies width bytes into the low end of a zeroed word, on a little-endian host. An int32 of
    // -1 therefore reads as 0xFFFFFFFF, not as 64 one bits, and expected values have to be written
    // in the member's own width.
    uint64_t Bits(uint32_t width) const
    {
        uint64_t bits = 0;
        std::memcpy(&bits, bytes, width);
        return bits;
    }
    // Width is the number of leading bytes the conversion was allowed to write. With 0 the whole
    // array has to be untouched.
    bool GuardIntact(uint32_t width) const
    {
        for (uint32_t index = width; index < sizeof(bytes); ++index)
            if (bytes[index] != 0xAA)
                return false;
        return true;
    }
};

// What a class's field routine does with FindField's answer -1: convert when a conversion
// exists, otherwise leave the member alone. Answers whether a conversion ran.
bool ReadConverted(const char* stored, const char* requested, FakeStoredField& field, void* member)
{
    // The order is stored type first, requested type second. Swapping them asks for a different
    // pair: uint64 to int64 exists, int64 to uint64 does not.
    const StoredTypeConversions::ConversionFunction conversion = StoredTypeConversions::Find(stored, requested);
    if (conversion == nullptr)
        return false;
    // The conversion's own result is passed on, so false alone does not prove that no conversion
    // was found. The test of refused pairs also checks that nothing was read or written.
    return conversion(member, field);
}

// Tests that need the registered conversions use this fixture. Its cleanup matters beyond the
// fixture, since StoredTypeConversionEmptyTest expects an empty table whatever order the tests run
// in.
class StoredTypeConversionTest : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        // The base is set up before the conversions are registered, and TearDown undoes the two in
        // reverse.
        ObjectSystemTest::SetUp();
        StoredTypeConversions::RegisterAll();
    }
    void TearDown() override
    {
        StoredTypeConversions::Clear();
        ObjectSystemTest::TearDown();
    }
};

// ---- Values ----------------------------------------------------------------------------

struct ValueCase {
    // Type names as the CommonString constants; WidthOf turns them into the widths that the two
    // bit patterns below are given in.
    const char* stored;
    const char* requested;
    uint64_t storedBits;    // the stored value, in its stored width
    uint64_t expectedBits;  // the member afterwards, in its width
};

// The rounding rows sit on exact ties. 1 + 2^-24 lies halfway between the floats 1 and 1 + 2^-23
// and goes to 1, whose last mantissa bit is even; 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and
// 1 + 2^-22 and goes up to the latter. For the same reason the integer 16777217, which is 2^24 +
// 1, becomes 16777216. A double beyond float's range, 1e300, becomes infinity, and negative zero
// keeps its sign.
const ValueCase ValueCases[] = {
    // Widening extends by the stored type's signedness only.
    {CommonString::UInt16, CommonString::Int32, 0xFFFF, 65535},
    {CommonString::Int16, CommonString::Int32, 0xFFFF, 0xFFFFFFFF},
    {CommonString::Int32, CommonString::UInt64, 0xFFFFFFFE, 0xFFFFFFFFFFFFFFFE},
    {CommonString::Int8, CommonString::Int64, 0x80, 0xFFFFFFFFFFFFFF80},
    {CommonString::Int8, CommonString::UInt16, 0xFF, 0xFFFF},
    {CommonString::UInt8, CommonString::Int16, 0xFF, 0x00FF},
    {CommonString::UInt32, CommonString::Int64, 0x80000000, 0x80000000},
    {CommonString::Int32, CommonString::Int64, 0x80000000, 0xFFFFFFFF80000000},
    {CommonString::Bool, CommonString::Int32, 0xFF, 0xFF},
    {CommonString::Bool, CommonString::UInt64, 1, 1},
    // Narrowing keeps the low bits.
    {CommonString::UInt64, CommonString::UInt32, 0x100000001, 1},
    {CommonString::UInt64, CommonString::Int8, 0x1234567890ABCDEF, 0xEF},
    {CommonString::Int32, CommonString::Int16, 0x12345678, 0x5678},
    {CommonString::UInt32, CommonString::UInt8, 0x12345678, 0x78},
    {CommonString::Int16, CommonString::Int8, 0x0100, 0},
    {CommonString::UInt64, CommonString::UInt16, 0xFFFFFFFFFFFF8001, 0x8001},
    // Equal widths copy the bits.
    {CommonString::UInt64, CommonString::Int64, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
    {CommonString::UInt16, CommonString::Int16, 0x8000, 0x8000},
    {CommonString::UInt8, CommonString::Int8, 0x80, 0x80},
    {CommonString::Int32, CommonString::UInt32, 0xFFFFFFFE, 0xFFFFFFFE},
    {CommonString::Bool, CommonString::UInt8, 1, 1},
    // To bool: any value other than zero is 1, whatever its low bits.
    {CommonString::UInt64, CommonString::Bool, 0x100000001, 1},
    {CommonString::UInt64, CommonString::Bool, 0x100000000, 1},
    {CommonString::Int16, CommonString::Bool, 0x0100, 1},
    {CommonString::Int8, CommonString::Bool, 0x80, 1},
    {CommonString::UInt32, CommonString::Bool, 0, 0},
    // Floating point: widening is exact, narrowing rounds to nearest with ties to even.
    {CommonString::Float, CommonString::Double, FloatBits(1.5f), DoubleBits(1.5)},
    {CommonString::Float, CommonString::Double, FloatBits(-std::numeric_limits<float>::infinity()),
     DoubleBits(-std::numeric_limits<double>::infinity())},
    {CommonString::Float, CommonString::Double, 0x7FC00000, 0x7FF8000000000000},  // quiet NaN
    {CommonString::Double, CommonString::Float, DoubleBits(0.1), FloatBits(0.1f)},
    {CommonString::Double, CommonString::Float, DoubleBits(1.0 + 0x1p-24), FloatBits(1.0f)},
    {CommonString::Double, CommonString::Float, DoubleBits(1.0 + 0x3p-24), FloatBits(1.0f + 0x1p-22f)},
    {CommonString::Double, CommonString::Float, DoubleBits(1e300), FloatBits(std::numeric_limits<float>::infinity())},
    {CommonString::Double, CommonString::Float, DoubleBits(-0.0), 0x80000000},
    {CommonString::Int32, CommonString::Float, 16777217, FloatBits(16777216.0f)},
    {CommonString::Int32, CommonString::Float, 0xFFFFFFFF, FloatBits(-1.0f)},
    {CommonString::Int32, CommonString::Float, 0x80000000, FloatBits(-2147483648.0f)},
};

// Every case in both byte orders: a big-endian file's value is swapped in its stored width
// before it is widened. The conversion reads exactly once, in the stored width, and writes
// exactly the member's width.
TEST_F(StoredTypeConversionTest, ConvertsTheStoredValueInEitherByteOrder)
{
    for (const ValueCase& testCase : ValueCases) {
        for (const bool bigEndian : {false, true}) {
            // Names the failing pair, value and byte order, as all cases share the same
            // assertions. The value is printed in decimal.
            SCOPED_TRACE(std::string(testCase.stored) + " to " + testCase.requested + " value " +
                         std::to_string(testCase.storedBits) + (bigEndian ? " big-endian" : " little-endian"));
            const uint32_t storedWidth = WidthOf(testCase.stored);
            const uint32_t requestedWidth = WidthOf(testCase.requested);
            // The same numeric value is laid out in the order that the field is told to undo, so
            // both passes must end in the same expected bits.
            FakeStoredField field(FileBytes(testCase.storedBits, storedWidth, bigEndian), bigEndian);
            // A fresh member for each pass; a reused one would already hold the previous result in
            // the bytes under test.
            GuardedMember member;

            // A fatal assertion leaves the whole test, so the remaining cases do not run after a
            // missing conversion.
            ASSERT_TRUE(ReadConverted(testCase.stored, testCase.requested, field, member.bytes));

            // The braces make a list with one element, the width, so this demands a single read as
            // well as the right width.
            EXPECT_EQ(field.readWidths, std::vector<uint32_t>{storedWidth});
            EXPECT_EQ(member.Bits(requestedWidth), testCase.expectedBits);
            // A uint64 stored into an int8, for example, may change one byte; the other fifteen
            // must still be 0xAA.
            EXPECT_TRUE(member.GuardIntact(requestedWidth));
        }
    }
}

TEST_F(StoredTypeConversionTest, BigEndianUInt16IsSwappedBeforeWidening)
{
    // The raw bytes load as 0x0180 and swap to 0x8001, which widens to 32769. Widening first and
    // swapping all four bytes would give 0x80010000 instead.
    FakeStoredField field({0x80, 0x01}, true);
    int32_t member = 0;
    ASSERT_TRUE(ReadConverted(CommonString::UInt16, CommonString::Int32, field, &member));
    EXPECT_EQ(member, 0x8001);
}

// ---- Pairs without a conversion --------------------------------------------------------

// The member keeps its value and nothing is read.
TEST_F(StoredTypeConversionTest, PairsWithoutAConversionLeaveTheMember)
{
    // Near misses of pairs that do exist: int32 converts to float but uint32 and int16 do not, and
    // int32 converts to a class reference but uint8 and uint64 do not. A type paired with itself
    // has no conversion either.
    const std::pair<const char*, const char*> refused[] = {
        {CommonString::Bool, CommonString::Float},       {CommonString::Int64, CommonString::Int32},
        {CommonString::Int64, CommonString::UInt64},     {CommonString::Int64, CommonString::Bool},
        {CommonString::Int64, CommonString::Float},      {CommonString::Int64, CommonString::ClassReference},
        {CommonString::UInt32, CommonString::Float},     {CommonString::Int16, CommonString::Float},
        {CommonString::UInt64, CommonString::Double},    {CommonString::Float, CommonString::Int32},
        {CommonString::Double, CommonString::Int64},     {CommonString::Float, CommonString::Bool},
        {CommonString::UInt8, CommonString::ClassReference}, {CommonString::UInt64, CommonString::ClassReference},
        {CommonString::ClassReference, CommonString::Int32}, {CommonString::Int32, CommonString::Int32},
        {CommonString::String, CommonString::Int32},     {CommonString::Int32, "SomeRecord"},
    };
    for (const auto& [stored, requested] : refused) {
        SCOPED_TRACE(std::string(stored) + " to " + requested);
        // Eight bytes are enough for a read of any width used here, so an unwanted conversion
        // would find data and be noticed.
        FakeStoredField field(FileBytes(1, 8, false), false);
        GuardedMember member;
        EXPECT_FALSE(ReadConverted(stored, requested, field, member.bytes));
        EXPECT_TRUE(field.readWidths.empty());
        EXPECT_TRUE(member.GuardIntact(0));
    }
}

// ---- The registered pairs --------------------------------------------------------------

// The integer matrix: a stored type per row, the requested types in the column order.
TEST_F(StoredTypeConversionTest, RegistersTheIntegerMatrix)
{
    // This order labels the rows and the columns alike. Moving a type means moving its row string
    // and the matching character in each string.
    const char* const types[] = {CommonString::UInt64, CommonString::Int64,  CommonString::Int32,
                                 CommonString::UInt32, CommonString::UInt16, CommonString::Int16,
                                 CommonString::UInt8,  CommonString::Int8,   CommonString::Bool};
    // An x marks a pair with a conversion. The diagonal is empty because equal types need none,
    // and the int64 row is empty although other types do convert to int64.
    const char* const rows[] = {
        "-xxxxxxxx",  // uint64
        "---------",  // int64
        "xx-xxxxxx",  // int32
        "xxx-xxxxx",  // uint32
        "xxxx-xxxx",  // uint16
        "xxxxx-xxx",  // int16
        "xxxxxx-xx",  // uint8
        "xxxxxxx-x",  // int8
        "xxxxxxxx-",  // bool
    };
    for (size_t row = 0; row < std::size(types); ++row) {
        for (size_t column = 0; column < std::size(types); ++column) {
            SCOPED_TRACE(std::string(types[row]) + " to " + types[column]);
            // Comparing the two truth values catches an extra registration as well as a missing
            // one, over all 81 pairs.
            EXPECT_EQ(StoredTypeConversions::Find(types[row], types[column]) != nullptr, rows[row][column] == 'x');
        }
    }
}

TEST_F(StoredTypeConversionTest, NamesCompareByContent)
{
    const std::string stored = CommonString::UInt16;
    const std::string requested = CommonString::Int32;
    // Makes sure the copy lives at another address; otherwise a lookup that compared pointers
    // would pass as well.
    ASSERT_NE(stored.c_str(), CommonString::UInt16);
    EXPECT_EQ(StoredTypeConversions::Find(stored.c_str(), requested.c_str()),
              StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32));
    // Needed beside the equality above, which would also hold if both lookups returned null.
    EXPECT_NE(StoredTypeConversions::Find(stored.c_str(), requested.c_str()), nullptr);
}

// A conversion recognizable by its address: the tests look for this pointer in the table and never
// call it.
bool WriteSeven(void* destination, StoredValueSource&)
{
    const int32_t seven = 7;
    std::memcpy(destination, &seven, sizeof(seven));
    return true;
}

TEST_F(StoredTypeConversionTest, RegisterReplacesAndClearEmpties)
{
    // The fixture has already registered this pair, so this is the duplicate case: the later
    // registration wins.
    StoredTypeConversions::Register(CommonString::UInt16, CommonString::Int32, &WriteSeven);
    EXPECT_EQ(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), &WriteSeven);
    // A stored name outside the CommonString constants is accepted as a key too.
    StoredTypeConversions::Register("MyStoredType", CommonString::Int32, &WriteSeven);
    EXPECT_EQ(StoredTypeConversions::Find("MyStoredType", CommonString::Int32), &WriteSeven);

    StoredTypeConversions::Clear();
    EXPECT_EQ(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), nullptr);
    EXPECT_EQ(StoredTypeConversions::Find("MyStoredType", CommonString::Int32), nullptr);

    // Filled again, as by the next object store.
    StoredTypeConversions::RegisterAll();
    EXPECT_NE(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), nullptr);
    // The built-in conversion is back, so the replacement made earlier did not survive Clear.
    EXPECT_NE(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), &WriteSeven);
}

// A plain test without the fixture, so that RegisterAll has not run when the first lookup is made.
TEST(StoredTypeConversionEmptyTest, FindsNothingBeforeRegistration)
{
    EXPECT_EQ(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), nullptr);
    // Clearing a table that holds nothing must be harmless and leave lookups answering null.
    StoredTypeConversions::Clear();
    EXPECT_EQ(StoredTypeConversions::Find(CommonString::UInt16, CommonString::Int32), nullptr);
}

// ---- Class references ------------------------------------------------------------------

struct ClassReferenceCase {
    const char* stored;
    uint64_t storedBits;
    int32_t expectedId;  // the record's persistent id; NoClass for null
    bool expectPlaceholder;
};
// A marker outside the ids used in the cases. Neither 0 nor a small negative number would do,
// because 0 is a real class and -2 is expected as a placeholder's id.
constexpr int32_t NoClass = std::numeric_limits<int32_t>::min();

TEST_F(StoredTypeConversionTest, ClassIdsBecomeRecordsNullOrPlaceholders)
{
    // The id is widened by the signedness of its stored type: 0xFFFE is -2 from an int16 but 65534
    // from a uint16. The null test looks at the stored width, so 0xFFFF means no class in 16 bits,
    // while 0x0000FFFF in 32 bits is the id 65535.
    const ClassReferenceCase cases[] = {
        {CommonString::Int16, 0xFFFF, NoClass, false},
        {CommonString::UInt16, 0xFFFF, NoClass, false},
        {CommonString::Int32, 0xFFFFFFFF, NoClass, false},
        {CommonString::UInt32, 0xFFFFFFFF, NoClass, false},
        {CommonString::Int16, Widget::PersistentId, Widget::PersistentId, false},
        {CommonString::UInt16, Gadget::PersistentId, Gadget::PersistentId, false},
        {CommonString::Int32, Widget::PersistentId, Widget::PersistentId, false},
        {CommonString::UInt32, Gadget::PersistentId, Gadget::PersistentId, false},
        {CommonString::Int32, 0, 0, false},  // NativeObject
        // Ids no class has; only the stored width's all-ones is "no class".
        {CommonString::Int16, 250, 250, true},
        {CommonString::Int16, 0xFFFE, -2, true},
        {CommonString::UInt16, 0xFFFE, 0xFFFE, true},
        {CommonString::Int32, 0x0000FFFF, 0xFFFF, true},
        {CommonString::UInt32, 0x7FFFFFFF, 0x7FFFFFFF, true},
    };
    for (const ClassReferenceCase& testCase : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(testCase.stored) + " value " + std::to_string(testCase.storedBits) +
                         (bigEndian ? " big-endian" : " little-endian"));
            const uint32_t storedWidth = WidthOf(testCase.stored);
            FakeStoredField field(FileBytes(testCase.storedBits, storedWidth, bigEndian), bigEndian);
            const TypeRecord* member = &AbstractPart::typeRecord;  // overwritten, also with null

            // The conversion gets the address of the pointer and replaces the pointer itself, not
            // the record it points to.
            ASSERT_TRUE(ReadConverted(testCase.stored, CommonString::ClassReference, field, &member));

            EXPECT_EQ(field.readWidths, std::vector<uint32_t>{storedWidth});
            if (testCase.expectedId == NoClass) {
                EXPECT_EQ(member, nullptr);
                // Null is the complete result here; the checks below would dereference it.
                continue;
            }
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->persistentId, testCase.expectedId);
            if (testCase.expectPlaceholder) {
                // Compares addresses: the member must hold the registry's own placeholder for this
                // id, not a lookalike record. The placeholder keeps the unknown id while its name
                // is the common placeholder name.
                EXPECT_EQ(member, TypeRegistry::GetPlaceholder(testCase.expectedId));
                EXPECT_STREQ(member->name, TypeRegistry::PlaceholderClassName);
            } else {
                EXPECT_EQ(member, TypeRegistry::FindByPersistentID(testCase.expectedId));
            }
        }
    }
}

}  // namespace
