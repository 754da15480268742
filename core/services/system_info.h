#pragma once
// SystemInfo: what the machine says about itself, for the reports that describe it. Each
// answer comes from a function slot that start-up leaves at the Linux query (uname,
// /proc/cpuinfo, sysconf) and that tests fill with fixed answers; an empty slot answers the
// empty text or 0. Every call asks again (nothing is cached). Any thread.

#include <cstdint>

#include "core/containers/core_string.h"

// The runtime platform number of the Linux player.
constexpr int32_t LinuxPlayerPlatformNumber = 13;

struct SystemInfoSlots {
    // The operating system's name and release ("Linux 6.1.0-13-amd64").
    CoreString (*operatingSystem)() = nullptr;
    // The processor's model name.
    CoreString (*processorName)() = nullptr;
    // The machine's identity text that the reports carry as their device text.
    CoreString (*deviceText)() = nullptr;
    // The machine's hardware type ("x86_64").
    CoreString (*machineType)() = nullptr;
    // Online processors, physical memory in megabytes, processor frequency in megahertz.
    int32_t (*processorCount)() = nullptr;
    int32_t (*memoryMegabytes)() = nullptr;
    int32_t (*processorMegahertz)() = nullptr;
    // The index of the machine's kind in the reports' enumeration of kinds.
    int32_t (*machineKindIndex)() = nullptr;
};

// The process's slots, filled with the Linux queries at first use.
SystemInfoSlots& GetSystemInfoSlots();
// The Linux queries (what the slots hold until a test replaces them).
SystemInfoSlots LinuxSystemInfoSlots();
