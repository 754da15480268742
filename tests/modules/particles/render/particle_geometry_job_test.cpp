// The geometry job and the per-camera preparation on the recording device: the shared quad
// indices, the scratch block, the release of store and mesh references (two cameras, a system
// destroyed while its jobs wait), the frame data (size limits, tile counts, one shared
// rotation), the mesh chunk planning and its warning, and the draw ranges of billboard and
// mesh nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "modules/particles/render/particle_frame_data.h"
#include "modules/particles/render/particle_geometry_job.h"
#include "modules/particles/render/particle_mesh_kernels.h"
#include "modules/particles/render/particle_render_draw.h"
#include "objects/object_destruction.h"
#include "render/camera/camera.h"
#include "render/render_node.h"
#include "tests/modules/particles/render/particle_render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Fixture that puts a fresh recording device under the calling thread for each test, so that jobs
// and draws can be read back from device->jobRuns and device->draws. A usual test fills a system,
// calls Prepare to build a node for one camera, then hands a copy of that node to a draw batch and
// compares the recorded vertices and ranges. Prepare must come before the draw, since the node
// gets its geometry there.
class ParticleGeometryJobTest : public ParticleRendererTest {
protected:
    void SetUp() override
    {
        ParticleRendererTest::SetUp();
        device = CreateRecordingGraphicsDevice();
        // The thread's device is remembered before it is replaced, because TearDown has to put
        // exactly that one back.
        previousDevice = GetThreadGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        // The thread gets its former device back before this one is destroyed, so the thread's
        // device never points at a destroyed object. The base class goes last, the reverse of
        // SetUp.
        SetThreadGraphicsDevice(previousDevice);
        DestroyGraphicsDevice(device);
        ParticleRendererTest::TearDown();
    }

