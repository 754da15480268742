// The skinned mesh renderer: bones from its list or from an animator's skeleton, blend-shape
// weights, the skin list and the frame step (rendering and cloth forms), motion-vector buffers,
// bone indices past the bind poses, bounds, the bake and the stored form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/mesh/skin_job.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/renderers/skinned_mesh_renderer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// The tolerance is absolute, 1e-5 on each axis, so 1.5 and 1.500005 pass as equal. The checks are
// not fatal: a wrong x still lets y and z be checked, and the calling test goes on.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// The device operation that skins into a buffer.
constexpr int32_t SkinOnDeviceSlot = 85;

// The arm rests along x at 0, 1, 2 and 3, and the second bone is lifted by 2, so each y is twice
// that bone's weight. Vertex 1 at weight 0.25 rises by 0.5, vertex 2 at 0.75 by 1.5, and vertex 3
// follows it fully.
const std::vector<Vector3f> BentArm = {{0, 0, 0}, {1, 0.5f, 0}, {2, 1.5f, 0}, {3, 2, 0}};

TEST_F(SkinnedMeshRendererTest, TheBoneListDeformsTheMeshIntoTheRenderersBufferOncePerFrame)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    // Nothing has made this renderer visible, so without this flag the frame step would pass it
    // over.
    renderer->SetUpdateWhenOffscreen(true);
    ASSERT_TRUE(renderer->IsInSkinList());
    DynamicArray<SkinnedMeshRenderer*> skinned{LabelTempThread};
    // True picks the rendering form of the frame step and false the cloth form. The list receives
    // the renderers that were skinned.
    UpdateSkinnedMeshes(true, &skinned);
    ASSERT_EQ(skinned.Size(), 1u);
    const std::vector<Vector3f> positions = SkinnedPositions(*renderer);
    ASSERT_EQ(positions.size(), BentArm.size());
    for (size_t vertex = 0; vertex < positions.size(); ++vertex)
        ExpectNear(positions[vertex], BentArm[vertex]);

    // One influence: each vertex follows its first bone alone, even at weight 0.
    renderer->SetQuality(1);
    UpdateSkinnedMeshes(true, &skinned);
    // Both vertices fall back to their rest positions: the first bone has not moved, and the
    // lifted second bone no longer counts.
    ExpectNear(SkinnedPositions(*renderer)[2], Vector3f(2, 0, 0));
    ExpectNear(SkinnedPositions(*renderer)[3], Vector3f(3, 0, 0));
    skinned.ClearAndFree();
}

// The renderer goes through unseen, seen, unseen again and updating offscreen, and its buffer is
// checked at each stage.
TEST_F(SkinnedMeshRendererTest, OnlyRenderersSeenOrUpdatingOffscreenAreSkinned)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    DynamicArray<SkinnedMeshRenderer*> skinned{LabelTempThread};
    UpdateSkinnedMeshes(true, &skinned);
    EXPECT_EQ(skinned.Size(), 0u) << "unseen, not updating offscreen";
    // A skinned buffer is made only once the renderer is first skinned, so one that is never seen
    // costs none.
    EXPECT_EQ(renderer->skinnedBuffer, nullptr);

    renderer->OnBecameVisible();
    UpdateSkinnedMeshes(true, &skinned);
    ASSERT_EQ(skinned.Size(), 1u);
    SkinnedVertexBuffer* kept = renderer->skinnedBuffer;
    ExpectNear(SkinnedPositions(*renderer)[3], BentArm[3]);

    renderer->OnBecameInvisible();
    // The bone moves while the renderer is out of sight. The checks below expect the old shape,
    // which shows that the step was really skipped and did not just give the same result.
    boneEntities[1]->GetTransform()->SetPosition(Vector3f(0, 9, 0));
    UpdateSkinnedMeshes(true, &skinned);
    EXPECT_EQ(skinned.Size(), 0u);
    // Going out of sight keeps both the buffer and its last deformed contents; neither is freed or
    // reset to the rest pose.
    EXPECT_EQ(renderer->skinnedBuffer, kept);
    ExpectNear(SkinnedPositions(*renderer)[3], BentArm[3]);

    renderer->SetUpdateWhenOffscreen(true);
    UpdateSkinnedMeshes(true, &skinned);
    EXPECT_EQ(skinned.Size(), 1u);
    // Vertex 3 hangs on the moved bone alone, so it takes the bone's full height of 9 at the first
    // step that skins it again.
    ExpectNear(SkinnedPositions(*renderer)[3], Vector3f(3, 9, 0));
    skinned.ClearAndFree();
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelsAndRefuseIndicesPastThem)
{
    Mesh* mesh = MakeArmMesh();
    AddBlendShapes(*mesh);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->RefreshMesh();
    EXPECT_EQ(renderer->CountActiveBlendShapes(), 0u);
    // Setting index 2 on an empty list grows it to three entries, and the two before it are filled
    // with 0.
    renderer->SetBlendShapeWeight(2, 0.5f);
    ASSERT_EQ(renderer->GetBlendShapeWeights().Size(), 3u);
    EXPECT_EQ(renderer->GetBlendShapeWeight(0), 0.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeight(1), 0.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeight(2), 0.5f);
    // The count is 3 although only index 2 has a weight: the zero entries before it are counted
    // too. It is not the number of non-zero weights.
    EXPECT_EQ(renderer->CountActiveBlendShapes(), 3u);

    ReportCapture reports;
    renderer->SetBlendShapeWeight(3, 1.0f);
    // Index 3 is one past the last channel. The call is reported once and dropped, so the list
    // keeps its three entries, and reading the same index gives 0.
    EXPECT_EQ(reports.CountContaining({"3"}), 1u);
    EXPECT_EQ(renderer->GetBlendShapeWeights().Size(), 3u);
    EXPECT_EQ(renderer->GetBlendShapeWeight(3), 0.0f);
}

