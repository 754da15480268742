// The vector transfer routines against minimal stand-ins of the transfer contexts: only
// the calls math/vector_transfer.h lists, recorded so the field order and widths show.

#include "math/vector2.h"
#include "math/vector3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FakeNode {
    std::string name;
    std::string type;
    uint32_t metaFlags = 0;
    int32_t byteSize = 0;
};

// Nodes keep the order of the BeginField calls, which is what the order check reads. The open
// fields are a stack of indices, not pointers, because nodes may move its elements when it grows.
// SetByteSize and EndField act on the innermost open field, so one must be open.
struct FakeFieldTreeBuilder {
    struct Iterator {
        FakeFieldTreeBuilder* builder;
        FakeNode& Node() { return builder->nodes[builder->open.back()]; }
    };
    std::vector<FakeNode> nodes;
    std::vector<size_t> open;
    // Holds the address of this builder, so a copied builder would have an iterator that still
    // changes the first one. The tests build each in place and do not copy it.
    Iterator current{this};

    void BeginField(const char* name, const char* type, const void*, uint32_t metaFlags)
    {
        nodes.push_back({name, type, metaFlags, 0});
        open.push_back(nodes.size() - 1);
    }
    void SetByteSize(int32_t size) { nodes[open.back()].byteSize = size; }
    void EndField() { open.pop_back(); }
};

// Writes append at the end and reads move a separate cursor, so a test can write and then read
// from the start without rewinding. Values are kept in the byte order of the host. Read32 expects
// four bytes to be left at the cursor.
struct FakeStream {
    std::vector<uint8_t> bytes;
    size_t cursor = 0;

    void Read32(uint32_t& out)
    {
        std::memcpy(&out, bytes.data() + cursor, 4);
        cursor += 4;
    }
    void Write32(uint32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    }
};

// Stored fields by name: a float value, a value of another type (converted through the
// handed-back conversion), or absent.
struct FakeByName {
    using ConversionFunction = void (*)(void* member, FakeByName& transfer);
    struct Stored {
        std::string name;
        bool isFloat;
        float value;
    };
    std::vector<Stored> stored;
    const Stored* open = nullptr;
    int openCount = 0;

    // The factor of 10 marks the path taken: a stored 0.25 arrives as 2.5 through this conversion
    // and would arrive as 0.25 through ReadF32. It reads the field that FindField has just opened,
    // so it must run before EndField.
    static void ConvertFromDouble(void* member, FakeByName& transfer)
    {
        *static_cast<float*>(member) = transfer.open->value * 10.0f;
    }

    // Answers 2 for a stored float, -1 when the caller must run the handed-back conversion, and 0
    // for an absent name. The first two leave the field open and must be matched by EndField; 0
    // opens nothing, so no EndField belongs to it.
    int FindField(const char* name, const char* type, ConversionFunction* conversion, bool)
    {
        EXPECT_STREQ(type, VectorTransfer::FloatTypeName);
        for (const Stored& field : stored) {
            if (field.name != name)
                continue;
            open = &field;
            ++openCount;
            if (field.isFloat)
                return 2;
            *conversion = &ConvertFromDouble;
            return -1;
        }
        return 0;
    }
    void ReadF32(float& out) { out = open->value; }
    void EndField()
    {
        open = nullptr;
        --openCount;
    }
};

}  // namespace

TEST(VectorTransfer, FieldTreeMarksTheVectorNodeAndAddsFourByteFloatsInOrder)
{
    FakeFieldTreeBuilder builder;
    Vector3f v;
    // The test opens the vector's own field, because TransferFieldTree marks the field that is
    // already open and adds the components beneath it. That makes four nodes: the vector and x, y,
    // z.
    builder.BeginField("position", "Vector3f", &v, 0);
    v.TransferFieldTree(builder);
    builder.EndField();

    ASSERT_EQ(builder.nodes.size(), 4u);
    EXPECT_EQ(builder.nodes[0].metaFlags, VectorTransfer::MathsValueMetaFlag);
    const char* names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(builder.nodes[i + 1].name, names[i]);
        EXPECT_EQ(builder.nodes[i + 1].type, VectorTransfer::FloatTypeName);
        EXPECT_EQ(builder.nodes[i + 1].byteSize, 4);
    }
    EXPECT_TRUE(builder.open.empty());

    FakeFieldTreeBuilder builder2;
    Vector2f v2;
    // Starts with flag 0x1 set to show that the mark is added to the flags already there and does
    // not replace them.
    builder2.BeginField("offset", "Vector2f", &v2, 0x1);
    v2.TransferFieldTree(builder2);
    ASSERT_EQ(builder2.nodes.size(), 3u);
    EXPECT_EQ(builder2.nodes[0].metaFlags, 0x1u | VectorTransfer::MathsValueMetaFlag);
}

TEST(VectorTransfer, StreamWriteAndReadInBothByteOrders)
{
    FakeStream stream;
    // 1e-3 has no exact binary form, yet it must come back equal, since the stream carries the
    // bits of the float.
    const Vector3f written(1.0f, -2.5f, 1e-3f);
    written.Write(stream);
    ASSERT_EQ(stream.bytes.size(), 12u);
    Vector3f read;
    read.Read(stream);
    EXPECT_EQ(read, written);

    // Big-endian 1.0, -2.0: 3F 80 00 00, C0 00 00 00.
    FakeStream swapped;
    // The last four bytes, 3F 00 00 00, are 0.5.
    swapped.bytes = {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00};
    Vector3f fromBigEndian;
    fromBigEndian.ReadSwapped(swapped);
    EXPECT_EQ(fromBigEndian, Vector3f(1.0f, -2.0f, 0.5f));
    // The same bytes are read again from the start. A Vector2f takes two floats, so the cursor
    // must stop at 8 of the 12 bytes.
    swapped.cursor = 0;
    Vector2f pair;
    pair.ReadSwapped(swapped);
    EXPECT_EQ(pair, Vector2f(1.0f, -2.0f));
    EXPECT_EQ(swapped.cursor, 8u);
}

TEST(VectorTransfer, ByNameKeepsMissingComponentsAndConvertsOtherTypes)
{
    FakeByName transfer;
    // The fields are stored out of order and y is absent, so x and z must be found by name and y
    // must keep the 7 it had.
    transfer.stored = {{"z", true, 3.0f}, {"x", true, 1.0f}};
    Vector3f v(-1.0f, 7.0f, -1.0f);
    v.TransferByName(transfer);
    EXPECT_EQ(v, Vector3f(1.0f, 7.0f, 3.0f));
    EXPECT_EQ(transfer.openCount, 0);

    // y has another stored type and goes through the conversion, 0.25 * 10 = 2.5, while the absent
    // x stays 5.
    transfer.stored = {{"y", false, 0.25f}};
    Vector2f v2(5.0f, 6.0f);
    v2.TransferByName(transfer);
    EXPECT_EQ(v2, Vector2f(5.0f, 2.5f));
    EXPECT_EQ(transfer.openCount, 0);
}
