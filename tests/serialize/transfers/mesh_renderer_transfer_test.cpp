// The mesh holder and the mesh renderer through the real contexts: the holder's one reference,
// read by name under its older name too; the renderer's fields after the renderer base, the
// extra-streams mesh visited by the remap with meta flag 1, and the mesh reference, which comes
// from the holder, never stored.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/mesh/mesh.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/remap_transfer.h"
#include "serialize/transfer_flags.h"
#include "serialize/transfer_rename.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Stores a MeshHolder and a MeshRenderer, reads each back into a fresh object, and checks which
// references travelled. Both tests first inspect the field tree that StoreObject took, then make a
// separate round trip through a byte buffer. That buffer is read without a tree to describe it, so
// the write and the read share CopyFlags. The holder test goes on to alter its tree for a read by
// name, and the renderer test ends with a remap pass.
constexpr uint32_t CopyFlags = static_cast<uint32_t>(TransferFlags::CopyingBetweenObjects);

using MeshRendererTransferTest = RenderTest;

TEST_F(MeshRendererTransferTest, TheHolderStoresItsMeshAndReadsItUnderTheOlderNameByName)
{
    Mesh* mesh = Produce<Mesh>();
    auto* source = Produce<MeshHolder>();
    source->mesh.instanceId = mesh->GetInstanceId();
    StoredForm stored;
    StoreObject(stored, *source, CopyFlags);
    const FieldTreeIterator root = stored.tree.Root();
    const FieldTreeIterator field = FieldTree::FindByPath(root, MeshHolder::MeshFieldName);
    ASSERT_FALSE(field.IsEnd());
    // FirstChild().LastSibling() is the last direct child of the root, so this pins the field's
    // position and not just its presence.
    EXPECT_EQ(field, root.FirstChild().LastSibling()) << "the reference is the holder's last field";
    EXPECT_EQ(field.Node().metaFlags, 0u);

    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, CopyFlags));
    auto* read = Produce<MeshHolder>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, CopyFlags));
    EXPECT_EQ(read->GetMesh().instanceId, mesh->GetInstanceId());

    // Only the name in the tree changes; stored.bytes stays as written. The field iterator still
    // points at the node, so the tree now describes the same bytes as older data would.
    stored.tree.InternName(MeshHolder::OlderMeshFieldName, field.Node().fieldName);
    // Confirms that the rename is registered before the read depends on it, so a missing entry
    // stops the test here and not as a wrong id further down.
    ASSERT_TRUE(TransferRename::Global()->IsFormerName("MeshHolder", MeshHolder::MeshFieldName,
                                                        MeshHolder::OlderMeshFieldName));
    // Starts capturing just before the read by name, so that the count of zero speaks for that
    // read.
    ReportCapture reports;
    auto* older = Produce<MeshHolder>();
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*older, stored.tree, provider, 0, stored.size, CopyFlags);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(older->GetMesh().instanceId, mesh->GetInstanceId());
}

TEST_F(MeshRendererTransferTest, TheRendererStoresTheExtraMeshAfterTheBaseAndNeverItsMeshReference)
{
    Mesh* mesh = Produce<Mesh>();
    Mesh* extra = Produce<Mesh>();
    auto* source = Produce<MeshRenderer>();
    // The two references get different meshes, so that an id found later tells which of the two
    // was stored.
    source->SetMeshRef(ObjectRef{mesh->GetInstanceId()});
    source->SetExtraStreamsMesh(extra);
    source->SetStaticBatchRange(0, 0);
    StoredForm stored;
    StoreObject(stored, *source, CopyFlags);
    const FieldTreeIterator root = stored.tree.Root();
    const FieldTreeIterator field = FieldTree::FindByPath(root, MeshRenderer::ExtraStreamsMeshFieldName);
    ASSERT_FALSE(field.IsEnd());
    EXPECT_EQ(field, root.FirstChild().LastSibling());
    // Masks the lowest bit, so other meta flags on the node would not fail the check.
    EXPECT_EQ(field.Node().metaFlags & 1u, 1u);
    EXPECT_FALSE(FieldTree::FindByPath(root, "sortingOrder").IsEnd()) << "the renderer base comes first";

    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, CopyFlags));
    auto* read = Produce<MeshRenderer>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, CopyFlags));
    EXPECT_EQ(read->extraStreamsMesh.instanceId, extra->GetInstanceId());
    // The source held a non-null mesh reference, so an id of 0 here shows that the copy did not
    // carry it.
    EXPECT_EQ(read->GetMeshRef().instanceId, 0) << "the mesh reference is the holder's to give";

    // The remap sees the renderer base's references, then the extra mesh under meta flag 1.
    struct Recorder : RemapFunctor {
        int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
        {
            // Keeps the visit order, which the check on the last entry relies on. Returning the id
            // unchanged leaves the source's references as they were.
            seen.push_back({instanceId, metaFlags});
            return instanceId;
        }
        std::vector<std::pair<int32_t, uint32_t>> seen;
    } recorder;
    RemapTransfer remap(CopyFlags, true);
    remap.SetFunctor(&recorder);
    source->TransferRemap(remap);
    // Stops the test on an empty list, because back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.back().first, extra->GetInstanceId());
    EXPECT_EQ(recorder.seen.back().second & 1u, 1u);
    for (const auto& [id, flags] : recorder.seen)
        EXPECT_NE(id, mesh->GetInstanceId()) << "the mesh reference is no stored reference";
}

}  // namespace
