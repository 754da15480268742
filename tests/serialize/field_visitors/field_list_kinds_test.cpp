// Kinds of the field-list protocol beyond the plain scalars, through the real visitors and
// contexts: an enumeration travels as its underlying integer, of any width and signedness.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

enum class Shade : int16_t { Dark = -2, Light = 7 };
enum class Level : uint32_t { Low = 1, High = 0x80000001u };

struct EnumRecord {
    Shade shade = Shade::Dark;
    Level level = Level::High;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Enum("shade", shade);
        visitor.Align();
        visitor.Enum("level", level);
    }
};

class FieldListKindsTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

}  // namespace

TEST_F(FieldListKindsTest, AnEnumerationTravelsAsItsUnderlyingInteger)
{
    EnumRecord source;
    StoredForm stored;
    StoreListedRecord(stored, source, "EnumRecord");

    // The field tree: the underlying integer's node at each member.
    const FieldTree& tree = stored.tree;
    ASSERT_EQ(tree.nodes.Size(), 3u);
    EXPECT_STREQ(tree.ResolveName(tree.nodes[1].typeName), CommonString::Int16);
    EXPECT_EQ(tree.nodes[1].byteSize, 2);
    EXPECT_STREQ(tree.ResolveName(tree.nodes[2].typeName), CommonString::UInt32);
    EXPECT_EQ(tree.nodes[2].byteSize, 4);

    // The stream: the integers in the data's byte order.
    const std::vector<uint8_t> native = {0xFE, 0xFF, 0, 0, 0x01, 0, 0, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.begin() + stored.size), native);
    const std::vector<uint8_t> swapped = {0xFF, 0xFE, 0, 0, 0x80, 0, 0, 0x01};
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "swapped" : "native");
        EnumRecord read{Shade::Light, Level::Low};
        BoundReader reader(bigEndian ? swapped : native);
        if (bigEndian) {
            FieldVisitors::StreamReadVisitor<StreamReadTransfer, FieldList::StreamByteOrder::Swapped> visitor{
                reader.transfer};
            visitor.Record(nullptr, read);
        } else {
            FieldVisitors::StreamReadVisitor<StreamReadTransfer, FieldList::StreamByteOrder::Native> visitor{
                reader.transfer};
            visitor.Record(nullptr, read);
        }
        EXPECT_EQ(reader.End(), 8u);
        EXPECT_EQ(read.shade, Shade::Dark);
        EXPECT_EQ(read.level, Level::High);
    }

    // By name: a stored field is taken; an absent one keeps its value.
    EnumRecord byName{Shade::Light, Level::Low};
    {
        BoundByName bound(stored);
        bound.transfer.FindField(CommonString::Root, "EnumRecord", nullptr, true);
        FieldVisitors::ByNameVisitor<TransferByName> visitor{bound.transfer};
        EXPECT_TRUE(visitor.Enum("shade", byName.shade));
        EXPECT_FALSE(visitor.Enum("absent", byName.level));
        bound.transfer.EndField();
    }
    EXPECT_EQ(byName.shade, Shade::Dark);
    EXPECT_EQ(byName.level, Level::Low);
}
