#pragma once
// The peripheral client's entry into the engine: the device manager's class (236), the script
// bindings, and, once graphics and the global managers are ready and the build configuration
// enables peripherals (its flag 14), the registry and its frame hook (slot 4). Shut-down
// destroys the registry with every remote and holder.

namespace PeripheralModule {

// The filler name of the frame hook.
constexpr const char* HookFiller = "VrpnDeviceRegistry";

// The module's static initialiser: the class, then the binding, initialise and shut-down
// callbacks.
void StaticInitialise();
void RegisterClasses();
void RegisterTransfers();

// Creates the registry and fills the hook when the build configuration enables peripherals
// (the listener of the graphics-and-managers-ready list).
void OnManagersReady();
void Shutdown();

}  // namespace PeripheralModule
