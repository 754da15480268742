#pragma once
// The peripheral client's native calls for scripts (Engine.Core.Peripherals): device values
// by name, the values of script-fed devices, and devices added or changed at run time.
//
// Every call does nothing and answers its default unless both the device manager and the frame
// synchronisation node exist (the build configuration's peripheral switch makes both). They
// raise no script exception: an unknown name reads the defaults and changes nothing. Main
// thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace PeripheralBindings {

constexpr const char* ClassName = "Engine.Core.Peripherals";

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
uint32_t RegisterAll();
// The module's registration callback.
void Register();

}  // namespace PeripheralBindings