TEST_F(SkinnedMeshRendererTest, BlendShapesApplyBeforeTheBonesAndKeepTheJobOffTheDevice)
{
    Mesh* mesh = MakeArmMesh();
    AddBlendShapes(*mesh);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    renderer->RefreshMesh();
    renderer->SetUpdateWhenOffscreen(true);
    renderer->SetBlendShapeWeight(1, 100.0f);  // vertex 3 forward by 2
    // The list of skinned renderers is optional; null is passed where a test does not look at it.
    UpdateSkinnedMeshes(true, nullptr);
    // The rest position (3, 0, 0) gains 2 in z from the full shape and 2 in y from the second
    // bone, which gives (3, 2, 2).
    ExpectNear(SkinnedPositions(*renderer)[3], Vector3f(3, 2, 2));

    // A device that can skin takes the job only without active blend shapes.
    ClaimDeviceSkinning();
    // The renderer was made before the device could skin and so has no state of its own. It is
    // given one by hand, which leaves the blend shapes as the only difference between the two jobs
    // below.
    renderer->deviceSkinState = device->CreateSkinState();
    SkinJob* blended = renderer->PrepareSkin(SkinnedMeshRenderer::PrepareSkinFlags::DeviceAllowed, nullptr);
    ASSERT_NE(blended, nullptr);
    // Active blend shapes do not make the preparation fail: a job still comes back, marked for the
    // CPU.
    EXPECT_EQ(blended->gpuSkinning, 0);
    SkinJob::Free(blended);
    // The weight list keeps its entries here and only the value goes to 0. What counts as active
    // depends on the values, not on the length of the list.
    renderer->SetBlendShapeWeight(1, 0.0f);
    SkinJob* plain = renderer->PrepareSkin(SkinnedMeshRenderer::PrepareSkinFlags::DeviceAllowed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->gpuSkinning, 1);
    // A job from PrepareSkin belongs to the caller, which has to free it.
    SkinJob::Free(plain);
}

