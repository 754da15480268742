#pragma once
// VRTracking: what the headset reports about positions and buttons each frame. It keeps the
// poses of named tracked nodes (the eyes, the centre eye, the hands), rebuilt from the
// interface's node-pose entry every update; the transforms the headset drives (the cameras'),
// each with the local pose it had when tracking began, so that it can be put back; and the
// controllers the interface's poll reports, fed to the input manager as joysticks (their
// numbers from the joystick name registry, which keeps a controller's number when it goes).
//
// The device makes one (Label87) when its interface asks for tracking and keeps it until its
// shutdown; the interface table it reads is the device's own and outlives it. Main thread.

#include <cstdint>
#include <functional>
#include <map>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/vr/abi/vr_device_interface.h"
#include "runtime/key_names.h"

class Transform;

struct VRTrackedTransform {
    Vector3f position;
    Quaternionf rotation;
    // The inverse of the saved pose: parent space into the saved local space.
    Matrix4x4f inverseSavedPose;
};

// A controller seen by the poll: connected this frame, and the state the joystick name registry
// was last told (255 before the first time).
struct VRJoystickState {
    uint8_t connected = 0;
    uint8_t told = 255;
};

struct VRNodePose {
    Vector3f position;
    Quaternionf rotation;
    // The update that last reported the node; one that did not goes at the end of the next.
    uint32_t updateStamp = 0;
};

// The node types of the device and of scripts.
enum class VRNodeType : int32_t {
    LeftEye = 0,
    RightEye = 1,
    CentreEye = 2,
    Head = 3,
    LeftHand = 4,
    RightHand = 5,
};

class VRTracking {
public:
    // A provider that never stops answering the node-pose entry is read no further than this.
    static constexpr int32_t MaximumNodes = 64;
    // The names providers report their nodes under.
    static constexpr const char* LeftEyeName = "LeftEye";
    static constexpr const char* RightEyeName = "RightEye";
    static constexpr const char* CentreEyeName = "CenterEye";
    static constexpr const char* LeftHandName = "LeftHand";
    static constexpr const char* RightHandName = "RightHand";

    using NodeMap = std::map<CoreString, VRNodePose, std::less<>,
                             StlAllocator<std::pair<const CoreString, VRNodePose>, Label87>>;
    using TransformMap = std::map<int32_t, VRTrackedTransform, std::less<>,
                                  StlAllocator<std::pair<const int32_t, VRTrackedTransform>, Label87>>;
    using JoystickMap = std::map<CoreString, VRJoystickState, std::less<>,
                                 StlAllocator<std::pair<const CoreString, VRJoystickState>, Label87>>;

    explicit VRTracking(const VRDeviceInterface& table);
    VRTracking(const VRTracking&) = delete;
    VRTracking& operator=(const VRTracking&) = delete;

    // The node name of a type; empty for a type that names no node.
    static const char* NodeName(int32_t type);

    void UpdateNodes();
    // Saves the transform's local pose the first time; nothing for an id that resolves to no
    // transform.
    void TrackTransform(int32_t instanceId);
    // Puts the saved pose back and forgets the transform; a transform that no longer resolves
    // keeps its entry.
    void UntrackTransform(int32_t instanceId);
    // Every tracked transform that still resolves gets its saved pose back; then the maps are
    // emptied and the default eye nodes made again.
    void RestoreTransforms();

    // A node's pose, composed with the saved pose of the transform of that id when the id
    // resolves (the identity pose when it is not tracked); zero and identity for a missing node.
    Vector3f GetNodePosition(const char* name, int32_t transformId) const;
    Quaternionf GetNodeRotation(const char* name, int32_t transformId) const;
    // The centre eye's pose for a transform the headset drives: tracked from now on when it is
    // not yet, then the centre eye composed with its saved pose. One look-up of each map.
    void CentreEyePoseOf(int32_t transformId, Vector3f& position, Quaternionf& rotation);
    // The eye view of a node seen from the transform of that id.
    void GetNodeViewMatrix(Matrix4x4f& out, const char* name, int32_t transformId) const;
    // The distance between the two eyes along their own x axes.
    float EyeDistance() const;

    void PollControllers();

    const NodeMap& Nodes() const { return nodes; }
    const TransformMap& TrackedTransforms() const { return tracked; }
    const JoystickMap& Joysticks() const { return joysticks; }

private:
    const VRNodePose* FindNode(const char* name) const;
    VRNodePose& NodeNamed(const char* name);
    // The transform of the id's object, null when it resolves to none.
    static Transform* Resolve(int32_t instanceId);
    const VRTrackedTransform& RecordOf(int32_t instanceId) const;
    // The key codes of a joystick's buttons (joystick 0: any joystick); all 0 for a joystick
    // without keys of its own.
    const KeyCode* ButtonKeys(int32_t joystick) const;

    // What the poll found in a slot the last time: a controller that stays in its slot is
    // known by one comparison instead of a walk of the registry and the joystick map.
    struct SlotMemory {
        char name[VR_NODE_NAME_BYTES] = {};
        int32_t joystick = 0;
        VRJoystickState* state = nullptr;
    };
    // The joystick number and state of the slot's controller, remembered for the next poll;
    // shift moves a remembered number by the change of the registry's platform count.
    void ResolveSlot(int32_t index, char (&name)[VR_NODE_NAME_BYTES], int32_t shift, int32_t& joystick,
                     VRJoystickState*& state);

    // The node a record index named the last time: a headset reports its nodes in the same
    // order every frame, so each is found by one comparison. Forgotten whenever a node goes.
    struct NodeMemory {
        char name[VR_NODE_NAME_BYTES] = {};
        VRNodePose* node = nullptr;
    };
    VRNodePose& RememberedNode(int32_t index, char (&name)[VR_NODE_NAME_BYTES]);
    void ForgetNodes();
    // Stamps the node as reported by this update, counting each node once.
    void MarkReported(VRNodePose& node);

    const VRDeviceInterface& table;
    SlotMemory slotMemory[VR_MAX_CONTROLLERS];
    NodeMemory nodeMemory[MaximumNodes];
    VRNodePose* centreEye = nullptr;
    TransformMap tracked;
    NodeMap nodes;
    VRNodePose* leftEye = nullptr;
    VRNodePose* rightEye = nullptr;
    JoystickMap joysticks;
    // The joysticks' entries in the order they came: the poll walks them twice a frame, and the
    // map never erases, so the entries stay where they are.
    DynamicArray<JoystickMap::value_type*> joystickOrder{Label87};
    uint32_t updateStamp = 0;
    uint32_t reportedNodes = 0;
    uint8_t nodeCapReported = 0;
    // The key codes of every joystick button, looked up by name once: the poll sets them every
    // frame.
    KeyCode buttonKeys[NumberedJoystickCount + 1][VR_CONTROLLER_BUTTONS] = {};
};
