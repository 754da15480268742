/*
 * Puts the terrain collider into the engine's startup and shutdown lists and publishes an object
 * through which other code can give an entity a collider. RegisterStatics comes first: it
 * registers the class at once and queues the bindings, the transfer routines, Initialise and
 * Shutdown for later. The interface slot is the state that ties the last two together, filled by
 * the one and emptied by the other.
 */
#include "modules/physics3d/terrain_collider_module.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_physics_interface.h"
#include "core/startup/module_callbacks.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/terrain_collider.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The interface object's memory label.
constexpr MemoryLabel TerrainPhysicsLabel = Label63;

class TerrainPhysics final : public TerrainPhysicsInterface {
public:
    void AddToTerrainEntity(Entity& entity, NativeObject* terrainData) override
    {
        Component* added = AddComponentByName(&entity, TerrainCollider::ClassName, nullptr);
        // The type check must pass before the static_cast below. With null terrain data the new
        // component stays on the entity, but its terrain reference is not set here.
        if (added == nullptr || !added->IsDerivedFrom(TerrainCollider::typeRecord) || terrainData == nullptr)
            return;
        static_cast<TerrainCollider*>(added)->SetTerrainData(terrainData->GetInstanceId());
    }
};

}  // namespace

namespace TerrainColliders {

void RegisterClasses() { TerrainCollider::RegisterClass(); }

void RegisterTransfers()
{
    ClassTransferTable::Register(TerrainCollider::typeRecord, ClassTransferRoutines<TerrainCollider>::routines);
}

void Initialise()
{
    // A filled slot is left as it is, so calling this twice allocates one object, not two.
    if (GetTerrainPhysicsInterface() == nullptr)
        SetTerrainPhysicsInterface(NewLabelled<TerrainPhysics>(TerrainPhysicsLabel));
}

void Shutdown()
{
    TerrainPhysicsInterface* published = GetTerrainPhysicsInterface();
    // The slot is emptied before the object is deleted, so a lookup made meanwhile finds null, not
    // a dying object.
    SetTerrainPhysicsInterface(nullptr);
    if (published != nullptr)
        DeleteLabelled(static_cast<TerrainPhysics*>(published), TerrainPhysicsLabel);
}

void RegisterStatics()
{
    RegisterClasses();
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
        callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterTerrainCollider);
        callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
        callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
        callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
    }
}

}  // namespace TerrainColliders