    Camera* MakeCamera(const Matrix4x4f& worldToCamera)
    {
        auto* camera = static_cast<Camera*>(ProduceObject(&Camera::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        camera->Reset();
        camera->SetFarClipPlane(100.0f);
        camera->SetWorldToCameraMatrix(worldToCamera);
        return camera;
    }

    // Only element 14, the translation along z, differs from a default matrix. Two values of z
    // therefore give two different views, which is what tests use to force a new preparation.
    static Matrix4x4f ViewFrom(float z)
    {
        Matrix4x4f view;
        view.data[14] = -z;
        return view;
    }

    // Runs the manager's preparation for a single renderer and a single camera. The view is passed
    // beside the camera and may differ from the matrix the camera stores, as in the tests that
    // reuse one camera with several distances. Unless device->holdBuilds is set, the scheduled job
    // has already run when this returns.
    void Prepare(ParticleRenderer* renderer, Camera* camera, const Matrix4x4f& view)
    {
        RendererNode* nodes[1] = {&renderer->GetNode()};
        ParticleManager::PrepareGeometryJobs(nodes, 1, camera, &view);
    }

    // The billboard batch draw of a node prepared for the renderer, drawn as renderMode.
    static void DrawBillboards(const ParticleRenderNode& node, uint16_t renderMode)
    {
        // The render node points at this block instead of owning it, so the block has to live
        // until the batch call returns. It also holds a copy of the node, which leaves the
        // renderer's own node untouched.
        ParticleRenderListBlock block;
        block.node = node;
        block.renderMode = renderMode;
        RenderNode nodes[1];
        nodes[0].customData = &block;
        const uint32_t list[1] = {0};
        ParticleRenderDraw::DrawBillboardBatch(nodes, list, 1, 0x0F);
    }

    // count particles on a line along x, size 0.5, seeds 0, 1, 2, ...
    static ParticleSystem* MakeFilledSystem(uint32_t count, const char* name = "particles")
    {
        ParticleSystem* system = MakeSystem(name);
        std::vector<Vector3f> positions(count);
        // Positions repeat after 100 particles, from 0 to 9.9. Particle 0 always lies at the
        // origin, and the tests that check a first corner depend on that.
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = Vector3f(float(i % 100) * 0.1f, 0.0f, 0.0f);
        WriteParticles(*system, positions, std::vector<Vector3f>(count), std::vector<float>(count, 1.0f));
        ParticleData& data = system->GetData();
        // The count is rounded up to a multiple of four, so 6 particles fill 8 lanes. The kernels
        // read the padding lanes as well, and a stray rotation there would count as a particle
        // turned differently.
        for (uint32_t i = 0; i < ((count + 3) & ~3u); ++i) {
            data.size[0].Floats()[i] = 0.5f;
            data.rotation[2].Floats()[i] = 0.0f;
            data.color.Words()[i] = 0xFF8040C0u;
            data.randomSeed.Words()[i] = i;
        }
        return system;
    }

    RecordingGraphicsDevice* device = nullptr;
    // Not owned: it is only kept to be restored, while device is destroyed by TearDown.
    GraphicsDevice* previousDevice = nullptr;
};

// A quad takes six indices, and a remainder too short for a whole quad is left alone. With 11
// indices one quad is written and the last five keep their old value. With 12 the second quad
// repeats the pattern with 4 added.
TEST_F(ParticleGeometryJobTest, TheQuadIndexEntryWritesWholeQuadsOnly)
{
    struct Case {
        uint32_t indexCount;
        std::vector<uint16_t> expected;
    };
    for (const Case& c : {Case{6, {0, 1, 2, 0, 2, 3}}, Case{11, {0, 1, 2, 0, 2, 3, 9, 9, 9, 9, 9}},
                          Case{12, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}}, Case{0, {}}}) {
        // 9 serves as a marker, since the quads of these cases reach only index 7; an entry that
        // still reads 9 was not written.
        std::vector<uint16_t> indices(c.indexCount, 9);
        ParticleGeometryJobData* block = ParticleGeometryJob::AllocateJobData(1);
        // A request with no vertex memory and a vertex count of 0 takes the index-only path, so
        // the draw entry of the block needs no store and no settings.
        block->header.requests[0] = DynamicGeometryRequest{nullptr, indices.data(), 0, c.indexCount, 1};
        ParticleGeometryJob::Run(block, 0);
        // Run leaves the block itself allocated, so whoever calls Run directly frees it
        // afterwards.
        ParticleGeometryJob::Free(block);
        EXPECT_EQ(indices, c.expected) << c.indexCount;
    }
}

TEST_F(ParticleGeometryJobTest, TheScratchBlockHoldsItsStreamsInOrderAndNothingForNoParticles)
{
    GeometryScratch scratch;
    GeometryScratch::Init(scratch, 0, true, true, true);
    EXPECT_EQ(scratch.colors, nullptr);
    EXPECT_EQ(scratch.sizesX, nullptr);
    EXPECT_EQ(scratch.sortEntries, nullptr);
    // Nothing was allocated for the count of 0, so the same scratch can be initialised again
    // without a Free in between.
    GeometryScratch::Init(scratch, 5, true, true, true);
    auto* base = reinterpret_cast<unsigned char*>(scratch.colors);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    // Five values of four bytes need 20 bytes, and the streams lie 32 bytes apart, the next
    // multiple of 16. Every stream thus starts on the same 16-byte alignment as the base.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(scratch.sizesX) - base, 32);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(scratch.sizesY) - base, 64);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(scratch.sizesZ) - base, 96);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(scratch.sheetFrames) - base, 128);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(scratch.sortEntries) - base, 160);
    scratch.Free();
    GeometryScratch::Init(scratch, 5, false, false, false);
    // Without separate axis sizes the y and z pointers name the x stream. Readers can use three
    // pointers in either case, but a write through one of them changes all three.
    EXPECT_EQ(scratch.sizesY, scratch.sizesX);
    EXPECT_EQ(scratch.sizesZ, scratch.sizesX);
    EXPECT_EQ(scratch.sheetFrames, nullptr);
    EXPECT_EQ(scratch.sortEntries, nullptr);
    scratch.Free();
}

TEST_F(ParticleGeometryJobTest, AStoreEmptiedBeforeItsJobRunsWritesNothingAndIsStillReleased)
{
    ParticleSystem* system = MakeFilledSystem(6);
    // Room for 6 particles x 4 corners at 36 bytes each. The fill value 0xAB makes a single
    // written byte visible in the comparison at the end.
    std::vector<uint8_t> vertices(24 * 36, 0xAB);
    ParticleGeometryJobData* block = ParticleGeometryJob::AllocateJobData(1);
    block->header.requests[0] = DynamicGeometryRequest{vertices.data(), nullptr, 24, 0, 36};
    ParticleDrawData& draw = block->draws[0];
    draw.renderSettings.appliedStreamMask = 27;
    draw.renderSettings.vertexStride = 36;
    // Taking the share adds one reference to the store, which is why the count goes from 1 to 2.
    // The job owns that reference from here and has to give it back even if it draws nothing.
    draw.share = system->TakeRenderShare();
    ASSERT_EQ(system->GetData().refCount.load(), 2);
    // The store shrinks after the request was sized for 24 vertices, so the job has to go by the
    // store's present count and not by the size of the request.
    system->GetData().Resize(0);
    ParticleGeometryJob::Run(block, 0);
    EXPECT_EQ(system->GetData().refCount.load(), 1);
    // The run clears the pointer as it drops the reference, so freeing the block afterwards finds
    // no store to release a second time.
    EXPECT_EQ(block->draws[0].share.data, nullptr);
    EXPECT_EQ(vertices, std::vector<uint8_t>(24 * 36, 0xAB));
    ParticleGeometryJob::Free(block);
}

TEST_F(ParticleGeometryJobTest, TwoCamerasHoldTwoStoreReferencesUntilTheirJobsRun)
{
    ParticleSystem* system = MakeFilledSystem(10);
    ParticleRenderer* renderer = system->GetRenderer();
    // While this is set the device keeps the scheduled jobs until RunHeldBuilds, which makes the
    // references they hold visible in between.
    device->holdBuilds = true;
    Camera* first = MakeCamera(ViewFrom(10.0f));
    Camera* second = MakeCamera(ViewFrom(20.0f));
    Prepare(renderer, first, ViewFrom(10.0f));
    Prepare(renderer, second, ViewFrom(20.0f));
    // One reference belongs to the system and one to each waiting job, so 1 + 2 = 3.
    EXPECT_EQ(system->GetData().refCount.load(), 3);
    // The preparation closes each write at once: the manager holds nothing.
    EXPECT_EQ(Manager().GetHeldObject(), 0u);
    EXPECT_EQ(device->CountOf(72), 2u);
    EXPECT_EQ(device->RunHeldBuilds(), 2u);
    EXPECT_EQ(system->GetData().refCount.load(), 1);
    // The same camera and matrices again: the node keeps its geometry and nothing is scheduled.
    device->holdBuilds = false;
    Prepare(renderer, second, ViewFrom(20.0f));
    EXPECT_EQ(device->jobRuns.size(), 2u);
}

TEST_F(ParticleGeometryJobTest, ASystemDestroyedWhileItsJobWaitsIsFreedByTheJob)
{
    ParticleSystem* system = MakeFilledSystem(10);
    ParticleRenderer* renderer = system->GetRenderer();
    device->holdBuilds = true;
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    Prepare(renderer, camera, ViewFrom(10.0f));
    // The address is taken while the system still exists, because the store has to be inspected
    // after its owner is gone.
    ParticleData* data = &system->GetData();
    EXPECT_EQ(data->refCount.load(), 2);
    DestroyEntityHierarchy(system->GetEntity());
    // The one reference left is the waiting job's, so the store can still be read here. After the
    // held job has run, data dangles and must not be touched.
    EXPECT_EQ(data->refCount.load(), 1);
    // The job reads the store and the modules, then frees them (under the sanitizer a second
    // free or a read after the free would fail here).
    EXPECT_EQ(device->RunHeldBuilds(), 1u);
}

// 20000 quads need 80000 vertices, more than 16-bit indices can reach. The index buffer is built
// for 16384 quads only, which is 65536 vertices, and both ranges read it from its start; the
// second one moves its base vertex instead. It covers the remaining 20000 - 16384 = 3616 quads.
TEST_F(ParticleGeometryJobTest, TwentyThousandBillboardsDrawAsTwoRangesFromIndexZero)
{
    ParticleSystem* system = MakeFilledSystem(20000);
    ParticleRenderer* renderer = system->GetRenderer();
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    Prepare(renderer, camera, ViewFrom(10.0f));
    ASSERT_EQ(device->jobRuns.size(), 1u);
    const RecordingGraphicsDevice::JobRun& run = device->jobRuns[0];
    // The vertices and the indices are two separate requests of the same job, in that order; the
    // second has a vertex count of 0 and is filled by the index-only path.
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_EQ(run.requests[0].vertexCount, 80000u);
    EXPECT_EQ(run.requests[0].vertexStride, 36u);
    EXPECT_EQ(run.requests[1].vertexCount, 0u);
    EXPECT_EQ(run.requests[1].indexCount, 6u * 16384u);

    DrawBillboards(renderer->renderNode, renderer->settings.renderMode);
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    ASSERT_EQ(draw.ranges.size(), 2u);
    EXPECT_EQ(draw.ranges[0].indexCount, 6u * 16384u);
    EXPECT_EQ(draw.ranges[1].indexCount, 6u * 3616u);
    EXPECT_EQ(draw.ranges[0].firstIndexByte, 0u);
    EXPECT_EQ(draw.ranges[1].firstIndexByte, 0u);
    // The second range starts 16384 x 4 = 65536 vertices further on. The stride on both sides
    // turns the same distance into bytes.
    EXPECT_EQ((draw.ranges[1].baseVertex - draw.ranges[0].baseVertex) * 36u, 16384u * 4u * 36u);
    EXPECT_EQ(draw.ranges[1].vertexCount, 4u * 3616u);
    // The first particle's first corner: left-top of a 0.5 quad at the origin, facing the view.
    float corner[3];
    // The position opens each 36-byte vertex, and baseVertex counts vertices, so it is multiplied
    // by the stride to find the byte.
    std::memcpy(corner, draw.bytes.data() + draw.ranges[0].baseVertex * 36u, sizeof(corner));
    EXPECT_NEAR(corner[0], -0.25f, 1e-5f);
    EXPECT_NEAR(corner[1], 0.25f, 1e-5f);
    uint32_t color;
    // The colour lies 24 bytes into the vertex and has to come through bit for bit.
    std::memcpy(&color, draw.bytes.data() + draw.ranges[0].baseVertex * 36u + 24, 4);
    EXPECT_EQ(color, 0xFF8040C0u);
    // Index 6 is the first of the second quad, whose four vertices begin at 4.
    EXPECT_EQ(draw.indices[6], 4u);

    // Render mode 5 adds no range; the flags words of both kinds.
    DrawBillboards(renderer->renderNode, ParticleRenderSettings::None);
    EXPECT_EQ(device->draws.size(), 1u);
    // A billboard node carries its vertex stream mask in the upper 16 bits, so nodes with
    // different streams get different flags. A mesh node leaves the mask out and gives 1 for the
    // same mask.
    EXPECT_EQ(ParticleRenderDraw::NodeFlags(ParticleRenderSettings::Billboard, 27), (27u << 16) + 1u);
    EXPECT_EQ(ParticleRenderDraw::NodeFlags(ParticleRenderSettings::Meshes, 27), 1u);
}

TEST_F(ParticleGeometryJobTest, AShapeAligningToDirectionTurnsBillboardsWithTheSystem)
{
    // The system is turned a quarter about z; the first particle sits at the origin, so its
    // first corner shows which alignment the draw took.
    ParticleSystem* system = MakeFilledSystem(4);
    // Half of a quarter turn is 45 degrees, whose sine and cosine are both the root of 0.5. The
    // turn takes (x, y) to (-y, x), so the left-top corner (-0.25, 0.25) lands on (-0.25, -0.25).
    const float s = std::sqrt(0.5f);
    system->GetEntity()->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, s, s));
    ParticleRenderer* renderer = system->GetRenderer();
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    struct Case {
        bool shapeEnabled;
        bool alignToDirection;
        int32_t rendererAlignment;
        float cornerX, cornerY;
    };
    // The shape overrides the renderer's alignment only when it is enabled and aligns to
    // direction; either one alone leaves the corner unturned. The last row reaches the turned
    // corner through the renderer's own local alignment, with the shape playing no part.
    const Case cases[] = {
        {true, true, ParticleRenderSettings::ViewAlignment, -0.25f, -0.25f},
        {true, true, ParticleRenderSettings::FacingAlignment, -0.25f, -0.25f},
        {true, false, ParticleRenderSettings::ViewAlignment, -0.25f, 0.25f},
        {false, true, ParticleRenderSettings::ViewAlignment, -0.25f, 0.25f},
        {false, false, ParticleRenderSettings::LocalAlignment, -0.25f, -0.25f},
    };
    float z = 10.0f;
    for (const Case& c : cases) {
        system->shape.enabled = c.shapeEnabled ? 1 : 0;
        system->shape.alignToDirection = c.alignToDirection ? 1 : 0;
        renderer->settings.renderAlignment = c.rendererAlignment;
        const size_t runs = device->jobRuns.size();
        // The view moves on for each case. With the same camera and matrices the node would keep
        // its geometry, and the changed settings would not show in the draw.
        z += 1.0f;
        Prepare(renderer, camera, ViewFrom(z));
        ASSERT_EQ(device->jobRuns.size(), runs + 1);
        DrawBillboards(renderer->renderNode, renderer->settings.renderMode);
        const RecordingGraphicsDevice::Draw& draw = device->draws.back();
        float corner[3];
        std::memcpy(corner, draw.bytes.data() + draw.ranges[0].baseVertex * 36u, sizeof(corner));
        EXPECT_NEAR(corner[0], c.cornerX, 1e-5f) << c.shapeEnabled << c.alignToDirection << c.rendererAlignment;
        EXPECT_NEAR(corner[1], c.cornerY, 1e-5f) << c.shapeEnabled << c.alignToDirection << c.rendererAlignment;
        // Only the draw's copy changes: the renderer keeps the alignment it stores.
        EXPECT_EQ(renderer->settings.renderAlignment, c.rendererAlignment);
    }
}

