#include "modules/vr/vr_tracking.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include <emmintrin.h>

#include "core/log/report.h"
#include "core/services/joystick_names.h"
#include "core/text/format_string.h"
#include "modules/vr/vr_settings.h"
#include "objects/entity.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "runtime/input_manager.h"

namespace {

constexpr uint8_t ButtonNotReported = 255;
constexpr float AxisPreset = 255.0f;
// The nodes every reset starts from.
constexpr const char* DefaultNodes[3] = {VRTracking::LeftEyeName, VRTracking::RightEyeName,
                                         VRTracking::CentreEyeName};

Vector3f ToVector(const float (&values)[3]) { return Vector3f(values[0], values[1], values[2]); }
Quaternionf ToQuaternion(const float (&values)[4]) { return Quaternionf(values[0], values[1], values[2], values[3]); }

// A bit per button or axis the provider reported, lowest first: a poll mostly finds few of a
// slot's 20 buttons and 28 axes reported, and testing them four or sixteen at a time keeps the
// loops over the rest out of the frame. A NaN axis compares false, as it does one by one.
static_assert(VR_CONTROLLER_BUTTONS <= 32 && VR_CONTROLLER_AXES <= 32, "one bit per button and per axis");

uint32_t ReportedButtons(const uint8_t (&buttons)[VR_CONTROLLER_BUTTONS])
{
    uint32_t mask = 0;
    int32_t button = 0;
    const __m128i none = _mm_set1_epi8(static_cast<char>(ButtonNotReported));
    for (; button + 16 <= VR_CONTROLLER_BUTTONS; button += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buttons + button));
        mask |= (~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, none))) & 0xFFFFu) << button;
    }
    for (; button < VR_CONTROLLER_BUTTONS; ++button)
        if (buttons[button] != ButtonNotReported)
            mask |= 1u << button;
    return mask;
}

uint32_t ReportedAxes(const float (&axes)[VR_CONTROLLER_AXES])
{
    uint32_t mask = 0;
    int32_t axis = 0;
    const __m128 limit = _mm_set1_ps(VRSettings::AxisNotReportedLimit);
    for (; axis + 4 <= VR_CONTROLLER_AXES; axis += 4)
        mask |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(axes + axis), limit))) << axis;
    for (; axis < VR_CONTROLLER_AXES; ++axis)
        if (axes[axis] < VRSettings::AxisNotReportedLimit)
            mask |= 1u << axis;
    return mask;
}

// A remembered name (NUL-padded to its field's end) and a reported field equal in every byte
// but the field's last, which a remembered name keeps 0: a match is therefore terminated in the
// field without writing the reported record first (a byte stored just before the wide loads
// here would hold them up). A record with bytes after its name compares unequal and is looked
// up by its text.
bool SameNameField(const char (&remembered)[VR_NODE_NAME_BYTES], const char (&reported)[VR_NODE_NAME_BYTES])
{
    static_assert(VR_NODE_NAME_BYTES % 16 == 0, "whole 16-byte blocks");
    // The field's last byte counts as equal.
    __m128i equal = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    for (int32_t offset = VR_NODE_NAME_BYTES - 16; offset >= 0; offset -= 16) {
        const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(remembered + offset)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(reported + offset)));
        equal = offset == VR_NODE_NAME_BYTES - 16 ? _mm_or_si128(equal, same) : _mm_and_si128(equal, same);
    }
    return _mm_movemask_epi8(equal) == 0xFFFF;
}

// A record zeroed for the provider to fill, by whole 16-byte stores (the last one overlapping):
// a string-store instruction, which a plain zeroing of this size compiles to, costs more to
// start than these six stores take.
void Clear(VRNodeRecord& record)
{
    static_assert(sizeof(VRNodeRecord) >= 16, "at least one 16-byte store");
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    const __m128i zero = _mm_setzero_si128();
    for (size_t offset = 0; offset + 16 <= sizeof(VRNodeRecord); offset += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + offset), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + sizeof(VRNodeRecord) - 16), zero);
}

// A name from native code is read no further than its field.
void Terminate(char (&name)[VR_NODE_NAME_BYTES]) { name[VR_NODE_NAME_BYTES - 1] = '\0'; }

void PutBack(Transform& transform, const VRTrackedTransform& saved)
{
    transform.SetLocalPosition(saved.position);
    transform.SetLocalRotation(saved.rotation);
}

}  // namespace

VRTracking::VRTracking(const VRDeviceInterface& interfaceTable) : table(interfaceTable)
{
    for (int32_t joystick = 0; joystick <= NumberedJoystickCount; ++joystick)
        for (int32_t button = 0; button < VR_CONTROLLER_BUTTONS; ++button)
            buttonKeys[joystick][button] = JoystickButtonToKeyCode(joystick, button);
    RestoreTransforms();
}

