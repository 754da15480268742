#pragma once
// The VR module's native calls for scripts (Engine.Core.VR): the current device's switches,
// scales, sizes, presence, timing, names and node poses, the supported device list and the
// request for another. Every call works on the current device (VRManager::GetCurrentDevice)
// and answers false, 0, null, "", the zero vector or the identity without one; setters then do
// nothing. No call raises a script exception.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace VRBindings {

constexpr const char* ClassName = "Engine.Core.VR";

// The table, its end mark included; registration stops at the end mark.
std::span<const NativeCallBinding> Entries();
// The module's native-binding registration: answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace VRBindings
