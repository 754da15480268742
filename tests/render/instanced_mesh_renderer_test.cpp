// Instanced draws at once: the pooled renderer DrawMeshInstancedNow submits for one frame (its
// placement, its sheet, the list it joins), the draws that take no renderer, its render node and
// the node's clean-up, and what the node draws when its pass is instanced and when it is not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/materials/material_shared_data.h"
#include "graphics/recording_graphics_device.h"
#include "math/aabb_transform.h"
#include "math/minmax_aabb.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/instanced_mesh_renderer.h"
#include "render/instancing_batch.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/render_pass_context.h"
#include "tests/render/command_buffer_fixture.h"

namespace {

// Where a matrix puts the origin.
Vector3f Translation(const Matrix4x4f& matrix) { return {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)}; }

// Array length of both per-instance parameters in the fixture's stage, and so the most instances
// one draw takes: 250 instances go out as 100, 100 and 50.
constexpr uint32_t MaxInstances = 100;

// Adds a shader with one pass to the command buffer fixture. The pass's only stage declares a
// per-instance matrix array and tint array, which is what lets a batch be built from it. Cases
// submit through DrawMeshInstancedNow, fetch the renderer from the scene list, append its node to
// a queue and read the draws back from the recording device.
class InstancedMeshRendererTest : public CommandBufferTest {
protected:
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        // Read before any case can change the capability, as TearDown writes this value back.
        savedInstancing = GetGraphicsCaps().supportsInstancing;
        // The returned index ties the two arrays below to this buffer. Parameters added with index
        // -1 would be plain ones, shared by the whole draw.
        const int32_t buffer = instancedStage.AddConstantBuffer("perInstance", 0, ConstantBufferModeFill, true);
        instancedStage.AddMatrix("instanceWorldMatrices", 0, MaxInstances, 0, 4, 4, buffer, nullptr);
        instancedStage.AddValue("tint", 0, MaxInstances, 0, 4, buffer, nullptr);
        instancedStage.Finalize();
        instancedPass.stages[0] = &instancedStage;
        instancedPass.channelMask = 1u << VertexChannel::Position;
        instancedShader.AddPass(&instancedPass);
    }

    // A case that switches the device's instancing off gives it back even when an assertion
    // ends the test early.
    void TearDown() override
    {
        GetGraphicsCaps().supportsInstancing = savedInstancing;
        // The support flag is a copy of the capability. Putting back the capability alone would
        // leave the flag at the value the last case gave it.
        UpdateInstancingSupport();
        CommandBufferTest::TearDown();
    }

    // The list that takes draws submitted without a camera.
    OneFrameRendererList& SceneList() { return RendererScene::Get()->GetOneFrameRenderers(); }
    // The cast is unchecked, so the entry must come from DrawMeshInstancedNow. The index is that
    // of the list, in order of submission.
    InstancedMeshRenderer& Listed(const OneFrameRendererList& list, uint32_t index)
    {
        return static_cast<InstancedMeshRenderer&>(list.GetEntries()[index].node->GetRenderer());
    }
    static Matrix4x4f At(float x)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(x, 0, 0));
        return matrix;
    }
    // Instance i stands at x = i, so a row of 250 ends at x = 249 and any instance can be told by
    // its position.
    static std::vector<Matrix4x4f> Row(uint32_t count)
    {
        std::vector<Matrix4x4f> matrices;
        for (uint32_t index = 0; index < count; ++index)
            matrices.push_back(At(float(index)));
        return matrices;
    }
    // One triangle spanning the unit cube about the origin.
    static Mesh* MakeCubeBoundsMesh()
    {
        Mesh* mesh = Produce<Mesh>();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        // The first two corners alone fix the box at centre 0 and extents 0.5 on every axis. The
        // third lies inside that box and only keeps the triangle from collapsing to a line.
        const float positions[9] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f};
        const uint16_t indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetVertexData(layout, positions, 3));
        EXPECT_TRUE(mesh->AddSubMesh(0, indices, 3));
        mesh->RecalculateBounds();
        return mesh;
    }
    // The node of the scene list's first renderer appended to the queue.
    static uint32_t AppendNode(InstancedMeshRenderer& renderer, RenderNodeQueue& queue)
    {
        const int32_t index = renderer.AppendRenderNode(queue);
        // AppendRenderNode answers -1 when it builds no node; the check reports that before the
        // cast would turn it into a huge index.
        EXPECT_GE(index, 0);
        return uint32_t(index);
    }
    // The instance counts of the buffer draws logged from from on.
    std::vector<int32_t> InstanceCounts(size_t from) const
    {
        // The device's log keeps growing, so callers note its size before drawing and pass that
        // size as the start.
        std::vector<int32_t> counts;
        for (size_t index = from; index < device->bufferDraws.size(); ++index)
            counts.push_back(device->bufferDraws[index].instanceCount);
        return counts;
    }

    ShaderProgramParameters instancedStage;
    ShaderPass instancedPass;
    Shader instancedShader;
    uint8_t savedInstancing = 0;
};

