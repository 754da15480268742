// The per-camera lights: collection, the directional records, the culling job and its screen
// rectangles, and the local records, over one fixed camera at the origin looking down -z
// (90 degrees, square, near 0.1, far 100), inline and on job queues of 4 and 8 workers.

#include "render/lighting/light_culling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <random>
#include <thread>

#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Takes one camera's lights from collection to the finished record list and checks which lights
// survive, which group they land in and what their records hold. Preparation chains the steps over
// one camera state and one work block, and each step reads what an earlier one filled, so their
// order matters. The test parameter is the worker count, where 0 means that no job queue exists
// and the culling runs on the calling thread. Many lights are placed relative to a point on the
// right frustum plane, which makes their distance to the view known by construction.
constexpr float InvSqrt2 = 0.70710678f;

// The six planes of the clip matrix, normalised, facing inwards.
void PlanesFromMatrix(const Matrix4x4f& m, Plane planes[6])
{
    // The planes come in pairs for x, y and z, the fourth row plus the axis row first and minus it
    // second. For i = 3 the row is 1 and the sign -1, which gives w - y >= 0, the top plane.
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t row = i / 2;
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        Vector3f n(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                   m.Get(3, 2) + sign * m.Get(row, 2));
        float d = m.Get(3, 3) + sign * m.Get(row, 3);
        const float length = Magnitude(n);
        // Dividing normal and distance by the same length makes a point's signed distance come out
        // in world units, as a comparison with light ranges needs.
        planes[i] = Plane(n / length, d / length);
    }
}

// A camera at the origin looking down -z has the identity as its view matrix, so the projection
// alone serves as worldToClip.
CameraCullingState FixedCamera()
{
    CameraCullingState state;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    state.worldToClip = projection;
    PlanesFromMatrix(state.worldToClip, state.planes);
    state.planeCount = 6;
    state.position = Vector3f(0, 0, 0);
    state.forward = Vector3f(0, 0, -1);
    state.nearDistance = 0.1f;
    state.farDistance = 100.0f;
    state.shadowDistance = 50.0f;
    return state;
}

// The right plane is x = -z; its outward normal.
const Vector3f RightOutward(InvSqrt2, 0.0f, InvSqrt2);
// Adding RightOutward * s to this point puts a centre exactly s units outside the right plane.
const Vector3f OnRightPlane(5.0f, 0.0f, -5.0f);

// The four preparation steps in the camera's order.
struct Preparation {
    // Tests change this copy before Run, for example the shadow distance or the stereo flag.
    CameraCullingState state = FixedCamera();
    // The culling job reads and writes these arrays, so they have to stay in place until the fence
    // is synced.
    CameraLightWork work;
    ActiveLightList lights;
    // Whether the culling's fence was done as soon as it was scheduled.
    bool doneAtOnce = false;

    // beforeSync runs between the scheduling and the sync.
    template <class BeforeSync>
    void Run(Camera* camera, const JobFence& dependency, BeforeSync&& beforeSync)
    {
        // Records of an earlier run are dropped first, so a Preparation can be run again.
        lights.Clear();
        CollectSceneLights(work.directionalLights, work.localLights, work.spheres, work.shadowFlags, state);
        // Directional lights have no position to cull and go straight into the list, which also
        // puts them ahead of the local records.
        AddDirectionalLights(work.directionalLights.Data(), static_cast<int32_t>(work.directionalLights.Size()),
                             lights);
        JobFence fence;
        // A failed assertion returns from Run only; the calling test goes on with whatever the
        // list holds by then.
        ASSERT_TRUE(ScheduleLightCulling(fence, dependency, state, work, state));
        // Has to be read before beforeSync and Sync, because after the sync the fence is done in
        // either case.
        doneAtOnce = fence.IsDone();
        beforeSync();
        // The local records are built from the lists the job writes, so it has to be finished
        // here.
        fence.Sync();
        AddLocalLightsForCamera(camera, state, work, lights);
    }
    // Runs with an empty fence as the dependency, so nothing holds the culling back, and with
    // nothing to do before the sync.
    void Run(Camera* camera = nullptr)
    {
        Run(camera, JobFence(), [] {});
    }
};