TEST_F(SkinnedMeshRendererTest, ADeviceThatSkinsDeformsTheBufferItselfAndCountsWhileItKeepsStatistics)
{
    // The capability has to be claimed before the renderer is made, or the renderer would have no
    // device state and the check below would fail.
    ClaimDeviceSkinning();
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    ASSERT_NE(renderer->deviceSkinState, nullptr) << "a renderer asks a device that skins for a state";
    renderer->SetUpdateWhenOffscreen(true);
    device->ResetStats();
    // Skinned meshes are counted only between this call and EndFrameTiming, so the frame step has
    // to run inside the pair.
    device->BeginFrameTiming();
    const size_t before = device->calls.size();
    UpdateSkinnedMeshes(true, nullptr);
    device->EndFrameTiming();
    EXPECT_EQ(renderer->pendingUpdateHandle, 0u) << "no CPU write job";
    EXPECT_EQ(device->CountOf(SkinOnDeviceSlot), 1u);
    // Pointers appear in the trace as plain "ptr", so the text does not change from run to run.
    // The match stops after the first two numbers and leaves the later arguments open.
    EXPECT_NE(device->Trace(before).find("SkinOnDevice(ptr, ptr, ptr, ptr, 4, 2, "), std::string::npos)
        << device->Trace(before);
    const std::vector<Vector3f> positions = SkinnedPositions(*renderer);
    ASSERT_EQ(positions.size(), BentArm.size());
    for (size_t vertex = 0; vertex < positions.size(); ++vertex)
        ExpectNear(positions[vertex], BentArm[vertex]);
    const FrameStatsCounters& counted = device->GetFrameStats().counters;
    // Each entry of the counter array has to hold the same total, one arm of 4 vertices.
    for (uint64_t vertices : counted.skinnedVertices)
        EXPECT_EQ(vertices, VertexCount);
    for (uint32_t meshes : counted.skinnedMeshes)
        EXPECT_EQ(meshes, 1u);

    // Statistics off: the mesh is skinned but not counted.
    UpdateSkinnedMeshes(true, nullptr);
    // The number of device calls keeps adding up over both steps, while the statistics below still
    // show the one mesh of the timed frame.
    EXPECT_EQ(device->CountOf(SkinOnDeviceSlot), 2u);
    EXPECT_EQ(device->GetFrameStats().counters.skinnedMeshes[0], 1u);

    // Without the capability no state is asked for, and the CPU road skins.
    TearDownDeviceSkinning();
    // A new renderer is needed here, since the first one already got its state while the device
    // could skin.
    SkinnedMeshRenderer* cpu = MakeRenderer(MakeArmMesh());
    EXPECT_EQ(cpu->deviceSkinState, nullptr);
    EXPECT_FALSE(cpu->CanUseDeviceSkinning());
}

TEST_F(SkinnedMeshRendererTest, BoneIndicesPastTheBindPosesReportOncePerPreparationAndDeformNothing)
{
    // With 4 bind poses the valid bone indices are 0 to 3, and this mesh refers to one past them.
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh(4, 5));
    renderer->SetUpdateWhenOffscreen(true);
    ReportCapture reports;
    for (int frame = 0; frame < 2; ++frame)
        UpdateSkinnedMeshes(true, nullptr);
    // Two frame steps give two reports: one for each preparation, not one for each bad vertex, and
    // not just one for the renderer. The count is read before the sampling call, so it covers the
    // frame steps alone.
    EXPECT_EQ(reports.CountContaining({"bone"}), 2u);
    // The bad mesh is turned away before a buffer is made, so there is nothing half deformed to
    // draw.
    EXPECT_EQ(renderer->skinnedBuffer, nullptr);
    EXPECT_EQ(renderer->PrepareSkinForSampling(Matrix4x4f()), nullptr);
}

TEST_F(SkinnedMeshRendererTest, ASampledVertexMovesByTheSameMatrixTheFrameStepSkinsItBy)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    for (const int32_t influences : {1, 2, 4}) {
        SCOPED_TRACE(influences);
        renderer->SetQuality(influences);
        // The job is prepared from the same bones and quality as the frame step that follows, so
        // both have to agree for each influence count. A default matrix is the identity.
        SkinJob* sampled = renderer->PrepareSkinForSampling(Matrix4x4f());
        ASSERT_NE(sampled, nullptr);
        renderer->SetUpdateWhenOffscreen(true);
        UpdateSkinnedMeshes(true, nullptr);
        const std::vector<Vector3f> skinned = SkinnedPositions(*renderer);
        ASSERT_EQ(skinned.size(), size_t(VertexCount));
        const Vector3f rest[VertexCount] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        for (uint32_t vertex = 0; vertex < VertexCount; ++vertex) {
            Matrix4x4f m;
            ASSERT_TRUE(sampled->VertexSkinMatrix(vertex, m));
            const Vector3f& p = rest[vertex];
            // This is the matrix applied to the rest point, with the fourth column as the
            // translation. With two influences vertex 1 has a y translation of 0.25 * 2 = 0.5, so
            // (1, 0, 0) becomes (1, 0.5, 0); with one influence it stays where it was.
            ExpectNear(Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                                m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                                m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)),
                       skinned[vertex]);
        }
        // The marker value shows that a refused vertex leaves the caller's matrix as it was. Valid
        // vertices run from 0 to VertexCount - 1.
        Matrix4x4f untouched;
        untouched.data[0] = 7.0f;
        EXPECT_FALSE(sampled->VertexSkinMatrix(VertexCount, untouched)) << "a vertex past the mesh";
        EXPECT_EQ(untouched.data[0], 7.0f);
        SkinJob::Free(sampled);
    }
}