TEST_F(InstancedMeshRendererTest, TheRendererSpansItsInstancesComesFromThePoolAndJoinsTheGivenList)
{
    Mesh* mesh = MakeCubeBoundsMesh();
    // With a mesh half a unit to each side, instances at 0 and 10 cover x from -0.5 to 10.5:
    // centre 5, extent 5.5. On y and z the extent stays 0.5.
    const Matrix4x4f matrices[2] = {At(0), At(10)};
    InstancedDrawOptions options;
    options.layer = 3;
    options.shadowCastingMode = 0;
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices, 2, options));
    ASSERT_EQ(SceneList().Count(), 1u);
    InstancedMeshRenderer& renderer = Listed(SceneList(), 0);
    // The node's own matrix carries the centre of the whole group, which leaves the local box
    // centred on the origin. The instances' matrices live in the sheet, not here.
    EXPECT_EQ(Translation(renderer.GetNode().worldMatrix), Vector3f(5, 0, 0));
    EXPECT_EQ(renderer.GetNode().localAABB.center, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetNode().localAABB.extents, Vector3f(5.5f, 0.5f, 0.5f));
    EXPECT_EQ(SceneList().GetBounds()[0].center, Vector3f(5, 0, 0));
    EXPECT_EQ(SceneList().GetEntries()[0].layer, 3);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 0u);
    EXPECT_EQ(renderer.GetMemoryLabel(), Label72);
    EXPECT_EQ(renderer.GetMaterialRefAt(0).instanceId, material->GetInstanceId());
    PropertySheet* sheet = renderer.GetInstanceSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetLabel(), LabelTempShared);
    uint32_t count = 0;
    ASSERT_NE(sheet->GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &count), nullptr);
    EXPECT_EQ(count, 2u);

    // Given a camera, its own list takes the renderer; its render empties it.
    Camera* camera = MakeCamera();
    options.camera = camera;
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices, 1, options));
    // The scene list still holds just the first draw, so the second went to the camera's list
    // instead of to both.
    EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 1u);
    EXPECT_EQ(SceneList().Count(), 1u);
    // No render runs in this test to empty the camera's list, so it is emptied by hand.
    camera->ClearRendererList(0);
}

