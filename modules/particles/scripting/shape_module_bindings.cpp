// The shape of a particle system, one property at a time. Nothing is validated here: the
// shape's checks run after a load, and every use that indexes with a setting checks it.

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "modules/particles/scripting/particle_module_property_kinds.h"
#include "scripting/script_wrapper.h"

namespace {

template <auto Field>
using ShapeField = ParticleField<&ParticleSystem::shape, Field>;
template <auto Field>
using ShapeFlag = ParticleField<&ParticleSystem::shape, Field, ParticleFlagConvert>;
using BoxSize = ParticleVectorField<&ParticleSystem::shape, &ParticleShape::boxSize>;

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
        PARTICLE_PROPERTY("ShapeEnabled", ShapeFlag<&ParticleShape::enabled>),
        PARTICLE_PROPERTY("ShapeType", ShapeField<&ParticleShape::type>),
        PARTICLE_PROPERTY("ShapeRadius", ShapeField<&ParticleShape::radius>),
        PARTICLE_PROPERTY("ShapeAngle", ShapeField<&ParticleShape::angle>),
        PARTICLE_PROPERTY("ShapeLength", ShapeField<&ParticleShape::length>),
        PARTICLE_PROPERTY("ShapeBoxSize", BoxSize),
        PARTICLE_PROPERTY("ShapeArc", ShapeField<&ParticleShape::arc>),
        PARTICLE_PROPERTY("ShapeMeshMode", ShapeField<&ParticleShape::meshMode>),
        BindNativeCall<&SetMeshReference<&ParticleShape::mesh>>(ParticleCallName "SetShapeMesh"),
        BindNativeCall<&SetMeshReference<&ParticleShape::meshRenderer>>(ParticleCallName "SetShapeMeshRenderer"),
        BindNativeCall<&SetMeshReference<&ParticleShape::skinnedMeshRenderer>>(ParticleCallName "SetShapeSkinnedMeshRenderer"),
        PARTICLE_PROPERTY("ShapeSubmeshIndex", ShapeField<&ParticleShape::submeshIndex>),
        PARTICLE_PROPERTY("ShapeNormalOffset", ShapeField<&ParticleShape::normalOffset>),
        PARTICLE_PROPERTY("ShapeMeshScale", ShapeField<&ParticleShape::meshScale>),
        PARTICLE_PROPERTY("ShapeRandomizeDirection", ShapeField<&ParticleShape::randomizeDirection>),
        PARTICLE_PROPERTY("ShapeSpherizeDirection", ShapeField<&ParticleShape::spherizeDirection>),
        PARTICLE_PROPERTY("ShapeAlignToDirection", ShapeFlag<&ParticleShape::alignToDirection>),
        PARTICLE_PROPERTY("ShapeUseSingleSubmesh", ShapeFlag<&ParticleShape::useSingleSubmesh>),
        PARTICLE_PROPERTY("ShapeUseMeshColors", ShapeFlag<&ParticleShape::useMeshColors>),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
