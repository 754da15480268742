#pragma once
// Every native-call table of the particle module, in registration order. The module's
// native-binding registration (ParticlesModule::RegisterBindings, on the module callbacks'
// native-binding list) runs RegisterAll when the script runtime starts; the tests walk All to
// match the tables against the C# side's internal calls.
//
// Main thread, with the runtime table installed.

#include <span>

#include "scripting/core_binding_registration.h"

namespace ParticleBindingTable {
using Table = std::span<const NativeCallBinding>;
std::span<const Table> All();
// Registers every table, and the class cache with the script bridge so that its layout check
// runs after every assembly load; the native classes the calls test against are looked up here.
void RegisterAll();
}  // namespace ParticleBindingTable
