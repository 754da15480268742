// The motion kernels of pass 1 over 100,000 world-space particles, in the pass's order:
// gravity (with the animated-velocity reset; the physics world's, none in this binary), inherit velocity in current mode, a force of
// optimised curves and a speed limit with damping, beside its baseline in the same run:
// - baseline: a plain structure-of-arrays loop over arrays of the same data doing the same
//   arithmetic (the force's curve as its cubic, the damping factor computed once).
// Target: at most 1.2x the baseline. The counters give particles per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/curves/keyframe.h"
#include "modules/particles/modules/force_module.h"
#include "modules/particles/modules/inherit_velocity_module.h"
#include "modules/particles/modules/initial_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/velocity_limit_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"

namespace {

constexpr uint32_t ParticleCount = 100000;
constexpr float Step = 1.0f / 60.0f;
constexpr float Limit = 4.0f;
constexpr float Dampen = 0.5f;

float Spread(uint32_t i, uint32_t salt) { return float((i * 2654435761u + salt * 40503u) % 1000u) * 0.01f - 5.0f; }

// A force rising along x over the age: the line from 0 to 2, in the polynomial caches.
void RisingCurve(MinMaxCurve& curve)
{
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f, 2.0f, 2.0f), Keyframe(1.0f, 2.0f, 2.0f, 2.0f)};
    curve.maxCurve.Assign(keys, keys + 2);
    curve.mode = MinMaxCurve::Curve;
    curve.SetScalar(1.0f);
}

void Rate(benchmark::State& state)
{
    state.counters["particles"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MotionPass(benchmark::State& state)
{
    MainModule main;
    main.simulationSpace = MainModule::WorldSpace;
    ParticleSystemState systemState;
    systemState.emitterVelocity = Vector3f(1.0f, 0.5f, -0.25f);
    InitialModule initial;
    InheritVelocityModule inherit;
    inherit.enabled = 1;
    inherit.inheritMode = InheritVelocityModule::CurrentMode;
    inherit.velocityCurve.SetScalar(0.8f);
    ForceModule force;
    force.enabled = 1;
    RisingCurve(force.x);
    RisingCurve(force.z);
    VelocityLimitModule limit;
    limit.enabled = 1;
    limit.limit.SetScalar(Limit);
    limit.dampen = Dampen;
    ParticleData data;
    data.Resize(ParticleCount);
    for (uint32_t i = 0; i < ParticleCount; ++i) {
        for (int axis = 0; axis < 3; ++axis)
            data.velocity[axis].Floats()[i] = Spread(i, uint32_t(axis));
        data.ageFraction.Floats()[i] = float(i % 1000u) * 0.001f;
        data.randomSeed.Words()[i] = i;
    }
    const float dt[4] = {Step, Step, Step, Step};
    for (auto _ : state) {
        initial.UpdateGravity(main, systemState, data, 0, ParticleCount, dt, false);
        inherit.Update(main, systemState, data, 0, ParticleCount);
        force.Update(main, systemState, data, 0, ParticleCount, dt);
        limit.Update(main, systemState, data, 0, ParticleCount, dt);
        benchmark::DoNotOptimize(data.velocity[0].Floats()[0]);
    }
    Rate(state);
}
BENCHMARK(BM_MotionPass)->Unit(benchmark::kMicrosecond);

void BM_PlainMotionLoopBaseline(benchmark::State& state)
{
    std::vector<float> vx(ParticleCount), vy(ParticleCount), vz(ParticleCount), ax(ParticleCount), ay(ParticleCount),
        az(ParticleCount), age(ParticleCount);
    for (uint32_t i = 0; i < ParticleCount; ++i) {
        vx[i] = Spread(i, 0);
        vy[i] = Spread(i, 1);
        vz[i] = Spread(i, 2);
        age[i] = float(i % 1000u) * 0.001f;
    }
    InitialModule initial;
    float gravity[4];
    initial.GetGravity(gravity);
    const float emitter[3] = {1.0f, 0.5f, -0.25f};
    const float inherit = 0.8f;
    const float factor = 1.0f - std::pow(1.0f - Dampen, VelocityLimitModule::StepScale * Step);
    for (auto _ : state) {
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            vx[i] += gravity[0] * Step;
            vy[i] += gravity[1] * Step;
            vz[i] += gravity[2] * Step;
            ax[i] = emitter[0] * inherit;
            ay[i] = emitter[1] * inherit;
            az[i] = emitter[2] * inherit;
            const float push = 2.0f * age[i] * Step;
            vx[i] += push;
            vz[i] += push;
            const float x = vx[i] + ax[i];
            const float y = vy[i] + ay[i];
            const float z = vz[i] + az[i];
            const float speed = std::sqrt(x * x + y * y + z * z);
            float scale = 1.0f;
            if (speed > Limit)
                scale = (speed - (speed - Limit) * factor) / speed;
            vx[i] = x * scale - ax[i];
            vy[i] = y * scale - ay[i];
            vz[i] = z * scale - az[i];
        }
        benchmark::DoNotOptimize(vx.data());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_PlainMotionLoopBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
