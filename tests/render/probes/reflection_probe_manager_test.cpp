// The reflection probe manager: the queues each request leaves, the frame-by-frame execution of
// the slice queue, requests while executing, the quality switch, removal, the size clamp, the
// reuse of render contexts and the filtering steps a render runs.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/render_texture.h"
#include "render/camera/camera.h"
#include "tests/render/probes/reflection_probe_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Runs the reflection probe manager through RequestRender, QueueRequest and Update, and reads back
// its queues, render contexts, capture camera and snapshot. The fixture puts logging functions
// into the render slots, so a face or filter step writes its arguments to a SlotLog instead of
// drawing. Those functions are free functions and find the running test's log through the
// file-level slotLog pointer, which has to be set before the first Update. Most tests have one
// shape: make probes, queue requests, call Update a known number of times, then compare the log
// and what is left in the queues.
struct QueuedRequest {
    uint32_t faceMask;
    ProbeRequestType type;
    bool operator==(const QueuedRequest&) const = default;
};

// Copies the slice queue from the next request to run to the last, without the probe pointers, so
// that it compares directly with a literal list. A null probe takes the whole queue; otherwise
// requests of other probes are left out.
std::vector<QueuedRequest> SliceQueueOf(const ReflectionProbeManager& manager, const ReflectionProbe* probe = nullptr)
{
    std::vector<QueuedRequest> queue;
    for (uint32_t i = 0; i < manager.SliceQueueSize(); ++i)
        if (probe == nullptr || manager.SliceRequest(i).probe == probe)
            queue.push_back({manager.SliceRequest(i).faceMask, manager.SliceRequest(i).type});
    return queue;
}

// What the render slots were asked, in order.
struct SlotLog {
    // One mask per call of the face slot: bit i stands for face i, so 1 is the first face, 32 the
    // sixth and 63 all six.
    std::vector<uint32_t> faceMasks;
    // The quality level's shadow distance at the moment of the call, or -1 when there are no
    // quality settings.
    std::vector<float> shadowDistances;
    std::vector<ProbeFilterStep> filterSteps;
    // Runs parallel to filterSteps: entry i is the width of the result texture that step i was
    // given.
    std::vector<int32_t> filteredSizes;
    // When set, LogFaces requests a render of this probe from inside another probe's render; null
    // turns that off.
    ReflectionProbe* queueDuringRender = nullptr;
};
// Points at the log of the running test, and is null between tests. LogFaces and LogFilter use it
// without a check, so they may be in the slots only while it is set.
SlotLog* slotLog = nullptr;

void LogFaces(ReflectionProbe& probe, RenderTexture& target, uint32_t faceMask)
{
    (void)target;
    slotLog->faceMasks.push_back(faceMask);
    const QualitySettings* quality = QualitySettings::Get();
    // Read during the call because the probe's own distance is in force only while it renders;
    // after Update the level has its old value back.
    slotLog->shadowDistances.push_back(quality != nullptr ? quality->CurrentLevel()->shadowDistance : -1.0f);
    // The second condition keeps the probe from requesting itself when it is the one being
    // rendered.
    if (slotLog->queueDuringRender != nullptr && slotLog->queueDuringRender != &probe)
        slotLog->queueDuringRender->RequestRender(2, 0, true);
}
void LogFilter(RenderTexture& result, RenderTexture& second, const ProbeFilterStep& step)
{
    (void)second;
    slotLog->filterSteps.push_back(step);
    slotLog->filteredSizes.push_back(result.GetDataWidth());
}

class ReflectionProbeManagerTest : public ReflectionProbeTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the manager is used right below.
        ReflectionProbeTest::SetUp();
        slotLog = &log;
        // Kept so that TearDown can give the manager back the slots it had before the test.
        savedSlots = manager->GetRenderSlots();
        manager->SetRenderSlots(ProbeRenderSlots{&LogFaces, &LogFilter, nullptr, nullptr});
    }
    void TearDown() override
    {
        // The old slots go back before slotLog is cleared and before the base class tears down; in
        // another order a late render could reach LogFaces with a null log.
        manager->SetRenderSlots(savedSlots);
        slotLog = nullptr;
        ReflectionProbeTest::TearDown();
    }
    SlotLog log;
    ProbeRenderSlots savedSlots;
};

constexpr ProbeRequestType Faces = ProbeRequestType::RenderFaces;
constexpr ProbeRequestType First = ProbeRequestType::FirstFilterStep;
constexpr ProbeRequestType Second = ProbeRequestType::SecondFilterStepAndFinish;

