// The head-following splash of a started device: the quad's size from the texture's aspect and
// the headset's own layer, the minimum time against the asynchronous load, the synchronous
// order (hidden first, then loaded), the follow without roll and its velocity, a lost camera
// object, and the manager's first-scene takeover.

#include "modules/vr/vr_splash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "math/rotation_order.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "objects/object_destruction.h"
#include "runtime/async_operation.h"
#include "runtime/time_manager.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

// Seconds returned by the Now slot that SetUp installs. Tests set it by hand, so a two-second
// minimum passes without waiting. It is a namespace-level variable, like the rest of the state
// below, because the hooks are plain function pointers that can't carry a fixture.
double clock = 0.0;
int32_t asyncStarts = 0;
int32_t syncLoads = 0;
// Whether the quad was still shown when the synchronous load ran.
bool quadActiveAtLoad = true;
// StartSplash sets this before the first step, so that LoadTestSceneNow can look at the quad at
// the very moment the load runs.
Entity* watchedQuad = nullptr;
AsyncOperation* pendingLoad = nullptr;

// Stores the activation flag, so a test can read whether the splash is holding the scene back or
// has let it go.
class TestLoad : public AsyncOperation {
public:
    bool allowActivation = true;
    bool AllowsActivation() const override { return allowActivation; }
    void SetAllowActivation(bool value) override { allowActivation = value; }
};

// Hands out the fixture's one load with an extra reference for the caller. The fixture keeps the
// reference it got from Create, so a count of 1 at the end proves that the splash gave its own
// back.
AsyncOperation* StartTestLoad()
{
    ++asyncStarts;
    pendingLoad->AddReference();
    return pendingLoad;
}

void LoadTestSceneNow()
{
    ++syncLoads;
    quadActiveAtLoad = watchedQuad != nullptr && watchedQuad->IsActiveSelf();
}

// Everything here is a record of the calls except accepts, which a test sets to choose the
// provider's answer.
struct PlaceLog {
    int32_t placed = 0;
    int32_t removed = 0;
    bool accepts = false;
    void* texture = nullptr;
    float position[3] = {};
    float size[3] = {};
} place;

// Copies the components instead of keeping the pointers, so a test can read them long after the
// call. The answer 1 tells the splash that the headset shows the image in its own layer, 0 that it
// doesn't.
int32_t PlaceSplashEntry(void* texture, const float* position, const float* size)
{
    ++place.placed;
    place.texture = texture;
    for (int i = 0; i < 3; ++i) {
        place.position[i] = position[i];
        place.size[i] = size[i];
    }
    return place.accepts ? 1 : 0;
}

void RemoveSplashEntry() { ++place.removed; }

// MakeTestSplash reads this block when the device builds its splash, so it must be filled before
// StartSplash is called on the device.
VRSplashParameters testParameters{};

VRSplash* MakeTestSplash(VRDevice& device) { return NewLabelled<VRSplash>(Label87, device, testParameters); }

// One call of the follow callback. The callback's third argument isn't kept.
struct FollowCall {
    Vector3f offset;
    Quaternionf head;
    Vector3f velocity;
};
std::vector<FollowCall> follows;

void RecordFollow(const Vector3f& offset, const Quaternionf& head, const Vector3f&, const Vector3f& velocity)
{
    follows.push_back({offset, head, velocity});
}

class VRSplashTest : public VRTest {
protected:
    std::vector<EngineTestLibrary> MoreLibraries() const override { return {RuntimeTestLibrary()}; }

