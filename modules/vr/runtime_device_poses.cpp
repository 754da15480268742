/*
 * Turns one reading of the runtime's devices into the records and controller roles kept in
 * RuntimeDeviceState. Read gets both pose sets in one call, asks for the device layout once, and
 * applies that layout to each set, so both agree on which controller is which hand. A record is
 * written only when its pose is usable; otherwise it keeps its previous contents.
 */
#include "modules/vr/runtime_device_poses.h"

#include <cstring>

#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "modules/vr/runtime_device_state.h"
#include "modules/vr/vr_tracking.h"

namespace {

// The runtime is right-handed, the engine left-handed: the z row and column change sign.
Matrix4x4f ToEngine(const VRRuntimeMatrix34& pose)
{
    Matrix4x4f out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = pose.m[row][column];
    // Negating row 2 and then column 2 flips element (2, 2) twice, so it keeps its sign. A
    // position with z = 3 becomes z = -3, and the upper 3x3 part stays a proper rotation, which
    // the quaternion conversion in WriteRecord needs.
    for (int index = 0; index < 4; ++index) {
        out.Get(2, index) = -out.Get(2, index);
        out.Get(index, 2) = -out.Get(index, 2);
    }
    return out;
}

void WriteRecord(VRNodeRecord& record, const char* name, const Matrix4x4f& transform)
{
    // The first byte of the name also marks a record as used: NodePose passes over records whose
    // name is empty.
    std::memset(record.name, 0, sizeof(record.name));
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    record.position[0] = transform.Get(0, 3);
    record.position[1] = transform.Get(1, 3);
    record.position[2] = transform.Get(2, 3);
    const Quaternionf rotation = Quaternionf::FromMatrix4x4(transform);
    record.rotation[0] = rotation.x;
    record.rotation[1] = rotation.y;
    record.rotation[2] = rotation.z;
    record.rotation[3] = rotation.w;
}

// Out of range still counts as tracking, so the eyes go on being updated in that state.
bool IsTracking(const VRRuntimePose& pose)
{
    return pose.deviceConnected != 0 &&
           (pose.trackingResult == VR_RUNTIME_RESULT_RUNNING || pose.trackingResult == VR_RUNTIME_RESULT_OUT_OF_RANGE);
}

// What the runtime says of its devices in one read, asked once for both sets of poses: the eyes'
// places on the head (only when a headset pose tracks) and the controllers that hold a hand, in
// device order.
struct DeviceLayout {
    bool eyesKnown = false;
    Matrix4x4f eyeToHead[2];
    // handDevices and leftHand run in parallel; only their first handCount entries mean anything.
    uint32_t handDevices[RuntimeDeviceState::NodeCount] = {};
    bool leftHand[RuntimeDeviceState::NodeCount] = {};
    int32_t handCount = 0;
};

DeviceLayout QueryDevices(VRRuntimeSystem& system, bool headsetTracks)
{
    DeviceLayout layout;
    if (headsetTracks) {
        for (int32_t eye = 0; eye < 2; ++eye) {
            VRRuntimeMatrix34 eyeToHead{};
            system.eyeToHeadTransform(eye, &eyeToHead);
            layout.eyeToHead[eye] = ToEngine(eyeToHead);
        }
        layout.eyesKnown = true;
    }
    // The loop bound also keeps handCount within the two arrays, as a device adds at most one
    // entry.
    for (uint32_t device = VR_RUNTIME_HEADSET + 1; device < uint32_t(RuntimeDeviceState::NodeCount); ++device) {
        if (system.deviceClass(device) != VR_RUNTIME_CLASS_CONTROLLER)
            continue;
        const int32_t role = system.controllerRole(device);
        // A controller that holds neither hand gets no record and no role.
        if (role != VR_RUNTIME_ROLE_LEFT && role != VR_RUNTIME_ROLE_RIGHT)
            continue;
        layout.handDevices[layout.handCount] = device;
        layout.leftHand[layout.handCount] = role == VR_RUNTIME_ROLE_LEFT;
        ++layout.handCount;
    }
    return layout;
}

// Fills records from poses: the eyes when the headset tracks, each hand whose pose is valid.
void FillRecords(const DeviceLayout& layout, const VRRuntimePose* poses, VRNodeRecord* records)
{
    const VRRuntimePose& headset = poses[VR_RUNTIME_HEADSET];
    // eyesKnown says that at least one of the two pose sets tracks, so the set at hand is tested
    // again here.
    if (layout.eyesKnown && IsTracking(headset)) {
        const Matrix4x4f head = ToEngine(headset.deviceToAbsolute);
        for (int32_t eye = 0; eye < 2; ++eye) {
            Matrix4x4f eyePose;
            // The eye's offset is applied first, then the head's pose. Both factors were already
            // converted by ToEngine, so the product is in the engine's space as well.
            Matrix4x4f::Multiply(head, layout.eyeToHead[eye], eyePose);
            WriteRecord(records[eye == 0 ? RuntimeDeviceState::LeftEyeNode : RuntimeDeviceState::RightEyeNode],
                        eye == 0 ? VRTracking::LeftEyeName : VRTracking::RightEyeName, eyePose);
        }
    }
    for (int32_t hand = 0; hand < layout.handCount; ++hand) {
        const uint32_t device = layout.handDevices[hand];
        const bool left = layout.leftHand[hand];
        // An invalid pose leaves the hand's last record standing instead of clearing it.
        if (poses[device].poseValid != 0)
            WriteRecord(records[left ? RuntimeDeviceState::LeftHandNode : RuntimeDeviceState::RightHandNode],
                        left ? VRTracking::LeftHandName : VRTracking::RightHandName,
                        ToEngine(poses[device].deviceToAbsolute));
    }
}

// The device index of each hand (-1: none): the last controller that holds it.
void HandDevicesOf(const DeviceLayout& layout, int32_t (&handDevices)[2])
{
    // If devices 3 and 5 both report the left hand, handDevices[0] ends as 5.
    handDevices[0] = handDevices[1] = -1;
    for (int32_t hand = 0; hand < layout.handCount; ++hand)
        handDevices[layout.leftHand[hand] ? 0 : 1] = int32_t(layout.handDevices[hand]);
}

// Axis types of the runtime: 1 trackpad and 2 joystick serve as the stick, 3 as a trigger.
void ReadAxisTypes(const VRRuntimeSystem& system, RuntimeDeviceState::Role& role)
{
    for (int32_t axis = 0; axis < VR_RUNTIME_CONTROLLER_AXES; ++axis) {
        int32_t error = 0;
        // The axis types have consecutive property numbers, so axis 2 is asked for as 3004. The
        // device must not be negative here, which UpdateRole makes sure of.
        const int32_t type = system.int32Property(uint32_t(role.device), 3002 + axis, &error);
        if (error != 0)
            continue;
        // A later stick axis replaces an earlier one, while the first trigger axis is kept and
        // later ones go to the second. Types 1, 3, 3 on axes 0 to 2 give stick 0, first trigger 1
        // and second trigger 2.
        if (type == 1 || type == 2)
            role.stickAxis = axis;
        else if (type == 3 && role.firstTriggerAxis < 0)
            role.firstTriggerAxis = axis;
        else if (type == 3)
            role.secondTriggerAxis = axis;
    }
}

void UpdateRole(const VRRuntimeSystem& system, RuntimeDeviceState::Role& role, int32_t device)
{
    // Read comes here on each pass, so the axis properties are asked for only when another
    // controller takes the hand.
    if (device == role.device)
        return;
    // The reset drops the axes of the previous controller, whose numbering need not fit the new
    // one. With device -1 the role simply stays empty.
    role = RuntimeDeviceState::Role{};
    role.device = device;
    if (device >= 0)
        ReadAxisTypes(system, role);
}

}  // namespace

