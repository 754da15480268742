// The renderer base's stored form through the real contexts, on a polyline renderer: the
// field tree of the base's fields, the option bytes merged into their own flag bits only, the
// flags that are never stored, the empty material list, the materials read back in either
// byte order, and a by-name read of data stored without the probe references.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/polyline_renderer.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_flags.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// Copying between objects leaves the owner reference out, so the stream starts with the
// renderer's own fields.
constexpr uint32_t CopyFlags = static_cast<uint32_t>(TransferFlags::CopyingBetweenObjects);
// Stream offsets of the copy form.
constexpr size_t CastShadowsOffset = 1;
// The enabled byte is at 0 and castShadows at 1. This holds for the copy form only, since an owner
// reference in front would move every offset here.
constexpr size_t ReceiveShadowsOffset = 2;
// Six option bytes end at 6 and align to 8, two 2-byte lightmap indices end at 12, and two 16-byte
// scale-offsets end at 44.
constexpr size_t MaterialCountOffset = 44;
// The 4-byte material count is followed directly by the batch info while the list is empty. Each
// material would push this offset further back.
constexpr size_t StaticBatchInfoOffset = 48;  // with no materials

using RendererTransferTest = RenderTest;

// Runs the object's own write entry point, so the polyline's fields follow the base fields in the
// returned bytes.
std::vector<uint8_t> Written(Renderer& renderer, uint32_t flags = CopyFlags)
{
    BoundWriter writer(flags);
    renderer.TransferWrite(writer.transfer);
    return writer.Complete();
}

// The stream a machine of the other byte order writes.
std::vector<uint8_t> WrittenSwapped(Renderer& renderer)
{
    // The tree is built with the same flags as the stream, because the swap finds each value's
    // place and width from the tree. A tree that also listed the owner reference would have it
    // swap the wrong bytes.
    FieldTree tree(Label75);
    FieldTree::BuildForObject(renderer, tree, CopyFlags);
    return StoredFormWalk::Swapped(tree, Written(renderer));
}

// Lets one loop body test both byte orders. The same flag must then go to ReadInto, which picks
// its entry point by it.
std::vector<uint8_t> WrittenIn(Renderer& renderer, bool swapped)
{
    return swapped ? WrittenSwapped(renderer) : Written(renderer);
}

// The reader gets the flags the bytes were written with, or it would look for an owner reference
// that the copy form leaves out. The bytes must be in the order that swapped names.
void ReadInto(Renderer& renderer, const std::vector<uint8_t>& bytes, bool swapped = false)
{
    BoundReader reader(bytes, CopyFlags, LabelCoreRecords);
    if (swapped)
        renderer.TransferReadSwapped(reader.transfer);
    else
        renderer.TransferRead(reader.transfer);
    // This is a non-fatal check: a failed read is reported and the calling test still goes on to
    // its own comparisons.
    EXPECT_FALSE(reader.transfer.reader.HasError());
}