TEST_F(InstancedMeshRendererTest, TheBoundsSpanEveryInstanceWhateverTheCountAndPassOverNaNs)
{
    // Turned, scaled and spread instances; counts that fill whole groups of four and leave each
    // possible rest, and the extreme instance in every position of a group.
    Mesh* mesh = MakeCubeBoundsMesh();
    std::vector<Matrix4x4f> matrices;
    // Eleven instances make two whole groups of four and a rest of three. As x grows with the
    // index, from -4 to 11, the last instance drawn is the furthest along x, and moving the count
    // from 1 to 11 puts it in each position of a group.
    for (uint32_t index = 0; index < 11; ++index) {
        Matrix4x4f matrix;
        matrix.SetTRS(Vector3f(float(index) * 1.5f - 4.0f, float(index % 3) - 1.0f, float((index * 7) % 5)),
                      Normalize(Quaternionf(0.2f * float(index), 0.1f, 0.0f, 1.0f)),
                      Vector3f(1.0f + 0.25f * float(index % 4), 1.0f, 0.5f));
        matrices.push_back(matrix);
    }
    Matrix4x4f withNaN = matrices[5];
    // Element (1, 3) is the y translation, so just the y axis of this instance is spoilt; its x
    // and z remain good.
    withNaN.Get(1, 3) = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t count = 1; count <= 11; ++count) {
        SCOPED_TRACE(count);
        for (const bool nan : {false, true}) {
            // A fresh copy for each pass, so the NaN written below does not leak into the next
            // count.
            std::vector<Matrix4x4f> drawn(matrices.begin(), matrices.begin() + count);
            const float infinity = std::numeric_limits<float>::infinity();
            // An inside-out box, with its minimum at plus infinity and its maximum at minus
            // infinity. The first box added replaces both ends, which a zero box would not allow:
            // it would pull the origin into the bounds.
            const MinMaxAABB empty(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
            MinMaxAABB expected = empty;
            for (const Matrix4x4f& matrix : drawn)
                expected.EncapsulateAABB(TransformAABB(mesh->GetBounds(), matrix));
            // Instance 5 is drawn only from a count of 6 on. For smaller counts the NaN pass
            // repeats the plain one.
            if (nan && count > 5) {
                // A NaN coordinate leaves its axis to the other instances.
                drawn[5] = withNaN;
                // Starts again from the other instances alone, because the first total already
                // contains instance 5 on all three axes.
                expected = empty;
                for (uint32_t index = 0; index < count; ++index)
                    if (index != 5)
                        expected.EncapsulateAABB(TransformAABB(mesh->GetBounds(), drawn[index]));
                // Instance 5 must still widen x and z. Its box is taken from the intact matrix,
                // then flattened on y to a point at the others' centre, so adding it cannot move
                // the y range.
                AABB box = TransformAABB(mesh->GetBounds(), matrices[5]);
                box.center.y = expected.ToAABB().center.y;
                box.extents.y = 0.0f;
                expected.EncapsulateAABB(box);
            }
            ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, drawn.data(), int32_t(count), {}));
            // The draws of all counts pile up in the scene list, two for each count, so the newest
            // is the last entry.
            InstancedMeshRenderer& renderer = Listed(SceneList(), SceneList().Count() - 1);
            // The copy that feeds the bounds is the sheet's, bit for bit.
            uint32_t held = 0;
            const void* sheetMatrices =
                renderer.GetInstanceSheet()->GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &held);
            ASSERT_EQ(held, count);
            // Compared as bytes because a NaN is unequal to itself, which would make a comparison
            // of floats fail on an exact copy.
            EXPECT_EQ(std::memcmp(sheetMatrices, drawn.data(), count * sizeof(Matrix4x4f)), 0);
            const AABB& bounds = renderer.GetNode().worldAABB;
            const AABB want = expected.ToAABB();
            for (const auto& [got, wanted] : {std::pair{bounds.center, want.center}, std::pair{bounds.extents, want.extents}}) {
                // The two boxes are added up in different ways and may differ by rounding, hence a
                // tolerance instead of equality. A NaN that reached the bounds would fail here
                // too, as no difference with NaN is within a tolerance.
                EXPECT_NEAR(got.x, wanted.x, 1e-4f) << (nan ? "with a NaN" : "");
                EXPECT_NEAR(got.y, wanted.y, 1e-4f) << (nan ? "with a NaN" : "");
                EXPECT_NEAR(got.z, wanted.z, 1e-4f) << (nan ? "with a NaN" : "");
            }
        }
    }
    // Hands back the renderers the loop gathered and leaves the scene list empty.
    GetCameraRegistry()->ClearOneFrameRenderers();
}

