#pragma once
// The cluster frame packet: what the master sends each frame and each slave takes over. Four
// blocks in order, native byte order, no header or length of its own (the transport delivers
// it whole), so every node runs the same build:
//   1. the global random state: four 32-bit words (16 bytes)
//   2. the input manager's live state (its WriteState)
//   3. the time manager's live state (its WriteState)
//   4. the peripheral device values: 33 bytes for each configured, then each added device
//
// The reader checks each block against the bytes that remain and applies the packet whole or
// not at all: a packet that fails is reported and leaves every state as it was.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct GlobalRandomState;
class InputManager;
class TimeManager;
class VrpnDeviceManager;

// The states a node packs or takes over: the process's own (Globals), or a test's set.
struct ClusterFrameStates {
    GlobalRandomState* random = nullptr;
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    VrpnDeviceManager* devices = nullptr;  // none: no device values

    // Looked up at each call, since the managers come and go with the global managers.
    static ClusterFrameStates Globals();
};

namespace ClusterFramePacket {

// Replaces the bytes of out with the packet of the states.
void Write(const ClusterFrameStates& states, DynamicArray<uint8_t>& out);
// Applies the packet; false, with one report naming what failed, when it does not match.
bool Read(const ClusterFrameStates& states, const uint8_t* bytes, uint32_t size);

}  // namespace ClusterFramePacket
