/*
 * Gives a particle system's start values their defaults and limits, keeps the values handed down
 * from a parent, and runs the gravity pass. The constructor and AfterTransfer set up and bound the
 * curves. UpdateGravity asks GetGravity for the world gravity, turns it into the simulation space
 * and adds it to the velocities, then clears the animated velocities that kernels such as
 * InheritVelocityModule::Update add to afterwards. The flag for the missing-physics warning is
 * shared between systems, so it is atomic.
 */
#include "modules/particles/modules/initial_module.h"

#include <cmath>
#include <xmmintrin.h>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system_state.h"

std::atomic<bool> InitialModule::gravityWarningIssued{false};

namespace {
constexpr const char* MissingPhysicsWarning =
    "A particle system asks for gravity, but the 3D physics module is not present: it uses the default gravity";

// NaN fails "not below", so it lands on the lower bound.
float Clamp(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// The flag is rebuilt after the clamp, so that it belongs to the scalar that is kept.
void ClampScalar(MinMaxCurve& curve, float low, float high)
{
    curve.scalar = Clamp(curve.scalar, low, high);
    curve.isOptimized = curve.RebuildOptimized();
}

void ConstantCurve(MinMaxCurve& curve, float scalar)
{
    curve.mode = MinMaxCurve::Constant;
    curve.SetScalar(scalar);
}
}  // namespace

InitialModule::InitialModule()
{
    ConstantCurve(lifetime, DefaultScalar);
    ConstantCurve(speed, DefaultScalar);
    ConstantCurve(sizeX, 1.0f);
    ConstantCurve(sizeY, 1.0f);
    ConstantCurve(sizeZ, 1.0f);
    ConstantCurve(rotationX, 0.0f);
    ConstantCurve(rotationY, 0.0f);
    ConstantCurve(rotationZ, 0.0f);
    ConstantCurve(gravityScale, 0.0f);
    // Gives the generator a defined state until SeedRandom sets it from the main module's seed.
    random.Seed(0u);
}

void InitialModule::AfterTransfer()
{
    // Compared in double, against the limit before it is rounded to float; the negated test also
    // sends NaN to the minimum. Should the rounded float lie just below the limit, another pass
    // stores the same value again.
    if (!(double(lifetime.scalar) >= MinLifetime))
        lifetime.scalar = float(MinLifetime);
    else if (lifetime.scalar > MaxScalar)
        lifetime.scalar = MaxScalar;
    lifetime.isOptimized = lifetime.RebuildOptimized();
    ClampScalar(speed, MinScalar, MaxScalar);
    ClampScalar(sizeX, 0.0f, MaxScalar);
    ClampScalar(sizeY, 0.0f, MaxScalar);
    ClampScalar(sizeZ, 0.0f, MaxScalar);
    ClampScalar(gravityScale, MinScalar, MaxScalar);
    maxParticleCount = maxParticleCount > 0 ? maxParticleCount : 0;
    flipChance = Clamp(flipChance, 0.0f, 1.0f);
}

void InitialModule::SeedRandom(const MainModule& main) { random.Seed(uint32_t(main.randomSeed)); }

void InitialModule::SetParentValues(uint32_t color, const float (&sizeScale)[3], const float (&rotation)[3],
                                    const float (&axis)[3])
{
    parentColor = color;
    for (int i = 0; i < 3; ++i) {
        parentSizeScale[i] = sizeScale[i];
        parentRotation[i] = rotation[i];
        parentAxis[i] = axis[i];
    }
}

void InitialModule::ResetParentValues()
{
    static constexpr float One[3] = {1.0f, 1.0f, 1.0f};
    static constexpr float Zero[3] = {0.0f, 0.0f, 0.0f};
    SetParentValues(0xFFFFFFFFu, One, Zero, Zero);
}

void InitialModule::GetGravity(float (&out)[4]) const
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    // The scalar is tested whatever the curve's mode, so 0 switches gravity off and neither the
    // physics module nor the warning is reached.
    if (gravityScale.scalar == 0.0f)
        return;
    if (Physics3DModuleInterface* physics = GetPhysics3DInterface()) {
        float gravity[3];
        physics->GetGravity(gravity);
        out[0] = gravity[0];
        out[1] = gravity[1];
        out[2] = gravity[2];
        return;
    }
    // Jobs of several systems may race here; exchange lets exactly one of them warn.
    if (!gravityWarningIssued.load(std::memory_order_relaxed) &&
        !gravityWarningIssued.exchange(true, std::memory_order_relaxed))
        ReportAt(MissingPhysicsWarning, ReportMode::Warning);
    out[0] = DefaultGravity[0];
    out[1] = DefaultGravity[1];
    out[2] = DefaultGravity[2];
}