    void SetUp() override
    {
        VRTest::SetUp();
        // The namespace-level state outlives a test, so each one starts by putting it back,
        // counters and logs included.
        clock = 0.0;
        asyncStarts = syncLoads = 0;
        quadActiveAtLoad = true;
        watchedQuad = nullptr;
        place = PlaceLog{};
        follows.clear();
        // The test clock goes in before the time manager is made and reset, so a time read from
        // here on starts at 0.0 and not at the machine's clock.
        GetTimePlatformSlots().Now = [] { return clock; };
        time = Produce<TimeManager>();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Both ways to load the first scene are replaced. The counters then tell which one the
        // splash chose.
        GetVRSplashSceneLoading() = VRSplashSceneLoading{&StartTestLoad, &LoadTestSceneNow};
        pendingLoad = AsyncOperation::Create<TestLoad>();
        testParameters = VRSplash::BuiltInParameters();
    }
    void TearDown() override
    {
        // The manager goes first, taking the device and its splash while the time manager and the
        // pending load still exist. The base TearDown calls Destroy again, so a second call has to
        // remain harmless.
        VRManager::Destroy();
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(time);
        VRTest::TearDown();
        // Drops the fixture's own reference, after the splash that may hold another one is gone.
        pendingLoad->Release();
        pendingLoad = nullptr;
        ResetVRSplashSceneLoading();
        ResetTimePlatformSlots();
    }

    // A started device over the recording provider; flagB: it wants the splash.
    VRDevice& Start(bool wantsSplash = true)
    {
        VRDeviceInterface& table = RecordingVRProvider::Of(0).table;
        table.placeSplash = &PlaceSplashEntry;
        table.removeSplash = &RemoveSplashEntry;
        VRProviderRecord record = RecordingVRProvider::Record("Rec");
        // This flag is what TakesOverFirstScene depends on in the last two tests.
        record.flagB = wantsSplash ? 1 : 0;
        Configure({"Rec"});
        StartManager({record});
        VRManager::EnsureDeviceLoaded();
        VRDevice* device = VRManager::GetCurrentDevice();
        EXPECT_NE(device, nullptr);
        return *device;
    }

    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
        return texture;
    }

    // A splash of the test's block over the device, its first step run.
    VRSplash& StartSplash(VRDevice& device, bool async, float minimumSeconds)
    {
        testParameters.loadAsynchronously = async ? 1 : 0;
        testParameters.minimumSeconds = minimumSeconds;
        device.SetSplashFactory(&MakeTestSplash);
        device.StartSplash();
        EXPECT_NE(device.GetSplash(), nullptr);
        // Taken before the first step, because a later step can end the splash and then there is
        // nothing left to ask for the quad.
        watchedQuad = device.GetSplash()->GetQuadObject();
        // This step runs at clock 0.0. In asynchronous mode it is the one that starts the load.
        device.StepSplash();
        return *device.GetSplash();
    }

    // Steps at the clock's times until the splash is gone; answers the time the quad was hidden.
    double StepUntilHidden(VRDevice& device, double step, double limit)
    {
        // Starts one step after zero because StartSplash has already stepped at zero. The steps
        // used are sums of 0.25 or 0.5, which a double holds exactly, so callers can compare the
        // answer with EXPECT_EQ. A splash that is gone counts as hidden.
        for (clock = step; clock <= limit; clock += step) {
            device.StepSplash();
            if (device.GetSplash() == nullptr || !device.GetSplash()->IsShowing())
                return clock;
        }
        // Still showing at the limit. No real time is negative, so -1.0 can't be mistaken for one.
        return -1.0;
    }

    static Vector3f Scale(Entity* quad) { return quad->GetTransform()->GetLocalScale(); }

    TimeManager* time = nullptr;
};