namespace RuntimeDevicePoses {

void Read(RuntimeDeviceState& state)
{
    VRRuntimePose renderPoses[RuntimeDeviceState::NodeCount]{};
    VRRuntimePose gamePoses[RuntimeDeviceState::NodeCount]{};
    state.compositor->waitGetPoses(renderPoses, RuntimeDeviceState::NodeCount, gamePoses, RuntimeDeviceState::NodeCount);
    VRRuntimeFrameTiming timing{};
    timing.size = sizeof(timing);
    // If no timing is available, the table keeps its earlier numbers.
    if (state.compositor->frameTiming(&timing, 0) != 0 && state.deviceInterface != nullptr) {
        state.deviceInterface->frameTimingValue = timing.compositorMilliseconds;
        state.deviceInterface->frameTimingCounters[0] = timing.frameIndex;
        state.deviceInterface->frameTimingCounters[1] = timing.presentCount;
    }
    // One tracking set is enough to ask for the eye offsets; FillRecords then skips the set that
    // does not track.
    const DeviceLayout layout = QueryDevices(
        *state.system, IsTracking(renderPoses[VR_RUNTIME_HEADSET]) || IsTracking(gamePoses[VR_RUNTIME_HEADSET]));
    FillRecords(layout, renderPoses, state.renderNodes);
    {
        // OnEvent copies updateNodes under the same lock, so it cannot pick up a half-written set.
        MutexLock hold(state.lock);
        FillRecords(layout, gamePoses, state.updateNodes);
    }
    int32_t handDevices[2] = {-1, -1};
    HandDevicesOf(layout, handDevices);
    UpdateRole(*state.system, state.left, handDevices[0]);
    UpdateRole(*state.system, state.right, handDevices[1]);
}

}  // namespace RuntimeDevicePoses
