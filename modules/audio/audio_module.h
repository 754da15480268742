#pragma once
// The audio module's registration: its static initialiser, which the shell puts in the
// module's place (ModuleStaticInitialiser::Audio), registers the classes and then the binding,
// initialise and shut-down callbacks. Initialise makes the module's interface object (label
// 26), publishes it in the core's audio slot and fills frame hooks 35 (fixed update, frame
// active only), AudioUpdate (the frame update) and 78 (video textures, while graphics are
// active and the device is ready); Shutdown clears the hooks, the slot and the object.

namespace AudioModule {
void StaticInitialise();
void RegisterClasses();
// The class transfers of the manager and the clips.
void RegisterTransfers();
void RegisterBindings();
void Initialise();
void Shutdown();

// The frame hooks as installed.
void FixedUpdateHook();
void UpdateHook();
void VideoTexturesHook();

// The name under which the module fills its frame hooks.
inline constexpr const char* HookFiller = "audio module";
}  // namespace AudioModule
