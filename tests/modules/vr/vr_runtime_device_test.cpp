// The runtime device over the fake VR runtime: the render size it announces, the eye and hand
// poses it converts, the field of view and projections from the raw tangents, the device info,
// the submits, the controllers, the hidden-area meshes it takes (or refuses), recentring, and
// the refusal without a native graphics device or a runtime that starts.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture.h"
#include "graphics/null_graphics_device.h"
#include "modules/vr/runtime_device_provider.h"
#include "modules/vr/vr_builtin_providers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_tracking.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/vr/fake_vr_runtime_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the runtime device against a fake runtime whose answers and recorded calls are reached
// through its control functions. A test usually sets those answers, loads the device, sends
// numbered events into its function table and reads back poses, sizes, meshes or submitted
// textures. Poses pass through two steps, a graphics-thread read and a main-thread copy, and both
// must run before nodes show new values. Submits happen on the PreRender graphics event. The
// fake's state outlives single steps, so tests reset it before counting calls or submits.
VRRuntimeMatrix34 Translation(float x, float y, float z)
{
    VRRuntimeMatrix34 matrix{};
    matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 1.0f;
    // Rows come first in the index, so the translation is the fourth column and the identity
    // rotation fills the first three.
    matrix.m[0][3] = x;
    matrix.m[1][3] = y;
    matrix.m[2][3] = z;
    return matrix;
}

// Load and Unload are paired inside loops because much of what is checked, such as the render
// size, refresh rate and hidden-area mesh, is taken while the device loads.
class VRRuntimeDeviceTest : public FakeVRRuntimeTest {
protected:
    VRDevice* Load() { return LoadDevice(VRSettings::RuntimeName); }
    void Unload() { UnloadDevice(); }
    // The headset at (x, y, z) in the runtime's space, turned a quarter about its z axis, with
    // the given result.
    void SetHeadset(float x, float y, float z, int32_t result, uint8_t connected = 1)
    {
        VRRuntimePose pose{};
        pose.deviceToAbsolute = Translation(x, y, z);
        // These four elements replace the identity's upper-left block. They turn the x axis onto
        // y, so an offset of (-0.03, 0, 0) in head space becomes (0, -0.03, 0).
        pose.deviceToAbsolute.m[0][0] = 0.0f;
        pose.deviceToAbsolute.m[0][1] = -1.0f;
        pose.deviceToAbsolute.m[1][0] = 1.0f;
        pose.deviceToAbsolute.m[1][1] = 0.0f;
        pose.trackingResult = result;
        // The pose is marked valid in every call, so the tracking result and the connected flag
        // alone decide whether it counts.
        pose.poseValid = 1;
        pose.deviceConnected = connected;
        Control<FakeVRRuntimeSetPoseControl>(FAKE_VR_RUNTIME_SET_POSE)(VR_RUNTIME_HEADSET, &pose);
    }
    // A frame's pose read (graphics thread) and its render-time copy (main thread).
    static void ReadPoses(VRDeviceInterface& table)
    {
        // The order matters: an EndFrame sent first would copy the poses of the read before this
        // one.
        table.graphicsEvent(int32_t(VRGraphicsEvent::PostUpdate), 0);
        table.event(int32_t(VREvent::EndFrame), 0);
    }
    static VRNodeRecord Node(const VRDeviceInterface& table, int32_t index)
    {
        // The record starts zeroed, and a node that is absent fails the test here, naming its
        // index.
        VRNodeRecord record{};
        EXPECT_EQ(table.nodePose(index, &record), 1) << index;
        return record;
    }
    struct Submitted {
        int32_t eye;
        VRRuntimeTexture texture;
        VRRuntimeBounds bounds;
    };
    std::vector<Submitted> Submits() const
    {
        std::vector<Submitted> submits;
        // The fake keeps submits in the order they came, so the index also tells which eye went
        // first. With none recorded, the loop is skipped and the vector stays empty.
        const int32_t count = Control<FakeVRRuntimeCountControl>(FAKE_VR_RUNTIME_SUBMIT_COUNT)();
        for (int32_t index = 0; index < count; ++index) {
            Submitted submit{};
            Control<FakeVRRuntimeSubmitAtControl>(FAKE_VR_RUNTIME_SUBMIT_AT)(index, &submit.eye, &submit.texture,
                                                                            &submit.bounds);
            submits.push_back(submit);
        }
        return submits;
    }
};

