#pragma once
// The five providers the engine brings: plugin-library, stereo-display, split-screen, runtime
// and none, registered in that order through the provider interface, as a plugin would.

namespace VRProviders {

// Nothing while the provider interface is not published.
void RegisterBuiltIns();

}  // namespace VRProviders
