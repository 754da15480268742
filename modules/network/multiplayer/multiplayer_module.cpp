#include "modules/network/multiplayer/multiplayer_module.h"

#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_service_slots.h"

namespace MultiplayerModule {

namespace {

void NetworkManagerFrame()
{
    if (NetworkManager* manager = NetworkManager::Get())
        manager->Update();
}

// The shell calls it only once the input manager's quitting flags are set.
void QuitNetworkManagers()
{
    if (NetworkManager* manager = NetworkManager::Get())
        manager->OnQuit();
}

}  // namespace

void RegisterClasses()
{
    NetworkManager::RegisterClass();
    NetworkView::RegisterClass();
}

void RegisterTransfers()
{
    NetworkManager::RegisterTransfers();
    NetworkView::RegisterTransfers();
}

void InstallServiceSlots()
{
    GetFrameServiceSlots().NetworkManagerFrame = &NetworkManagerFrame;
    GetApplicationShellSlots().QuitNetworkManagers = &QuitNetworkManagers;
}

void RemoveServiceSlots()
{
    GetFrameServiceSlots().NetworkManagerFrame = nullptr;
    GetApplicationShellSlots().QuitNetworkManagers = nullptr;
}

}  // namespace MultiplayerModule
