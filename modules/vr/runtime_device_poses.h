#pragma once
// The runtime device's pose reading: the runtime's 16 render and game poses turned into the
// engine's node records (eyes and hands, left-handed), and the hands' controller roles.

struct RuntimeDeviceState;

namespace RuntimeDevicePoses {

// Waits for the runtime's poses and frame timing; fills the render-time records, then the
// update-time records under the state's lock, and re-reads a hand's axis types when its
// controller changed. Graphics thread.
void Read(RuntimeDeviceState& state);

}  // namespace RuntimeDevicePoses
