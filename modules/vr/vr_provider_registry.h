#pragma once
// VRProviderRegistry: the ordered list of accepted VR device providers, and the provider
// interface (VRProviderInterface) that built-in providers and native plugins register through.
// A record is accepted only when its name is one of the project's VR device names; a name that
// comes again (in any letter case) replaces the earlier record and moves to the end.
//
// Records come from native code, so each is checked as it arrives: one of another ABI version
// is refused with a report, and every text is cut at its field's last byte. The list holds
// copies (Label87); a device keeps its own copy of the record it was built on, so a plugin that
// registers while a device runs changes nothing until the next selection.
//
// Main thread only (plugins register from their load entries, which the main thread calls).

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/vr/abi/vr_provider_record.h"

class VRProviderRegistry {
public:
    // Entry 0 of the interface.
    static void Add(VRProviderRecord record);
    static bool IsConfigured(const char* name);
    // The first record whose name equals name, ASCII letters compared lowered, lengths equal;
    // null when none. Valid until the list changes.
    static const VRProviderRecord* Find(const char* name);
    static void Remove(const char* name);
    static const DynamicArray<VRProviderRecord>& Records();
    // Empties the list and frees it (module shut-down).
    static void Clear();

    // Registers the interface in the plugin interface registry; nothing while the registry is
    // not initialised. Once, before the built-ins register.
    static void PublishInterface();
    static const VRProviderInterface& Interface();
    // The interface as a plugin finds it: null when it was not published.
    static const VRProviderInterface* LookUpInterface();

    // Names compared as the registry compares them: ASCII case ignored, at most one text field.
    static bool NamesEqual(const char* a, const char* b);
};
