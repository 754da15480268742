// The shape of a particle system, one property at a time. Nothing is validated here: the
// shape's checks run after a load, and every use that indexes with a setting checks it.

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "modules/particles/scripting/particle_module_property_kinds.h"
#include "scripting/script_wrapper.h"

namespace {

using ShapeFields = ParticleModuleFields<&ParticleSystem::shape>;
using BoxSize = ParticleVectorField<ShapeFields::Module, &ParticleShape::boxSize>;

// A mesh reference of the shape: the argument's instance id is taken between the two unwraps
// of the system, and a new id makes the next emission resolve the mesh again. The same id
// keeps the resolved mesh and its cache.
template <ObjectRef ParticleShape::*Reference>
void SetMeshReference(ScriptObjectPtr self, ScriptObjectPtr object)
{
    ParticleFrame::SystemOrRaise(self, ParticleBindingMessages::NullSystem);
    const int32_t instanceId = ScriptWrapper::InstanceId(object);
    ParticleFrame::Write(
        self,
        [instanceId](ParticleSystem& system) {
            ObjectRef& reference = system.shape.*Reference;
            if (reference.instanceId != instanceId)
                system.shape.ForgetMesh();
            reference.instanceId = instanceId;
        },
        true, nullptr);
}

}  // namespace

namespace ParticleModuleBindings {

std::span<const NativeCallBinding> Shape()
{
    static const NativeCallBinding calls[] = {
        PARTICLE_PROPERTY("ShapeEnabled", ShapeFields::Flag<&ParticleShape::enabled>),
        PARTICLE_PROPERTY("ShapeType", ShapeFields::Plain<&ParticleShape::type>),
        PARTICLE_PROPERTY("ShapeRadius", ShapeFields::Plain<&ParticleShape::radius>),
        PARTICLE_PROPERTY("ShapeAngle", ShapeFields::Plain<&ParticleShape::angle>),
        PARTICLE_PROPERTY("ShapeLength", ShapeFields::Plain<&ParticleShape::length>),
        PARTICLE_PROPERTY("ShapeBoxSize", BoxSize),
        PARTICLE_PROPERTY("ShapeArc", ShapeFields::Plain<&ParticleShape::arc>),
        PARTICLE_PROPERTY("ShapeMeshMode", ShapeFields::Plain<&ParticleShape::meshMode>),
        BindNativeCall<&SetMeshReference<&ParticleShape::mesh>>(ParticleCallName "SetShapeMesh"),
        BindNativeCall<&SetMeshReference<&ParticleShape::meshRenderer>>(ParticleCallName "SetShapeMeshRenderer"),
        BindNativeCall<&SetMeshReference<&ParticleShape::skinnedMeshRenderer>>(ParticleCallName "SetShapeSkinnedMeshRenderer"),
        PARTICLE_PROPERTY("ShapeSubmeshIndex", ShapeFields::Plain<&ParticleShape::submeshIndex>),
        PARTICLE_PROPERTY("ShapeNormalOffset", ShapeFields::Plain<&ParticleShape::normalOffset>),
        PARTICLE_PROPERTY("ShapeMeshScale", ShapeFields::Plain<&ParticleShape::meshScale>),
        PARTICLE_PROPERTY("ShapeRandomizeDirection", ShapeFields::Plain<&ParticleShape::randomizeDirection>),
        PARTICLE_PROPERTY("ShapeSpherizeDirection", ShapeFields::Plain<&ParticleShape::spherizeDirection>),
        PARTICLE_PROPERTY("ShapeAlignToDirection", ShapeFields::Flag<&ParticleShape::alignToDirection>),
        PARTICLE_PROPERTY("ShapeUseSingleSubmesh", ShapeFields::Flag<&ParticleShape::useSingleSubmesh>),
        PARTICLE_PROPERTY("ShapeUseMeshColors", ShapeFields::Flag<&ParticleShape::useMeshColors>),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
