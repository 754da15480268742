/*
 * Ties the peripheral devices into the engine's life cycle in stages. StaticInitialise registers
 * the class and queues the module callbacks, Initialise adds the transfers and a listener, and
 * OnManagersReady creates the registry and its frame hook if the build configuration allows it.
 * Shutdown undoes the listener, the hook and the registry.
 */
#include "modules/network/peripheral/peripheral_module.h"

#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "modules/network/bindings/peripheral_bindings.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "modules/network/peripheral/vrpn_device_registry.h"
#include "objects/build_configuration.h"
#include "runtime/frame_hook_table.h"

namespace PeripheralModule {

namespace {

// The build configuration's switch of the peripheral and multi-instance features.
constexpr int32_t PeripheralFlag = 14;

void Initialise()
{
    RegisterTransfers();
    // The registry has to wait for this list, because its switch is read from the build
    // configuration, one of the global managers.
    GlobalCallbacks::Get().Register<GlobalList::GraphicsAndManagersReady>(&OnManagersReady);
}

}  // namespace

void StaticInitialise()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&PeripheralBindings::Register);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void RegisterClasses() { VrpnDeviceManager::RegisterClass(); }

void RegisterTransfers() { VrpnDeviceManager::RegisterTransfers(); }

void OnManagersReady()
{
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    if (configuration == nullptr || configuration->Flag(PeripheralFlag) == 0)
        return;
    VrpnDeviceRegistry::Create();
    // The hook is filled under a name, by which Shutdown finds and clears it.
    FrameHookTable::Get().FillHook(FrameHookSlot::VRPeripheralPolling, &VrpnDeviceRegistry::UpdateHook, HookFiller);
}

void Shutdown()
{
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsAndManagersReady>(&OnManagersReady);
    // The hook goes before the registry, so no frame can poll a registry that has been destroyed.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    VrpnDeviceRegistry::Destroy();
}

}  // namespace PeripheralModule
