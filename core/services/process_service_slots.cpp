#include "core/services/process_service_slots.h"

namespace {
FileSystemSlots fileSystemSlots;
PreferenceStoreSlots preferenceStoreSlots;
JoystickPlatformSlots joystickPlatformSlots;
}  // namespace

FileSystemSlots& GetFileSystemSlots() { return fileSystemSlots; }
PreferenceStoreSlots& GetPreferenceStoreSlots() { return preferenceStoreSlots; }
JoystickPlatformSlots& GetJoystickPlatformSlots() { return joystickPlatformSlots; }