TEST_F(ReflectionProbeManagerTest, EachTimeSlicingModeQueuesItsRequests)
{
    struct Case {
        const char* name;
        // Passed to RequestRender: 2 queues one whole render, 1 queues six single faces and two
        // filter steps (8 slices), 0 queues all faces together and two filter steps (3 slices).
        int32_t slicing;
        std::vector<QueuedRequest> slices;
        size_t wholeRenders;
    };
    const Case cases[] = {
        {"whole render in one frame", 2, {}, 1},
        {"one face per step",
         1,
         {{1, Faces}, {2, Faces}, {4, Faces}, {8, Faces}, {16, Faces}, {32, Faces}, {63, First}, {63, Second}},
         0},
        {"all faces at once", 0, {{63, Faces}, {63, First}, {63, Second}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No Update runs between the cases, so requests of earlier probes are still queued. A new
        // probe per case, and counting just its requests, keeps the cases apart.
        ReflectionProbe* probe = MakeProbe();
        probe->RequestRender(c.slicing, 0, false);
        EXPECT_EQ(SliceQueueOf(*manager, probe), c.slices);
        size_t whole = 0;
        for (const ProbeRenderRequest& request : manager->GetWholeRenderRequests())
            if (request.probe == probe) {
                ++whole;
                EXPECT_EQ(request.faceMask, 63u);
                EXPECT_EQ(request.type, ProbeRequestType::WholeRender);
            }
        EXPECT_EQ(whole, c.wholeRenders);
        EXPECT_TRUE(probe->renderPending);
    }
}

TEST_F(ReflectionProbeManagerTest, PendingAndRepeatedRequestsAddNothing)
{
    ReflectionProbe* probe = MakeProbe();
    const int32_t frame = probe->RequestRender(0, 0, false);
    // Moved five frames ahead so that the value returned below can come only from the probe's
    // stored frame and not from the current one.
    probe->requestFrame = frame + 5;
    EXPECT_EQ(probe->RequestRender(1, 0, false), frame + 5) << "a pending probe gives its earlier request frame";
    // The 3 slices of the first request; had the second been accepted with slicing 1, there would
    // be 3 + 8 = 11.
    EXPECT_EQ(manager->SliceQueueSize(), 3u);

    ReflectionProbe* other = MakeProbe();
    // Goes straight to the queue, past the pending check in RequestRender, so that the queue's own
    // test for duplicates is what answers.
    manager->QueueRequest({other, 63, ProbeRequestType::WholeRender});
    manager->QueueRequest({other, 63, ProbeRequestType::WholeRender});
    EXPECT_EQ(manager->GetWholeRenderRequests().Size(), 1u) << "a second whole render in one frame is ignored";
}

TEST_F(ReflectionProbeManagerTest, TheSliceQueueRunsOneRequestPerFrame)
{
    ReflectionProbe* probe = MakeProbe();
    probe->resolution = 64;
    probe->mode = int32_t(ReflectionProbe::Mode::Realtime);
    probe->RequestRender(1, 0, false);
    // Slicing 1 leaves 8 slices: Updates 1 to 6 render the faces, the 7th runs the first filter
    // step, and the 8th runs the second and finishes the probe.
    for (int32_t frame = 1; frame <= 7; ++frame) {
        manager->Update();
        EXPECT_FALSE(probe->hasRendered) << "frame " << frame;
    }
    manager->Update();
    EXPECT_TRUE(probe->hasRendered);
    EXPECT_FALSE(probe->renderPending);
    EXPECT_EQ(manager->SliceQueueSize(), 0u);
    EXPECT_EQ(log.faceMasks, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32}));
    // The second step runs through the last level; its -1 is not taken as "no level".
    ASSERT_EQ(log.filterSteps.size(), 2u);
    // The first step filters level 1 alone, and the second goes on from level 2 and resolves, so
    // no level is filtered twice.
    EXPECT_EQ(log.filterSteps[0].firstLevel, 1);
    EXPECT_EQ(log.filterSteps[0].lastLevel, 1);
    EXPECT_FALSE(log.filterSteps[0].resolve);
    EXPECT_EQ(log.filterSteps[1].firstLevel, 2);
    EXPECT_EQ(log.filterSteps[1].lastLevel, -1);
    EXPECT_TRUE(log.filterSteps[1].resolve);
    EXPECT_EQ(log.filteredSizes, (std::vector<int32_t>{64, 64}));
    EXPECT_NE(probe->GetTexture(), 0);
    EXPECT_EQ(probe->GetTexture(), probe->internalTexture.instanceId);
}

