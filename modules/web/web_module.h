#pragma once
// The web module's registration: its static initialiser, RegisterStatics, which the shell puts
// in the module's place (ModuleStaticInitialiser::WebRequests). Its initialise callback fills
// the script bridge's web-request wait slot (coroutines that yield a web request wait through
// it), and its shut-down empties it.

namespace WebModule {
void Initialise();
void Shutdown();
// Registers Initialise and Shutdown on the module callback lists.
void RegisterStatics();
}  // namespace WebModule
