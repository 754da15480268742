#pragma once
// GlobalManagerTable: the 28 fixed slots through which every module reaches the project-wide
// managers (slots 0 to 23, loaded from the global managers file) and the active scene's four
// per-scene managers (24 to 27), so that no subsystem holds a pointer to another. Slot 2 is
// the tag and layer manager, 8 the delayed-call scheduler, 10 the build configuration.
//
// The table lives for the process and starts empty. Each module reads its slot through a
// one-line typed getter over GetGlobalManager. Main thread.

#include <cstdint>

class NativeObject;
struct TypeRecord;

struct GlobalManagerTable {
    static constexpr int32_t SlotCount = 28;

    NativeObject* managers[SlotCount];
    // The class each slot must hold; null when that class is not registered in this build.
    const TypeRecord* slotTypes[SlotCount];

    // The exact class name each slot's manager is registered under, slot by slot. Names of
    // managers whose classes arrive with their own subsystems are fixed here so that the slot
    // types resolve as soon as those classes register.
    static constexpr const char* SlotClassNames[SlotCount] = {
        "ProjectSettings",      "InputManager",        "TagLayerManager",      "AudioManager",
        "ShaderNameRegistry",   "ScriptCore",          "GraphicsSettings",     "TimeManager",
        "DelayedCallScheduler", "PhysicsManager",      "BuildConfiguration",   "QualitySettings",
        "ResourceIndex",        "NetworkManager",      "HostListClient",       "NavigationSettings",
        "Physics2DSettings",    "ExtraGlobalManager",  "VRPeripheralManager",  "StartupMethods",
        "AnalyticsStoreManager", "AnalyticsEventsManager", "AnalyticsManager", "ExceptionReporterManager",
        "VisibilitySettings",   "RenderSettings",      "LightingSettings",     "NavigationData",
    };

    static GlobalManagerTable& Get();
    // Clears the 28 slot types and sets each to the class registered under its exact name
    // (null when this build registers no such class). Once at engine core start-up, after
    // TypeRegistry::Finalise.
    static void InitialiseSlotTypes();
    // Empties every slot that holds the object (managers call it as they are destroyed).
    static void RemoveManager(const NativeObject* object);
};

// The slot must be 0 to 27 (asserted, not range-tested in release builds: slots are
// constants of the code, never data).
NativeObject* GetGlobalManager(int32_t slot);
void SetGlobalManager(int32_t slot, NativeObject* object);
bool HasGlobalManager(int32_t slot);