TEST_F(InstancedMeshRendererTest, ExtraPropertiesHoldingTheMatrixArrayKeepItsCountAndTheBoundsFollowTheSheet)
{
    // The extra sheet's two-matrix array comes first; the draw's five matrices fill only those
    // two slots (as BuildInstancedSheet does), and the bounds span what the sheet holds.
    Mesh* mesh = MakeCubeBoundsMesh();
    const std::vector<Matrix4x4f> matrices = Row(5);
    PropertySheet* extra = PropertySheet::Construct(LabelTempShared);
    // Placed far from the row, so a placeholder left in the sheet would show at once: the bounds
    // would centre near x = -55.
    const std::vector<Matrix4x4f> placeholders = {At(-50.0f), At(-60.0f)};
    ASSERT_TRUE(extra->SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), placeholders[0].data, 2));
    extra->SetFloat(ShaderPropertyNameToID("_Glow"), 0.25f);
    InstancedDrawOptions options;
    options.properties = extra;
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices.data(), 5, options));
    // The test gives up its reference before any check, so what is read below has to live in the
    // renderer's own sheet.
    extra->Release();
    InstancedMeshRenderer& renderer = Listed(SceneList(), SceneList().Count() - 1);
    uint32_t held = 0;
    const void* sheetMatrices =
        renderer.GetInstanceSheet()->GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &held);
    ASSERT_EQ(held, 2u);
    EXPECT_EQ(std::memcmp(sheetMatrices, matrices.data(), 2 * sizeof(Matrix4x4f)), 0);
    EXPECT_TRUE(renderer.GetInstanceSheet()->HasProperty(ShaderPropertyNameToID("_Glow")));
    const AABB& bounds = renderer.GetNode().worldAABB;
    // The sheet holds the instances at 0 and 1, which cover x from -0.5 to 1.5: centre 0.5, extent
    // 1. Bounds taken from all five matrices would give centre 2 and extent 2.5.
    EXPECT_NEAR(bounds.center.x, 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.extents.x, 1.0f, 1e-5f);
    GetCameraRegistry()->ClearOneFrameRenderers();
}

TEST_F(InstancedMeshRendererTest, EmptyOversizedAndNullDrawsTakeNoRendererAndNullsReportOnce)
{
    Mesh* mesh = MakeCubeBoundsMesh();
    // One matrix more than a sheet's array can hold, which makes the full row the smallest
    // oversized draw.
    const std::vector<Matrix4x4f> matrices = Row(PropertySheet::MaxArrayCount + 1);
    ReportCapture reports;
    // A zero or negative count and a null matrix pointer count as nothing to draw: the call
    // returns false without a report.
    EXPECT_FALSE(DrawMeshInstancedNow(mesh, material, matrices.data(), 0, {}));
    EXPECT_FALSE(DrawMeshInstancedNow(mesh, material, matrices.data(), -4, {}));
    EXPECT_FALSE(DrawMeshInstancedNow(mesh, material, nullptr, 2, {}));
    EXPECT_EQ(reports.Count(), 0u);
    // A null mesh, a null material and too many instances each have their own report. The second
    // round is refused again but stays silent, so six refused calls leave three reports.
    for (int32_t repeat = 0; repeat < 2; ++repeat) {
        EXPECT_FALSE(DrawMeshInstancedNow(nullptr, material, matrices.data(), 1, {}));
        EXPECT_FALSE(DrawMeshInstancedNow(mesh, nullptr, matrices.data(), 1, {}));
        EXPECT_FALSE(DrawMeshInstancedNow(mesh, material, matrices.data(), int32_t(matrices.size()), {}));
    }
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(SceneList().Count(), 0u);
    // The most one sheet holds still draws.
    EXPECT_TRUE(DrawMeshInstancedNow(mesh, material, matrices.data(), int32_t(PropertySheet::MaxArrayCount), {}));
}

TEST_F(InstancedMeshRendererTest, TheAskedShaderPassGoesToTheNodeAndAPassTheShaderLacksDrawsNothing)
{
    Mesh* mesh = MakeCubeBoundsMesh();
    const Matrix4x4f matrices[1] = {At(0)};
    ReportCapture reports;
    InstancedDrawOptions options;
    // The first pass number comes again at the end to show that it is remembered after another one
    // was reported: three refusals, two reports. PassCount is the first number past the end and -2
    // the first below the lowest accepted value, -1.
    for (const int32_t lacking : {int32_t(PassCount), -2, int32_t(PassCount)}) {
        options.shaderPass = lacking;
        EXPECT_FALSE(DrawMeshInstancedNow(mesh, material, matrices, 1, options)) << lacking;
    }
    EXPECT_EQ(reports.Count(), 2u) << "once per pass asked for";
    EXPECT_EQ(SceneList().Count(), 0u);

    // The lowest and highest accepted values and 0. The number reaches the node unchanged, -1
    // included.
    for (const int32_t asked : {-1, 0, int32_t(PassCount) - 1}) {
        SCOPED_TRACE(asked);
        options.shaderPass = asked;
        ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices, 1, options));
        RenderNodeQueue queue;
        const uint32_t index = AppendNode(Listed(SceneList(), 0), queue);
        EXPECT_EQ(queue.Node(index).shaderPass, asked);
        // The node goes first, giving back its hold on the sheet while the renderer still exists.
        // Clearing the scene list after that keeps index 0 pointing at the next round's renderer.
        queue.Clear();
        GetCameraRegistry()->ClearOneFrameRenderers();
    }
}

