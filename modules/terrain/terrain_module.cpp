/*
 * Ties the terrain classes to the engine's start-up and shut-down. InstallTerrainModule only puts
 * StaticInit in its place; StaticInit registers the classes and hands the other three functions to
 * the callback lists. The manager pointer here owns the terrain manager, while the slot lends it
 * to other code. Initialise starts the wind manager before the hooks go in, and Shutdown stops it
 * only after the hooks, the pool and the manager are gone.
 */
#include "modules/terrain/terrain_module.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_manager.h"
#include "modules/terrain/wind/wind_zone.h"
#include "runtime/frame_service_slots.h"

namespace TerrainModule {

namespace {

TerrainManager* manager = nullptr;

}  // namespace

void StaticInit()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // Without a callback registry the classes stay registered, but the bindings, Initialise and
    // Shutdown are not hooked up.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void RegisterClasses()
{
    TerrainData::RegisterClass();
    Terrain::RegisterClass();
    WindZone::RegisterClass();
    WindData::RegisterClass();
    TreeComponent::Register();
}

void RegisterBindings() { TerrainBindings::RegisterAll(); }

void Initialise()
{
    TerrainData::RegisterTransfers();
    Terrain::RegisterTransfers();
    WindZone::RegisterTransfers();
    WindData::RegisterTransfers();
    TreeComponent::RegisterTransfers();
    WindManager::Initialise();
    Terrain::InstallHooks();
    TerrainPatchNode::CreatePool();
    // A second Initialise keeps the manager it finds; the slot is filled again either way.
    if (manager == nullptr)
        manager = NewLabelled<TerrainManager>(Label62);
    SetTerrainManagerSlot(manager);
}

void Shutdown()
{
    Terrain::UninstallHooks();
    // Patch nodes a camera culled but never drew still sit in its node list: they go back to
    // the pool before it goes.
    if (void (*clearFrameNodes)() = GetRenderFrameSlots().RendererSceneEndFrame)
        clearFrameNodes();
    TerrainPatchNode::DestroyPool();
    // Emptied before the delete, so that the slot does not point at a freed manager, and only if
    // it still holds this one.
    if (GetTerrainManagerSlot() == manager)
        SetTerrainManagerSlot(nullptr);
    DeleteLabelled(manager, Label62);
    manager = nullptr;
    WindManager::Shutdown();
    WindZoneList::Destroy();
}

}  // namespace TerrainModule

void InstallTerrainModule()
{
    SetModuleStaticInitialiser(ModuleStaticInitialiser::Terrain, &TerrainModule::StaticInit);
}
