// The render classes through the real contexts, after the start-up registration of their
// class transfers: the renderer fields and the polyline's points, parameters and world-space
// flag in the stream (read back, a stored count that cannot fit), the field tree, a by-name
// read of data whose world-space flag is stored under the field's older name, and the rule
// that no read or remap writes a block a build job holds.

#include <gtest/gtest.h>

#include <vector>

#include "render/polyline_renderer.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/remap_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"
#include "serialize/transfer_rename.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

const std::vector<Vector3f> Line = {{0, 0, -5}, {2, 0, -5}, {2, 2, -5}};
const std::vector<Vector3f> Other = {{0, 0, 0}, {1, 1, 1}};

// Copying between objects leaves the owner reference out, so the objects keep their entities.
constexpr uint32_t CopyFlags = static_cast<uint32_t>(TransferFlags::CopyingBetweenObjects);

// The render fixture: the engine started up to its message matrix with the render classes,
// their transfers and the renderer scene.
class PolylineRendererTransferTest : public RenderTest {
protected:
    // A stored polyline unlike the defaults in every field.
    static PolylineRenderer* MakeStoredSource()
    {
        PolylineRenderer* source = MakePolyline({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        source->SetUseWorldSpace(false);
        source->SetEnabled(false);
        source->SetWidthMultiplier(3.5f);
        source->SetStaticBatchRange(4, 2);
        return source;
    }

    static void ExpectStoredFields(const PolylineRenderer& read)
    {
        EXPECT_FALSE(read.GetUseWorldSpace());
        EXPECT_FALSE(read.GetEnabled());
        EXPECT_EQ(read.GetParameters().widthMultiplier, 3.5f);
        EXPECT_EQ(read.GetStaticBatchFirstSubmesh(), 4);
        EXPECT_EQ(read.GetStaticBatchSubmeshCount(), 2);
        ASSERT_EQ(read.GetPositionCount(), 3);
        EXPECT_EQ(read.GetPosition(0), Vector3f(1, 2, 3));
        EXPECT_EQ(read.GetPosition(2), Vector3f(7, 8, 9));
    }

    static std::vector<uint8_t> Written(PolylineRenderer& renderer, uint32_t flags)
    {
        BoundWriter writer(flags);
        renderer.TransferWrite(writer.transfer);
        return writer.Complete();
    }

};

TEST_F(PolylineRendererTransferTest, StreamRoundTripKeepsPointsParametersAndFlag)
{
    PolylineRenderer* written = MakePolyline(Line);
    written->SetUseWorldSpace(false);
    written->EditParameters().numCapVertices = 5;
    written->SetStaticBatchRange(7, 0);
    const std::vector<uint8_t> bytes = Written(*written, CopyFlags);
    PolylineRenderer* read = Produce<PolylineRenderer>();
    BoundReader reader(bytes, CopyFlags, LabelCoreRecords);
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), bytes.size());
    ASSERT_EQ(read->GetPositionCount(), 3);
    EXPECT_EQ(read->GetPosition(2), Line[2]);
    EXPECT_FALSE(read->GetUseWorldSpace());
    EXPECT_EQ(read->GetParameters().numCapVertices, 5);
    EXPECT_EQ(read->GetStaticBatchFirstSubmesh(), 7);
}

TEST_F(PolylineRendererTransferTest, AStreamWriteReadsBackIntoAnotherPolyline)
{
    PolylineRenderer* source = MakeStoredSource();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ReportCapture reports;
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, CopyFlags));
    PolylineRenderer* read = MakePolyline({{0, 0, 0}});
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, CopyFlags));
    EXPECT_EQ(reports.Count(), 0u);
    ExpectStoredFields(*read);
}

