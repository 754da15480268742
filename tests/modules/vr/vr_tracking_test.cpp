// Tracking over the recording provider: the nodes it reports (none, eyes that make the centre,
// an endless list), the controllers it polls as joysticks of the input manager, and the
// transforms the headset drives, saved and put back.

#include "modules/vr/vr_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/services/joystick_names.h"
#include "modules/vr/vr_device.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera_registry.h"
#include "core/services/process_service_slots.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/input_manager.h"
#include "runtime/key_names.h"
#include "tests/modules/vr/vr_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// What the provider's node-pose entry answers: these records, or endless made-up ones.
std::vector<VRNodeRecord> reportedNodes;
// While set, NodePose answers for any index and reportedNodes is ignored.
bool endlessNodes = false;
int32_t nodeQueries = 0;

// The tracking asks with rising indices until the answer is 0, so 0 marks the end of the list.
int32_t NodePose(int32_t index, VRNodeRecord* out)
{
    ++nodeQueries;
    if (endlessNodes) {
        // Only the name is written here; the pose keeps whatever the caller put into the record.
        std::snprintf(out->name, sizeof(out->name), "Node%d", index);
        return 1;
    }
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= reportedNodes.size())
        return 0;
    *out = reportedNodes[size_t(index)];
    return 1;
}

// What the controller poll reports: a name, the buttons and the axes it sets; the rest keep
// their presets.
struct Controller {
    // Buttons and axes are pairs of index and value, so a test names just the ones it cares about.
    std::string name;
    std::vector<std::pair<int32_t, uint8_t>> buttons;
    std::vector<std::pair<int32_t, float>> axes;
};
std::vector<Controller> controllers;

// Fills at most count slots, so controllers beyond the tracking's array are dropped here, as the
// thirteenth pad shows.
void PollControllers(VRControllerSlot* slots, int32_t count)
{
    for (size_t index = 0; index < controllers.size() && int32_t(index) < count; ++index) {
        VRControllerSlot& slot = slots[index];
        // Given the whole field, strncpy pads a shorter name with zeros but writes no terminator
        // after one that fills the field. The test of filled names depends on that, so don't
        // reduce the size by one.
        std::strncpy(slot.name, controllers[index].name.c_str(), sizeof(slot.name));
        for (const auto& [button, state] : controllers[index].buttons)
            slot.buttons[button] = state;
        for (const auto& [axis, value] : controllers[index].axes)
            slot.axes[axis] = value;
    }
}

// The record starts zeroed and the last byte is never copied to, so the name ends inside its
// field. Tests that need another layout overwrite the bytes afterwards.
VRNodeRecord Node(const char* name, Vector3f position, Quaternionf rotation)
{
    VRNodeRecord record{};
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    record.rotation[0] = rotation.x;
    record.rotation[1] = rotation.y;
    record.rotation[2] = rotation.z;
    record.rotation[3] = rotation.w;
    return record;
}

class VRTrackingTest : public VRTest {
protected:
    std::vector<EngineTestLibrary> MoreLibraries() const override { return {RuntimeTestLibrary()}; }

    void SetUp() override
    {
        VRTest::SetUp();
        reportedNodes.clear();
        endlessNodes = false;
        nodeQueries = 0;
        controllers.clear();
        // The registry is the process's: each test numbers its controllers from the start.
        JoystickNameRegistryHolder().EnsureCreated();
        // Joystick numbers come from positions in this list, so names left by other tests would
        // shift them. The list is saved, emptied, and put back in TearDown.
        savedJoysticks = JoystickNameRegistryHolder().object->entries;
        JoystickNameRegistryHolder().object->entries.clear();
        input = Produce<InputManager>();
        SetGlobalManager(InputManager::Slot, input);
        // The entries go into the provider's table before Load makes the device. A test that wants
        // one missing clears it before it calls Load.
        RecordingVRProvider::Of(0).table.tracking = 1;
        RecordingVRProvider::Of(0).table.nodePose = &NodePose;
        RecordingVRProvider::Of(0).table.controllerPoll = &PollControllers;
        SetFrameActiveFlag(true);
    }
    void TearDown() override
    {
        SetFrameActiveFlag(false);
        // The base class takes the manager and its device down while the input manager is still in
        // its slot. The saved joystick list comes back last, after the tracking is gone.
        VRTest::TearDown();
        SetGlobalManager(InputManager::Slot, nullptr);
        JoystickNameRegistryHolder().object->entries = savedJoysticks;
    }

