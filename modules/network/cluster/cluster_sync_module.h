#pragma once
// The frame synchronisation's entry into the engine. At start-up (the list raised around the
// graphics device's creation), when the build configuration enables the feature (flag 14), it
// fills frame hook 3 with the holder's step, makes the holder and builds its set-up from the
// command line. Quitting destroys the per-frame object; module shut-down the holder.

namespace ClusterSyncModule {

constexpr const char* HookFiller = "ClusterSync";

// Registers the binding, initialise and shut-down callbacks.
void StaticInit();
void Initialise();
void Shutdown();

// The listeners and the hook.
void OnStartup();
void OnQuit();
void OnFrame();

}  // namespace ClusterSyncModule
