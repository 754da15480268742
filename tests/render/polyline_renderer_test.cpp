// The polyline renderer: visibility and its render node, the points and their errors, the
// render event's builds and chunk reuse, copy-on-write against a build in flight and the width
// binding (the transfers: tests/serialize/transfers/polyline_renderer_transfer_test.cpp).

#include "render/polyline_renderer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/services/animation_binding_registry.h"
#include "core/hash/crc32.h"
#include "core/services/module_interface_slots.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using PolylineRendererTest = RenderTest;

// Three points without corner vertices make six ribbon vertices, two a point; several tests count
// on that.
const std::vector<Vector3f> Line = {{0, 0, -5}, {2, 0, -5}, {2, 2, -5}};

TEST_F(PolylineRendererTest, ConstructionLeavesItInvisibleWithoutItsOptionBits)
{
    PolylineRenderer* renderer = Produce<PolylineRenderer>();
    EXPECT_FALSE(renderer->GetDrawable());
    // Shadows stay, motion vectors and both probe modes are cleared.
    EXPECT_EQ(renderer->GetNode().flags & ~RendererFlags::KindMask, 0x140u);
    // -1 stands for no geometry chunk, as nothing has been built yet.
    EXPECT_EQ(renderer->geometryChunk.allocationId, -1);
    EXPECT_EQ(renderer->GetNode().GetKind(), uint32_t(PolylineRenderer::RendererKind));
    EXPECT_EQ(renderer->GetPositionCount(), 0);
    EXPECT_EQ(PolylineRenderer::typeRecord.size, static_cast<int32_t>(sizeof(PolylineRenderer)));

    // Reset is what brings the default line of two points, and with them the renderer becomes
    // drawable.
    renderer->Reset();
    EXPECT_TRUE(renderer->GetDrawable());
    EXPECT_TRUE(renderer->GetUseWorldSpace());
    EXPECT_EQ(renderer->GetPositionCount(), 2);
}

TEST_F(PolylineRendererTest, OnePointIsInvisibleUntilTheCountIsTwo)
{
    PolylineRenderer* renderer = MakePolyline({{1, 2, 3}});
    EXPECT_FALSE(renderer->GetDrawable());
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    RenderNodeQueue queue;
    // A refused append returns -1 and must leave the queue as it was.
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1);
    EXPECT_EQ(queue.NodeCount(), 0u);

    renderer->SetPositionCount(2);
    EXPECT_TRUE(renderer->GetDrawable());
    // The scene index is looked at only after the pending updates have run, since that is where
    // the change of visibility reaches the scene.
    Renderer::ProcessPendingUpdates(true);
    EXPECT_GE(renderer->GetSceneIndex(), 0);
    EXPECT_GE(renderer->AppendRenderNode(queue), 0);
    // The added point is zero.
    EXPECT_EQ(renderer->GetPosition(1), Vector3f(0, 0, 0));

    // Loading a one-point line hides it again.
    renderer->positions->points.Resize(1);
    // The resize above went past SetPositionCount, so visibility is out of date until loading
    // works it out again.
    renderer->OnLoaded(LoadMode::InPlace);
    EXPECT_FALSE(renderer->GetDrawable());
}

TEST_F(PolylineRendererTest, PointErrorsAreReportedAndChangeNothing)
{
    PolylineRenderer* renderer = MakePolyline(Line);
    ReportCapture capture;

    EXPECT_EQ(renderer->GetPosition(-1), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer->GetPosition(3), Vector3f(0, 0, 0));
    renderer->SetPosition(3, Vector3f(9, 9, 9));
    renderer->SetPosition(-1, Vector3f(9, 9, 9));
    // Two reads and two writes out of range, one report each.
    EXPECT_EQ(capture.Count(), 4u);
    for (const ReportCapture::Entry& entry : capture.Reports())
        EXPECT_EQ(entry.mode & ReportMode::Error, ReportMode::Error);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(renderer->GetPosition(i), Line[i]);

    // A short destination gets the first points, reported.
    capture.Clear();
    Vector3f two[2];
    EXPECT_EQ(renderer->GetPositions(two, 2), 2);
    EXPECT_EQ(two[1], Line[1]);
    EXPECT_EQ(capture.Count(), 1u);
    Vector3f all[4];
    // Room to spare is no error: three points are written and the report count stays at 1.
    EXPECT_EQ(renderer->GetPositions(all, 4), 3);
    EXPECT_EQ(capture.Count(), 1u);

    // SetPositions copies at most the count and keeps it.
    const Vector3f longer[4] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    // The fourth point is dropped, because the line keeps its three; only SetPositionCount changes
    // the count.
    renderer->SetPositions(longer, 4);
    EXPECT_EQ(renderer->GetPositionCount(), 3);
    EXPECT_EQ(renderer->GetPosition(2), longer[2]);

    // A negative count is reported and taken as 0.
    capture.Clear();
    renderer->SetPositionCount(-3);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(renderer->GetPositionCount(), 0);
    EXPECT_FALSE(renderer->GetDrawable());
}

