#pragma once
// RuntimeDeviceState: what the runtime device keeps between the runtime's calls (one instance,
// module-wide, label 87). Poses are read on the graphics thread into the render-time and
// update-time records; the main thread copies them in its events, the update-time set under the
// lock. The runtime library is bound through the confined plugin loader only.

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/abi/vr_runtime_api.h"

struct RuntimeDeviceState {
    static constexpr int32_t NodeCount = VR_RUNTIME_POSE_COUNT;
    static constexpr int32_t LeftEyeNode = 0;
    static constexpr int32_t RightEyeNode = 1;
    static constexpr int32_t LeftHandNode = 4;
    static constexpr int32_t RightHandNode = 5;

    // A hand's controller: its device index and the axes that serve as stick and triggers.
    struct Role {
        int32_t device = -1;
        int32_t stickAxis = -1;
        int32_t firstTriggerAxis = -1;
        int32_t secondTriggerAxis = -1;
    };
    struct Entries {
        VRRuntimeInitEntry init = nullptr;
        VRRuntimeShutdownEntry shutdown = nullptr;
        VRRuntimeIsHeadsetPresentEntry isHeadsetPresent = nullptr;
        VRRuntimeGetInterfaceEntry getInterface = nullptr;
        VRRuntimeErrorTextEntry errorDescription = nullptr;
        VRRuntimeErrorTextEntry errorSymbol = nullptr;
    };
    // A hidden-area mesh as the occlusion-mesh entry hands it out.
    struct Mesh {
        DynamicArray<float> vertices{Label87};
        DynamicArray<int32_t> indices{Label87};
    };

    RuntimeDeviceState();

    Role left;
    Role right;
    VRDeviceInterface* deviceInterface = nullptr;
    Entries entries;
    VRRuntimeSystem* system = nullptr;
    void* optionalInterface = nullptr;
    VRRuntimeCompositor* compositor = nullptr;
    uint8_t loaded = 0;
    int32_t textureLayout = 0;
    uint64_t eyeTextureHandles[2] = {0, 0};
    float viewportScale = 1.0f;
    VRNodeRecord nodes[NodeCount];
    VRNodeRecord renderNodes[NodeCount];
    VRNodeRecord updateNodes[NodeCount];
    Mutex lock;
    Mesh meshes[2];
};

namespace RuntimeLibrary {

// Binds the six entries of the library the loader finds under that bare name, starts the
// runtime and takes its system, optional and compositor interfaces. False after an error report
// (the runtime shut down again when it had started).
bool Load(const char* libraryName, RuntimeDeviceState& state);
// The runtime's shutdown, with the interfaces forgotten and loaded cleared; nothing when it
// was not loaded.
void Shutdown(RuntimeDeviceState& state);

}  // namespace RuntimeLibrary
