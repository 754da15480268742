#pragma once
// How the vendor library's controller states become the engine's controller slots: the remote
// first when present, then each hand present, filled from the first slot on; the hands' axis 2
// (the two triggers as one axis) is summed only when both hands filled a slot. Fields the
// tables do not name keep the poll's "not reported" preset.

#include <cstdint>

#include "modules/vr/abi/vr_tracking_records.h"
#include "modules/vr/abi/vr_vendor_api.h"

namespace PluginDeviceControllers {

inline constexpr const char* RemoteName = "Remote";

// The number of slots filled (at most slotCount).
int32_t Fill(const VRVendorControllerState& remote, const VRVendorControllerState& hands, VRControllerSlot* slots,
             int32_t slotCount);

}  // namespace PluginDeviceControllers
