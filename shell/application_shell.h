#pragma once
// The application shell: what a program that runs the engine installs before RuntimeStartup.
// The player, the tests of the engine's whole life, the start-up benchmark and the sample writer
// all install it, so that what they run is what the player runs.
//
// InstallShell fills the upper libraries' places in the engine: the built modules (the JSON
// script calls among them), the render library, the class registration and class transfers of
// the libraries above the runtime (scripting, then render: the lower library first), the native
// stack-trace walker, the graphics library's steps, and the shell's error box and start-up
// prompt, which write to standard error. Main thread, before each start-up: the engine's
// shut-down empties the slot records the libraries filled (core/services/slot_install_registry.h).
//
// The script runtime is the player's choice: StartShellScripts starts it over a data folder.

#include <string>

void InstallShell();

// The classes of the libraries above the runtime, and their class transfers, as InstallShell
// hands them to the engine's start-up.
void RegisterShellClasses();
void RegisterShellClassTransfers();

// Writes one line to standard error at once: the shell's error box and the player's errors.
void WriteErrorLine(const char* text);

// Installs the embedded script runtime (Debian's Mono) and starts it with the data folder's
// assembly folder as the one folder scripts load from; the runtime's shut-down then runs at
// quit. False when it cannot start: the engine then runs without scripts.
bool StartShellScripts(const std::string& dataFolder);