TEST_F(VRSplashTest, TheQuadTakesItsSizeFromTheTexturesAspect)
{
    // The longer side gets the scale and the other follows from the aspect. With aspect 2 and
    // scale 3 the width is 3 and the height 3 / 2 = 1.5; with aspect 0.5 the height is 1 and the
    // width 0.5.
    const struct {
        float aspect, scale, width, height;
    } cases[] = {{2.0f, 1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {2.0f, 3.0f, 3.0f, 1.5f}};
    for (const auto& c : cases) {
        float width = 0.0f;
        float height = 0.0f;
        VRSplash::QuadSize(c.aspect, c.scale, width, height);
        EXPECT_FLOAT_EQ(width, c.width) << c.aspect << " x" << c.scale;
        EXPECT_FLOAT_EQ(height, c.height) << c.aspect << " x" << c.scale;
    }
}

TEST_F(VRSplashTest, ATwoToOneImageGivesAHalfHighQuadAndTheHeadsetsLayerWidensIt)
{
    VRDevice& device = Start();
    Texture2D* wide = MakeTexture(256, 128);
    // One round with the provider declining the layer and one with it accepting. Each round builds
    // its own splash, which is why two placements are counted at the end.
    for (const bool accepts : {false, true}) {
        place.accepts = accepts;
        VRSplash splash(device, VRSplash::BuiltInParameters());
        splash.Show(wide, 1.0f);
        Entity* quad = splash.GetQuadObject();
        ASSERT_NE(quad, nullptr);
        // The provider is given the plain size, 1 by 0.5, in both rounds. Only the quad's own
        // scale is widened afterwards, and only in x.
        EXPECT_EQ(place.size[0], 1.0f);
        EXPECT_EQ(place.size[1], 0.5f);
        EXPECT_EQ(place.position[2], VRSettings::SplashDistance);
        const Vector3f scale = Scale(quad);
        EXPECT_FLOAT_EQ(scale.x, accepts ? VRSettings::SplashPlacedWidthFactor : 1.0f) << accepts;
        EXPECT_FLOAT_EQ(scale.y, 0.5f);
        const auto* camera = static_cast<Camera*>(splash.GetCameraObject()->QueryComponentByTypeRange(Camera::typeRecord));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetTargetEye(), accepts ? 0 : CameraDefaults::BothEyes) << "stereo off when placed";
        EXPECT_EQ(camera->GetClearFlags(), CameraDefaults::ClearWithSolidColour);
        EXPECT_FLOAT_EQ(camera->GetBackgroundColor().r, VRSettings::SplashBackgroundGrey);
        // As a child of the splash camera the quad is placed relative to the head.
        EXPECT_EQ(quad->GetTransform()->GetParent(), splash.GetCameraObject()->GetTransform());
    }
    EXPECT_EQ(place.placed, 2);
    // A provider works with the graphics API's texture, so it must get the native handle.
    EXPECT_EQ(place.texture, reinterpret_cast<void*>(wide->GetNativeTexturePtr())) << "the native handle";
    EXPECT_NE(place.texture, static_cast<void*>(wide)) << "never the engine object's address";
}

TEST_F(VRSplashTest, ATwoSecondMinimumKeepsTheImageUpOverAHalfSecondLoad)
{
    VRDevice& device = Start();
    StartSplash(device, true, 2.0f);
    EXPECT_EQ(asyncStarts, 1);
    EXPECT_FALSE(pendingLoad->AllowsActivation()) << "the scene waits behind the splash";

    // Seven steps, from 0.25 to 1.75. The load is finished from 0.5 on, yet the image must stay
    // because the two seconds aren't over.
    for (clock = 0.25; clock < 2.0; clock += 0.25) {
        if (clock >= 0.5)
            pendingLoad->SetState(AsyncOperationState::Executed);
        device.StepSplash();
        ASSERT_TRUE(device.GetSplash()->IsShowing()) << clock;
    }
    clock = 2.0;
    // The minimum is reached exactly at 2.0, and that is enough to hide the image. The scene is
    // let go one step later, so the hidden state comes before the activation.
    device.StepSplash();
    ASSERT_NE(device.GetSplash(), nullptr);
    EXPECT_FALSE(device.GetSplash()->IsShowing());
    EXPECT_FALSE(watchedQuad->IsActiveSelf());
    EXPECT_FALSE(pendingLoad->AllowsActivation());

    clock = 2.1;
    device.StepSplash();
    EXPECT_TRUE(pendingLoad->AllowsActivation());
    ASSERT_NE(device.GetSplash(), nullptr) << "the splash waits for the activation";
    EXPECT_EQ(place.removed, 0);
    // Done stands for the activated scene. Only now may the splash end, take its layer from the
    // headset and release the load.
    pendingLoad->SetState(AsyncOperationState::Done);
    clock = 2.2;
    device.StepSplash();
    EXPECT_EQ(device.GetSplash(), nullptr);
    EXPECT_EQ(place.removed, 1);
    EXPECT_EQ(syncLoads, 0);
    EXPECT_EQ(pendingLoad->ReferenceCount(), 1) << "the splash released its reference";
}