TEST_F(SkinnedMeshRendererTest, WithoutABoneListTheAnimatorsSkeletonMovesTheBonesUntilItsBindingGoes)
{
    Mesh* mesh = MakeArmMesh();
    const uint32_t hashes[2] = {Crc32OfCString("Upper"), Crc32OfCString("Upper/Lower")};
    // The hashes follow the order of the mesh's bones: entry 0 is the upper bone and entry 1 the
    // lower one.
    mesh->bonePathHashes.PushBack(hashes[0]);
    mesh->bonePathHashes.PushBack(hashes[1]);
    mesh->rootBonePathHash = Crc32OfCString("Body");
    // The skeleton's indices differ from the mesh's on purpose. Mesh bone 0 is skeleton bone 2 and
    // mesh bone 1 is skeleton bone 0, so using the matrices without the mapping would lift the
    // wrong bone.
    callbacks.skeleton = {{hashes[0], 2}, {hashes[1], 0}, {mesh->rootBonePathHash, 1}};
    callbacks.matrices.resize(3);
    // Element 13 is the y translation, as the matrices are stored column by column.
    callbacks.matrices[0].data[13] = 2.0f;  // the lower bone, lifted

    Entity* character = MakeEntity("Character");
    auto* animator = static_cast<FakeAnimator*>(Add(character, "FakeAnimator"));
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh, false);
    // The renderer is placed under the character so that it can find the animator there.
    Transform::SetParent(rendererEntity->GetTransform(), character->GetTransform(), 0);
    renderer->SetUpdateWhenOffscreen(true);
    ASSERT_TRUE(renderer->UsesAnimatorBones());

    UpdateSkinnedMeshes(true, nullptr);
    ExpectNear(SkinnedPositions(*renderer)[2], BentArm[2]);
    EXPECT_EQ(callbacks.jobsRun, 1);
    EXPECT_EQ(renderer->GetBoneCacheAnimator(), animator);
    EXPECT_EQ(renderer->GetBoneCache().Size(), 2u);
    // The cache maps a mesh bone to its skeleton index, so mesh bone 0 gives 2.
    EXPECT_EQ(renderer->GetBoneCache()[0], 2);

    const int32_t mapped = callbacks.mapCalls;
    animator->SendEvent(AnimatorBindingInvalidEvent);
    EXPECT_EQ(renderer->GetBoneCacheAnimator(), nullptr);
    UpdateSkinnedMeshes(true, nullptr);
    EXPECT_GT(callbacks.mapCalls, mapped) << "the cache is built again";

    // A skeleton without the bones leaves the renderer undeformed and samples without bones.
    animator->SendEvent(AnimatorBindingInvalidEvent);
    // The event has to come before this preparation: it drops the cached mapping, and only a new
    // mapping can notice that the lower bone is gone.
    callbacks.skeleton.erase(hashes[1]);
    SkinJob* sampled = renderer->PrepareSkinForSampling(Matrix4x4f());
    ASSERT_NE(sampled, nullptr);
    // A missing bone gives a job with no bones rather than null, unlike a mesh with bad bone
    // indices, which gives no job at all.
    EXPECT_EQ(sampled->boneCount, 0);
    SkinJob::Free(sampled);
}