TEST_F(VRRuntimeDeviceTest, TheRenderSizeFallsBackToTheDefaultAndHalvesUnderTheLowResourcesHint)
{
    struct Case {
        uint32_t recommendedWidth, recommendedHeight;
        int32_t lowResources;
        int32_t width, height;
    };
    // A recommendation of 0 by 0 gives 1512 by 1680. The hint halves both sides whichever source
    // they have: 1512 to 756, and 2016 to 1008.
    for (const Case& row : {Case{0, 0, 0, 1512, 1680}, Case{0, 0, 1, 756, 840}, Case{2016, 2240, 0, 2016, 2240},
                            Case{2016, 2240, 1, 1008, 1120}}) {
        SCOPED_TRACE(testing::Message() << row.recommendedWidth << " low " << row.lowResources);
        Control<FakeVRRuntimeSetSizeControl>(FAKE_VR_RUNTIME_SET_RECOMMENDED_SIZE)(row.recommendedWidth,
                                                                                   row.recommendedHeight);
        Control<FakeVRRuntimeSetIntControl>(FAKE_VR_RUNTIME_SET_LOW_RESOURCES)(row.lowResources);
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        const VRDeviceInterface& table = device->GetInterface();
        EXPECT_EQ(table.eyeTextureWidth, row.width);
        EXPECT_EQ(table.eyeTextureHeight, row.height);
        EXPECT_EQ(table.textureLayouts, 7);
        EXPECT_EQ(table.textureSetCount, 1);
        // Without this the next row would not start a fresh device with its own size.
        Unload();
    }
}

TEST_F(VRRuntimeDeviceTest, ARenderSizeChangeAsksTheProviderInterfaceForARebuild)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    device->EndFrame();
    // A request already pending at this point would let the last check pass for the wrong reason.
    ASSERT_FALSE(device->EyeTextureRebuildPending());
    table.event(int32_t(VREvent::PreRender), 0);
    EXPECT_FALSE(device->EyeTextureRebuildPending()) << "the same size asks nothing";
    // The hint changes while the device is running. The next PreRender event compares sizes,
    // writes the halved 756 into the table and then asks for the rebuild through the provider
    // interface.
    Control<FakeVRRuntimeSetIntControl>(FAKE_VR_RUNTIME_SET_LOW_RESOURCES)(1);
    table.event(int32_t(VREvent::PreRender), 0);
    EXPECT_TRUE(device->EyeTextureRebuildPending());
    EXPECT_EQ(table.eyeTextureWidth, 756);
}