TEST_F(InstancedMeshRendererTest, TheNodeHoldsTheSheetUntilItsCleanUpAndTheRendererGoesBackToThePoolAfterTheFrame)
{
    Mesh* mesh = MakeCubeBoundsMesh();
    const Matrix4x4f matrices[2] = {At(0), At(10)};
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices, 2, {}));
    InstancedMeshRenderer& renderer = Listed(SceneList(), 0);
    PropertySheet* sheet = renderer.GetInstanceSheet();
    EXPECT_EQ(renderer.GetMesh(), mesh);
    {
        RenderNodeQueue queue;
        const uint32_t index = AppendNode(renderer, queue);
        const RenderNode& node = queue.Node(index);
        EXPECT_EQ(node.batchWord, RenderNodeBatchWord::Instanceable);
        // The node carries both ways of drawing as function pointers: DrawBatch takes a run of
        // nodes, DrawEachInstance draws this node without one. ReleaseNode is what the queue calls
        // when it is cleared.
        EXPECT_EQ(node.batchedDraw, &InstancedMeshRenderer::DrawBatch);
        EXPECT_EQ(node.draw, &InstancedMeshRenderer::DrawEachInstance);
        EXPECT_EQ(node.cleanup, &InstancedMeshRenderer::ReleaseNode);
        // The key is built from the mesh's registry id, not from its address.
        EXPECT_EQ(node.meshKey, uintptr_t(mesh->GetRegistryId()));
        ASSERT_NE(node.meshDrawRecord, nullptr);
        EXPECT_EQ(node.materialCount, 1u);
        // One reference belongs to the renderer and one to the node, so the sheet lasts as long as
        // either needs it. Clearing the queue runs the clean-up, which drops the node's.
        EXPECT_EQ(sheet->GetRefCount(), 2);
        queue.Clear();
        EXPECT_EQ(sheet->GetRefCount(), 1);
    }

    // The frame's end deletes the renderer; the pool hands out the element freed last first.
    const void* element = &renderer;
    // From here on the renderer reference names a deleted object; only the address saved above is
    // still used, and just for comparison.
    GetCameraRegistry()->ClearOneFrameRenderers();
    EXPECT_EQ(SceneList().Count(), 0u);
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices, 1, {}));
    InstancedMeshRenderer& again = Listed(SceneList(), 0);
    // The same address shows that the freed element was handed out again instead of a new one
    // being taken.
    EXPECT_EQ(static_cast<const void*>(&again), element);

    // A renderer whose mesh has gone builds no node.
    NativeObject::DestroyWithoutStore(mesh);
    EXPECT_EQ(again.GetMesh(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(again.AppendRenderNode(queue), -1);
    EXPECT_EQ(queue.NodeCount(), 0u);
}

TEST_F(InstancedMeshRendererTest, AnInstancedRunDrawsTheSheetInChunksAndAPlainOneDrawsEachInstance)
{
    // 2.5 m instances with a tint array of m: the first chunk uses the sheet as it is, the
    // other two are built and padded from the base sheet.
    Mesh* mesh = MakeCubeBoundsMesh();
    // 100 * 5 / 2 = 250 instances, all with a matrix of their own, while the tints below cover
    // just the first 100.
    const std::vector<Matrix4x4f> matrices = Row(MaxInstances * 5 / 2);
    PropertySheet* tints = PropertySheet::Construct(LabelCoreRecords);
    std::vector<float> tint(MaxInstances * 4, 1.0f);
    ASSERT_TRUE(tints->SetArray(PropertyKind::Vector, ShaderPropertyNameToID("tint"), tint.data(), MaxInstances));
    InstancedDrawOptions options;
    options.properties = tints;
    ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices.data(), int32_t(matrices.size()), options));
    tints->Release();
    InstancedMeshRenderer& renderer = Listed(SceneList(), 0);
    RenderNodeQueue queue;
    const uint32_t index = AppendNode(renderer, queue);

    InstancingBatch batch;
    const ShaderProgramParameters* const stages[ShaderStageCount] = {&instancedStage};
    batch.Build(stages);
    // The matrix and tint arrays are equally long, so neither lowers the limit below 100.
    ASSERT_EQ(batch.maxInstances, MaxInstances);
    // A run of one item: the chunks come from the instances inside the node, not from the number
    // of nodes.
    const RenderNodeRunItem item{index, 0};
    RenderNodeRun run;
    run.items = &item;
    run.itemCount = 1;
    run.instancing = &batch;
    // Draws and calls are logged in separate lists, so each needs its own starting point.
    size_t before = device->bufferDraws.size();
    const size_t callsBefore = device->calls.size();
    InstancedMeshRenderer::DrawBatch(queue.Nodes(), run, InstancedPassState{1u << VertexChannel::Position, nullptr});
    EXPECT_EQ(InstanceCounts(before), (std::vector<int32_t>{100, 100, 50})) << device->Trace(callsBefore);
    std::vector<const PropertySheet*> applied;
    // The first pointer is read as a sheet only for calls in this slot; for other calls the cast
    // would be wrong.
    for (size_t call = callsBefore; call < device->calls.size(); ++call)
        if (device->calls[call].slot == 55)
            applied.push_back(static_cast<const PropertySheet*>(device->calls[call].pointers[0]));
    EXPECT_NE(std::find(applied.begin(), applied.end(), renderer.GetInstanceSheet()), applied.end())
        << "the first chunk draws from the renderer's sheet";

    // Without a batch every instance is drawn by itself at its own matrix.
    run.instancing = nullptr;
    before = device->bufferDraws.size();
    InstancedMeshRenderer::DrawBatch(queue.Nodes(), run, InstancedPassState{1u << VertexChannel::Position, nullptr});
    // The same 250 instances now take 250 draws of one instance each.
    EXPECT_EQ(InstanceCounts(before), std::vector<int32_t>(matrices.size(), 1));
    // The world matrix left on the device is that of the last instance, at x = 249, so the matrix
    // is set anew between draws.
    EXPECT_EQ(Translation(device->GetWorldMatrix()), Translation(matrices.back()));
}

