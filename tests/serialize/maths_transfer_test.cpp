// The maths value transfers (vectors, keyframe curves, gradients) through the real contexts:
// the swapped stream read, and reads by name from data the stream write made, with a field
// missing, renamed or retyped in the stored tree.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "math/curves/animation_curve.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/curves/gradient.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "serialize/stored_type_conversion.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/field_tree_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The fixture registers the stored type conversions for each test and clears them afterwards. The
// calls are static, so the registrations would otherwise outlive the test.
class MathsTransferTest : public FieldTreeTest {
protected:
    void SetUp() override
    {
        FieldTreeTest::SetUp();
        StoredTypeConversions::RegisterAll();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup: the conversions go first, then the base.
        StoredTypeConversions::Clear();
        FieldTreeTest::TearDown();
    }
};

// Renames a field in the stored tree only. The bytes stay as written, so the data looks as if it
// came from a layout with another field name.
void RenameStored(StoredForm& stored, const char* path, const char* name)
{
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
    // The node may be used only if the path was found. On failure this leaves the helper, not the
    // calling test.
    ASSERT_FALSE(node.IsEnd()) << path;
    stored.tree.InternName(name, node.Node().fieldName);
}

// A record holding one vector of each kind.
struct Vectors {
    // The three methods below must list the fields in the same order and with matching types,
    // because the stored tree describes the bytes that the write produces.
    Vector3f position;
    Vector2f offset;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        VectorTransfer::RecordFieldTree(builder, "position", "Vector3f", position);
        VectorTransfer::RecordFieldTree(builder, "offset", "Vector2f", offset);
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        // The position writes itself and the offset goes out as two floats, x before y, which
        // makes 12 + 8 = 20 bytes.
        position.Write(writer);
        VectorTransfer::WriteFloat(writer, offset.x);
        VectorTransfer::WriteFloat(writer, offset.y);
    }
    template <class ByName>
    void TransferByName(ByName& context)
    {
        VectorTransfer::RecordByName(context, "position", "Vector3f", position);
        VectorTransfer::RecordByName(context, "offset", "Vector2f", offset);
    }
};

TEST_F(MathsTransferTest, AVectorReadsSwappedDataAndByNameKeepsAMissingComponent)
{
    // The words are the bit patterns of 1.0, -2.0 and 0.5, stored in swapped byte order. Three
    // floats of 4 bytes explain the end at 12.
    BoundReader reader(ByteImage(true).U32(0x3F800000u).U32(0xC0000000u).U32(0x3F000000u).bytes);
    Vector3f swapped;
    swapped.ReadSwapped(reader.transfer);
    EXPECT_EQ(swapped, Vector3f(1.0f, -2.0f, 0.5f));
    EXPECT_EQ(reader.End(), 12u);

    Vectors written{Vector3f(1.0f, 2.0f, 3.0f), Vector2f(4.0f, 5.0f)};
    StoredForm stored;
    StoreRecord(stored, written, "Vectors");
    RenameStored(stored, "position.y", "y_old");
    // The target starts at -1 so that a kept component can be told from a read one. The stored y
    // of 2 is now named y_old and is ignored, while z still arrives as 3, so the unknown field is
    // stepped over correctly.
    Vectors read{Vector3f(-1.0f, -1.0f, -1.0f), Vector2f()};
    BoundByName context(stored);
    context.Read(read, "Vectors");
    EXPECT_EQ(read.position, Vector3f(1.0f, -1.0f, 3.0f));
    EXPECT_EQ(read.offset, Vector2f(4.0f, 5.0f));
}

// Every key has its own time, value and slopes, so mixed-up fields or keys would show.
AnimationCurve SampleCurve()
{
    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.keys.PushBack(Keyframe(2.0f, -3.0f, 1.5f, 4.0f));
    curve.keys.PushBack(Keyframe(5.0f, 7.0f, 0.0f, 0.25f));
    curve.postWrapMode = 2;
    curve.auxMode = 12;
    return curve;
}

TEST_F(MathsTransferTest, CurvesReadByNameKeyByKey)
{
    AnimationCurve written = SampleCurve();
    StoredForm stored;
    StoreRecord(stored, written, "AnimationCurve");
    // The keys are fixed-size elements, stored at 16 bytes each.
    EXPECT_EQ(FieldTree::FindByPath(stored.tree.Root(), "keys.array.data").Node().byteSize, 16);

    // The order of the passes matters, because the rename changes the stored tree for good. The
    // intact layout has to be read first.
    for (const bool renamed : {false, true}) {
        if (renamed)
            RenameStored(stored, "keys.array.data.inSlope", "inTangent");
        // A new curve for each pass keeps slopes of the first read from hiding the missing field
        // in the second.
        AnimationCurve read;
        BoundByName context(stored);
        context.Read(read, "AnimationCurve");
        ASSERT_EQ(read.keys.Size(), 3u);
        for (uint32_t index = 0; index < 3; ++index) {
            EXPECT_EQ(read.keys[index].time, written.keys[index].time);
            EXPECT_EQ(read.keys[index].value, written.keys[index].value);
            // A key field the stored data lacks keeps what the resize left.
            EXPECT_EQ(read.keys[index].inSlope, renamed ? 0.0f : written.keys[index].inSlope);
            EXPECT_EQ(read.keys[index].outSlope, written.keys[index].outSlope);
        }
        // These fields stand outside the key array and must still arrive in both passes.
        EXPECT_EQ(read.postWrapMode, 2);
        EXPECT_EQ(read.auxMode, 12);
    }

    AnimationCurveQuaternion rotations;
    KeyframeQuaternion key;
    key.time = 1.0f;
    // A unit quaternion, since 0.36 + 0.64 = 1. Its components are compared exactly after the
    // read.
    key.value = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
    rotations.keys.PushBack(key);
    StoredForm quaternions;
    StoreRecord(quaternions, rotations, "AnimationCurveQuaternion");
    AnimationCurveQuaternion readRotations;
    BoundByName context(quaternions);
    context.Read(readRotations, "AnimationCurveQuaternion");
    ASSERT_EQ(readRotations.keys.Size(), 1u);
    EXPECT_EQ(readRotations.keys[0].value, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
}

TEST_F(MathsTransferTest, AGradientReadsByNameAndConvertsARetypedCount)
{
    Gradient written;
    written.key[1] = ColorRGBA32(10, 20, 30, 40);
    written.colorTime[1] = 0xFFFF;
    written.alphaTime[0] = 1234;
    written.mode = 1;
    written.colorKeyCount = 3;
    StoredForm stored;
    StoreRecord(stored, written, "Gradient");
    const FieldTreeIterator count = FieldTree::FindByPath(stored.tree.Root(), "colorKeyCount");
    ASSERT_FALSE(count.IsEnd());
    // Only the type name changes, the stored bytes do not. The count of 3 must therefore arrive
    // through a conversion registered in SetUp.
    stored.tree.InternName(CommonString::Int8, count.Node().typeName);

    Gradient read;
    BoundByName context(stored);
    context.Read(read, "Gradient");
    EXPECT_EQ(read.key[1], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read.colorTime[1], 0xFFFF);
    EXPECT_EQ(read.alphaTime[0], 1234);
    EXPECT_EQ(read.mode, 1);
    EXPECT_EQ(read.colorKeyCount, 3);
    // The test never sets this count, so it is compared with the source gradient instead of a
    // fixed number.
    EXPECT_EQ(read.alphaKeyCount, written.alphaKeyCount);
}

}  // namespace
