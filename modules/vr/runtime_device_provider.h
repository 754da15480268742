#pragma once
// The runtime provider's entries: a headset driven through the VR runtime library, which the
// confined plugin loader finds in the data folder's plugin directory. The state is module-wide:
// the entries take no object, as a native provider's would.

#include <cstdint>

struct VRDeviceInterface;

namespace RuntimeDeviceProvider {

// Refuses without the graphics device's native device or when the runtime does not start;
// else reads the first poses and the hidden-area meshes and fills the table.
int32_t Initialise(VRDeviceInterface* deviceInterface);
// The runtime's answer; false while no device runs.
int32_t IsPresent();
// EGL has no adapter to name: the device takes whichever adapter the context uses.
const void* AdapterQuery();

}  // namespace RuntimeDeviceProvider
