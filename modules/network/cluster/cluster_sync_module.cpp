/*
 * Ties the holder's life to the engine's callbacks. StaticInit registers the module's stages,
 * Initialise subscribes the start-up and quit listeners, and OnStartup makes the holder that
 * OnFrame then steps. Shutdown undoes this, callers first and the holder last.
 */
#include "modules/network/cluster/cluster_sync_module.h"

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "modules/network/bindings/cluster_sync_bindings.h"
#include "modules/network/cluster/cluster_sync_holder.h"
#include "objects/build_configuration.h"
#include "runtime/frame_hook_table.h"

namespace ClusterSyncModule {

namespace {

// The build configuration's switch of the peripheral and multi-instance features.
constexpr int32_t FeatureFlag = 14;

void RegisterBindings() { ClusterSyncBindings::RegisterAll(); }

}  // namespace

void StaticInit()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

void Initialise()
{
    GlobalCallbacks::Get().Register<GlobalList::DeviceAboutToBeCreated>(&OnStartup);
    // The quit path raises the quit-accepted list.
    GlobalCallbacks::Get().Register<GlobalList::QuitAccepted>(&OnQuit);
}

void Shutdown()
{
    GlobalCallbacks::Get().Unregister<GlobalList::DeviceAboutToBeCreated>(&OnStartup);
    GlobalCallbacks::Get().Unregister<GlobalList::QuitAccepted>(&OnQuit);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    ClusterSyncHolder* holder = ClusterSyncHolder::Get();
    // Get answers null from here on, which is why the pointer was fetched first. Both the global
    // and the core's slot let go of the holder before it is deleted.
    ClusterSyncHolder::Install(nullptr);
    DeleteLabelled(holder, Label81);
}

void OnStartup()
{
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    // The last test makes a repeated raise of the list harmless: a second holder would replace the
    // first without deleting it.
    if (configuration == nullptr || configuration->Flag(FeatureFlag) == 0 || ClusterSyncHolder::Get() != nullptr)
        return;
    FrameHookTable::Get().FillHook(FrameHookSlot::MultiInstanceSync, &OnFrame, HookFiller);
    ClusterSyncHolder* holder = NewLabelled<ClusterSyncHolder>(Label81);
    ClusterSyncHolder::Install(holder);
    holder->CreateFromOptions();
}

// The holder itself stays installed until Shutdown, so frames after the quit step nothing and
// queries get the answers for no object.
void OnQuit()
{
    if (ClusterSyncHolder* holder = ClusterSyncHolder::Get())
        holder->DestroySync();
}

void OnFrame()
{
    if (ClusterSyncHolder* holder = ClusterSyncHolder::Get())
        holder->Step();
}

}  // namespace ClusterSyncModule
