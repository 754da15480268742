// The vectors' transfers over the real contexts: the maths value node of their floats, the
// stream form in both byte orders, and reads by name that keep absent components and convert
// components stored with another type.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <string>
#include <vector>

#include "math/vector2.h"
#include "math/vector3.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using VectorTransferTest = RecordTransferTest;

// A record holding one vector of each kind, the second in a field with meta flags of its own.
struct Vectors {
    static constexpr const char* TypeName = "Vectors";
    Vector3f position;
    Vector2f offset;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("position", position);
        visitor.Record("offset", offset, 0x1);
    }
};

TEST_F(VectorTransferTest, FieldTreeMarksTheVectorNodeAndAddsFourByteFloatsInOrder)
{
    Vectors vectors;
    FieldTree tree(LabelTempThread);
    RecordTransfers::BuildTree(vectors, tree);
    // The vector's flag is inherited by its components; the enclosing field's flags stay.
    EXPECT_EQ(TransferTestSupport::TreeLines(tree), (std::vector<std::string>{
                                                        "root Vectors 20",
                                                        "root.position Vector3f 12 meta 0x200000",
                                                        "root.position.x float 4 meta 0x200000",
                                                        "root.position.y float 4 meta 0x200000",
                                                        "root.position.z float 4 meta 0x200000",
                                                        "root.offset Vector2f 8 meta 0x200001",
                                                        "root.offset.x float 4 meta 0x200001",
                                                        "root.offset.y float 4 meta 0x200001",
                                                    }));
    EXPECT_EQ(FieldTree::FindByPath(tree.Root(), "position.z").ByteOffset(), int32_t(offsetof(Vectors, position) + 8));
    EXPECT_EQ(FieldTree::FindByPath(tree.Root(), "offset.y").ByteOffset(), int32_t(offsetof(Vectors, offset) + 4));
}

TEST_F(VectorTransferTest, StreamWriteAndReadInBothByteOrders)
{
    const Vector3f written(1.0f, -2.5f, 1e-3f);
    const std::vector<uint8_t> bytes = RecordTransfers::Write(written);
    EXPECT_EQ(bytes, ByteImage()
                         .U32(std::bit_cast<uint32_t>(1.0f))
                         .U32(std::bit_cast<uint32_t>(-2.5f))
                         .U32(std::bit_cast<uint32_t>(1e-3f))
                         .bytes);
    Vector3f read;
    EXPECT_EQ(RecordTransfers::Read(read, bytes, false).end, 12u);
    EXPECT_EQ(read, written);

    // Big-endian 1.0, -2.0, 0.5: 3F 80 00 00, C0 00 00 00, 3F 00 00 00.
    const std::vector<uint8_t> bigEndian = ByteImage(true).U32(0x3F800000u).U32(0xC0000000u).U32(0x3F000000u).bytes;
    Vector3f fromBigEndian;
    EXPECT_EQ(RecordTransfers::Read(fromBigEndian, bigEndian, true).end, 12u);
    EXPECT_EQ(fromBigEndian, Vector3f(1.0f, -2.0f, 0.5f));
    Vector2f pair;
    EXPECT_EQ(RecordTransfers::Read(pair, bigEndian, true).end, 8u);
    EXPECT_EQ(pair, Vector2f(1.0f, -2.0f));
}

TEST_F(VectorTransferTest, ByNameKeepsMissingComponentsAndConvertsOtherTypes)
{
    // z and x stored, out of order; y absent.
    StoredFormWriter partial(Vector3f::TypeName, 1, LabelTempThread);
    partial.Float("z", 3.0f);
    partial.Float("x", 1.0f);
    partial.Finish();
    Vector3f kept(-1.0f, 7.0f, -1.0f);
    EXPECT_FALSE(RecordTransfers::ReadByName(kept, partial));
    EXPECT_EQ(kept, Vector3f(1.0f, 7.0f, 3.0f));

    // y stored as a double goes through its conversion; x absent keeps its value.
    StoredFormWriter retyped(Vector2f::TypeName, 1, LabelTempThread);
    const double y = 0.25;
    retyped.Scalar("y", CommonString::Double, &y, 8);
    retyped.Finish();
    Vector2f converted(5.0f, 6.0f);
    EXPECT_FALSE(RecordTransfers::ReadByName(converted, retyped));
    EXPECT_EQ(converted, Vector2f(5.0f, 0.25f));

    // In a record: a renamed component is absent, the rest of both vectors are found.
    Vectors written{Vector3f(1.0f, 2.0f, 3.0f), Vector2f(4.0f, 5.0f)};
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    stored.Rename("position.y", "y_old");
    Vectors read{Vector3f(-1.0f, -1.0f, -1.0f), Vector2f()};
    EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
    EXPECT_EQ(read.position, Vector3f(1.0f, -1.0f, 3.0f));
    EXPECT_EQ(read.offset, Vector2f(4.0f, 5.0f));

    // The same from the big-endian image of the data.
    Vectors swapped{Vector3f(-1.0f, -1.0f, -1.0f), Vector2f()};
    EXPECT_FALSE(RecordTransfers::ReadByName(swapped, stored.tree, stored.BigEndian(), true));
    EXPECT_EQ(swapped.position, Vector3f(1.0f, -1.0f, 3.0f));
    EXPECT_EQ(swapped.offset, Vector2f(4.0f, 5.0f));
}

}  // namespace