    // Null both when no device came up and when the device has no tracking, so one assertion in a
    // test covers the two cases.
    VRDevice* Load()
    {
        Configure({"Rec"});
        StartManager({RecordingVRProvider::Record("Rec")});
        VRManager::EnsureDeviceLoaded();
        VRDevice* device = VRManager::GetCurrentDevice();
        return device != nullptr && device->GetTracking() != nullptr ? device : nullptr;
    }

    // A camera on an active entity of its own, its transform at position.
    static Camera* MakeTrackedCamera(const Vector3f& position)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        // The transform is added before the camera, so the entity already has one when the camera
        // joins it.
        entity->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        Camera* camera = Produce<Camera>();
        entity->AddComponentInternal(camera);
        return camera;
    }

    // Keeps the container's order, which is by name. That is why the expected lists run CenterEye,
    // LeftEye, RightEye.
    static std::vector<std::string> NodeNames(const VRTracking& tracking)
    {
        std::vector<std::string> names;
        for (const auto& node : tracking.Nodes())
            names.emplace_back(node.first.c_str());
        return names;
    }

    // Find answers a position from 0, or -1 for an unknown name, so joysticks count from 1 and an
    // unknown name gives 0. Zero is also the number of the "any joystick" keys; check for at least
    // 1 where the two could be confused.
    static int32_t JoystickOf(const char* name) { return JoystickNameRegistry::Find(name) + 1; }

    InputManager* input = nullptr;
    decltype(JoystickNameRegistry::entries) savedJoysticks;
};

// Uses the strided array call with a count of one.
Vector3f TransformPoint(const Matrix4x4f& matrix, const Vector3f& point)
{
    Vector3f out;
    matrix.TransformPointsStrided(&point, sizeof(point), &out, sizeof(out), 1);
    return out;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(VRTrackingTest, WithoutReportedNodesOnlyTheEyesAndTheCentreExist)
{
    RecordingVRProvider::Of(0).table.nodePose = nullptr;
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    device->GetTracking()->UpdateNodes();
    EXPECT_EQ(NodeNames(*device->GetTracking()), (std::vector<std::string>{"CenterEye", "LeftEye", "RightEye"}));
    // None of these three numbers has a node here. Each must answer the zero position and the
    // identity rotation.
    for (const int32_t hand : {int32_t(VRNodeType::LeftHand), int32_t(VRNodeType::RightHand), 9}) {
        ExpectVector(device->GetNodePosition(hand), Vector3f(), "hand");
        EXPECT_EQ(device->GetNodeRotation(hand), Quaternionf::Identity());
    }
}

TEST_F(VRTrackingTest, TheCentreEyeLiesBetweenTheEyesWithTheirSharedRotation)
{
    // The right eye gets this rotation with all signs turned, which is the same rotation. Adding
    // the two components directly would cancel to zero, so the centre has to bring them to one
    // sign before it averages.
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.0f, 0.97f));
    reportedNodes = {Node(VRTracking::LeftEyeName, Vector3f(-0.03f, 0.0f, 0.0f), q),
                     Node(VRTracking::RightEyeName, Vector3f(0.03f, 0.0f, 0.0f), Quaternionf(-q.x, -q.y, -q.z, -q.w)),
                     Node(VRTracking::LeftHandName, Vector3f(0.2f, -0.3f, 0.1f), Quaternionf::Identity())};
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    tracking.UpdateNodes();
    // The middle of -0.03 and 0.03 is 0.
    ExpectVector(device->GetNodePosition(int32_t(VRNodeType::CentreEye)), Vector3f(), "centre");
    const Quaternionf centre = device->GetNodeRotation(int32_t(VRNodeType::Head));
    EXPECT_NEAR(std::fabs(Dot(centre, q)), 1.0f, 1e-5f) << "the negated right rotation is the same rotation";
    // The absolute dot product above accepts either sign. This line also pins the sign to the left
    // eye's.
    EXPECT_NEAR(centre.w, q.w, 1e-5f);
    ExpectVector(device->GetNodePosition(int32_t(VRNodeType::LeftHand)), Vector3f(0.2f, -0.3f, 0.1f), "hand");

    // The left hand is missing from this second report, so its node must be gone after the update.
    // The eyes are 0.03 + 0.03 = 0.06 apart.
    reportedNodes = {Node(VRTracking::LeftEyeName, Vector3f(-0.03f, 0.0f, 0.0f), Quaternionf::Identity()),
                     Node(VRTracking::RightEyeName, Vector3f(0.03f, 0.0f, 0.0f), Quaternionf::Identity())};
    tracking.UpdateNodes();
    EXPECT_NEAR(tracking.EyeDistance(), 0.06f, 1e-6f);
    EXPECT_EQ(NodeNames(tracking), (std::vector<std::string>{"CenterEye", "LeftEye", "RightEye"}))
        << "a node no longer reported goes";

    // The left eye's view from an untracked camera moves the eye's own position to the origin;
    // the culling eye steps back by the eyes' own distance.
    Camera* camera = MakeTrackedCamera(Vector3f());
    Matrix4x4f view;
    device->GetEyeViewMatrix(view, *camera, 0);
    // The eye sits at x = -0.03, so the point ends up at x = 0. The view space looks along the
    // other z direction, which turns -1 into 1.
    ExpectVector(TransformPoint(view, Vector3f(-0.03f, 0.0f, -1.0f)), Vector3f(0.0f, 0.0f, 1.0f), "left eye view");
    Matrix4x4f projection;
    float separation = 0.0f;
    device->GetCullingMatrices(*camera, view, projection, separation);
    EXPECT_NEAR(separation, 0.06f, 1e-6f);
}

