// The camera's stored form through the real contexts: a write read back in both byte orders,
// the orthographic flag under its older name, a culling mask of the sixteen-layer form, and
// the references a remap visits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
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

// Copying between objects leaves the owner reference out.
constexpr uint32_t CopyFlags = static_cast<uint32_t>(TransferFlags::CopyingBetweenObjects);
// The stream after the enabled byte and its padding, field by field: 1 is a byte (never swapped), 4 a 32-bit
// word, 8 the local id of a reference.
const std::vector<int> StreamWidths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 4,
                                       4, 4, 4, 4, 8, 4, 4, 1, 1, 1, 1, 4, 4, 1, 1, 1, 1};
// Where the culling mask's bits lie in the stream.
constexpr size_t CullingMaskOffset = 64;

// Turns a native stream into one of the other byte order by reversing the bytes of one field after
// another. It takes the stream without its first four bytes, so offsets here are four lower than
// in the full stream. The culling mask lies at 60 here and at 64 there: its bytes 78 56 34 12
// become 12 34 56 78.
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes)
{
    size_t offset = 0;
    for (int width : StreamWidths) {
        // A width of 1 reverses to itself, which leaves flags and padding as they are. The 8-byte
        // local id is reversed as one number, not as two words.
        std::reverse(bytes.begin() + long(offset), bytes.begin() + long(offset + size_t(width)));
        offset += size_t(width);
    }
    // The widths add up to 104. A field added to the camera has to be added to the list too, or
    // the sum no longer matches the stream.
    EXPECT_EQ(offset, bytes.size());
    return bytes;
}

class CameraTransferTest : public RenderTest {
protected:

    // ExpectStoredFields checks the values set here one by one, so a new setter needs its
    // counterpart there. Reset runs before the setters, so that it cannot undo them.
    static Camera* MakeStoredSource()
    {
        Camera* camera = Produce<Camera>();
        camera->Reset();
        camera->SetEnabled(false);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));
        camera->SetNearClipPlane(0.7f);
        camera->SetFarClipPlane(321.0f);
        camera->SetFieldOfView(45.0f);
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(7.5f);
        camera->SetDepth(-3.0f);
        // Four different bytes, so that a wrong byte order or a shifted read cannot give the same
        // mask.
        camera->SetCullingMask(0x12345678u);
        camera->SetRenderingPath(2);
        camera->SetTargetDisplay(1);
        camera->SetTargetEye(1);
        camera->SetHDR(true);
        camera->SetOcclusionCulling(false);
        camera->SetStereoConvergence(12.5f);
        camera->SetStereoSeparation(0.07f);
        camera->SetSingleRenderStereo(true);
        return camera;
    }

    // Floats are compared exactly, because a transfer copies their bits and does not compute with
    // them.
    static void ExpectStoredFields(Camera& read)
    {
        EXPECT_FALSE(read.IsEnabled());
        EXPECT_EQ(read.GetClearFlags(), 2u);
        EXPECT_EQ(read.GetBackgroundColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(read.GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.5f, 0.6f));
        EXPECT_EQ(read.GetNearClipPlane(), 0.7f);
        EXPECT_EQ(read.GetFarClipPlane(), 321.0f);
        EXPECT_EQ(read.GetFieldOfView(), 45.0f);
        EXPECT_TRUE(read.GetOrthographic());
        EXPECT_EQ(read.GetOrthographicSize(), 7.5f);
        EXPECT_EQ(read.GetDepth(), -3.0f);
        EXPECT_EQ(read.GetCullingMask(), 0x12345678u);
        EXPECT_EQ(read.GetRenderingPath(), 2);
        EXPECT_EQ(read.GetTargetDisplay(), 1);
        EXPECT_EQ(read.GetTargetEye(), 1);
        EXPECT_TRUE(read.GetHDR());
        EXPECT_FALSE(read.GetOcclusionCulling());
        EXPECT_EQ(read.GetStereoConvergence(), 12.5f);
        EXPECT_EQ(read.GetStereoSeparation(), 0.07f);
        EXPECT_TRUE(read.GetSingleRenderStereo());
    }

    // With the copy flags the owner reference is left out and the stream begins with the enabled
    // byte. Readers must be given the same flags, or they would look for an owner that is not
    // there.
    static std::vector<uint8_t> Written(Camera& camera)
    {
        BoundWriter writer(CopyFlags);
        camera.TransferWrite(writer.transfer);
        return writer.Complete();
    }
};

TEST_F(CameraTransferTest, AWriteReadsBackInEitherByteOrder)
{
    const std::vector<uint8_t> bytes = Written(*MakeStoredSource());
    // Four bytes for the enabled byte and its padding, then the 104 covered by the width list. The
    // check stands ahead of the swap, which would run past the end of a shorter stream.
    ASSERT_EQ(bytes.size(), 4 + 104u);
    {
        Camera* read = Produce<Camera>();
        BoundReader reader(bytes, CopyFlags, LabelCoreRecords);
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size());
        ExpectStoredFields(*read);
    }
    // The enabled byte and its padding lead; the rest swaps field by field.
    std::vector<uint8_t> tail(bytes.begin() + 4, bytes.end());
    // The first four bytes are copied as they are: a single byte and its padding have no byte
    // order.
    std::vector<uint8_t> swapped(bytes.begin(), bytes.begin() + 4);
    const std::vector<uint8_t> swappedTail = Swapped(tail);
    swapped.insert(swapped.end(), swappedTail.begin(), swappedTail.end());
    // A new camera, so that no value can be left over from the native read.
    Camera* read = Produce<Camera>();
    BoundReader reader(swapped, CopyFlags, LabelCoreRecords);
    read->TransferReadSwapped(reader.transfer);
    EXPECT_FALSE(reader.transfer.reader.HasError());
    ExpectStoredFields(*read);
}

