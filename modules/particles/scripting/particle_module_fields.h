#pragma once
// The field kinds of one module's property table, so that a row names the module once and its
// field once (see ParticleField in particle_binding_frame.h):
//
//   using Trails = ParticleModuleFields<&ParticleSystem::trail>;
//   PARTICLE_PROPERTY("TrailsRatio", Trails::Plain<&ParticleTrails::ratio>),
//   PARTICLE_PROPERTY("TrailsEnabled", Trails::Flag<&ParticleTrails::enabled>),
//   PARTICLE_PROPERTY("TrailsLifetimeScalar", Trails::Scalar<&ParticleTrails::trailLifetime>),
//
// Script thread; no lock.

#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"

template <auto ModuleMember>
struct ParticleModuleFields {
    // The module, for the field kinds declared elsewhere (gradients, vectors, own conversions).
    static constexpr auto Module = ModuleMember;
    // Passed as stored.
    template <auto FieldMember>
    using Plain = ParticleField<ModuleMember, FieldMember>;
    template <auto FieldMember>
    using Flag = ParticleField<ModuleMember, FieldMember, ParticleFlagConvert>;
    // A curve's scalar, its optimised cache rebuilt on write.
    template <auto FieldMember>
    using Scalar = ParticleField<ModuleMember, FieldMember, ParticleCurveScalarConvert>;
};