TEST_F(ParticleGeometryJobTest, OutOfRangeModesDrawNothing)
{
    ParticleSystem* system = MakeFilledSystem(8);
    ParticleRenderer* renderer = system->GetRenderer();
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    // Render mode 6 and sort mode 4 are out of range, each paired with a usable value of the
    // other, and mode 5 draws nothing by definition. The view distances become 16, 14 and 15, so
    // no pass is skipped merely because its view equals the one before.
    for (auto [mode, sort] : {std::pair<uint16_t, uint16_t>{6, 0}, {0, 4}, {5, 0}}) {
        renderer->settings.renderMode = mode;
        renderer->settings.sortMode = sort;
        Prepare(renderer, camera, ViewFrom(10.0f + float(mode + sort)));
        EXPECT_EQ(renderer->renderNode.particleCount, 0u);
    }
    // The systems hold particles, so the missing jobs show that the modes are rejected before
    // anything is scheduled, not inside the job.
    EXPECT_EQ(device->jobRuns.size(), 0u);
}

// The render node takes the renderer's sortingFudge as its sorting bias, beside the flags word
// of its mode.
TEST_F(ParticleGeometryJobTest, TheRenderNodeCarriesTheSortingFudgeAsItsSortingBias)
{
    ParticleSystem* system = MakeFilledSystem(8);
    ParticleRenderer* renderer = system->GetRenderer();
    for (const float fudge : {0.0f, 2.5f, -40.0f}) {
        renderer->settings.sortingFudge = fudge;
        RenderNodeQueue queue;
        const uint32_t slot = queue.AddNode();
        // The node to fill is named by the slot in the context, and the same slot comes back as
        // the result when the node was prepared.
        ASSERT_EQ(renderer->PrepareRenderNode(queue, RenderNodeBuildContext{nullptr, 0.0f, slot, nullptr}),
                  int32_t(slot));
        EXPECT_EQ(queue.Node(slot).sortingBias, fudge);
        EXPECT_EQ(queue.Node(slot).flags, ParticleRenderDraw::NodeFlags(renderer->settings.renderMode,
                                                                         renderer->settings.vertexStreamMask));
    }
}

