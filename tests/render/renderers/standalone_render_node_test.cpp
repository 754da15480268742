// Standalone render nodes: the set-up of the base, mesh and batch nodes, the batch node's frame
// node (its draws on the recording device and the references its clean-up gives back) and the
// queue's byte allocation.

#include <gtest/gtest.h>

#include "core/memory/labelled_new.h"
#include "graphics/graphics_device_operations.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/shaders/property_sheet.h"
#include "render/render_node.h"
#include "render/renderers/batch_render_node.h"
#include "render/renderers/mesh_render_node.h"
#include "tests/render/render_test_support.h"

namespace {

// Nodes here come from their own Create and go through Destroy, so each test has to pair the two
// itself.
class StandaloneRenderNodeTest : public RenderTest {
protected:
    static Matrix4x4f Translation(const Vector3f& offset)
    {
        Matrix4x4f m;
        m.SetTranslate(offset);
        return m;
    }
};

TEST_F(StandaloneRenderNodeTest, SetupClampsTheLayerAndKeepsTheLowBitsOfTheShadowOptions)
{
    struct Case {
        int32_t layer;
        uint32_t shadowMode;
        uint8_t receive;
        int32_t storedLayer;
        uint32_t storedShadow;
        uint32_t storedReceive;
    };
    // A layer outside 0..31 becomes 0 and is not moved to the nearest end: 32 gives 0, not 31. The
    // shadow mode keeps its low two bits, 6 (binary 110) giving 2, and the receive option its
    // lowest bit, so 3 gives 1 and 2 gives 0.
    const Case cases[] = {
        {32, 1, 0, 0, 1, 0}, {-1, 0, 1, 0, 0, 1}, {31, 6, 3, 31, 2, 1}, {5, 3, 2, 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        MeshRenderNode* node = MeshRenderNode::Create();
        ASSERT_NE(node, nullptr);
        // Motion vectors and the deforming bit set before: the set-up clears both.
        node->Data().flags |= RendererFlags::DeformingBit | (2u << RendererFlags::MotionVectorShift);
        node->Setup(Translation(Vector3f(1, 2, 3)), nullptr, AABB(Vector3f(), Vector3f(1, 1, 1)), nullptr, c.layer,
                    c.shadowMode, c.receive, 0);
        const uint32_t flags = node->Data().flags;
        EXPECT_EQ(node->GetLayer(), c.storedLayer);
        // The mask is a 32-bit shift by the layer, which is defined only for 0..31. The stored
        // layer must therefore be in range before the mask is made.
        EXPECT_EQ(node->GetLayerMask(), 1u << uint32_t(c.storedLayer));
        EXPECT_EQ(RendererFlags::Field(flags, RendererFlags::ShadowCastingShift), c.storedShadow);
        EXPECT_EQ(RendererFlags::Field(flags, RendererFlags::ReceiveShadowsShift, 1), c.storedReceive);
        EXPECT_EQ(RendererFlags::Field(flags, RendererFlags::MotionVectorShift), 0u);
        EXPECT_EQ(flags & RendererFlags::DeformingBit, 0u);
        // The set-up rewrites the option bits but must leave the renderer kind in the same word
        // intact.
        EXPECT_EQ(flags & RendererFlags::KindMask, StandaloneRenderNode::Kind);
        // The box is given in local space around the origin. The translation by (1, 2, 3) moves
        // its centre, so y becomes 2.
        EXPECT_EQ(node->Data().worldAABB.center.y, 2.0f);
        EXPECT_EQ(node->transformDirty, 0);
        MeshRenderNode::Destroy(node);
    }
}

TEST_F(StandaloneRenderNodeTest, MeshNodeSubmeshOutsideTheMeshBecomesZero)
{
    SharedMeshData* mesh = SharedMeshData::Create();
    ASSERT_NE(mesh, nullptr);
    // Only the number of submeshes matters here. With three of them the valid indices are 0..2,
    // and both -1 and 3 fall back to 0 rather than to the last one.
    ASSERT_TRUE(mesh->subMeshes.ResizeZeroFilled(3, Label68));
    const struct {
        int32_t given;
        int32_t stored;
    } cases[] = {{-1, 0}, {3, 0}, {2, 2}, {0, 0}};
    for (const auto& c : cases) {
        MeshRenderNode* node = MeshRenderNode::Create();
        node->Setup(Matrix4x4f(), mesh, AABB(), nullptr, 0, 0, 0, c.given);
        EXPECT_EQ(node->GetSubmesh(), c.stored) << c.given;
        // One reference belongs to the test and one to the node. Destroy must return the node's
        // share, or the count would climb with each round of the loop.
        EXPECT_EQ(mesh->RefCount(), 2);
        MeshRenderNode::Destroy(node);
        EXPECT_EQ(mesh->RefCount(), 1);
    }
    mesh->Release();
}

TEST_F(StandaloneRenderNodeTest, ABatchWithoutDrawsBuildsNoNode)
{
    // Setup links the batch into this list and Destroy takes it out again. The head lives on the
    // stack, so the batch has to be destroyed before the test returns.
    ListNode owner;
    owner.InitEmptyHead();
    BatchRenderNode* batch = BatchRenderNode::Create();
    batch->Setup(owner, nullptr, 0, 0, nullptr, Matrix4x4f(), 7, AABB(), nullptr, 0, 1, 1);
    EXPECT_TRUE(batch->IsLinked());
    RenderNodeQueue queue;
    // -1 means that no node was made, and the queue must not be left with an empty slot either.
    EXPECT_EQ(batch->BuildRenderNode(queue), -1);
    EXPECT_EQ(queue.NodeCount(), 0u);
    BatchRenderNode::Destroy(batch);
    EXPECT_TRUE(owner.IsEmptyHead());
}

TEST_F(StandaloneRenderNodeTest, ABatchNodeAppliesEachSheetBeforeItsDrawAndItsCleanupGivesEveryReferenceBack)
{
    ListNode owner;
    owner.InitEmptyHead();
    MeshGpuBuffers* buffers = MeshGpuBuffers::Create();
    auto* shared = NewLabelled<MeshGpuBuffers>(Label16, Label16);
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    ASSERT_NE(sheet, nullptr);
    BatchRenderNode* batch = BatchRenderNode::Create();
    // A made-up address that must never be followed. It is only carried through to the recorded
    // draw and compared there as a pointer.
    const auto* declaration = reinterpret_cast<const VertexDeclaration*>(uintptr_t(0x40));
    batch->Setup(owner, buffers, 11, uintptr_t(declaration), shared, Matrix4x4f(), 3, AABB(), nullptr, 2, 0, 0);
    DeviceDrawRange first;
    first.indexCount = 6;
    DeviceDrawRange second;
    second.firstIndexByte = 12;
    second.indexCount = 3;
    // One draw with a sheet and one without, so the recorded calls can show that a sheet is
    // applied just for the draw that has one.
    ASSERT_TRUE(batch->AddDraw(first, sheet));
    ASSERT_TRUE(batch->AddDraw(second, nullptr));
    // Counted after the draws were added, so the batch's own references are already included and
    // the differences below belong to the frame node alone.
    const int32_t buffersBefore = buffers->RefCount();
    const int32_t sharedBefore = shared->RefCount();
    const int32_t sheetBefore = sheet->GetRefCount();

    {
        // The queue lives in an inner block: its end runs the node's clean-up, and the counts
        // after the block can then be compared with those before it.
        RenderNodeQueue queue;
        const int32_t index = batch->BuildRenderNode(queue);
        ASSERT_EQ(index, 0);
        // The node takes one reference to each buffer set, however many draws use it; two draws
        // still add just one.
        EXPECT_EQ(buffers->RefCount(), buffersBefore + 1);
        EXPECT_EQ(shared->RefCount(), sharedBefore + 1);
        EXPECT_EQ(sheet->GetRefCount(), sheetBefore + 1);
        const RenderNode& node = queue.Node(0);
        EXPECT_EQ(node.rendererKind, int32_t(StandaloneRenderNode::Kind));
        EXPECT_EQ(node.ownerId, 0);

        // The device's lists may already hold earlier entries, so the sizes are noted and only
        // what the node's draw call appends is examined.
        const size_t calls = device->calls.size();
        const size_t draws = device->bufferDraws.size();
        node.draw(queue.Nodes(), uint32_t(index), nullptr, 0);
        constexpr int32_t ApplySheet = 55;
        constexpr int32_t DrawBuffers = 69;
        std::vector<int32_t> slots;
        for (size_t i = calls; i < device->calls.size(); ++i) {
            if (device->calls[i].slot == ApplySheet || device->calls[i].slot == DrawBuffers)
                slots.push_back(device->calls[i].slot);
        }
        // Other device calls are filtered out above, which leaves the order of these two kinds.
        // The second draw has no sheet, so it follows the first without another apply.
        EXPECT_EQ(slots, (std::vector<int32_t>{ApplySheet, DrawBuffers, DrawBuffers}));
        ASSERT_EQ(device->bufferDraws.size(), draws + 2);
        EXPECT_EQ(device->bufferDraws[draws].ranges[0].indexCount, 6u);
        EXPECT_EQ(device->bufferDraws[draws + 1].ranges[0].firstIndexByte, 12u);
        EXPECT_EQ(device->bufferDraws[draws + 1].declaration, declaration);
        EXPECT_EQ(device->bufferDraws[draws + 1].instanceCount, 1);
    }
    EXPECT_EQ(buffers->RefCount(), buffersBefore);
    EXPECT_EQ(shared->RefCount(), sharedBefore);
    EXPECT_EQ(sheet->GetRefCount(), sheetBefore);

    // Destroying the batch returns the references it took in Setup and AddDraw, and the creator's
    // single reference remains for the releases below.
    BatchRenderNode::Destroy(batch);
    EXPECT_EQ(buffers->RefCount(), 1);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    buffers->Release();
    shared->Release();
    sheet->Release();
}

TEST_F(StandaloneRenderNodeTest, OwnSheetIsCopiedWhenSharedAndSetPropertiesSkipsEqualHashes)
{
    MeshRenderNode* node = MeshRenderNode::Create();
    PropertySheet* own = node->GetOwnSheetForWrite();
    ASSERT_NE(own, nullptr);
    // The sheet has a single owner, so asking again for write access returns the same one without
    // a copy.
    EXPECT_EQ(node->GetOwnSheetForWrite(), own);
    own->AddRef();  // someone else shares it now
    PropertySheet* copy = node->GetOwnSheetForWrite();
    EXPECT_NE(copy, own);
    // The node moved to its copy and gave up its reference to the old sheet, which now belongs to
    // the test alone. A write through the node can no longer reach the other holder.
    EXPECT_EQ(own->GetRefCount(), 1);
    own->Release();

    PropertySheet* values = PropertySheet::Construct(Label20);
    node->SetProperties(*values);
    EXPECT_EQ(node->GetPropertyBlock(), node->GetOwnSheet());
    // The node holds the same sheet twice, as its own sheet and as its property block, and each
    // hold counts.
    EXPECT_EQ(node->GetOwnSheet()->GetRefCount(), 2);
    values->Release();
    MeshRenderNode::Destroy(node);
}

TEST_F(StandaloneRenderNodeTest, AllocateBytesRoundsToEightAndStartsABlockAsLargeAsTheRequest)
{
    RenderNodeQueue queue;
    auto* first = static_cast<uint8_t*>(queue.AllocateBytes(5));
    auto* second = static_cast<uint8_t*>(queue.AllocateBytes(1));
    ASSERT_NE(first, nullptr);
    // 5 bytes take up 8, so the next allocation in the same block starts 8 bytes later and stays
    // aligned.
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(queue.GetByteBlockSize(), RenderNodeQueue::MinimumByteBlock);
    EXPECT_EQ(uintptr_t(first) % RenderNodeQueue::ByteAlignment, 0u);
    // Fill the block, then ask for more than a usual block holds.
    queue.AllocateBytes(RenderNodeQueue::MinimumByteBlock - queue.GetByteBlockUsed());
    EXPECT_EQ(queue.GetByteBlockUsed(), RenderNodeQueue::MinimumByteBlock);
    EXPECT_NE(queue.AllocateBytes(0x9000), nullptr);
    // 0x9000 is a multiple of 8 and needs no rounding. It is larger than the usual block, so the
    // new block has exactly this size and is full at once.
    EXPECT_EQ(queue.GetByteBlockSize(), 0x9000u);
    EXPECT_EQ(queue.GetByteBlockUsed(), 0x9000u);
    queue.Clear();
    EXPECT_EQ(queue.GetByteBlockSize(), 0u);
}

}  // namespace