TEST_F(PolylineRendererTest, DrawsTheBuiltRibbonInWorldSpace)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -3));  // camera at z = 3
    Camera* camera = MakeCamera(view);
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {4, 0, 0}});
    RaiseRenderEvent({renderer}, camera);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    const std::vector<LineVertex> vertices = Draw(*renderer);
    ASSERT_EQ(vertices.size(), 4u);
    // Camera-facing: built in camera space and brought back to world space.
    EXPECT_NEAR(vertices[0].x, 0.0f, 1e-4f);
    // The width is 1, so the ribbon reaches half a unit to each side. A point's two vertices lie
    // next to each other: 0 is the lower one at x = 0 and 3 the upper one at x = 4.
    EXPECT_NEAR(vertices[0].y, -0.5f, 1e-4f);
    EXPECT_NEAR(vertices[0].z, 0.0f, 1e-4f);
    EXPECT_NEAR(vertices[3].x, 4.0f, 1e-4f);
    EXPECT_NEAR(vertices[3].y, 0.5f, 1e-4f);
    // The build notes its camera, which is part of deciding whether a later event may reuse the
    // chunk.
    EXPECT_EQ(renderer->builtCameraId, camera->GetCameraId());
}

TEST_F(PolylineRendererTest, PlanarRibbonsLieInTheTransformsPlane)
{
    Matrix4x4f view;
    // Moved and turned on purpose: a ribbon that still faced the camera would leave the plane z =
    // 0.
    view.SetTranslationRotation(Vector3f(1, 2, -30), Quaternionf(0.3f, 0.1f, 0.0f, 0.95f));
    Camera* camera = MakeCamera(view);
    struct Case {
        bool worldSpace;
        std::vector<Vector3f> points;
    };
    // Both cases describe the same line. The first gives it in world space from 10 to 12, the
    // second in local space from 0 to 2 with the transform at x = 10.
    const Case cases[] = {{true, {{10, 0, 0}, {12, 0, 0}}}, {false, {{0, 0, 0}, {2, 0, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldSpace);
        PolylineRenderer* renderer = MakePolyline(c.points, Vector3f(10, 0, 0));
        renderer->SetUseWorldSpace(c.worldSpace);
        renderer->EditParameters().alignment = static_cast<int32_t>(LineAlignment::Local);
        RaiseRenderEvent({renderer}, camera);
        const std::vector<LineVertex> vertices = Draw(*renderer);
        ASSERT_EQ(vertices.size(), 4u);
        // The camera does not turn the ribbon: it stays in the plane z = 0, half a unit to
        // either side of the line.
        const Vector3f expected[4] = {{10, -0.5f, 0}, {10, 0.5f, 0}, {12, -0.5f, 0}, {12, 0.5f, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(vertices[i].x, expected[i].x, 1e-4f) << i;
            EXPECT_NEAR(vertices[i].y, expected[i].y, 1e-4f) << i;
            EXPECT_NEAR(vertices[i].z, expected[i].z, 1e-4f) << i;
        }
    }
}

TEST_F(PolylineRendererTest, SwappedVertexColoursFollowTheDeviceCaps)
{
    Camera* camera = MakeCamera();
    PolylineRenderer* renderer = MakePolyline(Line);
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    renderer->EditParameters().colorGradient.SetKeys(colors, 2, alphas, 2);
    // Needed only around the render event, because the colour order is settled when the vertices
    // are built. The caps are global, so the flag is put back before anything is checked.
    GetGraphicsCaps().needsSwappedVertexColors = 1;
    RaiseRenderEvent({renderer}, camera);
    GetGraphicsCaps().needsSwappedVertexColors = 0;
    // Red (255, 0, 0) must come out with its first and third channels exchanged.
    for (const LineVertex& vertex : Draw(*renderer))
        EXPECT_EQ(vertex.color, ColorRGBA32(0, 0, 255, 255));
}

TEST_F(PolylineRendererTest, BuildsOnTheJobQueueGiveTheInlineVertices)
{
    Camera* camera = MakeCamera();
    std::vector<PolylineRenderer*> renderers;
    // Different points and corner counts give each renderer its own vertex data, so chunks handed
    // to the wrong renderer would show.
    for (int i = 0; i < 6; ++i) {
        renderers.push_back(MakePolyline({{0, 0, -5}, {float(i), 1, -5}, {2, float(i), -6}}));
        renderers.back()->EditParameters().numCornerVertices = i;
    }
    // No main job queue exists yet, so these vertices come from inline builds and serve as the
    // reference.
    RaiseRenderEvent(renderers, camera);
    std::vector<std::vector<LineVertex>> inlineVertices;
    for (PolylineRenderer* renderer : renderers)
        inlineVertices.push_back(Draw(*renderer));

    // Starts a new frame. Without it the second event would find the same camera in the same frame
    // and reuse the chunks, and nothing would be built on the queue.
    device->FrameHook();
    JobQueue::CreateMain("Test.Lines", 3);
    RaiseRenderEvent(renderers, camera);
    for (size_t i = 0; i < renderers.size(); ++i) {
        const std::vector<LineVertex> queued = Draw(*renderers[i]);
        // The sizes must agree before the bytes are compared, or memcmp could read past the
        // shorter array.
        ASSERT_EQ(queued.size(), inlineVertices[i].size());
        EXPECT_EQ(std::memcmp(queued.data(), inlineVertices[i].data(), queued.size() * sizeof(LineVertex)), 0);
    }
    // A build holds a reference to the points while it runs. A count of 1 shows that each job has
    // given its own back.
    for (PolylineRenderer* renderer : renderers)
        EXPECT_EQ(renderer->positions->RefCount(), 1);
    DestroyMainJobQueue();
}

TEST_F(PolylineRendererTest, TheSameCameraTwiceInAFrameBuildsOnce)
{
    Camera* camera = MakeCamera();
    PolylineRenderer* renderer = MakePolyline(Line);
    RaiseRenderEvent({renderer}, camera);
    // Same frame, camera and matrix, so the chunk from the first event still fits and no second
    // batch is started.
    RaiseRenderEvent({renderer}, camera);
    EXPECT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(Draw(*renderer).size(), 6u);

    // Another camera, a moved camera and a new frame each build again.
    Camera* other = MakeCamera();
    RaiseRenderEvent({renderer}, other);
    EXPECT_EQ(device->jobRuns.size(), 2u);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0, 1, 0));
    // The camera keeps its identifier, so the matrix has to be part of the comparison as well.
    other->SetWorldToCameraMatrix(moved);
    RaiseRenderEvent({renderer}, other);
    EXPECT_EQ(device->jobRuns.size(), 3u);
    device->FrameHook();
    RaiseRenderEvent({renderer}, other);
    EXPECT_EQ(device->jobRuns.size(), 4u);
    // Identifiers go back to the device once each batch is complete.
    EXPECT_FALSE(device->GetHandleAllocator().IsValid(device->jobRuns[0].batchId));
}

TEST_F(PolylineRendererTest, RenderersOfOneBatchShareTheChunkAtTheirOffsets)
{
    Camera* camera = MakeCamera();
    // The single-point renderer stands between the two real ones to show that it takes no space in
    // the shared chunk.
    PolylineRenderer* first = MakePolyline(Line);
    PolylineRenderer* single = MakePolyline({{5, 5, -5}});
    PolylineRenderer* second = MakePolyline({{0, 0, -5}, {1, 0, -5}});
    RaiseRenderEvent({first, single, second}, camera);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(device->jobRuns[0].jobCount, 2);  // the one-point line gets no job
    EXPECT_EQ(first->firstVertex, 0u);
    // The offset is in bytes despite the member's name: three points of two vertices each come
    // first, so 6 strides.
    EXPECT_EQ(second->firstVertex, 6u * LineVertexStride);
    EXPECT_EQ(std::memcmp(&first->geometryChunk, &second->geometryChunk, sizeof(ChunkHandle)), 0);
    const std::vector<LineVertex> vertices = Draw(*second);
    ASSERT_EQ(vertices.size(), 4u);
    // Reads the end of the second line through its offset; with an offset of 0 this would be a
    // vertex of the first line.
    EXPECT_NEAR(vertices[3].x, 1.0f, 1e-4f);
}

TEST_F(PolylineRendererTest, FiveHundredRenderersAndMoreBuildInOneBatch)
{
    Camera* camera = MakeCamera();
    std::vector<PolylineRenderer*> renderers;
    // One more than the limit, the smallest count that goes beyond it.
    for (int i = 0; i < PolylineRenderer::StackRendererLimit + 1; ++i)
        renderers.push_back(MakePolyline({{float(i), 0, -5}, {float(i), 1, -5}}));
    RaiseRenderEvent(renderers, camera);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(device->jobRuns[0].jobCount, PolylineRenderer::StackRendererLimit + 1);
    const std::vector<LineVertex> last = Draw(*renderers.back());
    ASSERT_EQ(last.size(), 4u);
    // The line runs upwards, so its width lies along x. The last renderer stands at x =
    // StackRendererLimit, and its first vertex is half a unit to the right.
    EXPECT_NEAR(last[0].x, float(PolylineRenderer::StackRendererLimit) + 0.5f, 1e-4f);
}

TEST_F(PolylineRendererTest, AWriteDuringABuildLeavesTheJobOnTheOldBlock)
{
    // Builds are queued but wait for RunHeldBuilds, which leaves time to write while a job still
    // holds the blocks.
    device->holdBuilds = true;
    Camera* camera = MakeCamera();
    PolylineRenderer* renderer = MakePolyline({{0, 0, -5}, {2, 0, -5}});
    // These plain pointers take no reference, so the counts below are those of the renderer and
    // the job alone. They must not be used once the held builds have run.
    LinePositions* seenByJob = renderer->positions;
    LineParameters* parametersSeenByJob = renderer->parameters;
    RaiseRenderEvent({renderer}, camera);
    // One reference is the renderer's and one the job's. It is this second one that makes the next
    // write copy the block instead of changing it.
    EXPECT_EQ(seenByJob->RefCount(), 2);

    renderer->SetPosition(1, Vector3f(9, 0, -5));
    renderer->SetWidthMultiplier(3.0f);
    EXPECT_NE(renderer->positions, seenByJob);
    EXPECT_NE(renderer->parameters, parametersSeenByJob);
    EXPECT_EQ(seenByJob->RefCount(), 1);  // only the job holds it now
    // The job still sees the point it was started with, though the renderer already reports the
    // new one.
    EXPECT_EQ(seenByJob->points[1], Vector3f(2, 0, -5));

    ASSERT_EQ(device->RunHeldBuilds(), 1u);  // the job ends and frees the old blocks
    const std::vector<LineVertex> vertices = Draw(*renderer);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_NEAR(vertices[3].x, 2.0f, 1e-4f);        // the old point
    // The two vertices of the last point are 1 apart, although the multiplier has since become 3.
    EXPECT_NEAR(vertices[3].y - vertices[2].y, 1.0f, 1e-4f);  // the old width
    EXPECT_EQ(renderer->GetPosition(1), Vector3f(9, 0, -5));
    EXPECT_EQ(renderer->positions->RefCount(), 1);
}

TEST_F(PolylineRendererTest, ALineBeyondTheBatchOffsetIsSkippedWithAnError)
{
    Camera* camera = MakeCamera();
    // 1,000,000 points with 90 corner steps: 182 vertices a point, over 4 GB of vertices.
    PolylineRenderer* huge = MakePolyline({});
    // The added points are all zero; the size of the line matters here, not its shape.
    huge->SetPositionCount(1000000);
    huge->EditParameters().numCornerVertices = 90;
    PolylineRenderer* small = MakePolyline(Line);
    ReportCapture capture;
    RaiseRenderEvent({huge, small}, camera);
    EXPECT_EQ(capture.CountContaining({"1000000 points"}), 1u);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(device->jobRuns[0].jobCount, 1);
    // The line left out takes no room: the small one starts at the beginning of the chunk.
    EXPECT_EQ(small->firstVertex, 0u);
    EXPECT_EQ(Draw(*small).size(), 6u);
    EXPECT_TRUE(Draw(*huge).empty());
}

TEST_F(PolylineRendererTest, SubmeshIndexOfAStaticBatch)
{
    PolylineRenderer* renderer = Produce<PolylineRenderer>();
    // The batch starts at submesh 4 and holds 2, so a slot maps to 4 + min(slot, 1): slots 2 and 5
    // both end at 5.
    renderer->SetStaticBatchRange(4, 2);
    const uint32_t slots[4] = {0, 1, 2, 5};
    const uint32_t batched[4] = {4, 5, 5, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(renderer->GetNode().GetSubmeshIndex(slots[i]), batched[i]) << slots[i];
    // A count of 0 means no static batch. Slots are then added without a limit, so slot 5 gives 9.
    renderer->SetStaticBatchRange(4, 0);
    for (const uint32_t slot : slots)
        EXPECT_EQ(renderer->GetNode().GetSubmeshIndex(slot), 4 + slot);
}

TEST_F(PolylineRendererTest, ABorrowedMaterialArrayIsNotFreed)
{
    ObjectRef borrowed[3] = {{11}, {12}, {13}};
    PolylineRenderer* renderer = Produce<PolylineRenderer>();
    // Built from a pointer and a count, the array refers to the caller's memory and does not own
    // it, so destroying the renderer must leave it alone.
    renderer->materials = DynamicArray<ObjectRef>(borrowed, 3, LabelCoreRecords);
    EXPECT_EQ(renderer->GetNode().GetMaterialCount(), 3u);
    EXPECT_EQ(renderer->GetNode().GetMaterialRefAt(2), 13);
    // Freeing the stack array would be caught by the address sanitizer.
    DestroyObjectById(renderer->GetInstanceId());
    EXPECT_EQ(borrowed[2].instanceId, 13);
}

// ---- Width binding ---------------------------------------------------------------------

struct FakeBindingRegistry : AnimationBindingRegistry {
    struct Registration {
        int32_t classId;
        int32_t kind;
        PropertyBinding* binding;
    };
    // Only notes what is registered, so a test can find a binding and call it directly. The
    // pointer is kept without ownership.
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        registrations.push_back(Registration{classId, bindingKind, binding});
    }
    std::vector<Registration> registrations;
};

class PolylineWidthBindingTest : public RenderTest {
protected:
    // Bindings are registered while the classes initialise, so the registry has to be in place
    // before that.
    void BeforeClassInitialise() override { SetAnimationInterface(&registry); }
    void TearDown() override
    {
        // The base teardown runs first, while the registry can still be reached. The pointer is
        // cleared afterwards because the registry is a member of this fixture and dies with it.
        RenderTest::TearDown();
        SetAnimationInterface(nullptr);
    }
    FakeBindingRegistry registry;
};

TEST_F(PolylineWidthBindingTest, RegistersKindTwentyNineAndAnimatesTheMultiplier)
{
    // The anchored transform (class 224), the light (108), the sprite renderer (212), the
    // renderer base (25: material slots, property block, named floats), the skinned renderer's
    // blend-shape weights (137) and the trail's width (96) register their own bindings beside
    // this one.
    ASSERT_EQ(registry.registrations.size(), 9u);
    const FakeBindingRegistry::Registration* found = nullptr;
    for (const auto& candidate : registry.registrations)
        if (candidate.classId == PolylineRenderer::PersistentId)
            found = &candidate;
    // Stops the test before the pointer is followed.
    ASSERT_NE(found, nullptr);
    const auto& registration = *found;
    EXPECT_EQ(registration.kind, 29);
    PropertyBinding& binding = *registration.binding;

    AnimationBindingRecord record;
    EXPECT_TRUE(binding.BindByName(CoreString("widthMultiplier"), 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString("widthMultiplier"));

    PolylineRenderer* renderer = MakePolyline(Line);
    // -7 is a value the binding would not write by itself, so both a written and an untouched
    // index can be told apart.
    int32_t index = -7;
    EXPECT_EQ(binding.GetValueType(renderer, record, index), 100002);
    EXPECT_EQ(index, 0);
    AnimationBindingRecord objectCurve;
    // A width is a number, so a curve of object references is refused with -1 and the index is
    // left as it was.
    objectCurve.isObjectRefCurve = 1;
    int32_t untouched = -7;
    EXPECT_EQ(binding.GetValueType(renderer, objectCurve, untouched), -1);
    EXPECT_EQ(untouched, -7);

    // A write unshares a block that a build still holds.
    LineParameters* held = renderer->parameters;
    // Stands in for a build in flight: with a second reference on the block, the write below has
    // to copy it.
    held->Retain();
    const BoundProperty property{.bindingIndex = index, .target = renderer};
    binding.SetValue(property, 2.5f);
    EXPECT_NE(renderer->parameters, held);
    // The holder of the old block keeps the width it started with.
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    EXPECT_EQ(binding.GetValue(property), 2.5f);
    // Gives back the reference taken above. The renderer has moved to its own copy, so this was
    // the last one.
    ReleaseLineBlock(held);
}

TEST_F(PolylineRendererTest, WithoutAnAnimationRegistryNoBindingAndTheRenderEventIsRegistered)
{
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    // A reference to the live list, so the counts below follow the cleanup.
    const CallbackArray64& list = GlobalCallbacks::Get()[GlobalList::PolylineRenderEvent];
    ASSERT_EQ(list.Count(), 1u);
    // The stored function is type-erased, so the expected one goes through the same conversion
    // before they are compared.
    EXPECT_EQ(list[0].function, CallbackArray64::Erase(&PolylineRenderer::RenderVisible));
    TypeRegistry::RunCleanup();
    EXPECT_EQ(list.Count(), 0u);
    TypeRegistry::RunInitialise();  // the fixture's teardown cleans up again
}

}  // namespace