TEST_F(ParticleGeometryJobTest, FrameDataTurnsUnusableSizeLimitsAndCutsTileCountsToTwelveBits)
{
    struct Case {
        bool orthographic;
        // Perspective limits come out as -(size x width / far): 0.1 x 50 / 100 gives -0.05 and 0.5
        // gives -0.25. Orthographic limits are size x width, so 0.1 x 10 gives 1 and the far plane
        // has no part. Where the result is infinite or not a number, the minimum becomes 0 and the
        // maximum LargeSize, which leaves sizes practically unlimited.
        float farPlane, viewWidth, minSize, maxSize;
        int32_t tilesX, tilesY;
        float minSizeOut, maxSizeOut;
        // What is left of each tile count in its twelve bits: 4095 is the largest that survives,
        // 4096 and 8192 become 0, and 4097 becomes 1.
        uint32_t flagTilesX, flagTilesY;
        // A cut count of 0 gives an inverse of 1 instead of a division by zero, while the tile
        // total stays the plain product. For 3 x 2 that is 1/3, 1/2 and 6; for 4096 x 1 it is 1, 1
        // and 0.
        float invX, invY, tileCount;
    };
    const float large = ParticleFrameData::LargeSize;
    const Case cases[] = {
        {false, 100.0f, 50.0f, 0.1f, 0.5f, 3, 2, -0.05f, -0.25f, 3, 2, 1.0f / 3.0f, 0.5f, 6.0f},
        // A far plane of 0: an infinite limit, and 0 / 0 for a view of width 0 or a size of 0.
        {false, 0.0f, 50.0f, 0.1f, 0.5f, 4096, 1, 0.0f, large, 0, 1, 1.0f, 1.0f, 0.0f},
        {false, 0.0f, 0.0f, 0.1f, 0.5f, 1, 4096, 0.0f, large, 1, 0, 1.0f, 1.0f, 0.0f},
        {false, 0.0f, 50.0f, 0.0f, 0.0f, 4097, 8192, 0.0f, large, 1, 0, 1.0f, 1.0f, 0.0f},
        {true, 100.0f, 10.0f, 0.1f, 0.5f, 4095, 1, 1.0f, 5.0f, 4095, 1, 1.0f / 4095.0f, 1.0f, 4095.0f},
        {true, 100.0f, INFINITY, 0.1f, 0.5f, 4096, 4096, 0.0f, large, 0, 0, 1.0f, 1.0f, 0.0f},
    };
    ParticleSystem* system = MakeFilledSystem(6);
    ParticleRenderer* renderer = system->GetRenderer();
    system->spriteFrame->enabled = 1;
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "far " << c.farPlane << " width " << c.viewWidth << " tiles " << c.tilesX
                                        << "x" << c.tilesY << (c.orthographic ? " orthographic" : ""));
        camera->SetOrthographic(c.orthographic);
        camera->SetFarClipPlane(c.farPlane);
        renderer->settings.minParticleSize = c.minSize;
        renderer->settings.maxParticleSize = c.maxSize;
        system->spriteFrame->tilesX = c.tilesX;
        system->spriteFrame->tilesY = c.tilesY;
        ParticleDrawData draw;
        // The top byte is the caller's and stays; the tile bits are replaced.
        draw.drawFlags = ParticleDrawFlags::SkipSystemScale | 0x00FFFFFFu;
        renderer->SetupFrameData(*system, *camera, ViewFrom(10.0f), c.viewWidth, draw);
        const float minOut = c.orthographic ? draw.minSizeOrthographic : draw.minSizePerspective;
        const float maxOut = c.orthographic ? draw.maxSizeOrthographic : draw.maxSizePerspective;
        EXPECT_FLOAT_EQ(minOut, c.minSizeOut);
        EXPECT_FLOAT_EQ(maxOut, c.maxSizeOut);
        EXPECT_EQ(c.orthographic ? draw.minSizePerspective : draw.minSizeOrthographic, 0.0f);
        // All 24 tile bits were set beforehand, so a setup that only added its bits would read
        // 4095 here instead of values such as 3 or 0.
        EXPECT_EQ(ParticleDrawFlags::TilesX(draw.drawFlags), c.flagTilesX);
        EXPECT_EQ(ParticleDrawFlags::TilesY(draw.drawFlags), c.flagTilesY);
        EXPECT_NE(draw.drawFlags & ParticleDrawFlags::SkipSystemScale, 0u);

        // PrepareVertexStreams is given no renderer, so the settings it works with have to be in
        // the draw data before the call.
        draw.renderSettings.CopyFrom(renderer->settings);
        ParticleRenderShare share = system->TakeRenderShare();
        GeometryScratch scratch;
        GeometryScratch::Init(scratch, system->ParticleCount(), true, false, false);
        ParticleFrameData::PrepareVertexStreams(share, scratch, system->GetData(), draw);
        EXPECT_FLOAT_EQ(draw.sheetInvTilesX, c.invX);
        EXPECT_FLOAT_EQ(draw.sheetInvTilesY, c.invY);
        EXPECT_EQ(draw.sheetTileCount, c.tileCount);
        scratch.Free();
        // No job takes this share over, so the test returns the reference itself; otherwise the
        // store would keep one more reference with each case.
        ReleaseParticleRenderShare(share);
    }
}