TEST_F(CameraTransferTest, TheFieldTreeAlignsAfterTheByteFields)
{
    Camera* camera = MakeStoredSource();
    FieldTree tree(Label75);
    // Built with the flags of the streams, so the tree describes the form without the owner.
    FieldTree::BuildForObject(*camera, tree, CopyFlags);
    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().version, Camera::ClassVersion);
    // Masked to one bit, so other meta flags of the field may change without failing here; the
    // flags of the mask's bits are compared whole further down.
    EXPECT_EQ(FieldTree::FindByPath(root, "orthographic").Node().metaFlags & 0x4000u, 0x4000u);
    EXPECT_EQ(FieldTree::FindByPath(root, "occlusionCulling").Node().metaFlags & 0x4000u, 0x4000u);
    EXPECT_EQ(FieldTree::FindByPath(root, "cullingMask.bits").Node().metaFlags, 0x400001u);
    EXPECT_EQ(FieldTree::FindByPath(root, "cullingMask").Node().version, 2);
    EXPECT_EQ(FieldTree::FindByPath(root, "backgroundColor").Node().metaFlags & 0x200000u, 0x200000u);
    EXPECT_EQ(FieldTree::FindByPath(root, "normalizedViewportRect").Node().version, 2);
    EXPECT_EQ(FieldTree::FindByPath(root, "HDR").Node().byteSize, 1);
    // A path that is not in the tree gives an end iterator. The replacement shader is not a stored
    // field, which is also why a remap does not reach it.
    EXPECT_TRUE(FieldTree::FindByPath(root, "replacementShader").IsEnd());
}

TEST_F(CameraTransferTest, OrthographicReadsUnderItsOlderNameAndSixteenLayerMasksWiden)
{
    StoredForm stored;
    // The fixed culling mask offset holds for the copy form; with the owner reference in front the
    // mask would lie further back.
    StoreObject(stored, *MakeStoredSource(), CopyFlags);
    const FieldTreeIterator flag = FieldTree::FindByPath(stored.tree.Root(), Camera::OrthographicFieldName);
    ASSERT_FALSE(flag.IsEnd());
    // Renames the node in the tree alone, which makes the stored data look as if it had been
    // written under the older name.
    stored.tree.InternName(Camera::FormerOrthographicFieldName, flag.Node().fieldName);
    FieldTreeIterator mask = FieldTree::FindByPath(stored.tree.Root(), "cullingMask");
    ASSERT_FALSE(mask.IsEnd());
    // The version of the mask's own node selects the sixteen-layer reading; the camera's version
    // stays as it is.
    mask.Node().version = 1;
    const uint32_t sixteenLayerBits = 0x20;
    // Replaces the stored 0x12345678 in place, with the same width, so the fields behind it do not
    // move.
    std::memcpy(stored.bytes.Data() + CullingMaskOffset, &sixteenLayerBits, 4);

    ReportCapture reports;
    Camera* read = Produce<Camera>();
    read->Reset();
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, CopyFlags);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_TRUE(read->GetOrthographic());
    // The stored 0x20 keeps its lower half, and the upper sixteen layers, which the older form did
    // not have, are all switched on: 0xFFFF0000 | 0x20.
    EXPECT_EQ(read->GetCullingMask(), 0xFFFF0020u);
    // Lies behind the mask in the stream, so it also shows that the read stayed in step.
    EXPECT_EQ(read->GetStereoSeparation(), 0.07f);
}

TEST_F(CameraTransferTest, ARemapVisitsTheTargetTextureButNotTheReplacementShader)
{
    Camera* camera = MakeStoredSource();
    RenderTexture* texture = Produce<RenderTexture>();
    RenderTexture* replacement = Produce<RenderTexture>();
    camera->SetTargetTexture(texture);
    // A bare id that belongs to no object made here, which is enough to see whether the remap
    // touches it.
    camera->SetReplacementShader(4321, "Tag");
    // Notes the ids it is asked about, in order, and exchanges a single one; other ids are
    // returned unchanged.
    struct Recorder : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t) override
        {
            seen.push_back(instanceId);
            return instanceId == from ? to : instanceId;
        }
        std::vector<int32_t> seen;
        int32_t from = 0;
        int32_t to = 0;
    } recorder;
    recorder.from = texture->GetInstanceId();
    recorder.to = replacement->GetInstanceId();
    // The copy flags matter here too: they leave the owner out, so its id does not appear among
    // those seen.
    RemapTransfer transfer(CopyFlags, true);
    transfer.SetFunctor(&recorder);
    camera->TransferRemap(transfer);
    // Comparing the whole list proves both that the texture was visited once and that nothing else
    // was.
    EXPECT_EQ(recorder.seen, std::vector<int32_t>{texture->GetInstanceId()});
    // The id returned by the functor was written back into the camera.
    EXPECT_EQ(camera->GetTargetTexture(), replacement);
    EXPECT_EQ(camera->GetReplacementShaderId(), 4321);
}

}  // namespace