TEST_F(SkinnedMeshRendererTest, AClothRendererIsSkinnedOnlyByTheClothForm)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    renderer->SetUpdateWhenOffscreen(true);
    int clothToken = 0;
    // Any non-null link marks the renderer as cloth. Only the address of the token matters here,
    // not its value.
    renderer->clothLink = &clothToken;
    DynamicArray<SkinnedMeshRenderer*> skinned{LabelTempThread};
    UpdateSkinnedMeshes(true, &skinned);
    EXPECT_EQ(skinned.Size(), 0u);
    EXPECT_TRUE(cloth.handed.empty());

    UpdateSkinnedMeshes(false, &skinned);
    ASSERT_EQ(skinned.Size(), 1u);
    ASSERT_EQ(cloth.handed.size(), 1u);
    EXPECT_EQ(cloth.handed[0].cloth, &clothToken);
    EXPECT_TRUE(cloth.handed[0].normals);
    EXPECT_FALSE(cloth.handed[0].initial);
    // The positions are packed as three floats for each vertex, so index 3 * 3 + 1 is the y of
    // vertex 3, which the second bone lifts to 2.
    EXPECT_FLOAT_EQ(cloth.handed[0].positions[3 * 3 + 1], 2.0f);
    // The staging copy is counted in bytes and holds whole vertices of stream 0, not positions
    // alone.
    EXPECT_EQ(renderer->stagingVertices.Size(), VertexCount * renderer->GetCachedMesh()->GetVertexData().streams[0].stride);

    // A new mesh hands the cloth its starting pose at once.
    renderer->SetMesh(MakeArmMesh());
    // No frame step runs between the mesh change and this check: SetMesh itself makes the second
    // hand-over.
    ASSERT_EQ(cloth.handed.size(), 2u);
    EXPECT_TRUE(cloth.handed[1].initial);
    // The token is a local of this test, so the link is cleared while the token still exists.
    renderer->clothLink = nullptr;
    skinned.ClearAndFree();
}

TEST_F(SkinnedMeshRendererTest, TheClothModuleSkinsAndUploadsThroughItsSlot)
{
    SkinnedClothRenderers* renderers = GetSkinnedClothRenderers();
    ASSERT_NE(renderers, nullptr);
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    renderer->SetUpdateWhenOffscreen(true);
    ASSERT_EQ(renderers->Find(*rendererEntity), renderer);
    EXPECT_EQ(renderers->GetRoot(renderer), rendererEntity->GetTransform());
    int clothToken = 0;
    renderers->SetCloth(renderer, &clothToken);
    EXPECT_EQ(renderers->GetCloth(renderer), &clothToken);
    DynamicArray<SkinnedClothRenderers::Renderer> skinned{LabelTempThread};
    renderers->SkinForCloth(skinned);
    ASSERT_EQ(skinned.Size(), 1u);
    ASSERT_EQ(cloth.handed.size(), 1u);

    // The cloth writes its simulated vertex 0; the upload takes it and the cloth's world box.
    const Vector3f simulated(7, 7, 7);
    // The copy overwrites the start of the staging data, where the position of vertex 0 lies. It
    // has to come after SkinForCloth, which fills that data.
    std::memcpy(renderer->stagingVertices.Data(), &simulated, sizeof(simulated));
    const float centre[3] = {1, 2, 3};
    const float extents[3] = {1, 1, 1};
    renderers->UploadClothVertices(renderer, centre, extents);
    ExpectNear(SkinnedPositions(*renderer)[0], simulated);
    ExpectNear(renderer->localBounds.center, Vector3f(1, 2, 3));
    // With the flag clear, the cloth's box counts as current and is not computed again from the
    // bones.
    EXPECT_EQ(renderer->dirtyLocalBounds, 0);
    renderers->SetCloth(renderer, nullptr);
    skinned.ClearAndFree();
}

