// The device's frame protocol over the recording provider: the events of one frame in their
// order and with their values, the graphics events relayed back through the graphics device's
// event operation, and the headset absent at the start, going away and coming back.

#include "modules/vr/vr_device.h"

#include <gtest/gtest.h>

#include <bit>

#include "graphics/device_event_receiver.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

using Logged = RecordingVRProvider::Logged;

// Drives the device as the frame loop does, through the frame hooks and the manager's camera and
// eye calls, and judges it by what the recording provider logged. The logs are static and outlive
// a device, so a test clears them after loading and before the step it measures.
class VRDeviceFrameTest : public VRTest {
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // The hooks send nothing outside an active frame, so each test starts inside one; a test
        // about an inactive frame lowers the flag itself.
        SetFrameActiveFlag(true);
    }
    void TearDown() override
    {
        // The flag belongs to the whole program, not to the fixture, so it is lowered here or it
        // would carry over into the next test.
        SetFrameActiveFlag(false);
        VRTest::TearDown();
    }

    // Loads the recorder as the only listed device. The stereo mode goes into the provider's
    // settings first, because the provider copies them into the device's table during initialise;
    // a later write there would not reach this device. Other settings, such as presence, must also
    // be made before this call.
    VRDevice* LoadRecorder(int32_t stereoMode)
    {
        RecordingVRProvider::Of(0).table.stereoMode = stereoMode;
        Configure({"Rec"});
        StartManager({RecordingVRProvider::Record("Rec")});
        VRManager::EnsureDeviceLoaded();
        return VRManager::GetCurrentDevice();
    }

    // One frame as the frame loop and a stereo camera drive it.
    void RunFrame(int32_t fixedSteps, Camera& camera)
    {
        // The order of the calls below decides the order of the logged events, so it has to stay
        // that of a real frame: the device hook, the fixed steps, the two late hooks, the camera
        // with its two eyes, and the end of the frame.
        FrameHookTable& hooks = FrameHookTable::Get();
        hooks.Call(FrameHookSlot::VRDevice);
        for (int32_t step = 0; step < fixedSteps; ++step)
            hooks.Call(FrameHookSlot::VRDeviceFixedStep);
        hooks.Call(FrameHookSlot::VRAfterLateUpdate);
        hooks.Call(FrameHookSlot::VRAfterDelayedCalls);
        VrManager& vr = *VRManager::Instance();
        vr.BeginCamera(camera, false);
        for (int32_t eye = 0; eye < 2; ++eye) {
            vr.BeginEye(camera, eye, 0);
            vr.EndEye(camera, eye);
        }
        vr.EndCamera(camera);
        hooks.Call(FrameHookSlot::VREndOfFrame);
    }
};

TEST_F(VRDeviceFrameTest, OneStereoFrameSendsTheEventsInOrderWithTheirValues)
{
    VRDevice* device = LoadRecorder(VRDevice::StereoModeSaveTarget);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    // Whatever the loading logged is dropped from all three logs, so that the comparisons below
    // can be exact.
    RecordingVRProvider::Events().clear();
    RecordingVRProvider::GraphicsEvents().clear();
    realDevice->calls.clear();
    Camera* camera = MakeCamera();

    RunFrame(2, *camera);

    // An event carries only a 32-bit integer, so the scale travels as the bits of its float: 1.0f
    // arrives as 0x3F800000, not as 1.
    const uint32_t scaleBits = std::bit_cast<uint32_t>(1.0f);
    // Each entry is an event type and its value. The two {1, 0} entries come from the two fixed
    // steps.
    EXPECT_EQ(RecordingVRProvider::Events(),
              (std::vector<Logged>{{0, 0}, {1, 0}, {1, 0}, {9, 0}, {8, 1}, {4, scaleBits}, {5, 1}, {7, 0}, {2, 0},
                                   {3, 1}, {6, 0}}));
    EXPECT_EQ(RecordingVRProvider::GraphicsEvents(),
              (std::vector<Logged>{{3, 0}, {2, 1}, {7, scaleBits}, {8, 1}, {1, 0}, {1, 1}, {0, 1}}));
    // Each graphics event went through the device's event operation, inside its bracket.
    const std::string trace = realDevice->Trace();
    // The searched text is one unbroken run, so a call that slipped in between the event and its
    // bracket would make the search fail.
    EXPECT_NE(trace.find("214 HandleDeviceEvent(3, 0)\n2 BeginPluginEvent()\n3 EndPluginEvent()\n"), std::string::npos)
        << trace;
    // One relayed call for each of the seven graphics events listed above.
    EXPECT_EQ(realDevice->CountOf(214), 7u);
    // The counter goes up once for the frame, although two fixed steps and two eyes ran in it.
    EXPECT_EQ(device->GetFrameCounter(), 1u);
}

