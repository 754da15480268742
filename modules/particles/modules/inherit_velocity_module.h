#pragma once
// InheritVelocityModule: particles of a world-space system move with their emitter. Every
// update adds the emitter's velocity times `velocityCurve` (over the normalised age) to the
// animated velocities, which the update step clears first. In initial mode (0) the velocity
// is the one at the particle's birth: a constant curve (modes 0 and 3) is applied once by the
// emission, and a curve over age reads the birth velocity kept in the store's
// birthEmitterVelocity streams; in current mode (1) it is the emitter's velocity now.
//
// Stored form, version 1, after the module base: inheritMode (i32), velocityCurve (curve).
// Invariant after every transfer (AfterTransfer): the curve's scalar within [MinScalar,
// MaxScalar] (NaN to the lower bound) and its optimised flag rebuilt. Property writes are
// not clamped.
//
// Threads: Update runs in the system's update job and reads only the module, the state and
// the system's own store.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;

struct InheritVelocityModule : ParticleModule {
    static constexpr const char* TypeName = "InheritVelocityModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize =
        ParticleModule::MinimumStreamSize + 4 + MinMaxCurve::MinimumStreamSize;
    enum InheritMode : int32_t { InitialMode = 0, CurrentMode = 1 };
    static constexpr float MinScalar = -100000.0f;
    static constexpr float MaxScalar = 100000.0f;
    // Offset of the per-particle random value between the two curves.
    static constexpr uint32_t SeedOffset = 0x5B8C3E19u;

    InheritVelocityModule();

    int32_t inheritMode = InitialMode;
    MinMaxCurve velocityCurve;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Int32("inheritMode", inheritMode);
        visitor.Record("velocityCurve", velocityCurve);
    }
    void AfterRead() { AfterTransfer(); }
    void AfterTransfer();

    // Whether the emission applies the whole effect once, at birth.
    bool AppliesAtBirth() const
    {
        return inheritMode == InitialMode &&
               (velocityCurve.mode == MinMaxCurve::Constant || velocityCurve.mode == MinMaxCurve::TwoConstants);
    }
    // Whether the particles need their birth velocity kept for the kernel.
    bool NeedsBirthVelocity() const
    {
        return IsEnabled() && inheritMode == InitialMode &&
               (velocityCurve.mode == MinMaxCurve::Curve || velocityCurve.mode == MinMaxCurve::TwoCurves);
    }

    // Pass-1 kernel over the groups from `first` (a multiple of 4) below `end`.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                uint32_t end);

    // Property 0: the curve's scalar.
    static constexpr int32_t PropertyCount = 1;
    static ParticlePropertyAccessor& PropertyAccessor();
};