const KeyCode* VRTracking::ButtonKeys(int32_t joystick) const
{
    static constexpr KeyCode None[VR_CONTROLLER_BUTTONS] = {};
    return joystick >= 0 && joystick <= NumberedJoystickCount ? buttonKeys[joystick] : None;
}

const char* VRTracking::NodeName(int32_t type)
{
    switch (static_cast<VRNodeType>(type)) {
    case VRNodeType::LeftEye:
        return LeftEyeName;
    case VRNodeType::RightEye:
        return RightEyeName;
    case VRNodeType::CentreEye:
    case VRNodeType::Head:
        return CentreEyeName;
    case VRNodeType::LeftHand:
        return LeftHandName;
    case VRNodeType::RightHand:
        return RightHandName;
    }
    return "";
}

Transform* VRTracking::Resolve(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord))
        return static_cast<Transform*>(object);
    return GetTransformOfObject(object);
}

const VRTrackedTransform& VRTracking::RecordOf(int32_t instanceId) const
{
    static const VRTrackedTransform untracked{};
    const auto found = tracked.find(instanceId);
    return found != tracked.end() ? found->second : untracked;
}

const VRNodePose* VRTracking::FindNode(const char* name) const
{
    const auto found = nodes.find(std::string_view(name));
    return found != nodes.end() ? &found->second : nullptr;
}

// Found before it is made: a frame that reports the same nodes again allocates no name.
VRNodePose& VRTracking::NodeNamed(const char* name)
{
    const auto found = nodes.find(std::string_view(name));
    return found != nodes.end() ? found->second : nodes.emplace(CoreString(name), VRNodePose{}).first->second;
}

// ---- Nodes -------------------------------------------------------------------------------------

VRNodePose& VRTracking::RememberedNode(int32_t index, char (&name)[VR_NODE_NAME_BYTES])
{
    NodeMemory& memory = nodeMemory[index];
    if (memory.node != nullptr && SameNameField(memory.name, name))
        return *memory.node;
    Terminate(name);
    VRNodePose& node = NodeNamed(name);
    std::strncpy(memory.name, name, sizeof(memory.name) - 1);
    memory.node = &node;
    return node;
}

void VRTracking::ForgetNodes()
{
    for (NodeMemory& memory : nodeMemory)
        memory.node = nullptr;
}

void VRTracking::MarkReported(VRNodePose& node)
{
    if (node.updateStamp == updateStamp)
        return;
    node.updateStamp = updateStamp;
    ++reportedNodes;
}

