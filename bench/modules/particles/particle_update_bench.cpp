// One particle system's update of 100,000 long-lived particles over 1/60 s, beside its
// baseline in the same run:
// - ParticleSystem::Update with no module enabled and the rotation and angular velocity
//   streams present, run as the system's update job on a queue of one worker;
// - baseline: a plain structure-of-arrays loop over arrays of the same data doing the same
//   integration: it ages, clamps, moves, turns, and tests and swap-removes the dead.
// Target: at most 1.2x the baseline. The counters give particles per second (one worker).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/modules/particles/particle_bench_startup.h"
#include "core/containers/common_string_set.h"
#include "core/threads/job_queue.h"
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

// Steps the same starting particles in two forms, a ParticleSystem's streams and plain float
// vectors. Both take their values from Spread with matching salts, and setup stays outside the
// timed loops. Particles carry over from one iteration to the next, so none may die if the rate
// counters are to hold. The system side schedules a job and waits on its fence per iteration; the
// plain side calls Step directly and needs no startup.
constexpr uint32_t ParticleCount = 100000;
constexpr float FrameDelta = 1.0f / 60.0f;
// Long enough that no particle dies however long the benchmark runs.
constexpr float Lifetime = 1.0e7f;

void StartOnce()
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count; the static's initialiser runs once, so the job queue is created a single time.
    static const bool started = [] {
        ParticleBenchStartup::StartClassesOnce();
        JobQueue::CreateMain("particle bench", 1);
        return true;
    }();
    (void)started;
}

// The 32-bit product wraps and scatters neighbouring i; the remainder then gives one of 1000 steps
// from -0.5 to 0.499. For i = 1 and salt 0, 2654435761 % 1000 = 761 gives 0.261.
float Spread(uint32_t i, uint32_t salt) { return float((i * 2654435761u + salt) % 1000u) * 0.001f - 0.5f; }

void BM_ParticleSystemUpdate(benchmark::State& state)
{
    StartOnce();
    auto* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    system->emission.enabled = 0;
    system->angularVelocityByAge->enabled = 0;
    ParticleData& data = system->GetData();
    data.Resize(ParticleCount);
    data.EnableAngularVelocity();
    for (uint32_t i = 0; i < ParticleCount; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = Spread(i, uint32_t(axis));
            data.velocity[axis].Floats()[i] = Spread(i, uint32_t(axis) + 7);
        }
        data.rotation[2].Floats()[i] = 0.0f;
        data.angularVelocity[2].Floats()[i] = Spread(i, 11);
        data.ageFraction.Floats()[i] = 0.0f;
        data.inverseStartLifetime.Floats()[i] = 1.0f / Lifetime;
    }
    system->GetState().playState = ParticleSystemState::Playing;
    system->GetState().firstUpdatePending = false;
    system->frameDeltaTime = FrameDelta;
    for (auto _ : state) {
        JobFence fence;
        JobQueue::Get()->ScheduleJobWithoutDependency(fence, &ParticleSystem::UpdateJob, system, 0);
        // Waiting inside the loop keeps the next job from overlapping this one on the same
        // particles.
        fence.Sync();
        benchmark::DoNotOptimize(data.position[0].Floats()[0]);
    }
    // The counter below multiplies by the fixed ParticleCount, so deaths would overstate the rate.
    if (data.ParticleCount() != ParticleCount)
        state.SkipWithError("particles died");
    state.counters["particles"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    NativeObject::Destroy(system);
}
BENCHMARK(BM_ParticleSystemUpdate)->Unit(benchmark::kMicrosecond);

struct PlainParticles {
    std::vector<float> age, inverseLifetime, x, y, z, vx, vy, vz, ax, ay, az, rotation, spin;
    uint32_t count = ParticleCount;

    PlainParticles()
    {
        for (std::vector<float>* stream : {&age, &inverseLifetime, &x, &y, &z, &vx, &vy, &vz, &ax, &ay, &az,
                                           &rotation, &spin})
            stream->assign(ParticleCount, 0.0f);
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            x[i] = Spread(i, 0);
            y[i] = Spread(i, 1);
            z[i] = Spread(i, 2);
            vx[i] = Spread(i, 7);
            vy[i] = Spread(i, 8);
            vz[i] = Spread(i, 9);
            spin[i] = Spread(i, 11);
            inverseLifetime[i] = 1.0f / Lifetime;
        }
    }
    // Needs i < count. The last live particle overwrites slot i; the vectors keep their size, and
    // the live particles are the slots below count.
    void SwapRemove(uint32_t i)
    {
        --count;
        for (std::vector<float>* stream : {&age, &inverseLifetime, &x, &y, &z, &vx, &vy, &vz, &ax, &ay, &az,
                                           &rotation, &spin})
            (*stream)[i] = (*stream)[count];
    }
    void Step(float dt)
    {
        for (uint32_t i = 0; i < count; ++i) {
            // With dt = 1/60 an age grows by about 1.7e-9 per step, so a million steps add less
            // than 0.002.
            float a = age[i] + dt * inverseLifetime[i];
            // The clamp limit must lie above kParticleEndOfLife, or no age could pass the death
            // test below.
            age[i] = a < kParticleMaxAgeFraction ? a : kParticleMaxAgeFraction;
            x[i] += (vx[i] + ax[i]) * dt;
            y[i] += (vy[i] + ay[i]) * dt;
            z[i] += (vz[i] + az[i]) * dt;
        }
        // After a removal i stays, because the particle moved into the slot is still untested:
        // with count 5, removing 2 brings in 4 and tests slot 2 again.
        for (uint32_t i = 0; i < count;) {
            if (age[i] > kParticleEndOfLife)
                SwapRemove(i);
            else
                ++i;
        }
        for (uint32_t i = 0; i < count; ++i)
            rotation[i] += spin[i] * dt;
    }
};

void BM_PlainParticleLoopBaseline(benchmark::State& state)
{
    PlainParticles particles;
    for (auto _ : state) {
        particles.Step(FrameDelta);
        benchmark::DoNotOptimize(particles.x.data());
    }
    state.counters["particles"] =
        benchmark::Counter(double(ParticleCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainParticleLoopBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
