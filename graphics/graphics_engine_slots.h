#pragma once
// The graphics library's steps in the engine's start-up, frame and shut-down: the device
// creation of start-up phase 2, the current device's frame and present operations, the
// screen manager's operations, and the platform shut-down routine that destroys the devices.
// The application shell calls InstallGraphicsEngineSlots before start-up.
//
// The graphics library owns two slot records and fills its slots of both:
// RuntimeServiceSlots (the device, the texture settings, the plugins' device access; installed
// by whichever comes first of the shell's install, the graphics classes' registration and a
// device's creation) and FrameServiceSlots (the device's frame and present operations and the
// screen manager; installed by the shell's install and by start-up phase 2's device step).
// Their Uninstalls empty the whole record; the engine's shut-down runs them.

void InstallGraphicsEngineSlots();
// The platform shut-down routine's graphics part: the worker wrapper device, then the real
// device; then the device selection is forgotten, for the next start-up to read again.
void DestroyGraphicsDevices();

void InstallGraphicsRuntimeServices();
void UninstallGraphicsRuntimeServices();
void InstallGraphicsFrameServices();
void UninstallGraphicsFrameServices();
