#pragma once
// The module static initialisers: one named place per module, run in a fixed order.
//
// The program's shell fills the place of each module built into it, by name, never from a
// static object that the link might leave out; places of modules that are not built stay
// empty and are skipped. A static initialiser registers its module's classes and then one
// callback each on ModuleCallbacks lists 1, 0 and 2. The table is zero at process start, and
// places may be filled in any order before they run.

#include <cstdint>

enum class ModuleStaticInitialiser : int32_t {
    MultiInstanceFrameSync = 0,
    VrPeripheralClient = 1,
    UiCanvas = 2,
    NetworkTransport = 3,
    ScreenInputMirror = 4,
    WebRequests = 5,
    Animation = 6,
    Particles = 7,
    ModuleSuppliedInitialiser = 8,  // the module whose static initialiser ships with it
    Terrain = 9,
    Navigation = 10,
    TerrainCollider = 11,
    Physics3D = 12,
    Physics2D = 13,
    AnalyticsStateAndConfiguration = 14,
    NetworkTransportScriptBindings = 15,
    VrDevicesSecondPart = 16,
    AnalyticsEventContainersFirst = 17,
    AnalyticsEventContainersSecond = 18,
    Audio = 19,
    FontsAndText = 20,
    VisibilityQueries = 21,
    VrDevicesFirstPart = 22,
    ImmediateModeGui = 23,
    JsonScriptSerialization = 24,
    AnalyticsEventStorage = 25,
    Vehicles = 26,
    Cloth = 27,
};
constexpr int32_t ModuleStaticInitialiserCount = 28;

using ModuleStaticInitialiserFunction = void (*)();

// Fills (or, with null, empties) a module's place. Places outside the table are ignored.
void SetModuleStaticInitialiser(ModuleStaticInitialiser place, ModuleStaticInitialiserFunction function);

// Runs the filled places in table order.
void RunModuleStaticInitialisers();
