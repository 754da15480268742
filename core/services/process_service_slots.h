#pragma once
// Services that the command line, the preferences and the joystick name registry call
// upward: the file system's directory creation (filled by files/ when the file-system
// manager is created) and the platform's preference store, joystick list and real-time
// clock (filled by runtime/ at start-up). While a slot is empty the core behaves as
// without the service: no directory is created before the extra log file opens, the
// preference store keeps nothing (writes fail, reads give the default), the platform
// reports no joysticks and the clock reads 0. Tests fill the records with fakes.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/text/string_utilities.h"

// The file-system call the core makes.
struct FileSystemSlots {
    // Creates the directory with its missing parents; true when it exists afterwards.
    bool (*CreateDirectoryRecursive)(const char* path) = nullptr;
};
FileSystemSlots& GetFileSystemSlots();

// The platform's persisted key-value store: UTF-8 texts by (store name, key).
struct PreferenceStoreSlots {
    // Writes value under key in the named store; true when the store kept it.
    bool (*Write)(const char* storeName, const char* key, const char* value) = nullptr;
    // out = the value under key in the named store, or defaultValue when there is none.
    void (*Read)(CoreString& out, const char* storeName, const char* key, const char* defaultValue) = nullptr;
    // Which of the two fixed store names applies now: 0 the first, 1 the second.
    int32_t (*SelectStore)() = nullptr;
    // Removes key from the named store; true when the store no longer holds it.
    bool (*Delete)(const char* storeName, const char* key) = nullptr;
    // Removes every key of the named store; true when the store is empty afterwards.
    bool (*DeleteAll)(const char* storeName) = nullptr;
};
PreferenceStoreSlots& GetPreferenceStoreSlots();

// The platform's joysticks and the engine's real-time clock.
struct JoystickPlatformSlots {
    // Replaces out by the names of the joysticks the platform reports now, in its order.
    void (*PlatformJoystickNames)(CoreStringVector& out) = nullptr;
    // Seconds of a monotonic clock.
    double (*RealTimeSeconds)() = nullptr;
};
JoystickPlatformSlots& GetJoystickPlatformSlots();