TEST_F(VRSplashTest, ALoadSlowerThanTheMinimumKeepsTheImageUntilItIsLoaded)
{
    VRDevice& device = Start();
    StartSplash(device, true, 0.5f);
    // The minimum of 0.5 has passed at the first step, but the load hasn't finished, so six steps
    // up to 3.0 leave the image up.
    EXPECT_EQ(StepUntilHidden(device, 0.5, 3.0), -1.0);
    pendingLoad->SetState(AsyncOperationState::Executed);
    // Step and limit are equal, which makes this a single step at 3.5.
    EXPECT_EQ(StepUntilHidden(device, 3.5, 3.5), 3.5);
}

TEST_F(VRSplashTest, SynchronousModeLoadsTheFirstSceneOnlyAfterTheImageIsHidden)
{
    VRDevice& device = Start();
    StartSplash(device, false, 1.0f);
    EXPECT_EQ(asyncStarts, 0);
    // Hidden at 1.0, the fourth step. The load isn't made in that same step.
    EXPECT_EQ(StepUntilHidden(device, 0.25, 2.0), 1.0);
    EXPECT_EQ(syncLoads, 0) << "hiding comes first";
    clock = 1.25;
    device.StepSplash();
    // The next step loads the scene and also ends the splash, as there is no activation to wait
    // for.
    EXPECT_EQ(syncLoads, 1);
    EXPECT_FALSE(quadActiveAtLoad);
    EXPECT_EQ(device.GetSplash(), nullptr);
    EXPECT_EQ(place.removed, 1);
}

TEST_F(VRSplashTest, ALostCameraObjectStillLoadsTheFirstScene)
{
    VRDevice& device = Start();
    VRSplash& splash = StartSplash(device, false, 5.0f);
    DestroyEntityHierarchy(splash.GetCameraObject());
    // Far below the minimum of 5.0. Without its camera object the splash can't show anything, so
    // it must not hold the first scene back until then.
    clock = 0.5;
    device.StepSplash();
    EXPECT_EQ(device.GetSplash(), nullptr);
    EXPECT_EQ(syncLoads, 1);
}

