#include "modules/animation/animation_module.h"

#include "core/startup/module_callbacks.h"
#include "modules/animation/bindings/playback_handle_bindings.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "modules/animation/playback/playback_system.h"

namespace AnimationModule {

void StaticInitialise()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void RegisterClasses() { PlaybackGraphOwner::RegisterClass(); }

void RegisterBindings()
{
    PlaybackHandleBindings::Register();
    GraphPlayerBindings::Register();
}

void Initialise()
{
    PlaybackGraphOwner::RegisterTransfers();
    PlaybackSystem::Create();
}

void Shutdown() { PlaybackSystem::DestroyInstance(); }

}  // namespace AnimationModule
