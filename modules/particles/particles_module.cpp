/*
 * Ties the particle code to the program's start-up and shut-down. StaticInit registers the classes
 * at once and leaves the rest to three callbacks: script bindings, initialise and shut-down.
 * OnInitialise puts an interface object in the shared slot and OnShutdown takes it out again, with
 * `installed` holding the pointer between the two.
 */
#include "modules/particles/particles_module.h"

#include "core/services/module_interface_slots.h"
#include "core/services/particles_interface.h"
#include "core/startup/module_callbacks.h"
#include "modules/particles/legacy/legacy_ellipsoid_emitter.h"
#include "modules/particles/legacy/legacy_particle_emitter.h"
#include "modules/particles/particle_allocation.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/scripting/particle_binding_table.h"

namespace {
class ParticleModuleInterface final : public ParticlesInterface {
public:
    void SyncForRead() override
    {
        if (ParticleManager* manager = ParticleManager::Get())
            manager->SyncBeforeAccess(true);
    }
};

ParticleModuleInterface* installed = nullptr;
}  // namespace

namespace ParticlesModule {

void RegisterClasses()
{
    ParticleSystem::RegisterClass();
    ParticleRenderer::RegisterClass();
    LegacyParticleEmitter::RegisterClass();
    LegacyEllipsoidEmitter::RegisterClass();
}

void RegisterTransfers()
{
    ParticleSystem::RegisterTransfers();
    ParticleRenderer::RegisterTransfers();
    LegacyEllipsoidEmitter::RegisterTransfers();
}

void StaticInit()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&OnInitialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&OnShutdown);
}

void RegisterBindings() { ParticleBindingTable::RegisterAll(); }

void OnInitialise()
{
    RegisterTransfers();
    // A repeated initialise puts the object already held back in the slot instead of allocating
    // another.
    if (installed == nullptr)
        installed = NewParticleObject<ParticleModuleInterface>();
    SetParticlesInterface(installed);
}

void OnShutdown()
{
    // The slot is emptied before the object is freed, so that nobody can fetch a pointer to a
    // destroyed interface from it.
    SetParticlesInterface(nullptr);
    DeleteParticleObject(installed);
}

}  // namespace ParticlesModule
