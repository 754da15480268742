#pragma once
// The platform services of the core's process records, installed at start-up: the
// preference store under Preferences, and the joystick list and real-time clock under the
// joystick name registry. The runtime owns both records; the engine's shut-down uninstalls
// them.

// Fills the core's preference-store and joystick-platform slots.
void InstallProcessServices();
// Empties them again.
void UninstallProcessServices();
