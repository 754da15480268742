// Emission, the steady update with gravity and measured bounds, and the bounds alone, each
// beside its baseline in the same run:
// - BM_SteadyEmissionUpdate: one system at a steady 100,000 particles (50,000 a second living
//   2 s) with gravity and measured bounds, stepped at 1/60 s as its update job on a queue of
//   one worker; baseline BM_PlainSteadyEmissionBaseline, a plain structure-of-arrays loop over
//   the same arrays doing the same work: start values of the new particles from scalar draws
//   and curve evaluations, gravity, integration, swap-removal of the dead and the minimum and
//   maximum of the positions. Target: at most 1.2x. The counters give particles per second
//   (one worker).
// - BM_BurstEmission: EmitParticles of 100,000 particles into an empty store (start values,
//   start speed and the pre-simulation); baseline BM_BurstMemsetBaseline, memset of the same
//   stream bytes. Target: at most 2.5x.
// - BM_MeasuredBounds: ComputeBounds over 1M particles; baseline BM_PositionSumBaseline, a
//   read-only sum over the same 12 bytes per particle. Target: at most 1.5x.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/modules/particles/particle_bench_startup.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/threads/job_queue.h"
#include "math/curves/animation_curve.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "runtime/runtime_classes.h"

namespace {

constexpr uint32_t SteadyCount = 100000;
constexpr float SteadyLifetime = 2.0f;
constexpr float SteadyRate = float(SteadyCount) / SteadyLifetime;
constexpr float FrameDelta = 1.0f / 60.0f;
constexpr float StartSpeed = 5.0f;
constexpr float Gravity = -9.81f;
constexpr uint32_t BurstCount = 100000;
constexpr uint32_t BoundsCount = 1000000;
// The streams a burst writes without optional parts: position, velocity and animated
// velocity (3 each), rotation z, size x, colour, seed, age and inverse lifetime.
constexpr uint32_t BurstStreams = 15;

void StartOnce()
{
    static const bool started = [] {
        ParticleBenchStartup::StartClassesOnce();
        JobQueue::CreateMain("particle bench", 1);
        // No physics service: the default gravity, warned about once here, not inside a run.
        InitialModule::gravityWarningIssued.store(true);
        return true;
    }();
    (void)started;
}

ParticleSystem* MakeSystem()
{
    auto* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    MainModule& main = system->GetMain();
    main.autoRandomSeed = 0;
    main.randomSeed = 7;
    system->initial->speed.SetScalar(StartSpeed);
    system->initial->gravityScale.SetScalar(1.0f);
    system->initial->maxParticleCount = 4 * SteadyCount;
    system->initial->SeedRandom(main);
    ParticleSystemState& state = system->GetState();
    state.emissionState.Reset(uint32_t(main.randomSeed));
    state.playState = ParticleSystemState::Playing;
    state.firstUpdatePending = false;
    state.proceduralSuspended = true;
    return system;
}

void RunJob(ParticleSystem* system)
{
    JobFence fence;
    JobQueue::Get()->ScheduleJobWithoutDependency(fence, &ParticleSystem::UpdateJob, system, 0);
    fence.Sync();
}

void BM_SteadyEmissionUpdate(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = MakeSystem();
    system->emission.rateOverTime.SetScalar(SteadyRate);
    system->initial->lifetime.SetScalar(SteadyLifetime);
    system->frameDeltaTime = FrameDelta;
    // Two lifetimes to reach the steady count.
    for (int frame = 0; frame < 2 * 60 * int(SteadyLifetime); ++frame)
        RunJob(system);
    for (auto _ : state)
        RunJob(system);
    const uint32_t count = system->ParticleCount();
    if (count + 2000 < SteadyCount || count > SteadyCount + 2000)
        state.SkipWithError("the count is not steady");
    state.counters["particles"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    NativeObject::Destroy(system);
}
BENCHMARK(BM_SteadyEmissionUpdate)->Unit(benchmark::kMicrosecond);

// The same work in plain loops: the arrays of the store, the draws of a scalar xorshift and
// a keyed curve evaluated for each new particle's start size.
struct PlainSteadySystem {
    std::vector<float> x, y, z, vx, vy, vz, ax, ay, az, rotation, size, age, inverseLifetime;
    std::vector<uint32_t> color, seed;
    uint32_t count = 0;
    float carried = 0.0f;
    uint32_t random[4] = {7u, 1u, 0x6C078966u, 0x714ACB3Fu};
    AnimationCurve sizeCurve;
    float low[3] = {};
    float high[3] = {};

    PlainSteadySystem()
    {
        for (std::vector<float> PlainSteadySystem::*stream : FloatStreams)
            (this->*stream).assign(2 * SteadyCount, 0.0f);
        color.assign(2 * SteadyCount, 0u);
        seed.assign(2 * SteadyCount, 0u);
        const Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)};
        sizeCurve.Assign(keys, keys + 2);
    }
    static constexpr std::vector<float> PlainSteadySystem::*FloatStreams[] = {
        &PlainSteadySystem::x,        &PlainSteadySystem::y,    &PlainSteadySystem::z,
        &PlainSteadySystem::vx,       &PlainSteadySystem::vy,   &PlainSteadySystem::vz,
        &PlainSteadySystem::ax,       &PlainSteadySystem::ay,   &PlainSteadySystem::az,
        &PlainSteadySystem::rotation, &PlainSteadySystem::size, &PlainSteadySystem::age,
        &PlainSteadySystem::inverseLifetime};
    uint32_t Next()
    {
        const uint32_t t = random[0] ^ (random[0] << 11);
        random[0] = random[1];
        random[1] = random[2];
        random[2] = random[3];
        random[3] = random[3] ^ (random[3] >> 19) ^ t ^ (t >> 8);
        return random[3];
    }
    float NextFloat() { return float(Next() & 0x7FFFFFu) * (1.0f / 8388608.0f); }
    static float Between(float a, float b, float r) { return a + (b - a) * r; }
    void SwapRemove(uint32_t i)
    {
        --count;
        for (std::vector<float> PlainSteadySystem::*stream : FloatStreams)
            (this->*stream)[i] = (this->*stream)[count];
        color[i] = color[count];
        seed[i] = seed[count];
    }
    void Step(float dt)
    {
        const float velocityStep = Gravity * dt;
        for (uint32_t i = 0; i < count; ++i) {
            vy[i] += velocityStep;
            ax[i] = ay[i] = az[i] = 0.0f;
            const float a = age[i] + dt * inverseLifetime[i];
            age[i] = a < kParticleMaxAgeFraction ? a : kParticleMaxAgeFraction;
            x[i] += (vx[i] + ax[i]) * dt;
            y[i] += (vy[i] + ay[i]) * dt;
            z[i] += (vz[i] + az[i]) * dt;
        }
        for (uint32_t i = 0; i < count;) {
            if (age[i] > kParticleEndOfLife)
                SwapRemove(i);
            else
                ++i;
        }
        carried += SteadyRate * dt;
        const uint32_t born = uint32_t(carried);
        carried -= float(born);
        for (uint32_t k = 0; k < born; ++k) {
            const uint32_t i = count++;
            seed[i] = Next();
            // Lifetime, size, rotation and colour each take a draw, as the start values do.
            const float lifetime = Between(SteadyLifetime, SteadyLifetime, NextFloat());
            inverseLifetime[i] = 1.0f / std::fmax(lifetime, 1.0e-4f);
            size[i] = sizeCurve.Evaluate(NextFloat());
            rotation[i] = Between(0.0f, 0.0f, NextFloat());
            color[i] = Between(1.0f, 1.0f, NextFloat()) > 0.5f ? 0xFFFFFFFFu : 0u;
            const float f = (float(k) + carried) / float(born) * dt;
            x[i] = 0.0f;
            y[i] = 0.0f;
            z[i] = StartSpeed * f;
            vx[i] = vy[i] = 0.0f;
            vz[i] = StartSpeed;
            age[i] = f * inverseLifetime[i];
        }
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = 1.0e30f;
            high[axis] = -1.0e30f;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const float p[3] = {x[i], y[i], z[i]};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = p[axis] < low[axis] ? p[axis] : low[axis];
                high[axis] = p[axis] > high[axis] ? p[axis] : high[axis];
            }
        }
    }
};