TEST_F(VRTrackingTest, AnEndlessNodeListStopsAtTheCapWithOneReport)
{
    endlessNodes = true;
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    // Made after the device is loaded, so it counts reports from the updates alone.
    ReportCapture reports;
    for (int32_t frame = 0; frame < 3; ++frame) {
        nodeQueries = 0;
        device->GetTracking()->UpdateNodes();
        // One query more than the cap: the last one finds out that the list goes on, and that is
        // what causes the report. Its node isn't stored.
        EXPECT_EQ(nodeQueries, VRTracking::MaximumNodes + 1);
    }
    // Node0 to Node63 are kept, then the two eyes and the centre, 67 in all. Three frames of
    // overflow must still give a single report.
    EXPECT_EQ(device->GetTracking()->Nodes().size(), size_t(VRTracking::MaximumNodes) + 3) << "64 and the eyes";
    EXPECT_EQ(device->GetTracking()->Nodes().count(CoreString("Node64")), 0u);
    EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST_F(VRTrackingTest, ControllerButtonsBecomeJoystickKeysWithOnePressEdge)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    // A first poll with the button up makes the controller known, so that it has a joystick number
    // before the first press.
    controllers = {{"VR test hand A", {{2, 0}}, {}}};
    tracking.PollControllers();
    const int32_t joystick = JoystickOf("VR test hand A");
    ASSERT_GE(joystick, 1);
    const KeyCode own = JoystickButtonToKeyCode(joystick, 2);
    // Joystick 0 gives the key that stands for this button on any joystick.
    const KeyCode any = JoystickButtonToKeyCode(0, 2);
    ASSERT_NE(own, 0);
    ASSERT_NE(any, 0);
    EXPECT_FALSE(input->IsKeyHeld(own));

    // Down, still down, up. The press shows in the first frame only, while held lasts as long as
    // the byte is 1.
    const struct {
        uint8_t state;
        bool pressed;
        bool held;
    } frames[] = {{1, true, true}, {1, false, true}, {0, false, false}};
    for (const auto& frame : frames) {
        // Clears the press edge of the frame before, as happens between real frames. The held
        // state has to survive it.
        input->ClearFrameState();
        controllers[0].buttons = {{2, frame.state}};
        tracking.PollControllers();
        for (const KeyCode code : {own, any}) {
            EXPECT_EQ(input->IsKeyPressed(code), frame.pressed) << "key " << code << " byte " << int(frame.state);
            EXPECT_EQ(input->IsKeyHeld(code), frame.held) << "key " << code << " byte " << int(frame.state);
        }
    }
}

TEST_F(VRTrackingTest, TheAnyControllerButtonTakesEveryControllersByte)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    // The controller with the button down comes first and the one with it up second. The second
    // must not release the shared key that the first one holds.
    controllers = {{"VR test hand B", {{3, 1}}, {}}, {"VR test hand C", {{3, 0}}, {}}};
    device->GetTracking()->PollControllers();
    EXPECT_TRUE(input->IsKeyHeld(JoystickButtonToKeyCode(0, 3)));
    EXPECT_TRUE(input->IsKeyHeld(JoystickButtonToKeyCode(JoystickOf("VR test hand B"), 3)));
    EXPECT_FALSE(input->IsKeyHeld(JoystickButtonToKeyCode(JoystickOf("VR test hand C"), 3)));
    EXPECT_FALSE(input->IsKeyHeld(JoystickButtonToKeyCode(0, 4))) << "a button no controller reported";
}