TEST_F(VRSplashTest, TheFollowKeepsNoRollAndItsVelocityIsZeroWithoutTime)
{
    VRDevice& device = Start();
    device.SetSplashFollowCallback(&RecordFollow);
    // The long minimum keeps the image up through the whole test, so each step below still follows
    // the head.
    VRSplash& splash = StartSplash(device, true, 10.0f);
    Transform* head = splash.GetCameraObject()->GetTransform();
    // Yaw 30 degrees, pitch 10, roll 40.
    Quaternionf rotation = Quaternionf::Identity();
    // The vector is in radians, with pitch in x, yaw in y and roll in z.
    Quaternionf::FromEulerOrdered(Vector3f(0.1745f, 0.5236f, 0.6981f), RotationOrder::ZXY, rotation);
    head->SetRotation(rotation);
    // The first follow has no earlier offset and the repeated 0.5 gives no elapsed time, so both
    // velocities must be zero. The third step is the first with time to divide by.
    for (const double at : {0.5, 0.5, 1.0, 1.5}) {
        clock = at;
        device.StepSplash();
    }
    // One call for each of the four steps here. The step inside StartSplash made none, although
    // the callback was already set.
    ASSERT_EQ(follows.size(), 4u);
    const Quaternionf quadRotation = splash.GetQuadObject()->GetTransform()->GetRotation();
    EXPECT_NEAR(Quaternionf::ToEulerOrdered(quadRotation, RotationOrder::ZXY).z, 0.0f, 1e-4f);
    // The first follow takes the head's rotation at once, without its roll.
    const Vector3f first = Quaternionf::ToEulerOrdered(VRSplash::WithoutRoll(rotation), RotationOrder::ZXY);
    EXPECT_NEAR(first.y, 0.5236f, 1e-3f);
    EXPECT_NEAR(first.x, 0.1745f, 1e-3f);
    // The offset may turn with the head but must keep its length, the splash distance.
    const float length = std::sqrt(follows[0].offset.x * follows[0].offset.x + follows[0].offset.y * follows[0].offset.y +
                                   follows[0].offset.z * follows[0].offset.z);
    EXPECT_NEAR(length, VRSettings::SplashDistance, 1e-4f);
    for (const FollowCall& call : {follows[0], follows[1]}) {
        EXPECT_EQ(call.velocity.x, 0.0f);
        EXPECT_EQ(call.velocity.y, 0.0f);
        EXPECT_EQ(call.velocity.z, 0.0f);
    }
    EXPECT_TRUE(std::isfinite(follows[2].velocity.x));
}

TEST_F(VRSplashTest, TheOffsetVelocityIsZeroForNoOrNegativeTime)
{
    const Vector3f offset(1.0f, 2.0f, 3.0f);
    const Vector3f previous(0.0f, 0.0f, 1.0f);
    // Zero would divide by nothing and a negative time would turn the direction round, so both
    // must answer zero.
    for (const double dt : {0.0, -0.5}) {
        const Vector3f velocity = VRSplash::OffsetVelocity(offset, previous, dt);
        EXPECT_EQ(velocity.x, 0.0f) << dt;
        EXPECT_EQ(velocity.y, 0.0f) << dt;
        EXPECT_EQ(velocity.z, 0.0f) << dt;
    }
    // The offsets differ by (1, 2, 2). Over half a second that is (2, 4, 4).
    const Vector3f velocity = VRSplash::OffsetVelocity(offset, previous, 0.5);
    EXPECT_FLOAT_EQ(velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(velocity.z, 4.0f);
}

TEST_F(VRSplashTest, ADeviceThatWantsTheSplashTakesTheFirstSceneOverAndEndsTheEnginesSplash)
{
    VRDevice& device = Start(true);
    VRManager& manager = *VRManager::Instance();
    EXPECT_TRUE(manager.TakesOverFirstScene());
    EXPECT_TRUE(manager.ShouldSkipSplashScreen());
    manager.StartFirstSceneTakeover();
    ASSERT_NE(device.GetSplash(), nullptr) << "the built-in splash";
    Entity* camera = device.GetSplash()->GetCameraObject();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), VRSettings::SplashCameraName);
    // A second takeover must keep the running splash. Another one would start its own load and the
    // count below would be 2.
    manager.StartFirstSceneTakeover();
    VRManager::Update();
    EXPECT_EQ(asyncStarts, 1) << "one splash, stepped by the manager";

    // The device going away takes its splash and the splash's objects with it.
    manager.DestroyCurrentDevice();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    // With no current device, nobody is left to load the first scene, so the manager must not
    // claim it any longer.
    EXPECT_FALSE(manager.TakesOverFirstScene());
}

TEST_F(VRSplashTest, ADeviceWithoutTheFlagLeavesTheFirstSceneToTheEngine)
{
    // The provider still has its splash entries here; the flag in its record alone decides.
    Start(false);
    EXPECT_FALSE(VRManager::Instance()->TakesOverFirstScene());
    EXPECT_FALSE(VRManager::Instance()->ShouldSkipSplashScreen());
}

}  // namespace
