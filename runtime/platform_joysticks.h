#pragma once
// The joysticks the platform reports: on Linux the joystick devices /dev/input/js<n>.

#include "core/text/string_utilities.h"

constexpr const char* JoystickDeviceFolder = "/dev/input";

// Replaces out by the names (JSIOCGNAME) of the joystick devices, in the order of their
// device numbers; a device that cannot be opened or named is left out. Empty without any.
void PlatformJoystickNames(CoreStringVector& out);