TEST_F(ParticleGeometryJobTest, FrameDataMarksOneSharedRotationOnlyWhenNothingCanTurnAParticleApart)
{
    // Six particles: lanes 6 and 7 are the padding the kernels read too.
    enum Change { Nothing, OneParticle, PaddingLane, RandomStart, RandomStartX, RandomStartXPerAxis, InitialOff,
                  ByAge, BySpeed, Turned3D, Uniform3D };
    // One shared rotation requires that all lanes match, padding included, and that no enabled
    // module can turn particles individually. A random start about x counts only with
    // rotationPerAxis set, and a random start about z does not count while the initial module is
    // off.
    const std::pair<Change, bool> cases[] = {
        {Nothing, true},      {OneParticle, false}, {PaddingLane, false}, {RandomStart, false},
        {RandomStartX, true}, {RandomStartXPerAxis, false}, {InitialOff, true}, {ByAge, false},
        {BySpeed, false},     {Turned3D, false},    {Uniform3D, true},
    };
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    for (const auto& [change, shared] : cases) {
        SCOPED_TRACE(int(change));
        // Each case gets a new system, so a module or curve mode changed by one case cannot decide
        // the next.
        ParticleSystem* system = MakeFilledSystem(6);
        ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < 8; ++i)
            data.rotation[2].Floats()[i] = 0.75f;
        system->initial->enabled = 1;
        switch (change) {
        case OneParticle: data.rotation[2].Floats()[3] = 0.5f; break;
        case PaddingLane: data.rotation[2].Floats()[7] = 0.5f; break;
        case RandomStart: system->initial->rotationZ.mode = MinMaxCurve::TwoConstants; break;
        case RandomStartX: system->initial->rotationX.mode = MinMaxCurve::TwoConstants; break;
        case RandomStartXPerAxis:
            system->initial->rotationX.mode = MinMaxCurve::TwoConstants;
            system->initial->rotationPerAxis = 1;
            break;
        case InitialOff:
            system->initial->rotationZ.mode = MinMaxCurve::TwoConstants;
            system->initial->enabled = 0;
            break;
        case ByAge: system->angularVelocityByAge->enabled = 1; break;
        case BySpeed: system->angularVelocityBySpeed->enabled = 1; break;
        case Turned3D:
        case Uniform3D:
            // The 3D streams are enabled before x and y are written, so that all eight lanes can
            // be given the same values.
            data.EnableRotation3D();
            for (uint32_t i = 0; i < 8; ++i)
                data.rotation[0].Floats()[i] = data.rotation[1].Floats()[i] = 0.25f;
            // Lane 6 lies past the sixth particle, so this case shows that padding counts on the x
            // axis too, not only on z.
            if (change == Turned3D)
                data.rotation[0].Floats()[6] = 0.0f;
            break;
        default: break;
        }
        ParticleRenderer* renderer = system->GetRenderer();
        ParticleDrawData draw;
        // A bit left from an earlier frame does not survive.
        draw.drawFlags = ParticleDrawFlags::SharedRotation;
        renderer->SetupFrameData(*system, *camera, ViewFrom(10.0f), 50.0f, draw);
        draw.renderSettings.CopyFrom(renderer->settings);
        ParticleRenderShare share = system->TakeRenderShare();
        GeometryScratch scratch;
        GeometryScratch::Init(scratch, system->ParticleCount(), false, false, false);
        ParticleFrameData::PrepareVertexStreams(share, scratch, data, draw);
        EXPECT_EQ((draw.drawFlags & ParticleDrawFlags::SharedRotation) != 0, shared);
        scratch.Free();
        ReleaseParticleRenderShare(share);
    }
}

