/*
 * Gathers the particle binding tables into one list and hands each to the native-call
 * registration, once the class cache is registered with the script bridge and the native classes
 * are looked up.
 */
#include "modules/particles/scripting/particle_binding_table.h"

#include <vector>

#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_component_bindings.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_reference_bindings.h"
#include "modules/particles/scripting/particle_renderer_bindings.h"
#include "modules/particles/scripting/particle_script_classes.h"

namespace ParticleBindingTable {

// The list is built at the first call and kept. Its spans do not own their entries, so every group
// has to return a table with static storage.
std::span<const Table> All()
{
    // One group per line, each a table of its own file; the order is free, a name must appear
    // in one group only.
    static const std::vector<Table> tables = {
        ParticleComponentBindings::Calls(),
        ParticleRendererBindings::Calls(),
        ParticleCurveBindings::Calls(),
        ParticleReferenceBindings::Calls(),
        ParticleModuleBindings::MainAndInitial(),
        ParticleModuleBindings::Emission(),
        ParticleModuleBindings::Shape(),
        ParticleModuleBindings::Motion(),
        ParticleModuleBindings::ColorSizeRotation(),
        CollisionAndOutputModuleBindings::CollisionAndTrigger(),
        CollisionAndOutputModuleBindings::SubEmitters(),
        CollisionAndOutputModuleBindings::TextureSheet(),
        CollisionAndOutputModuleBindings::Lights(),
        CollisionAndOutputModuleBindings::Trails(),
    };
    return tables;
}

void RegisterAll()
{
    ParticleScriptClasses::RegisterWithBridge();
    // Done before the loop, so that the looked-up classes are in place by the time the first call
    // is registered.
    ParticleReferenceBindings::FindClasses();
    for (const Table& table : All())
        RegisterNativeCallTable(table);
}

}  // namespace ParticleBindingTable
