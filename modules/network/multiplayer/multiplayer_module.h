#pragma once
// The multiplayer core's entry into the engine: its classes (the network manager, class 149,
// the network view, class 148, and the host-list client, class 155) with their stored forms,
// and the managers' frame services (hooks 58 and 59, already gated on the active frame) and
// quit operation.

namespace MultiplayerModule {

// The module's static initialiser: registers the classes, then its initialise (the stored forms
// and the service slots) and shut-down (the slots emptied) callbacks.
void StaticInitialise();

void RegisterClasses();
// Every engine start-up fills the class transfer table anew.
void RegisterTransfers();
// Fills the network manager's frame slot and the shell's quit slot; Remove empties both.
void InstallServiceSlots();
void RemoveServiceSlots();

}  // namespace MultiplayerModule
