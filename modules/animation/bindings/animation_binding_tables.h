#pragma once
// Every native-call table of the animation module, in registration order: the module's
// native-binding registration runs RegisterAll, and the tests walk All to match the tables
// against the script classes' internal calls.
//
// Main thread, with the runtime table installed.

#include <span>

#include "scripting/core_binding_registration.h"

namespace AnimationBindingTables {
using Table = std::span<const NativeCallBinding>;
std::span<const Table> All();
void RegisterAll();
}  // namespace AnimationBindingTables