TEST_F(SkinnedMeshRendererTest, WithMotionVectorsThisFramesBufferIsTheNextFramesPreviousPositions)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    renderer->SetUpdateWhenOffscreen(true);
    UpdateSkinnedMeshes(true, nullptr);
    SkinnedVertexBuffer* frameN = renderer->skinnedBuffer;
    ASSERT_NE(frameN, nullptr);
    // The end of the frame is what lets the next step turn the current buffer into the previous
    // one. Two buffers take turns: A, then B with A as previous, then A again with B as previous.
    renderer->EndFrame();
    UpdateSkinnedMeshes(true, nullptr);
    EXPECT_EQ(renderer->previousSkinnedBuffer, frameN);
    EXPECT_NE(renderer->skinnedBuffer, frameN);
    SkinnedVertexBuffer* frameN1 = renderer->skinnedBuffer;
    renderer->EndFrame();
    UpdateSkinnedMeshes(true, nullptr);
    EXPECT_EQ(renderer->skinnedBuffer, frameN) << "no node holds it: rewritten two frames on";
    EXPECT_EQ(renderer->previousSkinnedBuffer, frameN1);

    renderer->SetSkinnedMotionVectors(false);
    // Turning motion vectors off lets go of the previous buffer at once, and the current one then
    // stays in place across the end of a frame.
    EXPECT_EQ(renderer->previousSkinnedBuffer, nullptr);
    renderer->EndFrame();
    EXPECT_EQ(renderer->skinnedBuffer, frameN);
}

TEST_F(SkinnedMeshRendererTest, ANodeBuiltBeforeTheFrameStepSkinsAtOnceAndDrawsTheDeformedBuffer)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    RenderNodeQueue queue;
    // No frame step has run, so appending the node has to skin the mesh itself. The result is the
    // node's index in the queue, or -1 when there is no mesh to draw.
    EXPECT_EQ(renderer->AppendRenderNode(queue), 0);
    ASSERT_NE(renderer->skinnedBuffer, nullptr);
    // No write job may be left pending, because the node can be drawn as soon as it is queued.
    EXPECT_EQ(renderer->pendingUpdateHandle, 0u);
    const RenderNode& node = queue.Node(0);
    ASSERT_NE(node.meshDrawRecord, nullptr);
    EXPECT_EQ(node.meshDrawRecord->skinnedBuffer, renderer->skinnedBuffer);
    ExpectNear(SkinnedPositions(*renderer)[1], BentArm[1]);

    renderer->SetMesh(nullptr);
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1);
}

// ======== Bounds and bake ========

TEST_F(SkinnedMeshRendererTest, StoredBoundsAreKeptAndComputedBoundsFollowTheBones)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    const AABB stored(Vector3f(5, 5, 5), Vector3f(1, 1, 1));
    renderer->SetLocalBounds(stored);
    EXPECT_EQ(renderer->dirtyLocalBounds, 0);
    // The stored box lies far from the arm, so getting it back unchanged shows that nothing was
    // computed from the bones.
    EXPECT_EQ(renderer->GetLocalBounds().center, stored.center);

    renderer->dirtyLocalBounds = 1;
    renderer->MarkDirty();
    // Reading the bounds is what computes them: the getter sees the flag, builds the box and
    // clears the flag.
    const AABB computed = renderer->GetLocalBounds();
    EXPECT_EQ(renderer->dirtyLocalBounds, 0);
    // Bone 0's box (x 0..2, identity) and bone 1's (x 1..3, lifted by 2).
    ExpectNear(computed.center - computed.extents, Vector3f(0, 0, 0));
    // The second box reaches from (1, 2, 0) to (3, 2, 0) once lifted. Joined with the first, from
    // (0, 0, 0) to (2, 0, 0), it gives a top corner of (3, 2, 0).
    ExpectNear(computed.center + computed.extents, Vector3f(3, 2, 0));
}

TEST_F(SkinnedMeshRendererTest, AScaledRootLeavesTheNodeUnscaledAndScalesTheLocalBox)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    Entity* root = MakeEntity("Root");
    root->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    root->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    renderer->SetRootBone(root->GetTransform());
    renderer->SetLocalBounds(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    renderer->UpdateBounds();
    const RendererNode& node = renderer->GetNode();
    EXPECT_FLOAT_EQ(node.worldMatrix.data[0], 1.0f) << "no scale in the node's matrix";
    EXPECT_FLOAT_EQ(node.worldMatrix.data[12], 10.0f);
    ExpectNear(node.localAABB.center, Vector3f(2, 2, 2));
    ExpectNear(node.localAABB.extents, Vector3f(2, 2, 2));
    // The root's scale of 2 has moved into the local box, whose centre goes from 1 to 2 on each
    // axis. The node's matrix then only adds the position, so the world x is 10 + 2 = 12.
    ExpectNear(node.worldAABB.center, Vector3f(12, 2, 2));

    // The deformed vertices come out in the root's unscaled space too.
    renderer->SetUpdateWhenOffscreen(true);
    UpdateSkinnedMeshes(true, nullptr);
    // Vertex 3 stands at (3, 2, 0) in the world and the root at x = 10, so its x is 3 - 10 = -7.
    // Dividing by the scale as well would give -3.5.
    ExpectNear(SkinnedPositions(*renderer)[3], Vector3f(-7, 2, 0));
}