TEST_F(InstancedMeshRendererTest, APassInstancesTheNodeOnlyWhereTheDeviceReportsInstancing)
{
    Mesh* mesh = MakeCubeBoundsMesh();
    // 150 instances split into a full chunk of 100 and a rest of 50.
    const std::vector<Matrix4x4f> matrices = Row(150);
    // Shared by both cases and released after the loop, once the contexts that used it are gone.
    MaterialSharedData* shared = MaterialSharedData::Create();
    struct Case {
        uint8_t supported;
        std::vector<int32_t> instanceCounts;
    };
    const Case cases[] = {{1, {100, 50}}, {0, std::vector<int32_t>(150, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supported ? "instancing" : "no instancing");
        GetGraphicsCaps().supportsInstancing = c.supported;
        // Has to follow the change of the capability and precede BeginPass, because the pass goes
        // by the flag this call refreshes.
        UpdateInstancingSupport();
        ASSERT_TRUE(DrawMeshInstancedNow(mesh, material, matrices.data(), int32_t(matrices.size()), {}));
        RenderNodeQueue queue;
        const uint32_t index = AppendNode(Listed(SceneList(), 0), queue);
        RenderPassContext context(nullptr, queue, false, true);
        const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
        // The node's batch word says that the node can be instanced. It is the same in both cases,
        // so the device's support alone decides the outcome.
        context.BeginPass(globals, *shared, instancedShader, 0, queue.Node(index).batchWord, false, traits);
        EXPECT_EQ(context.IsInstancing(), c.supported != 0);
        const size_t before = device->bufferDraws.size();
        context.AddNode(BatchItem{index, 0});
        // Draws are counted only after the flush, as the pass may hold added nodes back until
        // then.
        context.Flush();
        EXPECT_EQ(InstanceCounts(before), c.instanceCounts);
        GetCameraRegistry()->ClearOneFrameRenderers();
    }
    shared->Release();
}

}  // namespace