// A sheet of 4096 tiles a side reaches the kernels as 0 tiles: mesh particles still write the
// mesh's own coordinates (one tile), every float finite; nothing divides by the 0.
TEST_F(ParticleGeometryJobTest, SheetsOfFourThousandNinetySixTilesGiveMeshesFiniteCoordinates)
{
    // A row count that survives the cut still takes its row: v = (1 - 1/3) + 0.5 / 3.
    for (auto [tilesX, tilesY, v] : {std::tuple<int32_t, int32_t, float>{4096, 4096, 0.5f},
                                     {4096, 1, 0.5f},
                                     {1, 4096, 0.5f},
                                     {8192, 3, 5.0f / 6.0f}}) {
        SCOPED_TRACE(testing::Message() << tilesX << "x" << tilesY);
        Mesh* mesh = MakeQuadMesh({true, false, true, 1});
        ParticleSystem* system = MakeFilledSystem(5);
        system->spriteFrame->enabled = 1;
        system->spriteFrame->tilesX = tilesX;
        system->spriteFrame->tilesY = tilesY;
        // The ages differ so that a working sheet would spread the particles over several frames.
        // All of them are still expected at the same v.
        for (uint32_t i = 0; i < 8; ++i)
            system->GetData().ageFraction.Floats()[i] = 0.2f * float(i);
        ParticleRenderer* renderer = system->GetRenderer();
        renderer->settings.renderMode = ParticleRenderSettings::Meshes;
        renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
        Camera* camera = MakeCamera(ViewFrom(10.0f));
        const size_t drawsBefore = device->draws.size();
        Prepare(renderer, camera, ViewFrom(10.0f));
        ASSERT_EQ(renderer->renderNode.particleCount, 5u);
        ParticleRenderListBlock block;
        block.node = renderer->renderNode;
        block.renderMode = ParticleRenderSettings::Meshes;
        RenderNode nodes[1];
        nodes[0].customData = &block;
        const uint32_t list[1] = {0};
        ParticleRenderDraw::DrawMeshBatch(nodes, list, 1, 0x01);
        ASSERT_EQ(device->draws.size(), drawsBefore + 1);
        const RecordingGraphicsDevice::Draw& draw = device->draws.back();
        const uint32_t stride = renderer->settings.vertexStride;
        ASSERT_EQ(stride, 36u);
        // Five particles times the four vertices of the quad mesh make 20 vertices.
        ASSERT_EQ(draw.bytes.size(), size_t(20) * stride);
        for (uint32_t vertex = 0; vertex < 20; ++vertex) {
            float values[9];
            std::memcpy(values, draw.bytes.data() + size_t(vertex) * stride, sizeof(values));
            // Word 6 is the colour.
            for (uint32_t word = 0; word < 9; ++word) {
                // Read as a float, the fill colour 0xFF8040C0 has an exponent of all ones and is
                // not finite, so this word has to stay out of the check.
                if (word != 6) {
                    EXPECT_TRUE(std::isfinite(values[word])) << "vertex " << vertex << " word " << word;
                }
            }
            // The mesh gives its four vertices u values of 0, 0.25, 0.5 and 0.75, and they arrive
            // unscaled because the column count is 0 in some cases and 1 in the other.
            EXPECT_EQ(values[7], 0.25f * float(vertex % 4)) << vertex;
            EXPECT_FLOAT_EQ(values[8], v) << vertex;
        }
    }
}

