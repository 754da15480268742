// Moving systems through time, spawning sub-emissions and placing particle lights, each
// beside its baseline in the same run:
// - BM_ProceduralSimulate: SimulateWithTime(10 s, fixed step and restart) of a non-looping
//   system (duration 20, lifetime 5, rate 2000: about 10,000 live particles) in closed form;
//   baseline BM_SteppedSimulateBaseline, the same restart with closed-form use suspended,
//   which steps every fixed delta. Target: at most 0.1x. The counter "perSkippedSecond" gives
//   the closed-form run's time per second of the 5 s the restart skips; BM_SkippedTimeReplay
//   times the replay of those 5 s alone.
// - BM_SpawnSubEmissions: 1024 records of 4 particles spawned into one child; baseline
//   BM_EmitParticlesBaseline, one EmitParticles of 4096 particles into the same child.
//   Target: at most 1.5x.
// - BM_ParticleLightsUpdate: ParticleLightModule::Update placing 1000 point lights in the
//   steady state; baseline BM_PlainLightBlocksBaseline, a loop writing the same position,
//   colour, intensity and range into 1000 preallocated light blocks. Target: at most 1.5x.

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "bench/modules/particles/particle_bench_startup.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/sub_emission.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/lighting/light.h"
#include "render/render_classes.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"

