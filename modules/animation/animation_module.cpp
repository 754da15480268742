/*
 * Registers the module's classes directly and leaves the remaining work to callbacks entered in
 * ModuleCallbacks. Initialise builds the module's services and publishes pointers to them for
 * other modules; Shutdown withdraws those pointers before it destroys what they point to.
 */
#include "modules/animation/animation_module.h"

#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/bindings/animation_binding_tables.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_skinning_callbacks.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"

namespace AnimationModule {

void StaticInitialise()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // Without the callback table the classes stay registered, but none of the three callbacks is
    // entered.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void RegisterClasses()
{
    // The sequence is fixed and is not base first: AnimationAsset follows the clip. Keep it when
    // adding a class.
    Animation::RegisterClass();
    AnimationClip::RegisterClass();
    ControllerAsset::RegisterClass();
    AnimationControllerAsset::RegisterClass();
    AnimationController::RegisterClass();
    RigAsset::RegisterClass();
    AnimationAsset::RegisterClass();
    ControllerOverride::RegisterClass();
    PlaybackGraphOwner::RegisterClass();
}

void RegisterBindings()
{
    AnimationBindingTables::RegisterAll();
}

void Initialise()
{
    // AnimationAsset has no entry here because it adds nothing to the stored form of its base.
    Animation::RegisterTransfers();
    AnimationClip::RegisterTransfers();
    AnimationControllerAsset::RegisterTransfers();
    AnimationController::RegisterTransfers();
    RigAsset::RegisterTransfers();
    ControllerOverride::RegisterTransfers();
    PlaybackGraphOwner::RegisterTransfers();
    PlaybackSystem::Create();
    // The binding cache is the registry other classes register their binders through, from
    // their class initialise, which runs after this.
    BindingCache::Create();
    // Get answers null when Create could not allocate the cache, and null is then what gets
    // published.
    SetAnimationInterface(BindingCache::Get());
    SetAnimationSkinningCallbacks(&ControllerSkinningCallbacks::Get());
    HumanIndex::InitNameLists();
    InstallHumanoidSolver(GetHumanoidSolverSlots());
}

void Shutdown()
{
    // Assigning a default-constructed value clears the slots that InstallHumanoidSolver was given.
    GetHumanoidSolverSlots() = HumanoidSolverSlots{};
    HumanIndex::ReleaseNameLists();
    SetAnimationSkinningCallbacks(nullptr);
    // Must come before BindingCache::Shutdown, or the published interface would point to freed
    // memory.
    SetAnimationInterface(nullptr);
    BindingCache::Shutdown();
    PlaybackSystem::DestroyInstance();
}

}  // namespace AnimationModule