// A chunk takes whole meshes only: 218 x 300 = 65400 vertices fit under the 16-bit limit, 219 x
// 300 = 65700 do not. 40000 particles would need 184 chunks, so the set stops at eight and covers
// 8 x 218 = 1744 particles.
TEST_F(ParticleGeometryJobTest, ThreeHundredVertexMeshesAreCutIntoEightChunksWithOneWarning)
{
    std::vector<Vector3f> positions(300, Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<uint16_t> indices;
    for (uint16_t v = 0; v + 2 < 300; v += 3)
        indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 2)});
    Mesh* mesh = MakeMesh(positions, indices);
    ParticleSystem* system = MakeFilledSystem(40000);
    ParticleRenderer* renderer = system->GetRenderer();
    renderer->settings.renderMode = ParticleRenderSettings::Meshes;
    renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
    ParticleMeshSet set;
    // The capture has to exist before BuildMeshSet, which is where the warning is raised.
    ReportCapture reports;
    renderer->BuildMeshSet(set, system->GetData());
    ASSERT_EQ(set.chunkCount, 8u);
    for (uint32_t chunk = 0; chunk < 8; ++chunk) {
        // The chunk ends are running totals over the whole set, not sizes: 218, 436, 654 and so
        // on. Vertices and indices grow alike because this mesh has 300 of each.
        EXPECT_EQ(set.chunkEndParticle[chunk], 218u * (chunk + 1));
        EXPECT_EQ(set.chunkEndVertex[chunk], 218u * 300u * (chunk + 1));
        EXPECT_EQ(set.chunkEndIndex[chunk], 218u * 300u * (chunk + 1));
    }
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 512u);
    EXPECT_EQ(reports.Reports()[0].line, 522);
    // The limit shown is 8 x 65535 = 524280. The real need is 40000 x 300 = 12000000, but the text
    // stops at one above the limit.
    EXPECT_EQ(reports.CountContaining({"524281", "524280"}), 1u);
    // The set holds one reference of the mesh's shared data, which the job drops.
    EXPECT_EQ(mesh->GetSharedData().RefCount(), 2);
    set.ReleaseMeshes();
    EXPECT_EQ(mesh->GetSharedData().RefCount(), 1);
}

// The warning's vertex count is the particles times the first mesh's vertices, in 64 bits:
// 71583 x 60000 passes 2^32 and would show 12704 in 32.
TEST_F(ParticleGeometryJobTest, TheChunkWarningTakesItsVertexProductInSixtyFourBits)
{
    for (auto [particles, vertices, shown] : {std::tuple<uint32_t, uint32_t, const char*>{9, 40000, "needs 360000 "},
                                              {71583, 60000, "needs 524281 "}}) {
        SCOPED_TRACE(particles);
        Mesh* mesh = MakeMesh(std::vector<Vector3f>(vertices, Vector3f(0.0f, 0.0f, 0.0f)), {0, 1, 2});
        ParticleSystem* system = MakeFilledSystem(particles);
        ParticleRenderer* renderer = system->GetRenderer();
        renderer->settings.renderMode = ParticleRenderSettings::Meshes;
        renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
        ParticleMeshSet set;
        ReportCapture reports;
        renderer->BuildMeshSet(set, system->GetData());
        // Meshes of 40000 or 60000 vertices fit once per chunk, so nine particles already exceed
        // eight chunks, although their 360000 vertices are below the total of 524280. That need is
        // therefore printed as it is, while the larger product is shown as 524281.
        EXPECT_EQ(set.chunkCount, ParticleMeshSet::MaxChunks);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({shown}), 1u);
        set.ReleaseMeshes();
    }
}

