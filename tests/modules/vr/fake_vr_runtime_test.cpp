// The fake VR runtime as the runtime device meets it: loaded through the plugin loader from the
// data folder's plugin directory, exporting the six entries, answering through its tables' slots
// what the test set, and logging what was called.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/modules/vr/fake_vr_runtime_fixture.h"

namespace {

using FakeVRRuntimeLibraryTest = FakeVRRuntimeTest;

TEST_F(FakeVRRuntimeLibraryTest, ItsTablesAnswerAtTheirSlotsWhatTheControlsSet)
{
    for (const char* name : {VR_RUNTIME_INIT_EXPORT, VR_RUNTIME_SHUTDOWN_EXPORT, VR_RUNTIME_IS_HEADSET_PRESENT_EXPORT,
                             VR_RUNTIME_GET_INTERFACE_EXPORT, VR_RUNTIME_ERROR_DESCRIPTION_EXPORT,
                             VR_RUNTIME_ERROR_SYMBOL_EXPORT})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    int32_t error = -1;
    VRRuntimeSystem* system =
        Control<VRRuntimeInitEntry>(VR_RUNTIME_INIT_EXPORT)(&error, VR_RUNTIME_APPLICATION_SCENE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(error, 0);
    auto* compositor = static_cast<VRRuntimeCompositor*>(
        Control<VRRuntimeGetInterfaceEntry>(VR_RUNTIME_GET_INTERFACE_EXPORT)(VR_RUNTIME_COMPOSITOR_VERSION, &error));
    ASSERT_NE(compositor, nullptr);

    Control<FakeVRRuntimeSetSizeControl>(FAKE_VR_RUNTIME_SET_RECOMMENDED_SIZE)(1400, 1500);
    Control<FakeVRRuntimeSetIntControl>(FAKE_VR_RUNTIME_SET_LOW_RESOURCES)(1);
    Control<FakeVRRuntimeSetFloatControl>(FAKE_VR_RUNTIME_SET_REFRESH_RATE)(120.0f);
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(1, -1.0f, 1.2f, -1.1f, 1.1f);
    Control<FakeVRRuntimeSetDeviceControl>(FAKE_VR_RUNTIME_SET_DEVICE)(3, VR_RUNTIME_CLASS_CONTROLLER,
                                                                       VR_RUNTIME_ROLE_RIGHT);
    Control<FakeVRRuntimeSetAxisControl>(FAKE_VR_RUNTIME_SET_AXIS)(3, 1, 3, 0.75f, 0.0f);

    uint32_t width = 0;
    uint32_t height = 0;
    system->recommendedRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 1400u);
    EXPECT_EQ(height, 1500u);
    EXPECT_EQ(compositor->lowResourcesHint(), 1);
    EXPECT_EQ(system->floatProperty(VR_RUNTIME_HEADSET, 2002, &error), 120.0f);
    float tangents[4] = {};
    system->projectionRaw(1, &tangents[0], &tangents[1], &tangents[2], &tangents[3]);
    EXPECT_EQ(tangents[1], 1.2f);
    EXPECT_EQ(system->deviceClass(3), VR_RUNTIME_CLASS_CONTROLLER);
    EXPECT_EQ(system->controllerRole(3), VR_RUNTIME_ROLE_RIGHT);
    EXPECT_EQ(system->int32Property(3, 3003, &error), 3);
    VRRuntimeControllerState state{};
    ASSERT_EQ(system->controllerState(3, &state), 1);
    EXPECT_EQ(state.axes[1][0], 0.75f);

    // Poses reach both sets; submits are logged with their records.
    VRRuntimePose render[VR_RUNTIME_POSE_COUNT]{};
    VRRuntimePose game[VR_RUNTIME_POSE_COUNT]{};
    compositor->waitGetPoses(render, VR_RUNTIME_POSE_COUNT, game, VR_RUNTIME_POSE_COUNT);
    EXPECT_EQ(render[0].trackingResult, VR_RUNTIME_RESULT_RUNNING);
    EXPECT_EQ(game[0].deviceConnected, 1);
    const VRRuntimeTexture texture{42, 1, 0};
    const VRRuntimeBounds bounds{0.0f, 0.0f, 0.5f, 1.0f};
    compositor->submit(1, &texture, &bounds, 0);
    ASSERT_EQ(Control<FakeVRRuntimeCountControl>(FAKE_VR_RUNTIME_SUBMIT_COUNT)(), 1);
    int32_t eye = -1;
    VRRuntimeTexture logged{};
    VRRuntimeBounds loggedBounds{};
    ASSERT_EQ(Control<FakeVRRuntimeSubmitAtControl>(FAKE_VR_RUNTIME_SUBMIT_AT)(0, &eye, &logged, &loggedBounds), 1);
    EXPECT_EQ(eye, 1);
    EXPECT_EQ(logged.handle, 42u);
    EXPECT_EQ(loggedBounds.uMax, 0.5f);
    EXPECT_EQ(RuntimeCalls(), (std::vector<std::string>{"init", "get-interface", "wait-poses", "submit"}));

    // An init error gives no system table, with the runtime's texts for it.
    Control<FakeVRRuntimeSetIntControl>(FAKE_VR_RUNTIME_SET_INIT_ERROR)(7);
    EXPECT_EQ(Control<VRRuntimeInitEntry>(VR_RUNTIME_INIT_EXPORT)(&error, VR_RUNTIME_APPLICATION_SCENE), nullptr);
    EXPECT_EQ(error, 7);
    EXPECT_STREQ(Control<VRRuntimeErrorTextEntry>(VR_RUNTIME_ERROR_SYMBOL_EXPORT)(error), "FakeRefused");
}

}  // namespace