namespace {

constexpr float FixedDelta = 0.02f;
constexpr uint32_t SpawnRecords = 1024;
constexpr int32_t ParticlesPerRecord = 4;
constexpr uint32_t LightCount = 1000;

void StartOnce()
{
    static const bool started = [] {
        ParticleBenchStartup::StartClassesOnce();
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->SetFixedDeltaTime(FixedDelta);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        InitialModule::gravityWarningIssued.store(true);
        return true;
    }();
    (void)started;
}

ParticleSystem* MakeSystem(const char* name)
{
    Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
    auto* system = static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    MainModule& main = system->GetMain();
    main.autoRandomSeed = 0;
    main.randomSeed = 7;
    return system;
}

ParticleSystem* ProceduralSystem()
{
    ParticleSystem* system = MakeSystem("procedural");
    system->GetMain().looping = 0;
    system->GetMain().duration = 20.0f;
    system->initial->lifetime.SetScalar(5.0f);
    system->initial->gravityScale.SetScalar(1.0f);
    system->initial->maxParticleCount = 100000;
    system->emission.rateOverTime.SetScalar(2000.0f);
    return system;
}

void BM_ProceduralSimulate(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = ProceduralSystem();
    for (auto _ : state)
        system->SimulateWithTime(10.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
    if (system->ParticleCount() < 9000 || system->GetState().pendingBatches.Empty())
        state.SkipWithError("not the closed-form run of 10,000 particles");
    state.counters["particles"] = double(system->ParticleCount());
    state.counters["perSkippedSecond"] =
        benchmark::Counter(5.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroyEntityHierarchy(system->GetEntity());
}
BENCHMARK(BM_ProceduralSimulate)->Unit(benchmark::kMillisecond);

void BM_SteppedSimulateBaseline(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = ProceduralSystem();
    for (auto _ : state) {
        // The restart of SimulateWithTime with closed-form use suspended.
        system->ReseedModules();
        system->Stop(false);
        system->Play(false);
        system->GetState().proceduralSuspended = true;
        system->GetState().firstUpdatePending = false;
        float s = 0.0f;
        system->PrepareSimulateFromTime(s, 10.0f);
        system->SimulateStep(s, ParticleSystem::SimulateFixedStep);
    }
    if (system->ParticleCount() < 9000)
        state.SkipWithError("not 10,000 particles");
    state.counters["particles"] = double(system->ParticleCount());
    DestroyEntityHierarchy(system->GetEntity());
}
BENCHMARK(BM_SteppedSimulateBaseline)->Unit(benchmark::kMillisecond);

// The replay alone: the emission counters advanced over the 5 s the restart skips, in fixed
// steps and without spawning. Its counter "perSkippedSecond" is the time per skipped second.
void BM_SkippedTimeReplay(benchmark::State& state)
{
    StartOnce();
    ParticleSystem* system = ProceduralSystem();
    system->Play(false);
    for (auto _ : state) {
        float s = 0.0f;
        benchmark::DoNotOptimize(system->PrepareSimulateFromTime(s, 10.0f));
    }
    state.counters["perSkippedSecond"] =
        benchmark::Counter(5.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroyEntityHierarchy(system->GetEntity());
}
BENCHMARK(BM_SkippedTimeReplay)->Unit(benchmark::kMicrosecond);

// A child in world space; the parent's frame holds one context for it and the records.
struct SpawnSetup {
    ParticleSystem* parent = MakeSystem("parent");
    ParticleSystem* child = MakeSystem("child");

    SpawnSetup()
    {
        child->emission.enabled = 0;
        // Neither side places by the child's shape: the shape benchmarks time that placement,
        // and here both time the start values and pre-simulation alone.
        child->shape.enabled = 0;
        child->GetMain().simulationSpace = MainModule::WorldSpace;
        child->initial->maxParticleCount = 100000;
        child->Play(false);
        parent->emission.enabled = 0;
        parent->subEmitters->enabled = 1;
        SubEmitterEntry entry;
        entry.emitter.instanceId = child->GetInstanceId();
        parent->subEmitters->entries.PushBack(entry);
        parent->GetData().Resize(2000);
        parent->PreUpdate(FixedDelta, true);
        parent->GetData().Resize(0);
    }
    ~SpawnSetup()
    {
        parent->GetState().FreeSubEmitters();
        DestroyEntityHierarchy(parent->GetEntity());
        DestroyEntityHierarchy(child->GetEntity());
    }
    void FillRecords()
    {
        ParticleSystemState& state = parent->GetState();
        for (uint32_t i = 0; i < SpawnRecords; ++i) {
            SubEmissionRecord& record = state.subEmissions[i];
            record = SubEmissionRecord{};
            record.emissionState.Reset(i);
            record.position[0] = float(i);
            record.velocity[2] = 1.0f;
            record.color = 0xFFFFFFFFu;
            record.size[0] = record.size[1] = record.size[2] = 1.0f;
            record.count = ParticlesPerRecord;
        }
        state.subEmissionCount = SpawnRecords;
    }
};

void BM_SpawnSubEmissions(benchmark::State& state)
{
    StartOnce();
    SpawnSetup setup;
    if (setup.parent->GetState().subEmissionCapacity < SpawnRecords) {
        state.SkipWithError("the record array is too small");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        setup.child->GetData().Resize(0);
        setup.FillRecords();
        state.ResumeTiming();
        setup.parent->SpawnSubEmissions();
    }
    if (setup.child->ParticleCount() != SpawnRecords * ParticlesPerRecord)
        state.SkipWithError("not every particle spawned");
}
BENCHMARK(BM_SpawnSubEmissions)->Unit(benchmark::kMicrosecond);

void BM_EmitParticlesBaseline(benchmark::State& state)
{
    StartOnce();
    SpawnSetup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.child->GetData().Resize(0);
        state.ResumeTiming();
        setup.child->EmitParticles(0.0f, 0.0f, 0.0f, 0, SpawnRecords * ParticlesPerRecord, 0.0f);
    }
    if (setup.child->ParticleCount() != SpawnRecords * ParticlesPerRecord)
        state.SkipWithError("not every particle emitted");
}
BENCHMARK(BM_EmitParticlesBaseline)->Unit(benchmark::kMicrosecond);

Light* PointTemplate()
{
    Entity* entity = Entity::CreateWithComponents("template", {"Transform", "Light"});
    Light* light = static_cast<Light*>(entity->QueryComponentByTypeRange(Light::typeRecord));
    light->SetType(int32_t(LightType::Point));
    light->SetRange(1.0f);
    return light;
}

void BM_ParticleLightsUpdate(benchmark::State& state)
{
    StartOnce();
    Light* light = PointTemplate();
    ParticleSystem* system = MakeSystem("lights");
    ParticleLightModule& lights = *system->lights;
    lights.enabled = 1;
    lights.spawnRatio = 1.0f;
    lights.templateLight.instanceId = light->GetInstanceId();
    system->ConfigureStreams();
    std::vector<ParticleRecord> records(LightCount);
    for (uint32_t i = 0; i < LightCount; ++i) {
        ParticleRecord& record = records[i];
        record = ParticleRecord{};
        record.position[0] = float(i % 32);
        record.position[2] = float(i / 32);
        record.size[0] = record.size[1] = record.size[2] = 1.0f;
        record.color = 0xFF8040C0u;
        record.randomSeed = i;
        record.remainingLifetime = record.startLifetime = 10.0f;
    }
    system->SetParticles(records.data(), LightCount, LightCount);
    lights.MarkNewParticles(system->GetData(), 0, LightCount);
    lights.Prepare(system->GetState());
    lights.Update(system->GetMain(), system->GetState(), system->GetData(), *system);
    for (auto _ : state)
        lights.Update(system->GetMain(), system->GetState(), system->GetData(), *system);
    if (lights.ActiveCount() != LightCount)
        state.SkipWithError("not every particle lit");
    ParticleLightModule::ReleaseTemplate(system->GetState());
    DestroyEntityHierarchy(system->GetEntity());
    DestroyEntityHierarchy(light->GetEntity());
}
BENCHMARK(BM_ParticleLightsUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainLightBlocksBaseline(benchmark::State& state)
{
    StartOnce();
    std::vector<LightSharedData*> blocks(LightCount);
    for (LightSharedData*& block : blocks)
        block = CreateRefCounted<LightSharedData>(Label18);
    std::vector<float> x(LightCount), z(LightCount);
    for (uint32_t i = 0; i < LightCount; ++i) {
        x[i] = float(i % 32);
        z[i] = float(i / 32);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < LightCount; ++i) {
            LightSharedData& block = *blocks[i];
            block.lightToWorld.SetTranslate(Vector3f(x[i], 0.0f, z[i]));
            block.color = ColorRGBAf(0xC0 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1.0f);
            block.intensity = 1.0f;
            block.range = 1.0f;
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    for (LightSharedData* block : blocks)
        block->Release();
}
BENCHMARK(BM_PlainLightBlocksBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