TEST_F(VRTrackingTest, AxesBelowTheLimitReachTheirJoystickAndAGoneControllerKeepsItsNumber)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    // Button 19 and axis 27 are the highest that are read. The axis values cover an ordinary one,
    // the excluded 255, a negative one, and NaN, for which every less-than comparison is false.
    controllers = {{"VR test hand D",
                    {{19, 1}},
                    {{0, 0.5f}, {2, 255.0f}, {3, -1.0f}, {4, std::numeric_limits<float>::quiet_NaN()}, {27, 0.75f}}}};
    tracking.PollControllers();
    const int32_t joystick = JoystickOf("VR test hand D");
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 0), 0.5f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 4), 0.0f) << "NaN is not below the limit";
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 27), 0.75f) << "the last axis";
    EXPECT_TRUE(input->IsKeyHeld(JoystickButtonToKeyCode(joystick, 19))) << "the last button";
    // Axis 1 isn't in the list, so its preset stays in the slot and must not reach the input
    // manager.
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 1), 0.0f) << "left at its preset";
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 2), 0.0f) << "255 is never passed on";
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 3), -1.0f);

    CoreStringVector names;
    JoystickNameRegistry::CollectNames(names);
    // Remembers where the name stands, because the entry loses its name when the controller goes
    // and can't be searched for then.
    const size_t position = size_t(std::find(names.begin(), names.end(), CoreString("VR test hand D")) - names.begin());
    ASSERT_LT(position, names.size());
    controllers.clear();
    tracking.PollControllers();
    // The entry stays in the registry after the controller is gone, so Find still answers the same
    // number and no other controller can take it over.
    EXPECT_EQ(JoystickOf("VR test hand D"), joystick);
    JoystickNameRegistry::CollectNames(names);
    EXPECT_EQ(names[position], CoreString()) << "no longer connected";
    EXPECT_EQ(tracking.Joysticks().at(CoreString("VR test hand D")).connected, 0);
    // Reported again, it is connected again under its number.
    controllers = {{"VR test hand D", {}, {}}};
    tracking.PollControllers();
    JoystickNameRegistry::CollectNames(names);
    EXPECT_EQ(names[position], CoreString("VR test hand D"));
    EXPECT_EQ(JoystickOf("VR test hand D"), joystick);
    controllers.clear();

    // Twelve named slots are read whole; the poll offers no thirteenth.
    for (int32_t index = 0; index < 13; ++index)
        controllers.push_back({"VR test pad " + std::to_string(index), {}, {}});
    tracking.PollControllers();
    EXPECT_EQ(JoystickNameRegistry::Find("VR test pad 11") >= 0, true);
    EXPECT_EQ(JoystickNameRegistry::Find("VR test pad 12"), -1);
}

// Names from native code are read to their field's last byte, whatever lies there or past their
// end, and a frame that reports them again finds the same node and controller.
TEST_F(VRTrackingTest, NamesThatFillTheirFieldOrCarryBytesPastTheirEndNameOneNodeAndControllerEachFrame)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    // As long as the field itself, so no room is left for a terminator. The name that should come
    // out is one character shorter.
    const std::string full(VR_NODE_NAME_BYTES, 'N');
    const std::string kept = full.substr(0, VR_NODE_NAME_BYTES - 1);
    VRNodeRecord filling = Node("", Vector3f(1, 0, 0), Quaternionf::Identity());
    // Overwrites the whole field, including the closing zero that Node left there.
    std::memcpy(filling.name, full.data(), sizeof(filling.name));
    VRNodeRecord trailing = Node("Wrist", Vector3f(2, 0, 0), Quaternionf::Identity());
    // The five letters of Wrist and the zero after them take bytes 0 to 5. Everything from byte 6
    // on is filled with x and must not become part of the name.
    std::memset(trailing.name + 6, 'x', sizeof(trailing.name) - 6);
    reportedNodes = {filling, trailing};
    controllers = {{std::string(VR_NODE_NAME_BYTES, 'C'), {}, {{0, 0.5f}}}};
    const std::string controller(VR_NODE_NAME_BYTES - 1, 'C');
    int32_t joystick = -1;
    // The second frame is the real check. If a name were read differently from how it was stored,
    // the same node or controller would be added again and the counts would grow.
    for (int32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        tracking.UpdateNodes();
        tracking.PollControllers();
        EXPECT_EQ(tracking.Nodes().size(), 5u) << "the eyes, the centre and the two";
        ExpectVector(tracking.GetNodePosition(kept.c_str(), 0), Vector3f(1, 0, 0), "the node filling its field");
        ExpectVector(tracking.GetNodePosition("Wrist", 0), Vector3f(2, 0, 0), "the node with bytes past its name");
        // Asserted, not just expected, because the next line reads the first element.
        ASSERT_EQ(tracking.Joysticks().size(), 1u);
        EXPECT_EQ(tracking.Joysticks().begin()->first, CoreString(controller.c_str()));
        // The number is taken in the first frame and must be the same in the second.
        if (frame == 0)
            joystick = JoystickOf(controller.c_str());
        EXPECT_EQ(JoystickOf(controller.c_str()), joystick);
        EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 0), 0.5f);
    }
}

