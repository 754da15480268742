#pragma once
// ForceModule: accelerates particles by a force whose x, y and z are curves over the
// particle's normalised age, given in world space or in the system's local space and turned
// into the simulation space when that differs. Curves between two values blend by a random
// value that is fixed per particle (drawn from its seed) or, with randomizePerFrame, drawn
// afresh every update from the module's own generator.
//
// Besides the per-update kernel the module gives the closed form of its motion (where the
// force has taken a particle after its elapsed age, for emission simulated in closed form)
// and the box of displacements it can cause (for predicted bounds).
//
// Stored form, version 1, after the module base: x, y, z (curves), inWorldSpace,
// randomizePerFrame (bool), alignment. `random` is not stored: it is seeded from the main
// module's seed after load and whenever the system re-seeds.
//
// Threads: the kernels run in the system's update job; only the per-frame variant advances
// `random`, and one system's update never runs twice at once.

#include <cstdint>

#include "core/base/random_state.h"
#include "math/minmax_aabb.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;
struct Matrix4x4f;

struct ForceModule : ParticleModule {
    static constexpr const char* TypeName = "ForceModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 3 * MinMaxCurve::MinimumStreamSize + 4;
    // Offset of the per-particle generator of the random blends.
    static constexpr uint32_t SeedOffset = 0xC2A64F0Bu;

    ForceModule();

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    uint8_t inWorldSpace = 0;
    uint8_t randomizePerFrame = 0;
    // Not stored.
    RandomState4 random{};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("x", x);
        visitor.Record("y", y);
        visitor.Record("z", z);
        visitor.Bool("inWorldSpace", inWorldSpace);
        visitor.Bool("randomizePerFrame", randomizePerFrame);
        visitor.Align();
    }
    void AfterRead() { AfterTransfer(); }
    // The curves' optimised flags rebuilt.
    void AfterTransfer();

    void SeedRandom(const MainModule& main);
    // Whether the motion has a closed form: every curve polynomial-capable, no per-frame draws.
    bool IsClosedForm() const;

    // Pass-1 kernel over the groups from `first` (a multiple of 4) below `end`: velocity +=
    // force x the lane's step.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                uint32_t end, const float (&dt)[4]);
    // Every particle of the store moved to where the force has taken it over its elapsed
    // age: position += the double integral x lifetime^2, velocity += the integral x lifetime.
    void ApplyClosedForm(const MainModule& main, const ParticleSystemState& state, ParticleData& data);
    // The box of displacements the force can cause within `time` seconds, turned by the
    // rotation part of `matrix` when the force is given in world space.
    MinMaxAABB GetBoundsExtension(const Matrix4x4f& matrix, float time) const;

    // 0..2 the scalars of x, y, z; 3 randomizePerFrame.
    static constexpr int32_t PropertyCount = 4;
    static ParticlePropertyAccessor& PropertyAccessor();
};