TEST_F(VRRuntimeDeviceTest, AHeadsetPoseCountsOnlyWhileTrackingAndTakesTheEyeToHeadOnTheRight)
{
    // The eyes sit 0.03 to either side of the head on its x axis. With the head turned a quarter,
    // that distance shows up on y instead.
    const VRRuntimeMatrix34 leftEye = Translation(-0.03f, 0.0f, 0.0f);
    const VRRuntimeMatrix34 rightEye = Translation(0.03f, 0.0f, 0.0f);
    Control<FakeVRRuntimeSetEyeToHeadControl>(FAKE_VR_RUNTIME_SET_EYE_TO_HEAD)(0, &leftEye);
    Control<FakeVRRuntimeSetEyeToHeadControl>(FAKE_VR_RUNTIME_SET_EYE_TO_HEAD)(1, &rightEye);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();

    struct Case {
        int32_t result;
        uint8_t connected;
        bool counts;
    };
    // Every row moves the headset by one, so a pose that was wrongly taken or wrongly kept differs
    // from the expected one.
    float z = 3.0f;
    for (const Case& row : {Case{200, 1, true}, Case{201, 1, true}, Case{100, 1, false}, Case{101, 1, false},
                            Case{200, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "result " << row.result << " connected " << int(row.connected));
        // The first row reads this before any pose has arrived, so the eye nodes must exist from
        // the start. For a rejected row it holds the last accepted pose, that of the second row at
        // z 5.
        const VRNodeRecord before = Node(table, 0);
        z += 1.0f;
        SetHeadset(1.0f, 2.0f, z, row.result, row.connected);
        ReadPoses(table);
        const VRNodeRecord left = Node(table, 0);
        const VRNodeRecord right = Node(table, 1);
        if (!row.counts) {
            // A rejected pose leaves the whole record as it was, byte for byte: it is neither
            // zeroed nor partly updated.
            EXPECT_EQ(std::memcmp(&left, &before, sizeof(left)), 0);
            continue;
        }
        EXPECT_STREQ(left.name, VRTracking::LeftEyeName);
        EXPECT_STREQ(right.name, VRTracking::RightEyeName);
        // z negated; the eye's offset turned by the head's quarter turn (head × eye-to-head).
        EXPECT_NEAR(left.position[0], 1.0f, 1e-5f);
        EXPECT_NEAR(left.position[1], 1.97f, 1e-5f);
        EXPECT_NEAR(left.position[2], -z, 1e-5f);
        EXPECT_NEAR(right.position[1], 2.03f, 1e-5f);
        // A quarter turn about z has sine and cosine of 45 degrees in the quaternion's z and w.
        // The absolute values are compared because a quaternion and its negation are the same
        // rotation.
        EXPECT_NEAR(std::fabs(left.rotation[2]), std::sqrt(0.5f), 1e-5f);
        EXPECT_NEAR(std::fabs(left.rotation[3]), std::sqrt(0.5f), 1e-5f);
    }
}

TEST_F(VRRuntimeDeviceTest, TheFieldOfViewAndAspectComeFromTheRawTangents)
{
    // The two eyes mirror each other: each reaches 1.2 on its outer side and 1.0 towards the nose,
    // and both reach 1.1 up and down.
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(0, -1.2f, 1.0f, -1.1f, 1.1f);
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(1, -1.0f, 1.2f, -1.1f, 1.1f);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    // The vertical angle is twice the arctangent of 1.1, which is 95.45 degrees. The aspect spans
    // both eyes' outer edges: 2.4 wide over 2.2 high is 1.0909, where one eye alone would give 1.
    EXPECT_NEAR(device->GetInterface().fieldOfView, 95.45f, 0.01f);
    EXPECT_NEAR(device->GetInterface().aspect, 1.0909f, 1e-4f);
    EXPECT_TRUE(device->SuppliesFieldOfView());
}

TEST_F(VRRuntimeDeviceTest, SubmitsCarryTheLayoutsBoundsAndHandles)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    struct Case {
        int32_t layout;
        VRRuntimeBounds left, right;
        uint64_t leftHandle, rightHandle;
    };
    // At a scale of 0.8, double-wide eyes are packed side by side: each takes half of 0.8, so the
    // right one starts at 0.4 and not at the texture's middle. Separate textures each use 0 to
    // 0.8. The pointers 21 and 22 passed below come back as handles only in the separate layout.
    for (const Case& row : {Case{VR_LAYOUT_DOUBLE_WIDE, {0.0f, 0.0f, 0.4f, 0.8f}, {0.4f, 0.0f, 0.8f, 0.8f}, 0, 0},
                            Case{VR_LAYOUT_SEPARATE, {0.0f, 0.0f, 0.8f, 0.8f}, {0.0f, 0.0f, 0.8f, 0.8f}, 21, 22}}) {
        SCOPED_TRACE(testing::Message() << "layout " << row.layout);
        // The submits of the previous row are dropped, so the count of two below belongs to this
        // row alone.
        Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
        for (int32_t eye = 0; eye < 2; ++eye)
            table.eyeTextureCreated(eye, 0, row.layout, 0, 1512, 1680, 0, 0, 0,
                                    reinterpret_cast<void*>(uintptr_t(21 + eye)));
        // The event has only an integer argument, so the scale travels as the float's bits. A
        // plain conversion would turn 0.8 into 0.
        table.graphicsEvent(int32_t(VRGraphicsEvent::FirstEyeViewportScale), std::bit_cast<uint32_t>(0.8f));
        // The scale has to arrive before this event, which builds the bounds and submits both
        // eyes.
        table.graphicsEvent(int32_t(VRGraphicsEvent::PreRender), 0);
        const std::vector<Submitted> submits = Submits();
        ASSERT_EQ(submits.size(), 2u);
        for (int32_t eye = 0; eye < 2; ++eye) {
            const VRRuntimeBounds& expected = eye == 0 ? row.left : row.right;
            EXPECT_EQ(submits[eye].eye, eye);
            EXPECT_FLOAT_EQ(submits[eye].bounds.uMin, expected.uMin);
            EXPECT_FLOAT_EQ(submits[eye].bounds.vMin, expected.vMin);
            EXPECT_FLOAT_EQ(submits[eye].bounds.uMax, expected.uMax);
            EXPECT_FLOAT_EQ(submits[eye].bounds.vMax, expected.vMax);
            EXPECT_EQ(submits[eye].texture.handle, eye == 0 ? row.leftHandle : row.rightHandle);
            EXPECT_EQ(submits[eye].texture.type, 1) << "an OpenGL kind";
        }
    }
    // Released textures submit nothing: no layout is announced any more.
    Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
    // A single release call is enough to stop the submits of both eyes.
    EXPECT_EQ(table.eyeTextureReleased(0, 0, 0), 0);
    table.graphicsEvent(int32_t(VRGraphicsEvent::PreRender), 0);
    EXPECT_TRUE(Submits().empty());
}

