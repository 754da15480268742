// The render classes through the serialization library's real contexts, after the start-up
// registration of their class transfers: a stream write read back, and a by-name read of
// data whose world-space flag is stored under the field's older name.

#include "render/render_class_transfers.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/polyline_renderer_transfer.h"
#include "serialize/transfer_flags.h"
#include "serialize/transfer_rename.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/support/report_capture.h"

namespace {

const std::vector<Vector3f> Other = {{0, 0, 0}, {1, 1, 1}};

class RenderClassTransfersTest : public RenderTest {
protected:
    // Copying between objects leaves the owner reference out, so the objects keep their
    // entities.
    static constexpr uint32_t Flags = static_cast<uint32_t>(TransferFlags::CopyingBetweenObjects);

    // A stored polyline unlike the defaults in every field.
    PolylineRenderer* MakeStoredSource()
    {
        PolylineRenderer* source = MakePolyline({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        source->SetUseWorldSpace(false);
        source->SetEnabled(false);
        source->SetWidthMultiplier(3.5f);
        source->staticBatchFirstSubmesh = 4;
        source->staticBatchSubmeshCount = 2;
        return source;
    }

    static void ExpectStoredFields(const PolylineRenderer& read)
    {
        EXPECT_FALSE(read.GetUseWorldSpace());
        EXPECT_FALSE(read.GetEnabled());
        EXPECT_EQ(read.GetParameters().widthMultiplier, 3.5f);
        EXPECT_EQ(read.staticBatchFirstSubmesh, 4);
        EXPECT_EQ(read.staticBatchSubmeshCount, 2);
        ASSERT_EQ(read.GetPositionCount(), 3);
        EXPECT_EQ(read.GetPosition(0), Vector3f(1, 2, 3));
        EXPECT_EQ(read.GetPosition(2), Vector3f(7, 8, 9));
    }
};

TEST_F(RenderClassTransfersTest, AStreamWriteReadsBackIntoAnotherPolyline)
{
    PolylineRenderer* source = MakeStoredSource();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ReportCapture reports;
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, Flags));
    PolylineRenderer* read = MakePolyline({{0, 0, 0}});
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, Flags));
    EXPECT_EQ(reports.Count(), 0u);
    ExpectStoredFields(*read);
}

TEST_F(RenderClassTransfersTest, TheOlderWorldSpaceNameLoadsByName)
{
    StoredForm stored;
    StoreObject(stored, *MakeStoredSource(), Flags);
    const FieldTreeIterator flag = FieldTree::FindByPath(stored.tree.Root(), PolylineTransfer::UseWorldSpaceField);
    ASSERT_FALSE(flag.IsEnd());
    stored.tree.InternName(PolylineTransfer::OlderUseWorldSpaceField, flag.Node().fieldName);
    ASSERT_TRUE(TransferRename::Global()->IsFormerName("PolylineRenderer", PolylineTransfer::UseWorldSpaceField,
                                                        PolylineTransfer::OlderUseWorldSpaceField));

    ReportCapture reports;
    PolylineRenderer* read = MakePolyline(Other);
    ByteArrayReadProvider provider(stored.bytes);
    // The flag is the last byte read; its alignment padding is not.
    EXPECT_EQ(ReadObjectByName(*read, stored.tree, provider, 0, stored.size, Flags), stored.size - 3);
    EXPECT_EQ(reports.Count(), 0u);
    ExpectStoredFields(*read);

    // Without the registration the older name is an unknown field: the flag keeps its value.
    TransferRename::DestroyGlobal();
    PolylineRenderer* unrenamed = MakePolyline(Other);
    ByteArrayReadProvider again(stored.bytes);
    ReadObjectByName(*unrenamed, stored.tree, again, 0, stored.size, Flags);
    EXPECT_TRUE(unrenamed->GetUseWorldSpace());
    EXPECT_EQ(unrenamed->GetPositionCount(), 3);
}

}  // namespace
