/*
 * Pairs places in the module start-up order with registration functions in a compile-time table,
 * and copies that table into the engine when RegisterBuiltModules runs. The registration functions
 * are only stored here, not called; they run later, when the engine works through the places. A
 * static assertion guards the table's order, so a misplaced line stops the build. The option names
 * sit in an array of their own, which can be read without registering anything.
 */
#include "shell/built_modules.h"

#include <cstdint>
#include <iterator>

#include "core/startup/module_static_initialisers.h"
#include "modules/animation/animation_module.h"
#include "modules/audio/audio_module.h"
#include "modules/navigation/navigation_module.h"
#include "modules/network/bindings/net_bind.h"
#include "modules/network/cluster/cluster_sync_holder.h"
#include "modules/network/cluster/cluster_sync_module.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/network/peripheral/peripheral_module.h"
#include "modules/particles/particles_module.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/terrain_collider_module.h"
#include "modules/physics3d/vehicle_system.h"
#include "modules/terrain/terrain_module.h"
#include "modules/text/font_module.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/ui/gui/gui_module.h"
#include "modules/visibility/visibility_runtime.h"
#include "modules/vr/mirror/screen_input_mirror.h"
#include "modules/vr/vr_manager.h"
#include "modules/web/analytics/analytics_module.h"
#include "modules/web/web_module.h"
#include "scripting/json/script_json.h"

namespace {

// One line of the table: where a module runs in the start-up order, and the function to run there.
struct BuiltModule {
    ModuleStaticInitialiser place;
    ModuleStaticInitialiserFunction registerStatics;
};

// In the order of their places, which is the order the static initialisers run in. The web
// module's initialise only sets libcurl up; no transfer starts before a script sends one.
constexpr BuiltModule BuiltModules[] = {
    {ModuleStaticInitialiser::MultiInstanceFrameSync, &ClusterSyncModule::StaticInit},
    {ModuleStaticInitialiser::VrPeripheralClient, &PeripheralModule::StaticInitialise},
    {ModuleStaticInitialiser::UiCanvas, &UICanvasModule::StaticInit},
    {ModuleStaticInitialiser::NetworkTransport, &TransportClassRecord::StaticInitialise},
    {ModuleStaticInitialiser::ScreenInputMirror, &ScreenInputMirror::StaticInit},
    {ModuleStaticInitialiser::WebRequests, &WebModule::RegisterStatics},
    {ModuleStaticInitialiser::Animation, &AnimationModule::StaticInitialise},
    {ModuleStaticInitialiser::Particles, &ParticlesModule::StaticInit},
    {ModuleStaticInitialiser::ModuleSuppliedInitialiser, &MultiplayerModule::StaticInitialise},
    {ModuleStaticInitialiser::Terrain, &TerrainModule::StaticInit},
    {ModuleStaticInitialiser::Navigation, &NavigationModule::StaticInit},
    {ModuleStaticInitialiser::TerrainCollider, &TerrainColliders::RegisterStatics},
    {ModuleStaticInitialiser::Physics3D, &Physics3D::RegisterStatics},
    {ModuleStaticInitialiser::Physics2D, &Physics2D::ModuleInit},
    {ModuleStaticInitialiser::AnalyticsStateAndConfiguration, &AnalyticsModule::StaticInit},
    {ModuleStaticInitialiser::NetworkTransportScriptBindings, &NetBind::StaticInitialise},
    {ModuleStaticInitialiser::Audio, &AudioModule::StaticInitialise},
    {ModuleStaticInitialiser::FontsAndText, &FontModule::StaticInit},
    {ModuleStaticInitialiser::VisibilityQueries, &Visibility::VisibilityModule::RegisterStatics},
    {ModuleStaticInitialiser::VrDevicesFirstPart, &VRManager::StaticInit},
    {ModuleStaticInitialiser::ImmediateModeGui, &GUIModule::StaticInitialise},
    {ModuleStaticInitialiser::JsonScriptSerialization, &ScriptJson::RegisterStatics},
    {ModuleStaticInitialiser::Vehicles, &Vehicles::RegisterStatics},
    {ModuleStaticInitialiser::Cloth, &ClothSystems::RegisterStatics},
};

// Compares each place with the one before it, as numbers. The test is strict, so it refuses
// repeats as well as wrong order: places 3, 5, 9 pass, while 3, 5, 5 fail at index 2 because 5 >=
// 5.
constexpr bool InPlaceOrder()
{
    // Starts at 1 because the first entry has no predecessor.
    for (uint32_t index = 1; index < std::size(BuiltModules); ++index)
        if (static_cast<int32_t>(BuiltModules[index - 1].place) >= static_cast<int32_t>(BuiltModules[index].place))
            return false;
    return true;
}
// To add a module, insert its line where its place's number falls; appending it at the end
// compiles only if that number is the highest.
static_assert(InPlaceOrder(), "the built modules are listed once each, in the order of their places");

// The names come from the constants of the classes concerned, so a renamed option needs no second
// edit here. A new option does need a line of its own.
constexpr const char* ModuleOptions[] = {
    ClusterSyncHolder::MasterOption,
    ClusterSyncHolder::SlaveOption,
    ScreenInputMirror::Option,
};

}  // namespace

void RegisterBuiltModules()
{
    // The table's order has no effect on this loop's result, since each function goes to the place
    // named beside it.
    for (const BuiltModule& module : BuiltModules)
        SetModuleStaticInitialiser(module.place, module.registerStatics);
}

// The span views an array with static storage, so callers may keep it for the life of the program;
// its length follows from the array.
std::span<const char* const> BuiltModuleOptions() { return ModuleOptions; }