TEST_F(ParticleGeometryJobTest, ChunkRestartsAtSixtyFiveThousandFiveHundredThirtyFiveVertices)
{
    // 65534 = 2 x 32767: the second particle fills the first chunk exactly; 65535 = 3 x 21845
    // restarts before the third.
    for (auto [vertexCount, expectedChunks] : {std::pair<uint32_t, uint32_t>{32767, 1}, {21845, 2}}) {
        std::vector<Vector3f> positions(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        Mesh* mesh = MakeMesh(positions, {0, 1, 2});
        ParticleSystem* system = MakeFilledSystem(vertexCount == 32767 ? 2 : 3);
        ParticleRenderer* renderer = system->GetRenderer();
        renderer->settings.renderMode = ParticleRenderSettings::Meshes;
        renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
        ParticleMeshSet set;
        renderer->BuildMeshSet(set, system->GetData());
        // A chunk holds at most 65534 vertices; the particle that would bring it to 65535 opens
        // the next one.
        EXPECT_EQ(set.chunkCount, expectedChunks) << vertexCount;
        set.ReleaseMeshes();
    }
}

TEST_F(ParticleGeometryJobTest, AMeshSetOfThreeDropsThreeReferencesWhateverWasDrawn)
{
    Mesh* meshes[3] = {MakeQuadMesh(), MakeQuadMesh(), MakeQuadMesh()};
    ParticleSystem* system = MakeFilledSystem(1);
    ParticleRenderer* renderer = system->GetRenderer();
    renderer->settings.renderMode = ParticleRenderSettings::Meshes;
    for (uint32_t slot = 0; slot < 3; ++slot)
        renderer->meshRefs[slot].instanceId = meshes[slot]->GetInstanceId();
    // The slots were written directly, so the meshes behind the ids have to be looked up here
    // before the renderer can use them.
    renderer->ResolveMeshes();
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    Prepare(renderer, camera, ViewFrom(10.0f));
    // The job was not held, so it has finished by now and the reference counts below are final.
    ASSERT_EQ(device->jobRuns.size(), 1u);
    // One particle drew one mesh; all three references went back.
    for (Mesh* mesh : meshes)
        EXPECT_EQ(mesh->GetSharedData().RefCount(), 1);
}

TEST_F(ParticleGeometryJobTest, AMeshNodeDrawsOneRangePerChunkUnderItsMatrix)
{
    std::vector<Vector3f> positions(300, Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<uint16_t> indices;
    for (uint16_t v = 0; v + 2 < 300; v += 3)
        indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 2)});
    Mesh* mesh = MakeMesh(positions, indices);
    // 218 particles fill the first chunk and the other 82 go to the second, which gives the two
    // draws checked below.
    ParticleSystem* system = MakeFilledSystem(300);
    ParticleRenderer* renderer = system->GetRenderer();
    renderer->settings.renderMode = ParticleRenderSettings::Meshes;
    renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
    Camera* camera = MakeCamera(ViewFrom(10.0f));
    ReportCapture reports;
    Prepare(renderer, camera, ViewFrom(10.0f));
    ASSERT_EQ(renderer->renderNode.meshSet.chunkCount, 2u);

    ParticleRenderListBlock block;
    block.node = renderer->renderNode;
    // Set on the block's copy only, so the flipped winding reaches this draw without changing the
    // renderer's node.
    block.node.flipWinding = 1;
    block.renderMode = ParticleRenderSettings::Meshes;
    RenderNode nodes[1];
    nodes[0].customData = &block;
    const uint32_t list[1] = {0};
    // The trace is read from this position on, which keeps the calls made by the preparation out
    // of the search.
    const size_t callsBefore = device->calls.size();
    ParticleRenderDraw::DrawMeshBatch(nodes, list, 1, 0x01);
    ASSERT_EQ(device->draws.size(), 2u);
    const RecordingGraphicsDevice::Draw& first = device->draws[0];
    const RecordingGraphicsDevice::Draw& second = device->draws[1];
    EXPECT_EQ(first.ranges[0].vertexCount, 218u * 300u);
    EXPECT_EQ(second.ranges[0].baseVertex - first.ranges[0].baseVertex, 218u * 300u);
    // Index offsets are in bytes, and an index takes two: 2 x 65400 lies between the ranges. The
    // vertex offset above counts whole vertices instead.
    EXPECT_EQ(second.ranges[0].firstIndexByte - first.ranges[0].firstIndexByte, 2u * 218u * 300u);
    EXPECT_EQ(second.ranges[0].indexCount, 82u * 300u);
    // The second chunk's indices start again at 0.
    EXPECT_EQ(second.indices[second.ranges[0].firstIndexByte / 2], 0u);
    EXPECT_NE(device->Trace(callsBefore).find("SetWorldMatrixWithType"), std::string::npos);
    EXPECT_NE(device->Trace(callsBefore).find(" 4)"), std::string::npos);

    // The first mesh's deletion: the next preparation draws nothing.
    DestroyObjectChecked(mesh, true);
    Prepare(renderer, camera, ViewFrom(11.0f));
    EXPECT_EQ(renderer->renderNode.particleCount, 0u);
}

}  // namespace