TEST_F(SkinnedMeshRendererTest, AMeshWithoutWeightsUnderScaleTakesTheFullMatrixAndItsOwnBox)
{
    Mesh* mesh = Produce<Mesh>();
    const Vector3f positions[3] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}};
    ASSERT_TRUE(mesh->SetVertices(positions, 3));
    mesh->RecalculateBounds();
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh, false);
    rendererEntity->GetTransform()->SetLocalScale(Vector3f(3, 1, 1));
    renderer->dirtyLocalBounds = 1;
    renderer->UpdateBounds();
    const RendererNode& node = renderer->GetNode();
    EXPECT_FLOAT_EQ(node.worldMatrix.data[0], 3.0f);
    EXPECT_EQ(renderer->localBounds.center, mesh->GetBounds().center);
    EXPECT_EQ(renderer->localBounds.extents, mesh->GetBounds().extents);
    // The mesh spans 4 by 2, so its extents are (2, 1, 0), and the x scale of 3 makes them (6, 1,
    // 0). Here the scale stays in the matrix and the local box is the mesh's own.
    ExpectNear(node.worldAABB.extents, Vector3f(6, 1, 0));
}

TEST_F(SkinnedMeshRendererTest, BonesWhoseBoxesAreEmptyNeverWidenTheBounds)
{
    // Bone 2 has a bind pose and no vertex: its box is empty, whatever its matrix.
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh(3));
    Matrix4x4f matrices[3];
    matrices[1].data[13] = 2.0f;
    // If the empty box were moved and joined in, the x maximum would jump to about 1000 instead of
    // staying at 3.
    matrices[2].data[12] = 1000.0f;
    MinMaxAABB box;
    ASSERT_TRUE(renderer->ComputeBoneBounds(matrices, 3, box));
    ExpectNear(box.max, Vector3f(3, 2, 0));
    // The array holds only 3 matrices, so the refusal has to come before a fourth one is read.
    EXPECT_FALSE(renderer->ComputeBoneBounds(matrices, 4, box)) << "more bones than boxes";
}

TEST_F(SkinnedMeshRendererTest, ABakeGivesTheDeformedShapeInTheRenderersSpaceAndKeepsTheRootBone)
{
    Mesh* source = MakeArmMesh();
    const float uvs[VertexCount * 2] = {0, 0, 1, 0, 0, 1, 1, 1};
    ASSERT_TRUE(source->SetUVs(0, uvs, 2, VertexCount));
    SkinnedMeshRenderer* renderer = MakeRenderer(source);
    Entity* root = MakeEntity("Root");
    // The root is moved 50 along z so that a bake made in the root's space would show up as a
    // shift in z. The baked points have to match the arm with z at 0.
    root->GetTransform()->SetPosition(Vector3f(0, 0, 50));
    renderer->SetRootBone(root->GetTransform());
    Mesh* target = Produce<Mesh>();
    renderer->BakeMesh(*target);
    EXPECT_EQ(renderer->rootBone.instanceId, root->GetTransform()->GetInstanceId());
    ASSERT_EQ(target->GetVertexCount(), VertexCount);
    std::vector<Vector3f> baked(VertexCount);
    target->ExtractPositions(baked.data());
    for (uint32_t vertex = 0; vertex < VertexCount; ++vertex)
        ExpectNear(baked[vertex], BentArm[vertex]);
    // The target is a plain mesh: the pose is already in its vertices, so it carries no weights
    // that could deform it a second time.
    EXPECT_TRUE(target->GetSharedData().skin.Empty());
    EXPECT_EQ(target->GetSubMeshCount(), source->GetSubMeshCount());
    EXPECT_EQ(target->GetSharedData().IndexCount(), 6u);
    std::vector<float> bakedUvs(VertexCount * 2);
    target->ExtractTexCoords(0, bakedUvs.data(), 2);
    EXPECT_EQ(bakedUvs, std::vector<float>(uvs, uvs + VertexCount * 2));
    // The bounds have to fit the baked shape. Those of the rest pose would end at y = 0, not 2.
    ExpectNear(target->GetBounds().center + target->GetBounds().extents, Vector3f(3, 2, 0));

    renderer->BakeMesh(*source);  // into its own mesh: nothing
    EXPECT_FALSE(source->GetSharedData().skin.Empty());
}