TEST_F(ReflectionProbeManagerTest, ARequestMadeWhileRequestsExecuteIsDroppedWithAWarning)
{
    ReflectionProbe* probe = MakeProbe();
    ReflectionProbe* other = MakeProbe();
    // Makes the face slot request a render of other while Update is still working through the
    // queue.
    log.queueDuringRender = other;
    probe->RequestRender(2, 0, false);
    ReportCapture reports;
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"dropped"}), 1u);
    EXPECT_EQ(manager->GetWholeRenderRequests().Size(), 0u);
    // Requests are refused only while the queue executes; once Update returns, the manager takes
    // them again.
    EXPECT_TRUE(manager->IsAcceptingRequests());
}

TEST_F(ReflectionProbeManagerTest, WithRealtimeProbesOffNothingRendersAndTheQueuesKeepTheirRequests)
{
    // Requests are still accepted with the option off; it is Update that leaves them in place, one
    // whole render from probe and three slices from other.
    quality->SetRenderOptionC(false);
    ReflectionProbe* probe = MakeProbe();
    ReflectionProbe* other = MakeProbe();
    probe->RequestRender(2, 0, false);
    other->RequestRender(0, 0, false);
    manager->Update();
    EXPECT_EQ(manager->GetCachedQualityFlag(), 0);
    EXPECT_EQ(manager->GetWholeRenderRequests().Size(), 1u);
    EXPECT_EQ(manager->SliceQueueSize(), 3u);
    EXPECT_TRUE(log.faceMasks.empty());
}

TEST_F(ReflectionProbeManagerTest, RemovingAProbeDropsItsRequestsAndKeepsTheOthersInOrder)
{
    ReflectionProbe* first = MakeProbe();
    ReflectionProbe* removed = MakeProbe();
    ReflectionProbe* last = MakeProbe();
    // The slice queue grows to 3 of first, 8 of removed and 3 of last, 14 in all. Update takes one
    // of first, and the removal takes the 8 of removed, which leaves 2 + 3 = 5.
    first->RequestRender(0, 0, false);
    removed->RequestRender(1, 0, false);
    last->RequestRender(0, 0, false);
    // The last argument is true because removed is already pending, and a pending probe asked with
    // false adds nothing.
    removed->RequestRender(2, 0, true);
    manager->Update();  // runs the whole render of removed and the first slice of first
    // Queued again so that the removal finds a request of the probe in both queues.
    removed->RequestRender(2, 0, true);
    manager->RemoveProbe(*removed);
    EXPECT_EQ(removed->snapshotIndex, -1);
    EXPECT_FALSE(manager->Contains(*removed));
    EXPECT_EQ(manager->GetWholeRenderRequests().Size(), 0u);
    std::vector<const ReflectionProbe*> owners;
    for (uint32_t i = 0; i < manager->SliceQueueSize(); ++i)
        owners.push_back(manager->SliceRequest(i).probe);
    EXPECT_EQ(owners, (std::vector<const ReflectionProbe*>{first, first, last, last, last}));
}

TEST_F(ReflectionProbeManagerTest, RenderSizesStayWithinTheirLimitsWithOneWarning)
{
    ReflectionProbe* probe = MakeProbe();
    struct Case {
        int32_t size;
        int32_t expected;
        size_t warnings;
    };
    // Sizes are brought to the nearest limit, 4000 down to 2048 and 8 up to 16, with one warning
    // each; 128 lies between the limits and passes unchanged and unreported.
    for (const Case& c : {Case{4000, 2048, 1}, Case{8, 16, 1}, Case{128, 128, 0}}) {
        SCOPED_TRACE(c.size);
        // Made anew in each round, so the warnings of one size do not count towards the next.
        ReportCapture reports;
        RenderTexture* texture = ReflectionProbeManager::CreateProbeRenderTexture(*probe, c.size, true);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), c.expected);
        EXPECT_EQ(texture->GetDimension(), TextureDimension::Cube);
        EXPECT_EQ(reports.Count(), c.warnings);
        // The texture belongs to the caller, so each round destroys its own.
        NativeObject::Destroy(texture);
    }
}