TEST_F(RendererTransferTest, TheFieldTreeListsTheSeventeenBaseFields)
{
    // One row per expected node, in stored order. A byteSize of -1 marks a size that depends on
    // the content, as for the materials. Flag values combine: 0xA00001 is the 0x800001 of the
    // lightmap indices plus the maths node bit 0x200000.
    struct Expected {
        const char* name;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    // 0x4000: the stream aligns after the field; 0x200000: a maths value node.
    const Expected fields[] = {
        {"enabled", 1, 0x1},
        {"castShadows", 1, 0x0},
        {"receiveShadows", 1, 0x100},
        {"motionVectors", 1, 0x0},
        {"lightProbeUsage", 1, 0x0},
        {"reflectionProbeUsage", 1, 0x4000},
        {"lightmapIndex", 2, 0x800001},
        {"realtimeLightmapIndex", 2, 0x800001},
        {"lightmapScaleOffset", 16, 0xA00001},
        {"realtimeLightmapScaleOffset", 16, 0xA00001},
        {"materials", -1, 0x0},
        {"staticBatchInfo", 4, 0x1},
        {"staticBatchRoot", 12, 0x1},
        {"probeAnchor", 12, 0x0},
        {"lightProbeVolumeOverride", 12, 0x4000},
        {"sortingLayerID", 4, 0x1},
        {"sortingOrder", 2, 0x4001},
    };
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    FieldTree tree(Label75);
    FieldTree::BuildForObject(*renderer, tree, CopyFlags);
    // Stepping from sibling to sibling checks the order of the fields as well as their content. A
    // field added, dropped or moved in the base makes the first name after it differ.
    FieldTreeIterator field = tree.Root().FirstChild();
    for (const Expected& expected : fields) {
        // This has to stop the test, since the lines after it use the node and an end iterator has
        // none.
        ASSERT_FALSE(field.IsEnd()) << expected.name;
        EXPECT_STREQ(field.FieldName(), expected.name);
        EXPECT_EQ(field.Node().byteSize, expected.byteSize) << expected.name;
        EXPECT_EQ(field.Node().metaFlags, expected.metaFlags) << expected.name;
        field = field.NextSibling();
    }
    // The node after the seventeenth must be the polyline's first field, which shows that the base
    // adds nothing beyond the table.
    ASSERT_FALSE(field.IsEnd());
    EXPECT_STREQ(field.FieldName(), PolylineRenderer::PositionsFieldName) << "the polyline's own fields follow";

    const FieldTreeIterator root = tree.Root();
    // The two halves account for the 4 bytes listed for staticBatchInfo.
    for (const char* child : {"staticBatchInfo.firstSubMesh", "staticBatchInfo.subMeshCount"})
        EXPECT_EQ(FieldTree::FindByPath(root, child).Node().byteSize, 2) << child;
    const FieldTreeIterator element = FieldTree::FindByPath(root, "materials.array.data");
    ASSERT_FALSE(element.IsEnd());
    EXPECT_FALSE(element.FirstChild().IsEnd()) << "a reference element has the reference's children";
}

TEST_F(RendererTransferTest, OptionBytesLoadIntoTheirOwnBitsOnly)
{
    PolylineRenderer* source = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    std::vector<uint8_t> bytes = Written(*source);
    // 5 is binary 101 and must load as mode 1: the bit above the field is dropped instead of
    // landing in a neighbour's flag. 2 is binary 10 with its lowest bit clear, so receiveShadows
    // must load as false although the byte is not zero.
    bytes[CastShadowsOffset] = 5;
    bytes[ReceiveShadowsOffset] = 2;
    PolylineRenderer* read = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // Set beforehand, so that the false expected below can only come from the read.
    read->SetReceiveShadows(true);
    ReadInto(*read, bytes);
    EXPECT_EQ(read->GetShadowCastingMode(), 1u);
    EXPECT_FALSE(read->GetReceiveShadows());
    // The kind shares the flags word with the options and must come through the read unchanged.
    EXPECT_EQ(read->GetNode().GetKind(), uint32_t(PolylineRenderer::RendererKind));
}

TEST_F(RendererTransferTest, FlagsThatAreNotStoredSurviveAWriteAndARead)
{
    // The kind, deforming, visible and external-probe bits, and every option set apart.
    const uint32_t unstored = RendererFlags::KindMask | RendererFlags::DeformingBit | RendererFlags::VisibleBit |
                              RendererFlags::ExternalProbeDataBit;
    PolylineRenderer* source = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    source->SetShadowCastingMode(3);
    source->SetReceiveShadows(false);
    source->SetMotionVectorMode(2);
    source->SetLightProbeMode(2);
    source->SetReflectionProbeMode(3);
    // The source carries one unstored bit and the reader two others. If any of them travelled
    // through the stream, or the read cleared the whole word, the comparison with before would
    // fail.
    source->GetNode().flags |= RendererFlags::DeformingBit;
    const std::vector<uint8_t> bytes = Written(*source);

    PolylineRenderer* read = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    read->GetNode().flags |= RendererFlags::VisibleBit | RendererFlags::ExternalProbeDataBit;
    const uint32_t before = read->GetNode().flags & unstored;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        ReadInto(*read, swapped ? WrittenSwapped(*source) : bytes, swapped);
        // The two masks split the flags word between them: the unstored part must still be the
        // reader's own, the rest must equal the source's.
        EXPECT_EQ(read->GetNode().flags & unstored, before);
        EXPECT_EQ(read->GetNode().flags & ~unstored, source->GetNode().flags & ~unstored);
    }
}