TEST_F(VRRuntimeDeviceTest, EveryFrameSubmitsTheEyeTexturesTheDeviceMadeUntilItReleasesThem)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    ASSERT_NE(device->GetEyeTextures(), nullptr);
    // These are the textures the device created itself, not handles made up by the test. Their
    // native pointers are noted now, to be compared with what each frame submits.
    const VRTextureSet& set = device->GetEyeTextures()->RingSet(0);
    ASSERT_EQ(set.layout, VR_LAYOUT_SEPARATE);
    const uint64_t handles[2] = {set.left->GetNativeTexturePtr(), set.right->GetNativeTexturePtr()};
    // The flag is cleared in the destructor because a failed ASSERT returns from the test early
    // and would leave frames marked active for the tests after it.
    struct ActiveFrames {
        ActiveFrames() { SetFrameActiveFlag(true); }
        ~ActiveFrames() { SetFrameActiveFlag(false); }
    } active;
    FrameHookTable& hooks = FrameHookTable::Get();
    // One frame as the device sees it, driven through the engine's hook slots in this order rather
    // than by calling the device directly, so its hook registrations are tested as well.
    auto frame = [&hooks] {
        hooks.Call(FrameHookSlot::VRDevice);
        hooks.Call(FrameHookSlot::VRAfterLateUpdate);
        hooks.Call(FrameHookSlot::VRAfterDelayedCalls);
        hooks.Call(FrameHookSlot::VREndOfFrame);
    };
    for (int32_t count = 0; count < 3; ++count)
        frame();
    const std::vector<Submitted> submits = Submits();
    ASSERT_EQ(submits.size(), 6u) << "two submits a frame";
    for (size_t index = 0; index < submits.size(); ++index) {
        // Three frames give six submits with the left eye first each time, so even indices are
        // left and odd ones right.
        const int32_t eye = int32_t(index % 2);
        EXPECT_EQ(submits[index].eye, eye);
        EXPECT_EQ(submits[index].texture.handle, handles[eye]);
        // No viewport scale was sent here, so the bounds cover the full texture.
        EXPECT_FLOAT_EQ(submits[index].bounds.uMax, 1.0f);
        EXPECT_FLOAT_EQ(submits[index].bounds.vMax, 1.0f);
    }
    // Once the textures are released, the runtime hears of it and nothing more is submitted.
    device->StopRendering();
    Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
    device->GetInterface().graphicsEvent(int32_t(VRGraphicsEvent::PreRender), 0);
    EXPECT_TRUE(Submits().empty());
}