void VRTracking::UpdateNodes()
{
    // Stamp 0 is never an update's: a node made by a look-up and never reported counts as stale.
    updateStamp = updateStamp + 1 != 0 ? updateStamp + 1 : 1;
    reportedNodes = 0;
    if (table.nodePose != nullptr) {
        // The provider is asked for the next record before this one is read: its name is then
        // no longer in flight when the comparison loads it whole. The provider sees the same
        // calls in the same order.
        VRNodeRecord records[2];
        Clear(records[0]);
        bool answered = table.nodePose(0, &records[0]) != 0;
        for (int32_t index = 0; answered; ++index) {
            if (index == MaximumNodes) {
                if (nodeCapReported == 0)
                    ReportAt(FormatString("The VR headset reports more than %d tracked nodes; the rest are ignored",
                                          MaximumNodes)
                                 .c_str(),
                             ReportMode::Warning);
                nodeCapReported = 1;
                break;
            }
            VRNodeRecord& record = records[index & 1];
            VRNodeRecord& next = records[(index + 1) & 1];
            Clear(next);
            answered = table.nodePose(index + 1, &next) != 0;
            VRNodePose& node = RememberedNode(index, record.name);
            node.position = ToVector(record.position);
            node.rotation = ToQuaternion(record.rotation);
            MarkReported(node);
        }
    }
    // The three are never erased below, so their places hold until the next reset.
    MarkReported(*leftEye);
    MarkReported(*rightEye);

    VRNodePose& centre = *centreEye;
    centre.position = (leftEye->position + rightEye->position) * 0.5f;
    Quaternionf right = rightEye->rotation;
    if (Dot(leftEye->rotation, right) < 0.0f)
        right = Quaternionf(-right.x, -right.y, -right.z, -right.w);
    const Quaternionf& left = leftEye->rotation;
    centre.rotation = Normalize(Quaternionf((left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f,
                                            (left.z + right.z) * 0.5f, (left.w + right.w) * 0.5f));
    MarkReported(centre);

    // A frame that reports every node it reported before has nothing to erase.
    if (reportedNodes == nodes.size())
        return;
    for (auto node = nodes.begin(); node != nodes.end();) {
        if (node->second.updateStamp != updateStamp) {
            ForgetNodes();
            node = nodes.erase(node);
            continue;
        }
        ++node;
    }
}

Vector3f VRTracking::GetNodePosition(const char* name, int32_t transformId) const
{
    const VRNodePose* node = FindNode(name);
    if (node == nullptr)
        return Vector3f();
    if (Resolve(transformId) == nullptr)
        return node->position;
    const VRTrackedTransform& saved = RecordOf(transformId);
    return saved.position + Quaternionf::RotateVector(saved.rotation, node->position);
}

Quaternionf VRTracking::GetNodeRotation(const char* name, int32_t transformId) const
{
    const VRNodePose* node = FindNode(name);
    if (node == nullptr)
        return Quaternionf::Identity();
    if (Resolve(transformId) == nullptr)
        return node->rotation;
    return RecordOf(transformId).rotation * node->rotation;
}

void VRTracking::CentreEyePoseOf(int32_t transformId, Vector3f& position, Quaternionf& rotation)
{
    auto saved = tracked.find(transformId);
    if (saved == tracked.end()) {
        TrackTransform(transformId);
        saved = tracked.find(transformId);
    }
    // The centre eye is made by every reset and never erased.
    const VRNodePose* node = centreEye;
    if (saved == tracked.end()) {
        position = node->position;
        rotation = node->rotation;
        return;
    }
    position = saved->second.position + Quaternionf::RotateVector(saved->second.rotation, node->position);
    rotation = saved->second.rotation * node->rotation;
}

void VRTracking::GetNodeViewMatrix(Matrix4x4f& out, const char* name, int32_t transformId) const
{
    out.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    if (const VRNodePose* node = FindNode(name)) {
        const Matrix4x4f inverseRotation = Matrix4x4f::FromQuaternion(Conjugate(Normalize(node->rotation)));
        out.MultiplyAssign(inverseRotation);
        out.Translate(-node->position);
    }
    Transform* transform = Resolve(transformId);
    if (transform == nullptr)
        return;
    out.MultiplyAssign(RecordOf(transformId).inverseSavedPose);
    Transform* parent = transform->GetParent();
    if (parent == nullptr)
        return;
    const Vector3f scale = parent->GetWorldScaleDiagonal();
    out.data[12] *= scale.x;
    out.data[13] *= scale.y;
    out.data[14] *= scale.z;
    out.MultiplyAssign(parent->GetWorldToLocalMatrixNoScale());
}

float VRTracking::EyeDistance() const
{
    if (leftEye == nullptr || rightEye == nullptr)
        return 0.0f;
    const Vector3f leftAxis = Quaternionf::RotateVector(leftEye->rotation, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f rightAxis = Quaternionf::RotateVector(rightEye->rotation, Vector3f(1.0f, 0.0f, 0.0f));
    return std::fabs(Dot(leftEye->position, leftAxis) - Dot(rightEye->position, rightAxis));
}

// ---- Tracked transforms ------------------------------------------------------------------------

void VRTracking::TrackTransform(int32_t instanceId)
{
    Transform* transform = Resolve(instanceId);
    if (transform == nullptr || tracked.count(instanceId) != 0)
        return;
    VRTrackedTransform saved;
    saved.position = transform->GetLocalPosition();
    saved.rotation = transform->GetLocalRotation();
    saved.inverseSavedPose.SetTRInverse(saved.position, saved.rotation);
    tracked.emplace(instanceId, saved);
    if (table.transformTracked != nullptr) {
        const float position[3] = {saved.position.x, saved.position.y, saved.position.z};
        const float rotation[4] = {saved.rotation.x, saved.rotation.y, saved.rotation.z, saved.rotation.w};
        table.transformTracked(instanceId, instanceId, position, rotation);
    }
}

void VRTracking::UntrackTransform(int32_t instanceId)
{
    const auto found = tracked.find(instanceId);
    if (found == tracked.end())
        return;
    Transform* transform = Resolve(instanceId);
    if (transform == nullptr)
        return;
    PutBack(*transform, found->second);
    tracked.erase(found);
}

void VRTracking::RestoreTransforms()
{
    for (const auto& [instanceId, saved] : tracked)
        if (Transform* transform = Resolve(instanceId))
            PutBack(*transform, saved);
    tracked.clear();
    nodes.clear();
    ForgetNodes();
    for (const char* name : DefaultNodes)
        nodes.emplace(CoreString(name), VRNodePose{});
    leftEye = &NodeNamed(LeftEyeName);
    rightEye = &NodeNamed(RightEyeName);
    centreEye = &NodeNamed(CentreEyeName);
    if (table.nodesReset != nullptr)
        table.nodesReset();
}

// ---- Controllers -------------------------------------------------------------------------------

void VRTracking::ResolveSlot(int32_t index, char (&name)[VR_NODE_NAME_BYTES], int32_t shift, int32_t& joystick,
                             VRJoystickState*& state)
{
    SlotMemory& memory = slotMemory[index];
    if (memory.state != nullptr && SameNameField(memory.name, name)) {
        memory.joystick += shift;
        joystick = memory.joystick;
        state = memory.state;
        return;
    }
    Terminate(name);
    joystick = JoystickNameRegistry::FindOrAdd(name) + 1;
    auto known = joysticks.find(std::string_view(name));
    if (known == joysticks.end()) {
        known = joysticks.emplace(CoreString(name), VRJoystickState{1, 255}).first;
        joystickOrder.PushBack(&*known);
    }
    // The map never erases, so the state stays where it is.
    std::strncpy(memory.name, name, sizeof(memory.name) - 1);
    memory.joystick = joystick;
    memory.state = &known->second;
    state = memory.state;
}

void VRTracking::PollControllers()
{
    if (table.controllerPoll == nullptr)
        return;
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    for (VRControllerSlot& slot : slots) {
        std::memset(slot.name, 0, sizeof(slot.name));
        for (float& axis : slot.axes)
            axis = AxisPreset;
        std::memset(slot.buttons, ButtonNotReported, sizeof(slot.buttons));
    }
    uint8_t anyController[VR_CONTROLLER_BUTTONS];
    std::memset(anyController, ButtonNotReported, sizeof(anyController));
    table.controllerPoll(slots, VR_MAX_CONTROLLERS);

    for (JoystickMap::value_type* joystick : joystickOrder)
        joystick->second.connected = 0;
    InputManager* input = InputManager::Get();
    // A number is the registry position plus the platform's joystick count, and positions never
    // change: the first slot's fresh look-up (which also refreshes the platform list when due)
    // tells by how much every remembered number moved.
    int32_t shift = 0;
    bool remembered = false;
    for (int32_t index = 0; index < VR_MAX_CONTROLLERS; ++index) {
        VRControllerSlot& slot = slots[index];
        if (slot.name[0] == '\0')
            break;
        if (index == 0) {
            SlotMemory& first = slotMemory[0];
            remembered = first.state != nullptr && SameNameField(first.name, slot.name);
            if (!remembered)
                Terminate(slot.name);
            // A remembered name is the reported one, terminated in its field.
            const int32_t fresh = JoystickNameRegistry::FindOrAdd(remembered ? first.name : slot.name) + 1;
            shift = remembered ? fresh - first.joystick : 0;
        }
        if (!remembered)
            slotMemory[index].state = nullptr;
        int32_t joystick = 0;
        VRJoystickState* joystickState = nullptr;
        ResolveSlot(index, slot.name, shift, joystick, joystickState);
        joystickState->connected = 1;
        const KeyCode* keys = ButtonKeys(joystick);
        for (uint32_t reported = ReportedButtons(slot.buttons); reported != 0; reported &= reported - 1) {
            const int32_t button = __builtin_ctz(reported);
            const uint8_t state = slot.buttons[button];
            const KeyCode code = keys[button];
            if (input != nullptr && code != 0)
                input->SetKeyState(code, state != 0);
            anyController[button] = anyController[button] == ButtonNotReported ? state : anyController[button] | state;
        }
        if (input != nullptr)
            for (uint32_t reported = ReportedAxes(slot.axes); reported != 0; reported &= reported - 1) {
                const int32_t axis = __builtin_ctz(reported);
                input->SetJoystickAxis(joystick, axis, slot.axes[axis]);
            }
    }
    for (int32_t button = 0; button < VR_CONTROLLER_BUTTONS; ++button) {
        if (anyController[button] == ButtonNotReported)
            continue;
        const KeyCode code = buttonKeys[0][button];
        if (input != nullptr && code != 0)
            input->SetKeyState(code, anyController[button] != 0);
    }
    // The registry hears a change only: telling it every frame walks it once per controller.
    for (JoystickMap::value_type* joystick : joystickOrder) {
        VRJoystickState& state = joystick->second;
        if (state.told == state.connected)
            continue;
        JoystickNameRegistry::SetConnected(joystick->first.c_str(), state.connected != 0);
        state.told = state.connected;
    }
}