TEST_F(RendererTransferTest, MaterialsAndLightmapsReadBackAndAnEmptyListIsOneCount)
{
    PolylineRenderer* source = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // With no materials yet, both numbers are stored as given. Their two bytes differ, so a wrong
    // byte order would show.
    source->SetStaticBatchRange(0x0102, 0x0304);
    std::vector<uint8_t> bytes = Written(*source);
    // Starts at 99 so that the expected 0 has to come from the stream.
    uint32_t count = 99;
    std::memcpy(&count, bytes.data() + MaterialCountOffset, 4);
    EXPECT_EQ(count, 0u);
    uint16_t info[2] = {0, 0};
    std::memcpy(info, bytes.data() + StaticBatchInfoOffset, 4);
    EXPECT_EQ(info[0], 0x0102);
    EXPECT_EQ(info[1], 0x0304);

    PolylineRenderer* material = MakePolyline({});
    // Raising the count to 3 also clamps the batch's submesh count, from 0x0304 (772) to 3. The
    // first submesh stays 0x0102, and both are expected in that form after the read.
    source->SetMaterialCount(3);
    source->SetMaterialRefAt(material->GetInstanceId(), 0);
    // Slot 1 is left out on purpose: it must come back as 0 between two filled slots.
    source->SetMaterialRefAt(source->GetInstanceId(), 2);
    source->SetLightmapIndex(7, 0);
    // 65535 has all 16 bits set and reads back as -1 through the signed getter.
    source->SetLightmapIndex(65535, 1);
    source->SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 2.0f), 1);
    source->SetSortingOrder(-12);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // A new renderer for each byte order, so nothing read in the first turn can hide a failure
        // in the second.
        PolylineRenderer* read = MakePolyline({});
        ReadInto(*read, WrittenIn(*source, swapped), swapped);
        ASSERT_EQ(read->GetMaterialCount(), 3u);
        EXPECT_EQ(read->GetNode().GetMaterialRefAt(0), material->GetInstanceId());
        EXPECT_EQ(read->GetNode().GetMaterialRefAt(1), 0);
        EXPECT_EQ(read->GetNode().GetMaterialRefAt(2), source->GetInstanceId());
        EXPECT_EQ(read->GetLightmapIndex(0), 7);
        EXPECT_EQ(read->GetLightmapIndex(1), -1);
        EXPECT_EQ(read->GetLightmapScaleOffset(1), Vector4f(0.5f, 0.25f, 0.125f, 2.0f));
        EXPECT_EQ(read->GetSortingOrder(), -12);
        EXPECT_EQ(read->GetStaticBatchFirstSubmesh(), 0x0102);
        EXPECT_EQ(read->GetStaticBatchSubmeshCount(), 3) << "clamped to the material count when it was set";
    }
}

TEST_F(RendererTransferTest, AByNameReadWithoutTheProbeFieldsKeepsBothReferences)
{
    PolylineRenderer* source = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    source->GetNode().probeAnchor.instanceId = source->GetInstanceId();
    source->GetNode().lightProbeVolumeOverride.instanceId = source->GetInstanceId();
    source->SetSortingOrder(5);
    StoredForm stored;
    StoreObject(stored, *source, CopyFlags);
    // Stored by a form that had neither field: their nodes carry names the reader does not ask for.
    for (const char* name : {Renderer::ProbeAnchorFieldName, Renderer::ProbeVolumeOverrideFieldName}) {
        const FieldTreeIterator field = FieldTree::FindByPath(stored.tree.Root(), name);
        ASSERT_FALSE(field.IsEnd()) << name;
        // Only the name in the tree changes, the bytes stay as they were. The reader has to pass
        // over both references by the sizes the tree gives.
        stored.tree.InternName((std::string("older") + name).c_str(), field.Node().fieldName);
    }

    PolylineRenderer* read = MakePolyline({});
    ReportCapture reports;
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, CopyFlags);
    // A field missing from stored data is normal for a by-name read, so nothing may be reported.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(read->GetNode().probeAnchor.instanceId, 0);
    EXPECT_EQ(read->GetNode().lightProbeVolumeOverride.instanceId, 0);
    // The sorting order is stored after the two renamed fields, and the positions after that. Both
    // arriving shows that the read kept its place behind the skipped bytes.
    EXPECT_EQ(read->GetSortingOrder(), 5);
    EXPECT_EQ(read->GetPositionCount(), 2);
}

}  // namespace