TEST_F(VRRuntimeDeviceTest, OnTheOpenGLDeviceTheSubmitsCarryTheEyeTexturesGLNames)
{
    PrepareOpenGLTestEnvironment();
    GraphicsDevice* gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
    // A machine without OpenGL skips the test instead of failing it. This happens before any
    // device is swapped, so nothing needs restoring.
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    // The recording devices come back, and the caps the OpenGL device filled go, however the
    // test ends.
    struct Restore {
        GraphicsDevice* gl;
        GraphicsDevice* real;
        GraphicsDevice* thread;
        GraphicsCaps caps;
        ~Restore()
        {
            // The order counts: the manager goes first, while the OpenGL device that made its eye
            // textures is still current. The earlier devices are then put back, so no global
            // pointer refers to the OpenGL device when it is destroyed.
            VRManager::Destroy();
            VRProviderRegistry::Clear();
            SetRealGraphicsDevice(real);
            SetThreadGraphicsDevice(thread);
            DestroyGraphicsDevice(gl);
            GetGraphicsCaps() = caps;
        }
    } restore{gl, realDevice, GetThreadGraphicsDevice(), GetGraphicsCaps()};
    // Both device pointers are switched before Load, since the eye textures are created during the
    // load and must come from the OpenGL device.
    SetRealGraphicsDevice(gl);
    SetThreadGraphicsDevice(gl);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetEyeTextures(), nullptr);
    const VRTextureSet& set = device->GetEyeTextures()->RingSet(0);
    const uint64_t handles[2] = {set.left->GetNativeTexturePtr(), set.right->GetNativeTexturePtr()};
    EXPECT_NE(handles[0], 0u);
    EXPECT_NE(handles[1], 0u);
    // Two distinct names are needed for the handle checks below to notice swapped eyes.
    EXPECT_NE(handles[0], handles[1]);
    Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
    device->GetInterface().graphicsEvent(int32_t(VRGraphicsEvent::PreRender), 0);
    const std::vector<Submitted> submits = Submits();
    ASSERT_EQ(submits.size(), 2u);
    for (int32_t eye = 0; eye < 2; ++eye) {
        EXPECT_EQ(submits[eye].texture.handle, handles[eye]) << "a GL texture name, never an address";
        EXPECT_EQ(submits[eye].texture.type, 1);
    }
}

TEST_F(VRRuntimeDeviceTest, ControllersFillTheirHandsSlotsWithTheStickYNegatedAndTheTriggersSummed)
{
    const auto setDevice = Control<FakeVRRuntimeSetDeviceControl>(FAKE_VR_RUNTIME_SET_DEVICE);
    const auto setAxis = Control<FakeVRRuntimeSetAxisControl>(FAKE_VR_RUNTIME_SET_AXIS);
    // Device index 3 is the left hand and 5 the right, so the slots must be filled by role and not
    // by the runtime's device index.
    setDevice(3, VR_RUNTIME_CLASS_CONTROLLER, VR_RUNTIME_ROLE_LEFT);
    setAxis(3, 0, 2, 0.5f, 0.25f);
    setAxis(3, 1, 3, 0.3f, 0.0f);
    // The two masks are separate: the first has bits 32, 1 and 2 set, the second only bit 33. The
    // right controller gets no masks at all.
    Control<FakeVRRuntimeSetButtonsControl>(FAKE_VR_RUNTIME_SET_BUTTONS)(3, (uint64_t{1} << 32) | 2 | 4,
                                                                        uint64_t{1} << 33);
    setDevice(5, VR_RUNTIME_CLASS_CONTROLLER, VR_RUNTIME_ROLE_RIGHT);
    setAxis(5, 0, 1, -0.5f, -0.75f);
    setAxis(5, 1, 3, 0.9f, 0.0f);
    setAxis(5, 2, 3, 0.6f, 0.0f);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    ReadPoses(table);

    // The slots are filled with 255 first, so a value the poll wrote, even a zero, can be told
    // from one it left alone. Names are cleared instead, and the third slot keeps its empty one
    // because there are only two controllers.
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    for (VRControllerSlot& slot : slots) {
        std::memset(slot.name, 0, sizeof(slot.name));
        for (float& axis : slot.axes)
            axis = 255.0f;
        std::memset(slot.buttons, 255, sizeof(slot.buttons));
    }
    table.controllerPoll(slots, VR_MAX_CONTROLLERS);
    const VRControllerSlot& left = slots[0];
    const VRControllerSlot& right = slots[1];
    EXPECT_STREQ(left.name, VRTracking::LeftHandName);
    EXPECT_STREQ(right.name, VRTracking::RightHandName);
    EXPECT_STREQ(slots[2].name, "");
    // The left hand's values land in axes 0, 1, 8 and 10 and the right hand's in 3, 4, 9 and 11.
    // The stick's y changes sign on both: 0.25 becomes -0.25, and -0.75 becomes 0.75.
    EXPECT_FLOAT_EQ(left.axes[0], 0.5f);
    EXPECT_FLOAT_EQ(left.axes[1], -0.25f);
    EXPECT_FLOAT_EQ(left.axes[8], 0.3f);
    EXPECT_FLOAT_EQ(left.axes[10], 1.0f) << "no second trigger: the grip button";
    EXPECT_FLOAT_EQ(right.axes[3], -0.5f);
    EXPECT_FLOAT_EQ(right.axes[4], 0.75f);
    EXPECT_FLOAT_EQ(right.axes[9], 0.9f);
    EXPECT_FLOAT_EQ(right.axes[11], 0.6f);
    for (const VRControllerSlot* slot : {&left, &right})
        EXPECT_NEAR(slot->axes[2], -0.3f + 0.9f, 1e-6f);
    EXPECT_EQ(left.buttons[8], 1);
    EXPECT_EQ(left.buttons[2], 1);
    EXPECT_EQ(left.buttons[16], 0);
    EXPECT_EQ(left.buttons[14], 1);
    // The right hand's mapped buttons read 0 and not the 255 they were filled with: a button that
    // is up is still reported.
    EXPECT_EQ(right.buttons[9], 0);
    EXPECT_EQ(right.buttons[0], 0);
    EXPECT_EQ(left.buttons[5], 255) << "a button the runtime does not map stays unreported";
}