void InitialModule::UpdateGravity(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                                  uint32_t first, uint32_t end, const float (&dt)[4], bool clearAngular)
{
    // The system's time over its duration, not the particles' ages: 2.5 s into a duration of 5 s
    // the curve is read at 0.5 for every particle. The duration must not be 0.
    const __m128 age = _mm_set1_ps(float(double(state.time) / double(main.duration)));
    // One step per lane, used again for each group. A plain float array need not be 16-byte
    // aligned, hence the unaligned load.
    const __m128 steps = _mm_loadu_ps(dt);
    float gravity[4];
    GetGravity(gravity);
    // The gravity in simulation space: local systems turn it by the world-to-local rotation.
    float g[3] = {gravity[0], gravity[1], gravity[2]};
    if (!main.IsWorldSpace()) {
        const Matrix4x4f& m = state.worldToLocal;
        for (int row = 0; row < 3; ++row)
            g[row] = m.Get(row, 0) * gravity[0] + m.Get(row, 1) * gravity[1] + m.Get(row, 2) * gravity[2];
    }
    float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const bool perParticle = gravityScale.mode == MinMaxCurve::TwoCurves || gravityScale.mode == MinMaxCurve::TwoConstants;
    // These modes blend by a random value from each particle's seed, so the scale differs between
    // lanes and has to be evaluated per group. A particle keeps its value from one update to the
    // next.
    if (perParticle) {
        const uint32_t* seeds = data.randomSeed.Words();
        for (uint32_t index = first; index < end; index += 4) {
            const __m128 randoms = ParticleRandom::ForUse4(seeds + index, GravitySeedOffset);
            const __m128 scale = _mm_mul_ps(gravityScale.Eval4(age, randoms), steps);
            for (int axis = 0; axis < 3; ++axis) {
                float* v = velocity[axis] + index;
                _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), _mm_mul_ps(scale, _mm_set1_ps(g[axis]))));
            }
        }
    } else if (gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2] > GravityEpsilon) {
        // Nothing is blended here, so the velocity change is the same for every group and is
        // computed once: gravity -10, scale 0.5 and a step of 0.02 s add -0.1.
        const __m128 scale = _mm_mul_ps(gravityScale.Eval4(age, _mm_set1_ps(1.0f)), steps);
        const __m128 d[3] = {_mm_mul_ps(scale, _mm_set1_ps(g[0])), _mm_mul_ps(scale, _mm_set1_ps(g[1])),
                             _mm_mul_ps(scale, _mm_set1_ps(g[2]))};
        for (uint32_t index = first; index < end; index += 4)
            for (int axis = 0; axis < 3; ++axis) {
                float* v = velocity[axis] + index;
                _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), d[axis]));
            }
    }
    // Plain stores: the integration (and a spawn's pre-simulation) reads the resets back at
    // once, so streaming them past the cache would only send the reads to memory.
    const __m128 zero = _mm_setzero_ps();
    // This has to run even when gravity is zero, so a shortcut for that case must not return
    // before it: the animated velocities would otherwise pile up from update to update.
    for (int axis = 0; axis < 3; ++axis) {
        float* animated = data.animatedVelocity[axis].Floats();
        for (uint32_t index = first; index < end; index += 4)
            _mm_store_ps(animated + index, zero);
    }
    if (clearAngular && data.hasAngularVelocity) {
        // Without 3D rotation only the z stream, axis 2, is touched.
        for (int axis = data.hasRotation3D ? 0 : 2; axis < 3; ++axis) {
            float* spin = data.angularVelocity[axis].Floats();
            for (uint32_t index = first; index < end; index += 4)
                _mm_store_ps(spin + index, zero);
        }
    }
}