TEST_F(PolylineRendererTransferTest, FieldTreeListsTheFieldsAfterTheRendererBase)
{
    PolylineRenderer* renderer = MakePolyline(Line);
    FieldTree tree(Label75);
    FieldTree::BuildForObject(*renderer, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(FieldTree::FindByPath(root, "enabled").Node().byteSize, 1);
    EXPECT_EQ(FieldTree::FindByPath(root, "staticBatchInfo.subMeshCount").Node().byteSize, 2);
    const FieldTreeIterator point = FieldTree::FindByPath(root, "positions.array.data");
    ASSERT_FALSE(point.IsEnd());
    EXPECT_STREQ(point.TypeName(), "Vector3f");
    EXPECT_EQ(point.Node().metaFlags & 0x200000u, 0x200000u);
    EXPECT_EQ(point.Node().byteSize, 12);
    const FieldTreeIterator parameters = FieldTree::FindByPath(root, "parameters");
    EXPECT_EQ(parameters.Node().version, LineParameters::Version);
    EXPECT_FALSE(FieldTree::FindByPath(root, "parameters.widthCurve.keys.array.data").IsEnd());
    EXPECT_STREQ(FieldTree::FindByPath(root, "parameters.colorGradient").TypeName(), "Gradient");
    const FieldTreeIterator flag = FieldTree::FindByPath(root, "useWorldSpace");
    EXPECT_EQ(flag.Node().byteSize, 1);
    EXPECT_EQ(flag, root.FirstChild().LastSibling());
}

TEST_F(PolylineRendererTransferTest, AStoredCountBeyondTheDataFailsTheRead)
{
    PolylineRenderer* written = MakePolyline(Line);
    std::vector<uint8_t> bytes = Written(*written, CopyFlags);
    // The point count follows the renderer fields (96 bytes without the owner and with no
    // materials): make it huge.
    ASSERT_EQ(written->GetMaterialCount(), 0u);
    bytes[96] = 0xFF;
    bytes[97] = 0xFF;
    bytes[98] = 0xFF;
    bytes[99] = 0x0F;
    PolylineRenderer* read = MakePolyline({{1, 1, 1}, {2, 2, 2}});
    ReportCapture capture;
    BoundReader reader(bytes, CopyFlags, LabelCoreRecords);
    read->TransferRead(reader.transfer);
    EXPECT_TRUE(reader.transfer.Failed());
    EXPECT_EQ(capture.CountContaining({"points of a polyline"}), 1u);
    ASSERT_EQ(read->GetPositionCount(), 2);
    EXPECT_EQ(read->GetPosition(1), Vector3f(2, 2, 2));
}

TEST_F(PolylineRendererTransferTest, TheOlderWorldSpaceNameLoadsByName)
{
    StoredForm stored;
    StoreObject(stored, *MakeStoredSource(), CopyFlags);
    const FieldTreeIterator flag = FieldTree::FindByPath(stored.tree.Root(), PolylineRenderer::UseWorldSpaceFieldName);
    ASSERT_FALSE(flag.IsEnd());
    stored.tree.InternName(PolylineRenderer::OlderUseWorldSpaceFieldName, flag.Node().fieldName);
    ASSERT_TRUE(TransferRename::Global()->IsFormerName("PolylineRenderer", PolylineRenderer::UseWorldSpaceFieldName,
                                                        PolylineRenderer::OlderUseWorldSpaceFieldName));

    ReportCapture reports;
    PolylineRenderer* read = MakePolyline(Other);
    ByteArrayReadProvider provider(stored.bytes);
    // The flag is the last byte read; its alignment padding is not.
    EXPECT_EQ(ReadObjectByName(*read, stored.tree, provider, 0, stored.size, CopyFlags), stored.size - 3);
    EXPECT_EQ(reports.Count(), 0u);
    ExpectStoredFields(*read);

    // Without the registration the older name is an unknown field: the flag keeps its value.
    TransferRename::DestroyGlobal();
    PolylineRenderer* unrenamed = MakePolyline(Other);
    ByteArrayReadProvider again(stored.bytes);
    ReadObjectByName(*unrenamed, stored.tree, again, 0, stored.size, CopyFlags);
    EXPECT_TRUE(unrenamed->GetUseWorldSpace());
    EXPECT_EQ(unrenamed->GetPositionCount(), 3);
}

// A build job holds its own reference to both blocks while it reads them: every read gives the
// renderer blocks of its own first, and the remap, which writes only references, leaves the
// shared blocks alone.
TEST_F(PolylineRendererTransferTest, NoReadOrRemapWritesABlockABuildHolds)
{
    PolylineRenderer* source = MakeStoredSource();
    const std::vector<uint8_t> bytes = Written(*source, CopyFlags);
    StoredForm stored;
    StoreObject(stored, *source, CopyFlags);

    for (const int pass : {0, 1, 2}) {
        SCOPED_TRACE(pass == 0 ? "stream read" : pass == 1 ? "read by name" : "remap");
        PolylineRenderer* renderer = MakePolyline(Other);
        // A curve of two keys, whose evaluation fills its cache.
        renderer->EditParameters().widthCurve.AddKey(Keyframe(1.0f, 2.0f));
        LinePositions* heldPoints = renderer->positions;
        LineParameters* heldParameters = renderer->parameters;
        heldPoints->Retain();
        heldParameters->Retain();
        heldParameters->widthCurve.Evaluate(0.5f);
        ASSERT_TRUE(heldParameters->widthCurve.evalCache.Contains(0.5f));

        if (pass == 0) {
            BoundReader reader(bytes, CopyFlags, LabelCoreRecords);
            renderer->TransferRead(reader.transfer);
        } else if (pass == 1) {
            ByteArrayReadProvider provider(stored.bytes);
            ReadObjectByName(*renderer, stored.tree, provider, 0, stored.size, CopyFlags);
        } else {
            RemapTransfer remap(0, true);
            renderer->TransferRemap(remap);
        }
        if (pass < 2) {
            EXPECT_NE(renderer->positions, heldPoints);
            EXPECT_NE(renderer->parameters, heldParameters);
            ExpectStoredFields(*renderer);
        } else {
            EXPECT_EQ(renderer->parameters, heldParameters);
        }
        EXPECT_EQ(heldPoints->points.Size(), Other.size());
        EXPECT_EQ(heldParameters->widthMultiplier, 1.0f);
        EXPECT_TRUE(heldParameters->widthCurve.evalCache.Contains(0.5f));
        ReleaseLineBlock(heldPoints);
        ReleaseLineBlock(heldParameters);
    }
}

}  // namespace