TEST_F(VRRuntimeDeviceTest, HiddenAreaCountsOutsideTheirRangeGiveNoMeshAndOneReport)
{
    struct Case {
        int32_t triangles;
        int32_t indices;
        size_t reports;
    };
    // Two triangles give six indices. Zero is a valid answer meaning no mesh, so it is not
    // reported. A negative count and 1048577, one above 2 to the power of 20, are refused, with
    // one report for the device and not one for each eye.
    for (const Case& row : {Case{2, 6, 0}, Case{0, 0, 0}, Case{-1, 0, 1}, Case{(1 << 20) + 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << row.triangles << " triangles");
        Control<FakeVRRuntimeSetHiddenAreaControl>(FAKE_VR_RUNTIME_SET_HIDDEN_AREA)(0, row.triangles);
        Control<FakeVRRuntimeSetHiddenAreaControl>(FAKE_VR_RUNTIME_SET_HIDDEN_AREA)(1, row.triangles);
        // The capture is set up before Load because the meshes are fetched, and refused, during
        // the load.
        ReportCapture reports;
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(reports.CountContaining({"hidden-area mesh"}), row.reports);
        for (int32_t eye = 0; eye < 2; ++eye) {
            const float* vertices = nullptr;
            const int32_t* indices = nullptr;
            // Starting at -1 makes a call that leaves the count unwritten fail the comparison,
            // even in the rows that expect 0.
            int32_t count = -1;
            device->GetInterface().occlusionMesh(eye, &vertices, &indices, &count);
            ASSERT_EQ(count, row.indices);
            for (int32_t index = 0; index < count; ++index) {
                // The vertices are not shared between triangles, so each index is simply its own
                // position.
                EXPECT_EQ(indices[index], index);
                // The x values repeat for each triangle: 0, 0.25 and 0.5. The right eye's are one
                // higher, so a mesh handed out for the wrong eye is noticed.
                EXPECT_EQ(vertices[2 * index], float(2 * index % 6) * 0.125f + float(eye));
            }
        }
        Unload();
    }
}

TEST_F(VRRuntimeDeviceTest, WithoutANativeGraphicsDeviceOrItsLibraryTheProviderRefuses)
{
    GraphicsDevice* nullDevice = CreateNullGraphicsDevice();
    SetRealGraphicsDevice(nullDevice);
    {
        ReportCapture reports;
        VRDeviceInterface table{};
        // The provider is called directly with a table of the test's own, to show that a refusal
        // returns 0 before any function pointer is filled in.
        EXPECT_EQ(RuntimeDeviceProvider::Initialise(&table), 0);
        EXPECT_EQ(reports.CountContaining({"native graphics device"}), 1u);
        EXPECT_EQ(table.event, nullptr);
        EXPECT_EQ(RuntimeDeviceProvider::IsPresent(), 0);
    }
    // The recording device is put back before the null one is destroyed, so the global pointer
    // never refers to a destroyed device.
    SetRealGraphicsDevice(realDevice);
    DestroyGraphicsDevice(nullDevice);
    EXPECT_TRUE(RuntimeCalls().empty()) << "the runtime was never started";

    // A library missing from the plugin folder loads nothing: the system's search path is not
    // asked, and the manager goes on without a device.
    ForgetLoadedPlugins();
    ASSERT_TRUE(FileSystem::DeleteRecursive(libraryPath.c_str()));
    ReportCapture reports;
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(reports.CountContaining({VRSettings::RuntimeLibrary, "not found"}), 1u);
}

TEST_F(VRRuntimeDeviceTest, TheNativeDeviceIsTheOpenGLContextAndAFixedValueOnTheRecordingDevice)
{
    EXPECT_NE(realDevice->GetNativeDevice(), nullptr);
    GraphicsDevice* gl = CreateOpenGLGraphicsDevice(GraphicsDeviceType::OpenGLCore, 0);
    if (gl == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
    // The pointer is taken while the device lives. After the destruction it is only compared,
    // never followed.
    void* context = gl->GetNativeDevice();
    DestroyGraphicsDevice(gl);
    EXPECT_NE(context, nullptr);
    EXPECT_NE(context, realDevice->GetNativeDevice());
}

TEST_F(VRRuntimeDeviceTest, ARuntimeThatFailsToStartIsShutDownAndRefused)
{
    // The error has to be set before Load, which is when the runtime is started.
    Control<FakeVRRuntimeSetIntControl>(FAKE_VR_RUNTIME_SET_INIT_ERROR)(7);
    ReportCapture reports;
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(reports.CountContaining({"the fake runtime refused", "FakeRefused"}), 1u);
    // Shutdown is called even though the start failed. The exact list also shows that nothing else
    // was asked of the runtime after the refusal.
    EXPECT_EQ(RuntimeCalls(), (std::vector<std::string>{"init", "get-interface", "shutdown"}));
}

TEST_F(VRRuntimeDeviceTest, ShuttingTheDeviceDownShutsTheRuntimeDown)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetInterface().nativePointer != nullptr, true);
    Unload();
    const std::vector<std::string> calls = RuntimeCalls();
    ASSERT_FALSE(calls.empty());
    // Other calls may come before it, but none may follow: after shutdown the runtime must not be
    // used.
    EXPECT_EQ(calls.back(), "shutdown");
    // Presence follows the running runtime, so it drops to 0 once the device is gone even though
    // the library was there.
    EXPECT_EQ(RuntimeDeviceProvider::IsPresent(), 0);
}

