#pragma once
// The build's native plugins load when start-up phase 1 ends (GlobalCallbacks list 10): one
// listener per process reads the build configuration in global manager slot 10 when the list
// runs and loads its pluginNames in order, each followed by the start-up device event. The
// listener is registered once however many configuration records exist, so no record can
// cause a second load. Main thread.

// LoadPreloadPlugins over the pluginNames of slot 10's record; nothing without a record.
void LoadBuildPlugins();
// Adds LoadBuildPlugins to list 10; later calls add nothing. Part of the runtime's start-up.
void RegisterBuildPluginListener();