// The queue lives inside the base fixture's set-up and teardown: it is made after the one and
// destroyed before the other.
class LightCullingTest : public LightTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        if (GetParam() > 0)
            JobQueue::CreateMain("Test.Lights", GetParam());
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyMainJobQueue();
        LightTest::TearDown();
    }

    // The angle is the full opening in degrees: a spot of 60 is checked below against a half angle
    // of 30.
    static Light* MakeSpot(const Vector3f& position, const Quaternionf& rotation, float range, float angle)
    {
        Light* light = MakeLight(LightType::Spot, position, true, rotation);
        light->SetRange(range);
        light->SetSpotAngle(angle);
        return light;
    }
    static Light* MakePoint(const Vector3f& position, float range)
    {
        Light* light = MakeLight(LightType::Point, position);
        light->SetRange(range);
        return light;
    }
    // Matches by the shared data pointer that a record keeps and returns null for a light that was
    // culled. The result points into the list, so it must not be used after the list is cleared.
    static const ActiveLight* RecordOf(const ActiveLightList& list, const Light* light)
    {
        for (uint32_t i = 0; i < list.Size(); ++i)
            if (list[i].sharedData == light->GetSharedData())
                return &list[i];
        return nullptr;
    }
};

TEST_P(LightCullingTest, TheCasesOfOneCamera)
{
    Light* outer = MakePoint(OnRightPlane + RightOutward * 3.0f, 2.0f);  // d = 1.5 r
    Light* dropped = MakePoint(OnRightPlane + RightOutward * 4.0f, 2.0f);  // d = 2 r
    // Pointing along -z: its cone reaches back into the view although its centre is outside.
    Light* cone = MakeSpot(OnRightPlane + RightOutward * 10.5f, Quaternionf(0, 1, 0, 0), 10.0f, 60.0f);
    // Behind the camera, pointing away: the sphere reaches in, the pyramid does not.
    Light* behind = MakeSpot(Vector3f(0, 0, 1), Quaternionf::Identity(), 5.0f, 60.0f);
    Light* baked = MakePoint(Vector3f(0, 0, -70), 2.0f);
    // The bake result and bake mode 1 together are expected to give a lightmapped record that is
    // neither on screen nor a shadow candidate.
    baked->SetBakeResultIndex(0);
    baked->UnshareData()->bakeMode = 1;
    Light* unknown = MakePoint(Vector3f(0, 0, -5), 1.0f);
    // Written straight into the light's data to get an unsupported kind: it has to be reported
    // once, with the light as context, and make no record.
    unknown->UnshareData()->type = 7;

    ReportCapture reports;
    Preparation prep;
    prep.state.shadowDistance = 20.0f;
    prep.Run();
    EXPECT_EQ(reports.CountContaining({"not supported"}), 1u);
    EXPECT_EQ(reports.Reports().empty() ? 0 : reports.Reports()[0].context, unknown->GetInstanceId());
    // Five of the six: the unknown light is turned away at collection and does not reach the
    // culling job.
    EXPECT_EQ(prep.work.localLights.Size(), 5u);
    EXPECT_EQ(RecordOf(prep.lights, unknown), nullptr);

    const ActiveLight* outerRecord = RecordOf(prep.lights, outer);
    ASSERT_NE(outerRecord, nullptr);
    // The values fit a fade of 2 - d / r: here 2 - 3 / 2 = 0.5, while the dropped light at d = 4
    // comes to 0.
    EXPECT_NEAR(outerRecord->fade, 0.5f, 1e-4f);
    EXPECT_EQ(outerRecord->onScreen, 0);
    EXPECT_EQ(outerRecord->offScreen, 1);
    EXPECT_EQ(outerRecord->screenRect[0].width, 0.0f);
    EXPECT_EQ(RecordOf(prep.lights, dropped), nullptr);

    const ActiveLight* coneRecord = RecordOf(prep.lights, cone);
    ASSERT_NE(coneRecord, nullptr);
    EXPECT_EQ(coneRecord->onScreen, 1);
    // The sphere reaches the rim of the cone's base: 10 / cos(30 degrees) = 11.547. That exceeds
    // the 10.5 units by which the centre lies outside, so the plane test keeps the light.
    EXPECT_NEAR(coneRecord->sphere.w, 10.0f / std::cos(30.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_GT(coneRecord->screenRect[0].width, 0.0f);

    const ActiveLight* behindRecord = RecordOf(prep.lights, behind);
    ASSERT_NE(behindRecord, nullptr);
    EXPECT_EQ(behindRecord->onScreen, 0);
    // The centre is 1.1 units behind the near plane, well within one range, so the fade is the
    // full 1 although no part of the cone shows.
    EXPECT_EQ(behindRecord->fade, 1.0f);
    EXPECT_EQ(behindRecord->screenRect[0].width, 0.0f);

    const ActiveLight* bakedRecord = RecordOf(prep.lights, baked);
    ASSERT_NE(bakedRecord, nullptr);
    EXPECT_EQ(bakedRecord->lightmapState, 1);
    EXPECT_EQ(bakedRecord->shadowCandidate, 0);
    EXPECT_EQ(bakedRecord->onScreen, 0);
    EXPECT_EQ(bakedRecord->screenRect[0].width, 0.0f);

    // The cone is the one visible spot; the behind spot and the outer point come second.
    EXPECT_EQ(prep.lights.visibleSpotCount, 1);
    // This is the baked point: it lies inside the planes and is counted as visible even though its
    // onScreen is 0.
    EXPECT_EQ(prep.lights.visiblePointCount, 1);
    EXPECT_EQ(prep.lights.outerSpotCount, 1);
    EXPECT_EQ(prep.lights.outerPointCount, 1);
    EXPECT_EQ(prep.lights.hasMainLight, 0);
}

TEST_P(LightCullingTest, AStereoCameraFillsTwoRectangles)
{
    Light* light = MakePoint(Vector3f(0, 0, -10), 2.0f);
    Preparation prep;
    prep.state.stereo = 1;
    Matrix4x4f shift;
    prep.state.eyeWorldToClip[0] = prep.state.worldToClip;
    // Moving the world by -1 along x is what an eye one unit to the right sees, so the light shows
    // further left in the second rectangle.
    shift.SetTranslate(Vector3f(-1.0f, 0, 0));
    Matrix4x4f::Multiply(prep.state.worldToClip, shift, prep.state.eyeWorldToClip[1]);
    prep.Run();
    const ActiveLight* record = RecordOf(prep.lights, light);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stereo, 1);
    // Bits 0 and 1 are both set, one for each eye that sees the light.
    EXPECT_EQ(prep.work.eyeBits[0], 3);
    EXPECT_GT(record->screenRect[1].width, 0.0f);
    EXPECT_LT(record->screenRect[1].x, record->screenRect[0].x);
    // Centred on the axis: the first eye's rectangle is symmetric about the middle.
    EXPECT_NEAR(record->screenRect[0].x + record->screenRect[0].width * 0.5f, 0.5f, 1e-4f);
}

// Adds one record with no light behind it when the spots are handled and the list already holds
// something. The callback has to raise the counter itself, which is how the visible spots come to
// 2 with only one spot light in view.
void AppendOneSpot(const CameraLightParams*, Camera*, ActiveLightList* lights, int32_t* counter, int32_t type)
{
    if (type != static_cast<int32_t>(LightType::Spot) || lights->Size() == 0)
        return;
    ActiveLight* record = lights->Push();
    *record = ActiveLight();
    record->type = type;
    record->fade = 0.25f;  // marks it
    ++*counter;
}

TEST_P(LightCullingTest, RecordsComeInTheirOrderAndCallbacksCount)
{
    Light* dim = MakeLight(LightType::Directional);
    dim->SetIntensity(0.5f);
    Light* sun = MakeLight(LightType::Directional);
    // Made second but expected at index 0: the main light leads the list whatever the order of
    // creation.
    sun->SetShadowType(1);
    Light* point = MakePoint(Vector3f(0, 0, -10), 2.0f);
    Light* spot = MakeSpot(Vector3f(0, 0, -5), Quaternionf::Identity(), 5.0f, 40.0f);
    // Six units outside against a sphere of 4 / cos(30 degrees) = 4.62: beyond one radius but
    // within two, so the spot lands in the outer group.
    Light* outerSpot = MakeSpot(OnRightPlane + RightOutward * 6.0f, Quaternionf::Identity(), 4.0f, 60.0f);
    Light* outerPoint = MakePoint(OnRightPlane + RightOutward * 3.0f, 2.0f);

    GlobalCallbacks::Get().Register<GlobalList::AddCameraLights>(&AppendOneSpot);
    Preparation prep;
    prep.Run();
    // Unregistered before the first assertion of this body, so a failure there cannot leave the
    // callback active for later tests.
    GlobalCallbacks::Get().Unregister<GlobalList::AddCameraLights>(&AppendOneSpot);

    const ActiveLightList& list = prep.lights;
    ASSERT_EQ(list.Size(), 7u);
    EXPECT_EQ(list[0].sharedData, sun->GetSharedData());
    EXPECT_EQ(list[1].sharedData, dim->GetSharedData());
    EXPECT_EQ(list[2].sharedData, spot->GetSharedData());
    // The callback's record follows the visible spots directly, ahead of the visible points.
    EXPECT_EQ(list[3].fade, 0.25f);
    EXPECT_EQ(list[4].sharedData, point->GetSharedData());
    EXPECT_EQ(list[5].sharedData, outerSpot->GetSharedData());
    EXPECT_EQ(list[6].sharedData, outerPoint->GetSharedData());
    EXPECT_EQ(list.hasMainLight, 1);
    EXPECT_EQ(list.directionalShadows, 1);
    EXPECT_EQ(list.directionalCount, 2);
    EXPECT_EQ(list.visibleSpotCount, 2);
    EXPECT_EQ(list.visiblePointCount, 1);
    EXPECT_EQ(list.outerSpotCount, 1);
    EXPECT_EQ(list.outerPointCount, 1);
    // The directional records cover the whole view and take a reference.
    EXPECT_EQ(list[0].screenRect[0].width, 1.0f);
    EXPECT_EQ(list[0].bounds.extents.x, Maths::InfinityVector.x);
    // One reference is the light's own and one the record's. Clear has to give the second back, or
    // the data would outlive its light.
    EXPECT_EQ(sun->GetSharedData()->RefCount(), 2);
    prep.lights.Clear();
    EXPECT_EQ(sun->GetSharedData()->RefCount(), 1);
}

// Both flags are set beforehand, so the run has to reset them even though there is no directional
// light to go through.
TEST_P(LightCullingTest, NoLightsLeaveNoMainLightAndNoShadows)
{
    Preparation prep;
    prep.lights.hasMainLight = 1;
    prep.lights.directionalShadows = 1;
    prep.Run();
    EXPECT_EQ(prep.lights.Size(), 0u);
    EXPECT_EQ(prep.lights.hasMainLight, 0);
    EXPECT_EQ(prep.lights.directionalShadows, 0);
}

// A lone slice runs at once when nothing holds it back, and after its dependency otherwise.
TEST_P(LightCullingTest, ALoneSliceWaitsOnlyForAPendingDependency)
{
    Light* seen = MakePoint(Vector3f(0, 0, -10), 2.0f);
    MakePoint(OnRightPlane + RightOutward * 4.0f, 2.0f);  // dropped
    Preparation prep;
    prep.Run();
    EXPECT_TRUE(prep.doneAtOnce);
    ASSERT_EQ(prep.work.visibleList.Size(), 1u);
    if (GetParam() == 0)
        return;  // without workers nothing can be pending

    // The dependency holds its worker until the test lets it go.
    static std::atomic<bool> release;
    // Static storage lets the lambdas below reach the flag without a capture, which the conversion
    // to a plain function pointer requires. It outlasts one parameter's run, so it is reset each
    // time.
    release = false;
    JobFence dependency;
    JobQueue::Get()->ScheduleJobWithoutDependency(
        dependency,
        [](void*) {
            while (!release.load())
                std::this_thread::yield();
        },
        nullptr, 0);
    Preparation held;
    // The release falls between scheduling and sync: any earlier and the dependency might already
    // be done, any later and the sync would wait for ever.
    held.Run(nullptr, dependency, [] { release = true; });
    EXPECT_FALSE(held.doneAtOnce);
    ASSERT_EQ(held.work.visibleList.Size(), 1u);
    EXPECT_NE(RecordOf(held.lights, seen), nullptr);
}

// Many lights over every slice: the same lists whatever the worker count (each run compares
// with the inline one).
TEST_P(LightCullingTest, ManyLightsGiveTheListsOfTheInlineRun)
{
    // The fixed seed gives the same scene each time the test is run.
    std::mt19937 random(20261228);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    for (int32_t i = 0; i < 400; ++i) {
        // The shift moves z to the range from -100 to 20, so most of the lights lie in front of
        // the camera.
        const Vector3f position(coordinate(random), coordinate(random), coordinate(random) - 40.0f);
        if (i % 2 == 0)
            MakePoint(position, 1.0f + float(i % 7));
        else
            MakeSpot(position, Quaternionf::Identity(), 2.0f + float(i % 5), 30.0f);
    }
    Preparation prep;
    prep.Run();
    const std::vector<int32_t> visible(prep.work.visibleList.begin(), prep.work.visibleList.end());
    const std::vector<int32_t> outerList(prep.work.outerList.begin(), prep.work.outerList.end());
    const std::vector<float> fades(prep.work.outerFades.begin(), prep.work.outerFades.end());
    EXPECT_FALSE(visible.empty());
    EXPECT_FALSE(outerList.empty());

    // The same scene culled inline.
    const int32_t workers = GetParam();
    // With no main queue the second run is culled on the calling thread.
    if (workers > 0)
        DestroyMainJobQueue();
    Preparation inlineRun;
    inlineRun.Run();
    // Made again because TearDown destroys a queue whenever the parameter is above 0.
    if (workers > 0)
        JobQueue::CreateMain("Test.Lights", workers);
    EXPECT_EQ(visible, std::vector<int32_t>(inlineRun.work.visibleList.begin(), inlineRun.work.visibleList.end()));
    EXPECT_EQ(outerList, std::vector<int32_t>(inlineRun.work.outerList.begin(), inlineRun.work.outerList.end()));
    // Exact float equality is meant: how the lights are split into slices must not change a single
    // fade.
    EXPECT_EQ(fades, std::vector<float>(inlineRun.work.outerFades.begin(), inlineRun.work.outerFades.end()));
    EXPECT_EQ(prep.lights.Size(), inlineRun.lights.Size());
    // Visible indices are ascending: each slice keeps its order and slices stay in order.
    for (size_t i = 1; i < visible.size(); ++i)
        EXPECT_LT(visible[i - 1], visible[i]);
}

// The runs are named Inline, 1Workers, 4Workers and 8Workers in place of a running index.
INSTANTIATE_TEST_SUITE_P(Workers, LightCullingTest, ::testing::Values(0, 1, 4, 8),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("Inline") : std::to_string(info.param) + "Workers";
                         });

}  // namespace
