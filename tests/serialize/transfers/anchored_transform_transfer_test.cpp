// AnchoredTransform's stored fields through the real contexts: the five vectors after the
// Transform fields in both byte orders, the rectangle marked stale by every read (not by the
// remap), and the older name of the anchor offset.

#include "objects/transform/anchored_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "serialize/remap_transfer.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class AnchoredTransformSerializationTest : public WithClassTransfers<TransformTest> {
protected:
    void SetUp() override
    {
        WithClassTransfers::SetUp();
        StoredTypeConversions::RegisterAll();
        source = MakeComponent<AnchoredTransform>();
        source->Reset();
        source->serializedPosition = Vector3f(1.0f, 2.0f, 3.0f);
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
        read->rectDirty = 0;
        return read;
    }
    void ExpectVectors(const AnchoredTransform& read) const
    {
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
    StoredForm plain;
    Transform* transform = MakeComponent<Transform>();
    StoreObject(plain, *transform);
    StoredForm stored;
    StoreObject(stored, *source);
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
        std::vector<uint8_t> bytes(stored.bytes.begin(), stored.bytes.begin() + stored.size);
        BoundReader reader(bytes, 0, read->GetMemoryLabel());
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), stored.size);
    }
    ExpectVectors(*read);

    std::vector<uint8_t> swapped(stored.bytes.begin(), stored.bytes.begin() + stored.size);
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
    FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), "pivotPoint.y");
    ASSERT_FALSE(node.IsEnd());
    EXPECT_STREQ(FieldTree::FindByPath(stored.tree.Root(), "anchorOffset").TypeName(), "Vector2f");

    AnchoredTransform* read = MakeStale();
    ByteArrayReadProvider provider(stored.bytes);
    ReportCapture reports;
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    EXPECT_EQ(reports.Count(), 0u);
    ExpectVectors(*read);
}

TEST_F(AnchoredTransformSerializationTest, TheOlderOffsetNameIsFoundOnceTheClassTransfersAreRegistered)
{
    // An anchored transform as an older version stored it: only the offset, under its older
    // name.
    const Vector2f offset{12.0f, -13.0f};
    StoredFormWriter form("AnchoredTransform", 0, LabelTempThread);
    form.Begin(AnchoredTransform::OlderAnchorOffsetField, "Vector2f");
    form.Float("x", offset.x);
    form.Float("y", offset.y);
    form.End();
    form.Finish();
    AnchoredTransform* read = MakeStale();
    const Vector2f extra = read->extraSize;
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*read, form));
    EXPECT_EQ(read->anchorOffset, offset);
    EXPECT_EQ(read->extraSize, extra);  // absent: kept
    EXPECT_EQ(read->rectDirty, 1);
}

// The remap of the references is the Transform one, and it leaves the rectangle as it was.
TEST_F(AnchoredTransformSerializationTest, TheRemapVisitsTheTransformLinksAndLeavesTheRectangle)
{
    Transform* child = MakeComponent<Transform>();
    TransformTestAccess::Children(*source).PushBack(child);
    source->rectDirty = 0;
    struct Recorder : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
        {
            seen.push_back({instanceId, metaFlags});
            return instanceId;
        }
        std::vector<std::pair<int32_t, uint32_t>> seen;
    } recorder;
    RemapTransfer transfer(0, true);
    transfer.SetFunctor(&recorder);
    source->TransferRemap(transfer);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<int32_t, uint32_t>>{{0, 65}, {child->GetInstanceId(), 65}, {0, 1}}));
    EXPECT_EQ(source->GetChild(0), child);
    EXPECT_EQ(source->rectDirty, 0);
}

}  // namespace
