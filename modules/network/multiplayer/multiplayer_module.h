#pragma once
// The multiplayer core's entry into the engine: its two classes (the network manager, class
// 149, and the network view, class 148) with their stored forms, and the manager's frame
// service (hook 58, already gated on the active frame) and quit operation.

namespace MultiplayerModule {

void RegisterClasses();
// Every engine start-up fills the class transfer table anew.
void RegisterTransfers();
// Fills the network manager's frame slot and the shell's quit slot; Remove empties both.
void InstallServiceSlots();
void RemoveServiceSlots();

}  // namespace MultiplayerModule