// The poll remembers each slot's controller between frames; what it remembers must follow a
// controller that changes slot and a platform list that grows under the registry's numbers.
int32_t platformJoysticks = 0;
double joystickClock = 0.0;

TEST_F(VRTrackingTest, RememberedControllersFollowSlotChangesAndThePlatformsJoystickCount)
{
    // Copies the platform slots when it is made, before they are replaced, and puts them back when
    // the test ends. A destructor does this because a failed ASSERT leaves the function early.
    struct RestoredSlots {
        JoystickPlatformSlots saved = GetJoystickPlatformSlots();
        ~RestoredSlots() { GetJoystickPlatformSlots() = saved; }
    } restored;
    platformJoysticks = 0;
    joystickClock = 0.0;
    GetJoystickPlatformSlots().PlatformJoystickNames = [](CoreStringVector& out) {
        out.clear();
        for (int32_t index = 0; index < platformJoysticks; ++index)
            out.push_back(CoreString("pad"));
    };
    GetJoystickPlatformSlots().RealTimeSeconds = [] { return joystickClock; };
    // Puts the last refresh so far back that the registry is due for one at clock 0.0, whatever an
    // earlier test left here.
    JoystickNameRegistryHolder().object->lastRefreshTime = -1.0e300;

    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    const auto Poll = [&](std::vector<std::string> names) {
        controllers.clear();
        // Axis 0 carries the slot: 0.1 from the first and 0.2 from the second. The value read from
        // a joystick therefore tells which slot was sent to it.
        for (size_t index = 0; index < names.size(); ++index)
            controllers.push_back({names[index], {}, {{0, 0.1f * float(index + 1)}}});
        tracking.PollControllers();
    };
    Poll({"VR test hand F", "VR test hand G"});
    // The same controllers in the same slots, so that what was remembered in the first poll is
    // used before the slots change.
    Poll({"VR test hand F", "VR test hand G"});
    const int32_t f = JoystickOf("VR test hand F");
    const int32_t g = JoystickOf("VR test hand G");
    ASSERT_NE(f, g);
    // The two swap slots. If the slot alone decided the joystick, G would still get the 0.2 of the
    // second slot.
    Poll({"VR test hand G", "VR test hand F"});
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(g, 0), 0.1f) << "G moved to the first slot";
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(f, 0), 0.2f);

    // Two more platform joysticks at the next refresh move every number by two.
    platformJoysticks = 2;
    // Late enough for the registry to ask the platform again, which now lists two pads ahead of
    // the controllers.
    joystickClock = 10.0;
    Poll({"VR test hand G", "VR test hand F"});
    ASSERT_EQ(JoystickOf("VR test hand F"), f + 2);
    // Polls once more with the new numbers in force. A number remembered from before would send
    // the axes to g and f instead of g + 2 and f + 2.
    Poll({"VR test hand G", "VR test hand F"});
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(g + 2, 0), 0.1f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(f + 2, 0), 0.2f);
}

