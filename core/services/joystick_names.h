#pragma once
// JoystickNameRegistry: stable joystick numbers for devices that plugins supply (the VR
// device plugins), placed after the joysticks the platform reports.
//
// A device's number is its position in the registry (order of first appearance; entries
// are never removed) plus the number of joysticks the platform reported at the last
// refresh of that list. The list is refreshed during a lookup when the real-time clock is
// more than a second past the last refresh (GetJoystickPlatformSlots supplies both the
// list and the clock). Names are compared exactly: names differing only in case are
// different devices. A disconnected device keeps its place and shows an empty name.
//
// One registry per process, created on first need in its LazyGlobal holder. Not locked:
// the device polling and the scripts that read it run on the main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/lazy_global.h"
#include "core/text/string_utilities.h"

struct JoystickNameEntry {
    CoreString name;
    uint8_t connected = 1;
};

class JoystickNameRegistry {
public:
    // Seconds of the real-time clock between two refreshes of the platform list.
    static constexpr double RefreshIntervalSeconds = 1.0;

    // The name's joystick number, adding the name when it is new; -1 for a null name.
    static int32_t FindOrAdd(const char* name);
    // The name's joystick number; -1 for a null name or one the registry does not hold.
    static int32_t Find(const char* name);
    // Sets the connected flag of every entry named exactly name.
    static void SetConnected(const char* name, bool connected);
    // Replaces out by one text per entry in order: its name while connected, else empty.
    static void CollectNames(CoreStringVector& out);

    // Fields of the registry object; the first lookup always refreshes the platform list.
    double lastRefreshTime = -1.0e300;
    CoreStringVector platformNames;
    std::vector<JoystickNameEntry, StlAllocator<JoystickNameEntry, LabelCoreRecords>> entries;

private:
    int32_t Lookup(const char* name, bool add);
};

// The holder (label 5).
LazyGlobal<JoystickNameRegistry>& JoystickNameRegistryHolder();