void BM_PlainSteadyEmissionBaseline(benchmark::State& state)
{
    PlainSteadySystem system;
    for (int frame = 0; frame < 2 * 60 * int(SteadyLifetime); ++frame)
        system.Step(FrameDelta);
    for (auto _ : state) {
        system.Step(FrameDelta);
        benchmark::DoNotOptimize(system.low);
    }
    state.counters["particles"] =
        benchmark::Counter(double(system.count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSteadyEmissionBaseline)->Unit(benchmark::kMicrosecond);

void BM_BurstEmission(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = MakeSystem();
    system->initial->maxParticleCount = BurstCount;
    system->GetData().Reserve(BurstCount + 32);
    system->GetState().emissionState.spacing = 1.0f / float(BurstCount);
    for (auto _ : state) {
        system->GetData().Resize(0);
        system->EmitParticles(0.0f, FrameDelta, FrameDelta, BurstCount, BurstCount, 0.0f);
        benchmark::DoNotOptimize(system->GetData().position[0].Floats()[0]);
    }
    if (system->ParticleCount() != BurstCount)
        state.SkipWithError("the burst lost particles");
    NativeObject::Destroy(system);
}
BENCHMARK(BM_BurstEmission)->Unit(benchmark::kMicrosecond);

void BM_BurstMemsetBaseline(benchmark::State& state)
{
    std::vector<float> streams(size_t(BurstStreams) * BurstCount);
    for (auto _ : state) {
        std::memset(streams.data(), 0, streams.size() * sizeof(float));
        benchmark::DoNotOptimize(streams.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BurstMemsetBaseline)->Unit(benchmark::kMicrosecond);

float Spread(uint32_t i, uint32_t salt) { return float((i * 2654435761u + salt) % 1000u) * 0.01f - 5.0f; }

void BM_MeasuredBounds(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = MakeSystem();
    ParticleData& data = system->GetData();
    data.Resize(BoundsCount);
    for (uint32_t i = 0; i < BoundsCount; ++i)
        for (int axis = 0; axis < 3; ++axis)
            data.position[axis].Floats()[i] = Spread(i, uint32_t(axis));
    for (auto _ : state) {
        system->ComputeBounds();
        benchmark::DoNotOptimize(system->GetState().boundsMax);
    }
    NativeObject::Destroy(system);
}
BENCHMARK(BM_MeasuredBounds)->Unit(benchmark::kMicrosecond);

void BM_PositionSumBaseline(benchmark::State& state)
{
    std::vector<float> x(BoundsCount), y(BoundsCount), z(BoundsCount);
    for (uint32_t i = 0; i < BoundsCount; ++i) {
        x[i] = Spread(i, 0);
        y[i] = Spread(i, 1);
        z[i] = Spread(i, 2);
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t i = 0; i < BoundsCount; ++i)
            sum += x[i] + y[i] + z[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PositionSumBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
