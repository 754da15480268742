// The particle system class: registration, its class callbacks and its transfers.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "core/startup/global_callbacks.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "runtime/frame_hook_table.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/transfer_rename.h"

namespace {
// Both frame hooks are filled under this one name, and CleanupClass clears them together by it, so
// filling and clearing must use the same constant.
constexpr const char* HookFiller = "particles";
// The name files of older versions store the simulation speed under.
constexpr const char* FormerSimulationSpeedName = "playbackSpeed";

void TransformChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    // A message that carries no data is treated as a change with no flag set.
    const uint32_t flags = data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0;
    static_cast<ParticleSystem*>(receiver)->OnTransformChanged(flags);
}

void MeshModifiedHandler(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->OnEmissionMeshChanged();
}

void MeshDeletedHandler(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->OnEmissionMeshDeleted();
}
}  // namespace

void ParticleSystem::RegisterClass()
{
    RegisterNativeClass<ParticleSystem, Component>(
        "ParticleSystem", {.flags = ClassFlags, .initialise = &InitialiseClass, .cleanup = &CleanupClass});
}

void ParticleSystem::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ParticleSystem>::routines);
}

void ParticleSystem::InitialiseClass()
{
    TransferRename::RegisterRenamedField(typeRecord.name, FormerSimulationSpeedName, "simulationSpeed");
    // The manager has to exist before the hooks and the scene cleanup callback below are set,
    // because from then on the frame loop can call into it.
    ParticleManager::Create();
    AnimatedPropertyList::Register();
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &TransformChangedHandler, nullptr);
    MessageTable::Get().RegisterHandler(typeRecord, MeshModifiedMessage, &MeshModifiedHandler, nullptr);
    MessageTable::Get().RegisterHandler(typeRecord, MeshDeletedMessage, &MeshDeletedHandler, nullptr);
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.FillHook(FrameHookSlot::ParticlesUpdate, &ParticleManager::FrameUpdateHook, HookFiller);
    hooks.FillHook(FrameHookSlot::ParticlesEndFrame, &ParticleManager::EndFrameHook, HookFiller);
    // When scene cleanup begins, one combined call runs the update and the end of frame, the two
    // steps that the hooks above run separately within a frame.
    GlobalCallbacks::Get().Register<GlobalList::SceneCleanupBegins>(&ParticleManager::UpdateAndEndFrame);
}

void ParticleSystem::CleanupClass()
{
    // Teardown runs against the order of InitialiseClass: the callback and the hooks go first, so
    // that none of them can reach the manager once Destroy has run. A new hook or callback into
    // the manager belongs above that call.
    GlobalCallbacks::Get().Unregister<GlobalList::SceneCleanupBegins>(&ParticleManager::UpdateAndEndFrame);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    ParticleManager::Destroy();
    AnimatedPropertyList::Release();
}