TEST_F(VRTrackingTest, TrackedCamerasFollowTheCentreEyeAndGetTheirPosesBack)
{
    reportedNodes = {Node(VRTracking::LeftEyeName, Vector3f(-0.03f, 0.1f, 0.0f), Quaternionf::Identity()),
                     Node(VRTracking::RightEyeName, Vector3f(0.03f, 0.1f, 0.0f), Quaternionf::Identity())};
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    Camera* camera = MakeTrackedCamera(Vector3f(1.0f, 2.0f, 3.0f));
    Transform* transform = GetTransformOfObject(camera);
    GetCameraRegistry()->AddCamera(*camera);
    // The registry only queues the camera when it is added; this puts it into the list.
    GetCameraRegistry()->ApplyPendingChanges();
    ASSERT_TRUE(camera->IsStereoEnabled());

    controllers = {{"VR test hand E", {{0, 1}}, {}}};
    FrameHookTable::Get().Call(FrameHookSlot::VRDevice);
    // The eyes' x values cancel out and their shared height of 0.1 is added to the camera's own
    // 2.0, which gives 2.1.
    ExpectVector(transform->GetLocalPosition(), Vector3f(1.0f, 2.1f, 3.0f), "saved pose and the centre eye");
    EXPECT_TRUE(input->IsKeyHeld(JoystickButtonToKeyCode(JoystickOf("VR test hand E"), 0))) << "the frame polls";
    ASSERT_EQ(device->GetTracking()->TrackedTransforms().count(transform->GetInstanceId()), 1u);
    // If the moved pose were saved as the new base, this second frame would end at 2.2.
    FrameHookTable::Get().Call(FrameHookSlot::VRDevice);
    ExpectVector(transform->GetLocalPosition(), Vector3f(1.0f, 2.1f, 3.0f), "the pose is saved only once");

    // A scene load that adds to the scenes keeps them; one that replaces them puts them back.
    GlobalCallbacks::Get().Invoke<GlobalList::SceneIntegrating>(int32_t(1), static_cast<LoadQueue*>(nullptr), int32_t(1));
    ExpectVector(transform->GetLocalPosition(), Vector3f(1.0f, 2.1f, 3.0f), "additive load");
    GlobalCallbacks::Get().Invoke<GlobalList::SceneIntegrating>(int32_t(1), static_cast<LoadQueue*>(nullptr), int32_t(0));
    ExpectVector(transform->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f), "restored");
    EXPECT_TRUE(device->GetTracking()->TrackedTransforms().empty());
    // The registry is shared, so the camera must be out of it before the test ends.
    GetCameraRegistry()->RemoveCamera(*camera);
    GetCameraRegistry()->ApplyPendingChanges();
}

TEST_F(VRTrackingTest, UntrackingADestroyedTransformLeavesItsEntry)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    VRTracking& tracking = *device->GetTracking();
    Camera* kept = MakeTrackedCamera(Vector3f(0.0f, 1.0f, 0.0f));
    Transform* destroyed = Produce<Transform>();
    destroyed->Reset();
    const int32_t keptId = GetTransformOfObject(kept)->GetInstanceId();
    // Both ids are read while the objects exist. After the destruction the number is the one way
    // left to name the transform.
    const int32_t destroyedId = destroyed->GetInstanceId();
    // Registering saves the pose at height 1.0, which is what has to come back later.
    VRManager::Instance()->RegisterCamera(*kept);
    tracking.TrackTransform(destroyedId);
    ASSERT_EQ(tracking.TrackedTransforms().size(), 2u);

    GetTransformOfObject(kept)->SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    NativeObject::Destroy(destroyed);
    tracking.UntrackTransform(destroyedId);
    // There is no transform left to put the pose back into, so untracking changes nothing and the
    // entry stays.
    EXPECT_EQ(tracking.TrackedTransforms().count(destroyedId), 1u);
    // For a living transform the same path restores the saved pose and removes the entry.
    VRManager::Instance()->UnregisterCamera(*kept);
    EXPECT_EQ(tracking.TrackedTransforms().count(keptId), 0u);
    ExpectVector(GetTransformOfObject(kept)->GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f), "untracked");

    // Registered again at the restored pose, so height 1.0 is saved once more before the camera is
    // moved to 7.
    VRManager::Instance()->RegisterCamera(*kept);
    GetTransformOfObject(kept)->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    // Must cope with the entry whose transform is gone while it restores the living one, and leave
    // the list empty.
    tracking.RestoreTransforms();
    ExpectVector(GetTransformOfObject(kept)->GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f), "restored");
    EXPECT_TRUE(tracking.TrackedTransforms().empty()) << "the destroyed one's entry goes with the restore";
}

}  // namespace
