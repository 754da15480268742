#pragma once
// The vector kind of the module property tables: a Vector2f or Vector3f setting passed by
// pointer. A field type for the tables of the *_module_bindings.cpp files, used like
// ParticleField (particle_binding_frame.h):
//
//   using BoxSize = ParticleVectorField<&ParticleSystem::shape, &ParticleShape::boxSize>;
//   PARTICLE_PROPERTY("ShapeBoxSize", BoxSize)
//
// Script thread; no lock.

#include <cstdint>

#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/particles/scripting/particle_binding_frame.h"

// What a vector getter writes for a missing system: zero, as every plain read of a missing
// system answers zero.
template <class Vector>
inline constexpr Vector MissingSystemVector{};

// A Vector2f or Vector3f field. Get (plain read) writes the stored vector, or
// MissingSystemVector for a missing system, through the script's out pointer; Set (property
// write, synchronised) copies the script's vector component by component, unchecked.
template <auto ModuleMember, auto FieldMember>
struct ParticleVectorField {
    using Vector = typename ParticleMemberTraits<decltype(FieldMember)>::FieldType;

    static void Get(ScriptObjectPtr self, Vector* out)
    {
        ParticleSystem* system = Binding::ObjectOrNull<ParticleSystem>(self);
        *out = system != nullptr ? ParticleModuleOf<ModuleMember>(*system).*FieldMember : MissingSystemVector<Vector>;
    }
    static void Set(ScriptObjectPtr self, const Vector* value)
    {
        const Vector copy = *value;
        ParticleFrame::Write(self, [&copy](ParticleSystem& system) { ParticleModuleOf<ModuleMember>(system).*FieldMember = copy; });
    }
};
