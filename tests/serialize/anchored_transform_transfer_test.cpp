// AnchoredTransform's transfer routines through the real contexts: the five vectors after the
// Transform fields in both byte orders, the rectangle marked stale by every read, and the older
// name of the anchor offset.

#include "objects/transform/anchored_transform_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class AnchoredTransformSerializationTest : public WithClassTransfers<TransformTest> {
protected:
    void SetUp() override
    {
        WithClassTransfers::SetUp();
        // The by-name reads run with the stored type conversions in place. The table is static, so
        // TearDown empties it again before the base fixture goes down.
        StoredTypeConversions::RegisterAll();
        source = MakeComponent<AnchoredTransform>();
        source->Reset();
        source->serializedPosition = Vector3f(1.0f, 2.0f, 3.0f);
        // The ten components of the five vectors all differ, so a read that swaps two of them or
        // shifts by a float fails the comparison.
        source->lowerAnchor = Vector2f(0.1f, 0.2f);
        source->upperAnchor = Vector2f(0.3f, 0.4f);
        source->anchorOffset = Vector2f(-5.0f, 6.0f);
        source->extraSize = Vector2f(70.0f, 80.0f);
        source->pivotPoint = Vector2f(0.9f, 1.0f);
    }
    void TearDown() override
    {
        StoredTypeConversions::Clear();
        WithClassTransfers::TearDown();
    }

    AnchoredTransform* MakeStale()
    {
        AnchoredTransform* read = MakeComponent<AnchoredTransform>();
        read->Reset();
        // The flag starts at 0, so the 1 that ExpectVectors looks for can come only from the read
        // under test.
        read->rectDirty = 0;
        return read;
    }
    void ExpectVectors(const AnchoredTransform& read) const
    {
        // Exact equality is right here, since the floats are copied through the stored bytes
        // without arithmetic.
        EXPECT_EQ(read.lowerAnchor, source->lowerAnchor);
        EXPECT_EQ(read.upperAnchor, source->upperAnchor);
        EXPECT_EQ(read.anchorOffset, source->anchorOffset);
        EXPECT_EQ(read.extraSize, source->extraSize);
        EXPECT_EQ(read.pivotPoint, source->pivotPoint);
        EXPECT_EQ(read.serializedPosition, source->serializedPosition);
        EXPECT_EQ(read.rectDirty, 1);
    }

    AnchoredTransform* source = nullptr;
};

TEST_F(AnchoredTransformSerializationTest, TheFiveVectorsFollowTheTransformFieldsInBothByteOrders)
{
    // The stored form of a plain Transform gives the length of the shared front part, so the
    // anchored tail starts at plain.size.
    StoredForm plain;
    Transform* transform = MakeComponent<Transform>();
    StoreObject(plain, *transform);
    StoredForm stored;
    StoreObject(stored, *source);
    // Five vectors of two 4-byte floats add 5 * 8 = 40 bytes, with no padding between or after
    // them.
    ASSERT_EQ(stored.size, plain.size + 5 * 8u);
    // lowerAnchor.x opens the tail, pivotPoint.y closes it.
    float first = 0.0f;
    float last = 0.0f;
    std::memcpy(&first, stored.bytes.Data() + plain.size, 4);
    std::memcpy(&last, stored.bytes.Data() + stored.size - 4, 4);
    EXPECT_EQ(first, 0.1f);
    EXPECT_EQ(last, 1.0f);

    AnchoredTransform* read = MakeStale();
    {
        // The copy is cut to stored.size, so an end position equal to it shows that the read
        // consumed the whole object and nothing more.
        std::vector<uint8_t> bytes(stored.bytes.begin(), stored.bytes.begin() + stored.size);
        BoundReader reader(bytes, 0, read->GetMemoryLabel());
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), stored.size);
    }
    ExpectVectors(*read);

    std::vector<uint8_t> swapped(stored.bytes.begin(), stored.bytes.begin() + stored.size);
    // Reversing four bytes at a time turns the floats into the other byte order. This holds only
    // while the non-zero values are 4-byte words at offsets divisible by four; a string or a
    // 16-bit field would come out scrambled.
    for (size_t offset = 0; offset < swapped.size(); offset += 4)
        std::reverse(swapped.begin() + long(offset), swapped.begin() + long(offset) + 4);
    AnchoredTransform* readSwapped = MakeStale();
    BoundReader reader(swapped, 0, readSwapped->GetMemoryLabel());
    readSwapped->TransferReadSwapped(reader.transfer);
    EXPECT_FALSE(reader.transfer.reader.HasError());
    ExpectVectors(*readSwapped);
}

TEST_F(AnchoredTransformSerializationTest, ByNameEveryVectorComesBackAndTheRectangleIsStale)
{
    StoredForm stored;
    StoreObject(stored, *source);
    // This path resolves only if the tree records each component as a child of its vector, not the
    // vector as one opaque field.
    FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), "pivotPoint.y");
    ASSERT_FALSE(node.IsEnd());
    EXPECT_STREQ(FieldTree::FindByPath(stored.tree.Root(), "anchorOffset").TypeName(), "Vector2f");

    AnchoredTransform* read = MakeStale();
    ByteArrayReadProvider provider(stored.bytes);
    // Capturing starts after the object was stored, so the count covers the read by name alone.
    ReportCapture reports;
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    EXPECT_EQ(reports.Count(), 0u);
    ExpectVectors(*read);
}

// An anchored transform as an older version stored it: only the offset, under its older name.
struct OlderAnchoredTransform {
    Vector2f offset{12.0f, -13.0f};

    // The tree has to describe exactly what TransferWrite emits, x and then y, because the read by
    // name locates the bytes through it.
    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        VectorTransfer::RecordFieldTree(builder, AnchoredTransform::OlderAnchorOffsetField, "Vector2f", offset);
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        VectorTransfer::WriteFloat(writer, offset.x);
        VectorTransfer::WriteFloat(writer, offset.y);
    }
};

TEST_F(AnchoredTransformSerializationTest, TheOlderOffsetNameIsFoundOnceTheClassTransfersAreRegistered)
{
    OlderAnchoredTransform older;
    StoredForm stored;
    // The record is stored under the real class's type name, so the read takes it for an
    // AnchoredTransform.
    StoreRecord(stored, older, "AnchoredTransform");
    AnchoredTransform* read = MakeStale();
    // The value left by Reset is remembered, because the stored form has no field that could
    // supply it.
    const Vector2f extra = read->extraSize;
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    // The pair (12, -13) was stored under the older name only, so it arrives here only if the
    // rename registered with the class transfers is applied.
    EXPECT_EQ(read->anchorOffset, older.offset);
    EXPECT_EQ(read->extraSize, extra);  // absent: kept
    EXPECT_EQ(read->rectDirty, 1);
}

}  // namespace