TEST_F(VRRuntimeDeviceTest, HandPosesBecomeHandNodesInTheEnginesHandedness)
{
    Control<FakeVRRuntimeSetDeviceControl>(FAKE_VR_RUNTIME_SET_DEVICE)(3, VR_RUNTIME_CLASS_CONTROLLER,
                                                                       VR_RUNTIME_ROLE_LEFT);
    Control<FakeVRRuntimeSetDeviceControl>(FAKE_VR_RUNTIME_SET_DEVICE)(6, VR_RUNTIME_CLASS_CONTROLLER,
                                                                       VR_RUNTIME_ROLE_RIGHT);
    VRRuntimePose hand{};
    hand.deviceToAbsolute = Translation(0.1f, 0.2f, 0.3f);
    // The tracking result stays 0 here, and the hand still counts.
    hand.poseValid = 1;
    hand.deviceConnected = 1;
    // Only device 3 receives a pose. Device 6 is a controller with the right-hand role but no
    // valid pose, so having a role is not enough to make a node.
    Control<FakeVRRuntimeSetPoseControl>(FAKE_VR_RUNTIME_SET_POSE)(3, &hand);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    ReadPoses(table);
    // Eyes first; the right hand's pose is not valid, so only the left hand follows them.
    const VRNodeRecord left = Node(table, 2);
    EXPECT_STREQ(left.name, VRTracking::LeftHandName);
    EXPECT_FLOAT_EQ(left.position[0], 0.1f);
    EXPECT_FLOAT_EQ(left.position[1], 0.2f);
    // Only z changes sign, the same change of handedness that the eye poses go through.
    EXPECT_FLOAT_EQ(left.position[2], -0.3f);
    VRNodeRecord none{};
    // Nodes are packed without gaps: the missing right hand leaves index 3 past the end, and the
    // call returns 0 for it.
    EXPECT_EQ(table.nodePose(3, &none), 0);
}