// ======== Stored form ========

TEST_F(SkinnedMeshRendererTest, TheStoredFormListsItsFieldsAfterTheRenderersAndReadsBackInEveryContext)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeArmMesh());
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*renderer, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().version, SkinnedMeshRenderer::ClassVersion);
    std::vector<std::string> names;
    for (FieldTreeIterator field = root.FirstChild(); !field.IsEnd(); field = field.NextSibling())
        names.push_back(field.FieldName());
    const auto quality = std::find(names.begin(), names.end(), "quality");
    ASSERT_NE(quality, names.end());
    EXPECT_EQ(*(quality - 1), Renderer::SortingOrderFieldName) << "the renderer's fields come first";
    // This drops the base class's fields, so only this class's own are compared. The erase also
    // invalidates the iterator, which is not used again.
    names.erase(names.begin(), quality);
    const std::vector<std::string> expected = {"quality", "updateWhenOffscreen", "skinnedMotionVectors", "mesh",
                                               "bones", "blendShapeWeights", "rootBone", "localBounds",
                                               "dirtyLocalBounds"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(FieldTree::FindByPath(root, "dirtyLocalBounds").Node().metaFlags & 1u, 1u);

    renderer->SetQuality(2);
    renderer->SetUpdateWhenOffscreen(true);
    renderer->SetSkinnedMotionVectors(false);
    // The weights are pushed straight into the list because this mesh has no blend shapes, and the
    // setter refuses indices past the channels.
    renderer->blendShapeWeights.PushBack(0.25f);
    renderer->blendShapeWeights.PushBack(75.0f);
    renderer->SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(buffer, *renderer, 0));
    const std::vector<uint8_t> bytes(buffer.begin(), buffer.end());
    // Swapping needs the field tree, since the raw bytes do not tell how wide each stored value
    // is.
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
    struct Case {
        const char* name;
        FuzzReadContext context;
        bool swapped;
    };
    // The by-name case reads the same unswapped bytes as the native one, so only the way the
    // fields are found differs.
    const Case cases[] = {{"native", FuzzReadContext::Native, false},
                          {"swapped", FuzzReadContext::Swapped, true},
                          {"by name", FuzzReadContext::ByName, false}};
    ReportCapture reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* read = Produce<SkinnedMeshRenderer>();
        const std::vector<uint8_t>& data = c.swapped ? swapped : bytes;
        ReadObjectFromFuzzInput(*read, c.context, &tree, c.swapped, data.data(), data.size());
        EXPECT_EQ(read->GetQuality(), 2);
        EXPECT_TRUE(read->GetUpdateWhenOffscreen());
        EXPECT_FALSE(read->GetSkinnedMotionVectors());
        EXPECT_EQ(read->mesh.instanceId, renderer->mesh.instanceId);
        // The size is checked with a fatal assert, so a short list ends the test before the
        // indexing below reads past it.
        ASSERT_EQ(read->GetBones().Size(), 2u);
        EXPECT_EQ(read->GetBones()[1].instanceId, renderer->GetBones()[1].instanceId);
        ASSERT_EQ(read->blendShapeWeights.Size(), 2u);
        EXPECT_EQ(read->blendShapeWeights[1], 75.0f);
        EXPECT_EQ(read->localBounds.extents, Vector3f(4, 5, 6));
        EXPECT_EQ(read->dirtyLocalBounds, 0);
    }
    // One capture spans all three reads, so a report from any of them fails here. The text of the
    // first is taken only when there is one.
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

}  // namespace