TEST_F(ReflectionProbeManagerTest, ProbesOfOneKeyReuseARenderContextOnceItIsFree)
{
    ReflectionProbe* first = MakeProbe();
    // Differs from first in position alone, which shows that the position is not part of the key.
    ReflectionProbe* second = MakeProbe({20, 0, 0});
    ReflectionProbe* larger = MakeProbe({40, 0, 0});
    larger->resolution = 256;
    first->RequestRender(2, 0, false);
    // Finishes the render and frees its context before second asks for one.
    manager->Update();
    EXPECT_EQ(manager->RenderContextCount(), 1u);
    second->RequestRender(2, 0, false);
    manager->Update();
    EXPECT_EQ(manager->RenderContextCount(), 1u) << "the same key reuses the freed context";
    larger->RequestRender(2, 0, false);
    manager->Update();
    EXPECT_EQ(manager->RenderContextCount(), 2u) << "another resolution is another key";
    // Drops the free contexts at once; both are free here because both renders have finished.
    manager->ReleaseFreeRenderContexts(true);
    EXPECT_EQ(manager->RenderContextCount(), 0u);
}

TEST_F(ReflectionProbeManagerTest, FacesRenderThroughAHiddenCaptureCameraPlacedAtTheProbe)
{
    ReflectionProbe* probe = MakeProbe({3, 4, 5});
    probe->nearClip = 1.0f;
    probe->farClip = 50.0f;
    probe->shadowDistance = 12.0f;
    probe->cullingMask = LayerMask{0xF0u};
    probe->backgroundColor = ColorRGBAf{0.1f, 0.5f, 2.0f, 0.0f};
    const float qualityShadowDistance = quality->CurrentLevel()->shadowDistance;
    probe->RequestRender(2, 0, false);
    manager->Update();
    // A single entry, since a whole render calls the face slot once for all its faces.
    EXPECT_EQ(log.shadowDistances, (std::vector<float>{12.0f})) << "the probe's shadow distance while it renders";
    EXPECT_EQ(quality->CurrentLevel()->shadowDistance, qualityShadowDistance);

    Camera* camera = manager->GetCaptureCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(manager->GetCaptureCamera(), camera) << "made once";
    Entity* entity = camera->GetEntity();
    ASSERT_NE(entity, nullptr);
    // Tests that all the bits of 61 are set; other flags may be set as well.
    EXPECT_EQ(entity->GetHandlingFlags() & 61u, 61u);
    EXPECT_FALSE(camera->IsEnabled());
    EXPECT_EQ(entity->GetTransform()->GetPosition(), Vector3f(3, 4, 5));
    EXPECT_EQ(camera->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(camera->GetFarClipPlane(), 50.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0xF0u);
    // The colour goes through 8 bits per channel: 0.1 * 255 = 25.5 rounds to 26, and the blue of
    // 2.0 is clamped to 1.
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().r, 26.0f / 255.0f);
    EXPECT_EQ(camera->GetBackgroundColor().b, 1.0f);
}

TEST_F(ReflectionProbeManagerTest, TheSnapshotHoldsEveryBoxProbeAndTheSky)
{
    ReflectionProbe* near = MakeProbe({1, 2, 3});
    near->boxProjection = 1;
    near->importance = 5;
    ReflectionProbe* far = MakeProbe({10, 0, 0});
    far->boxOffset = Vector3f{0, 1, 0};
    // Fills the slots and bounds from the live probes and gives each probe its snapshotIndex, here
    // in the order they were made.
    manager->RebuildSnapshot();
    const ReflectionProbeSnapshot& snapshot = manager->GetSnapshot();
    ASSERT_EQ(snapshot.boxSlots.Size(), 2u);
    EXPECT_EQ(near->snapshotIndex, 0);
    EXPECT_EQ(far->snapshotIndex, 1);
    EXPECT_EQ(snapshot.boxSlots[0].boxProjection, 1.0f);
    EXPECT_EQ(snapshot.boxSlots[0].importance, 5);
    EXPECT_EQ(snapshot.boxSlots[0].position, Vector3f(1, 2, 3));
    // The bounds are centred on position plus boxOffset, (10, 0, 0) + (0, 1, 0), whereas a slot's
    // position is that of the probe itself.
    EXPECT_EQ(snapshot.boxBounds[1].center, Vector3f(10, 1, 0));
    EXPECT_EQ(snapshot.defaultData.blendFactor, 0.0f);
    EXPECT_EQ(snapshot.defaultData.entries[0].textureId, snapshot.defaultData.entries[1].textureId);

    ReflectionProbeSnapshot copy(LabelTempThread);
    ASSERT_TRUE(CopyReflectionProbeSnapshot(copy, snapshot));
    EXPECT_EQ(copy.boxSlots.Size(), 2u);
    EXPECT_EQ(copy.boxBounds[1].center, Vector3f(10, 1, 0));
    EXPECT_EQ(copy.labelWord, 0u) << "the label word is not copied";
}

}  // namespace