TEST_F(VRRuntimeDeviceTest, DeviceInfoTakesTheHeadsetsTextsAndABelievableRefreshRate)
{
    struct Case {
        float reported;
        float expected;
    };
    // A rate of 120 is passed on as reported, while 10 is too low to be believed and is replaced
    // by the default.
    for (const Case& row : {Case{120.0f, 120.0f}, Case{10.0f, VRSettings::RuntimeDefaultRefreshRate}}) {
        SCOPED_TRACE(testing::Message() << row.reported << " Hz");
        Control<FakeVRRuntimeSetFloatControl>(FAKE_VR_RUNTIME_SET_REFRESH_RATE)(row.reported);
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        EXPECT_STREQ(device->GetInterface().modelName, "Fake Headset 1");
        EXPECT_FLOAT_EQ(device->GetInterface().refreshRate, row.expected);
        Unload();
    }
}

TEST_F(VRRuntimeDeviceTest, TheProjectionOfEyeTwoJoinsTheOuterTangentsAndRecenterResetsTheSeatedPose)
{
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(0, -1.2f, 1.0f, -1.1f, 1.1f);
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(1, -1.0f, 1.2f, -1.1f, 1.1f);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRDeviceInterface& table = device->GetInterface();
    float left[16] = {};
    float both[16] = {};
    // Eye 0 uses its own tangents, and eye 2 asks for one projection covering both eyes.
    ASSERT_EQ(table.projection(left, 0, 0.1f, 100.0f), 1);
    ASSERT_EQ(table.projection(both, 2, 0.1f, 100.0f), 1);
    // Column-major: element (0, 0) is 2 / (right − left) of the tangents, (0, 2) their off-centre.
    EXPECT_NEAR(std::fabs(left[0]), 2.0f / 2.2f, 1e-5f);
    // Index 8 is the first row of the third column. The left eye's tangents add up to 1.0 - 1.2 =
    // -0.2 over a width of 2.2, and the absolute value leaves the sign convention out of the
    // check.
    EXPECT_NEAR(std::fabs(left[8]), 0.2f / 2.2f, 1e-5f);
    // The joined view runs from the left eye's -1.2 to the right eye's 1.2. It is 2.4 wide and
    // centred, so its off-centre element is zero.
    EXPECT_NEAR(std::fabs(both[0]), 2.0f / 2.4f, 1e-5f);
    EXPECT_NEAR(both[8], 0.0f, 1e-6f);
    // The tangents are changed after the load and the next call already sees them, so the
    // projection is asked of the runtime anew and not kept from the start.
    Control<FakeVRRuntimeSetProjectionControl>(FAKE_VR_RUNTIME_SET_PROJECTION)(1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(table.projection(both, 1, 0.1f, 100.0f), 0) << "no tangents: the engine computes its own";

    // Calls made by loading and by the projections are cleared, so the list below holds only what
    // the recentre event caused.
    Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
    table.event(int32_t(VREvent::Recenter), 0);
    EXPECT_EQ(RuntimeCalls(), (std::vector<std::string>{"reset-seated"}));
}

}  // namespace