TEST_F(VRDeviceFrameTest, StereoMode1HandsTheTargetsOverBeforeRendering)
{
    ASSERT_NE(LoadRecorder(VRDevice::StereoModeResetTarget), nullptr);
    RecordingVRProvider::Events().clear();
    RunFrame(0, *MakeCamera());
    // Without its fixed steps the save-target order is 0, 9, 8, 4, 5, 7, 2, 3, 6. Here event 2
    // moves from behind 7 to before 8, and the others keep their order.
    EXPECT_EQ(RecordingVRProvider::EventTypes(), (std::vector<int32_t>{0, 9, 2, 8, 4, 5, 7, 3, 6}));
}

TEST_F(VRDeviceFrameTest, TheHooksWaitForAnActiveFrame)
{
    ASSERT_NE(LoadRecorder(VRDevice::StereoModeSaveTarget), nullptr);
    RecordingVRProvider::Events().clear();
    // Lowered only after loading, so that the hooks are installed and their silence comes from the
    // flag alone.
    SetFrameActiveFlag(false);
    FrameHookTable::Get().Call(FrameHookSlot::VRDevice);
    FrameHookTable::Get().Call(FrameHookSlot::VRDeviceFixedStep);
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
}

TEST_F(VRDeviceFrameTest, AnAbsentHeadsetAtTheStartSendsNothingAndDoesNotRender)
{
    // Set before loading, since the device asks for presence as it starts. The device still
    // becomes the current one; it is merely inactive.
    RecordingVRProvider::Of(0).present = false;
    VRDevice* device = LoadRecorder(VRDevice::StereoModeSaveTarget);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsActive());
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
    EXPECT_TRUE(RecordingVRProvider::GraphicsEvents().empty());
    // A whole frame, cameras and eyes included, must stay as silent as the start was.
    RunFrame(1, *MakeCamera());
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
}

TEST_F(VRDeviceFrameTest, AHeadsetThatGoesAwayStopsAndIsLoadedAgainWhenItReturns)
{
    VRDevice* first = LoadRecorder(VRDevice::StereoModeSaveTarget);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsEnabled());
    RecordingVRProvider::Events().clear();

    RecordingVRProvider::Of(0).present = false;
    VRManager::Update();
    // Losing the headset does not destroy the device: the same object stays current, inactive, and
    // remembers that it has to be reloaded.
    ASSERT_EQ(VRManager::GetCurrentDevice(), first);
    EXPECT_FALSE(first->IsActive());
    EXPECT_TRUE(first->ReloadsWhenPresent());
    EXPECT_EQ(RecordingVRProvider::EventTypes(), (std::vector<int32_t>{int32_t(VREvent::RenderingStopped)}));

    // In one frame the device asks for itself again and the manager performs the request.
    RecordingVRProvider::Of(0).present = true;
    VRManager::Update();
    VRDevice* second = VRManager::GetCurrentDevice();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_TRUE(second->IsActive());
    EXPECT_FALSE(second->ReloadsWhenPresent());
    // The second initialise call is the proof of the reload. Comparing the two pointers would
    // prove little, as a new device can be given the address of the old one.
    EXPECT_EQ(RecordingVRProvider::Of(0).initialiseCalls, 2);
}

TEST_F(VRDeviceFrameTest, ShutdownTakesOutTheHooksAndTheReceiver)
{
    ASSERT_NE(LoadRecorder(VRDevice::StereoModeSaveTarget), nullptr);
    EXPECT_NE(GetDeviceEventReceiver(), nullptr);
    EXPECT_STREQ(FrameHookTable::Get().GetFiller(FrameHookSlot::VREndOfFrame), VRDevice::HookFiller);
    RecordingVRProvider::Events().clear();
    VRManager::Instance()->DestroyCurrentDevice();
    EXPECT_EQ(GetDeviceEventReceiver(), nullptr);
    for (FrameHookSlot slot : {FrameHookSlot::VRDevice, FrameHookSlot::VRDeviceFixedStep, FrameHookSlot::VRAfterLateUpdate,
                               FrameHookSlot::VRAfterDelayedCalls, FrameHookSlot::VREndOfFrame})
        EXPECT_EQ(FrameHookTable::Get().GetHook(slot), nullptr) << int32_t(slot);
    EXPECT_EQ(RecordingVRProvider::EventTypes(),
              (std::vector<int32_t>{int32_t(VREvent::RenderingStopped), int32_t(VREvent::Shutdown)}));
    // The graphics log was not cleared after loading, so only its last entry is compared.
    EXPECT_EQ(RecordingVRProvider::GraphicsEventCodes().back(), int32_t(VRGraphicsEvent::Shutdown));
}

}  // namespace
