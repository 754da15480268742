/*
 * Connects the multiplayer classes to the engine by handing out plain function pointers, so the
 * engine's frame loop and shell can call them through slots. StaticInitialise registers the
 * classes at once and leaves the transfers and slots to the initialise callback. The frame and
 * quit functions look their manager up on each call and do nothing when there is none.
 */
#include "modules/network/multiplayer/multiplayer_module.h"

#include "core/startup/module_callbacks.h"
#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_service_slots.h"
#include "scripting/script_class_info.h"

namespace MultiplayerModule {

namespace {

void NetworkManagerFrame()
{
    if (NetworkManager* manager = NetworkManager::Get())
        manager->Update();
}

void HostListClientFrame()
{
    if (HostListClient* client = HostListClient::Get())
        client->Update();
}

// The shell calls it only once the input manager's quitting flags are set.
void QuitNetworkManagers()
{
    // The manager goes first because its Disconnect unregisters the host list before resetting it.
    // The reset below also covers the case where no manager exists.
    if (NetworkManager* manager = NetworkManager::Get())
        manager->OnQuit();
    if (HostListClient* client = HostListClient::Get())
        client->Reset();
}

void Initialise()
{
    RegisterTransfers();
    InstallServiceSlots();
}

}  // namespace

void StaticInitialise()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // Without the callback table the classes stay registered, but no slot is filled and no binding
    // is registered.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&RemoveServiceSlots);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&MultiplayerBindings::Register);
}

void RegisterClasses()
{
    NetworkManager::RegisterClass();
    NetworkView::RegisterClass();
    HostListClient::RegisterClass();
}

void RegisterTransfers()
{
    NetworkManager::RegisterTransfers();
    NetworkView::RegisterTransfers();
    HostListClient::RegisterTransfers();
}

void InstallServiceSlots()
{
    GetFrameServiceSlots().NetworkManagerFrame = &NetworkManagerFrame;
    GetFrameServiceSlots().HostListClientFrame = &HostListClientFrame;
    GetApplicationShellSlots().QuitNetworkManagers = &QuitNetworkManagers;
    // Every script method with the remote-call attribute becomes a procedure of the peer.
    ScriptClassInfo::SetMethodAttributeHook(&NetworkView::RegisterCallName);
    NetworkManager::SetStateSender(&NetworkView::SendStateAtRate);
}

void RemoveServiceSlots()
{
    // Undoes each assignment of InstallServiceSlots, so the two must change together. The class
    // and transfer registrations stay.
    GetFrameServiceSlots().NetworkManagerFrame = nullptr;
    GetFrameServiceSlots().HostListClientFrame = nullptr;
    GetApplicationShellSlots().QuitNetworkManagers = nullptr;
    ScriptClassInfo::SetMethodAttributeHook(nullptr);
    NetworkManager::SetStateSender(nullptr);
}

}  // namespace MultiplayerModule
