// The collision module's world test: one update of 10,000 moving particles among 500 static
// boxes through the 3D query interface, at quality 0 (every particle swept) and at quality 1
// with a budget of 1000 (the rest served by the cell cache), beside a raw loop of Bullet
// convexSweepTest of the same spheres over the same steps against the same boxes.
// Targets: quality 0 at most 1.0 times the baseline; quality 1 at most 0.2 times quality 0.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "bench/modules/physics3d/bullet_static_boxes.h"
#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

// Measures one collision update of moving particles against a grid of static boxes, through the
// engine's module and through direct Bullet sweeps. Both sides take their box positions from
// BoxCentre and their particles from FillParticles, whose fixed seed makes the workloads
// identical. The engine side builds a Scene, keeps a Snapshot of the particles and restores it,
// untimed, before each Update. The Bullet side only reads the particles, so it needs no restore.
constexpr uint32_t ParticleCount = 10000;
constexpr int32_t BoxCount = 500;
constexpr int32_t BoxSide = 10;  // 10 x 10 x 5 boxes
constexpr float BoxSpacing = 4.0f;
constexpr float ParticleSize = 0.1f;
constexpr float Step = 1.0f / 60.0f;
constexpr int32_t QueryBudget = 1000;

// Index i counts along x first, then y, then z. Box 237 has cell (7, 3, 2) and its centre at (28,
// 12, 8); the last, 499, is at (36, 36, 16).
Vector3f BoxCentre(int32_t i)
{
    return Vector3f{float(i % BoxSide) * BoxSpacing, float((i / BoxSide) % BoxSide) * BoxSpacing,
                    float(i / (BoxSide * BoxSide)) * BoxSpacing};
}

// Particles spread through the boxes' volume, each moving about 0.3 m in the step.
void FillParticles(ParticleData& data)
{
    data.Resize(ParticleCount);
    uint32_t seed = 777u;
    auto next = [&seed] {
        // The unsigned multiply and add wrap modulo 2^32 by design. Dropping the low 8 bits leaves
        // 24, which a float holds exactly, so the result lies in [0, 1) and never rounds up to 1.
        // The order of the calls decides which value each stream gets.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    const float span[3] = {float(BoxSide) * BoxSpacing, float(BoxSide) * BoxSpacing, 5.0f * BoxSpacing};
    for (uint32_t i = 0; i < ParticleData::Pad4(ParticleCount); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = next() * span[axis];
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
        }
        // Sideways speed lies in [-15, 15): a draw of 0.75 gives 7.5, or 0.125 units in a step.
        // The fall of 18 adds 0.3 units downwards.
        data.velocity[0].Floats()[i] = (next() - 0.5f) * 30.0f;
        data.velocity[1].Floats()[i] = -18.0f;
        data.velocity[2].Floats()[i] = (next() - 0.5f) * 30.0f;
        data.size[0].Floats()[i] = ParticleSize;
        data.ageFraction.Floats()[i] = 0.0f;
    }
}

struct Scene {
    std::vector<Entity*> boxes;
    Scene()
    {
        StartPhysics3DBench();
        for (int32_t i = 0; i < BoxCount; ++i) {
            Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
            // The position is set before the collider is added, so the collider is created on an
            // entity already in its place.
            entity->GetTransform()->SetPosition(BoxCentre(i));
            Entity::AddComponentsByName(entity, {"BoxCollider"});
            boxes.push_back(entity);
        }
    }
    // The vector holds plain pointers, so the entities must be destroyed here or they would still
    // stand in the world when the next benchmark builds its own boxes.
    ~Scene()
    {
        for (Entity* entity : boxes)
            DestroyEntityHierarchy(entity);
    }
};

// The streams the response rewrites, put back between iterations.
struct Snapshot {
    std::vector<float> streams[7];
    void Take(ParticleData& data)
    {
        // Streams are matched by index alone, so this list and the one in Restore must keep the
        // same order; index 3 is the x velocity in both.
        ParticleStream* all[7] = {&data.position[0], &data.position[1], &data.position[2], &data.velocity[0],
                                  &data.velocity[1], &data.velocity[2], &data.ageFraction};
        for (int s = 0; s < 7; ++s)
            streams[s].assign(all[s]->Floats(), all[s]->Floats() + ParticleCount);
    }
    void Restore(ParticleData& data) const
    {
        ParticleStream* all[7] = {&data.position[0], &data.position[1], &data.position[2], &data.velocity[0],
                                  &data.velocity[1], &data.velocity[2], &data.ageFraction};
        for (int s = 0; s < 7; ++s)
            std::copy(streams[s].begin(), streams[s].end(), all[s]->Floats());
    }
};

void EngineWorldCollision(benchmark::State& state, int32_t quality)
{
    Scene scene;
    MainModule main;
    main.simulationSpace = MainModule::WorldSpace;
    ParticleSystemState systemState;
    ParticleData data;
    FillParticles(data);
    Snapshot snapshot;
    snapshot.Take(data);
    // Built once outside the loop, so what Update leaves in the cell cache is there for the next
    // pass; the snapshot puts back only particle streams.
    ParticleCollision collision;
    collision.enabled = 1;
    collision.collisionType = ParticleCollision::World;
    collision.quality = quality;
    collision.maxCollisionShapes = BoxCount;
    collision.collideWithDynamic = 0;
    // Quality 0 gets one query per particle, 10,000 in all, and quality 1 gets a tenth of that.
    const int32_t budget = quality == 0 ? int32_t(ParticleCount) : QueryBudget;
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.Restore(data);
        state.ResumeTiming();
        // Set again on each pass, so every Update starts from the full budget whatever the last
        // one left.
        systemState.collisionBudget = budget;
        collision.Update(main, systemState, data, 0, Step);
    }
    state.counters["cached"] = double(collision.cellCache.Size());
}

void WorldCollisionQuality0(benchmark::State& state) { EngineWorldCollision(state, 0); }
void WorldCollisionQuality1(benchmark::State& state) { EngineWorldCollision(state, 1); }

void RawBulletSweeps(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four objects above. Being declared last of them, it is
    // destroyed first, while they still exist.
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    shape.setMargin(0.01f);
    const std::vector<btCollisionObject*> objects = AddStaticBulletBoxes(world, shape, BoxCount, BoxCentre);
    ParticleData data;
    FillParticles(data);
    btSphereShape sphere(ParticleSize * float(ParticleCollision::SizeToRadius));
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            // The stored position is taken as the end of the step and the start is found by going
            // back along the velocity: a particle at y = 10 falling at 18 is swept from 10.3 to
            // 10.
            const btVector3 to(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
            const btVector3 motion(data.velocity[0].Floats()[i] * Step, data.velocity[1].Floats()[i] * Step,
                                   data.velocity[2].Floats()[i] * Step);
            const btTransform start(btQuaternion::getIdentity(), to - motion);
            const btTransform end(btQuaternion::getIdentity(), to);
            // A new callback for each sweep, because it holds the closest hit so far and a reused
            // one would carry an earlier particle's result over.
            btCollisionWorld::ClosestConvexResultCallback callback(start.getOrigin(), end.getOrigin());
            world.convexSweepTest(&sphere, start, end, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    state.counters["hits"] = double(hits);
    // The boxes leave the world while it and their shared shape are still alive, as both are
    // locals destroyed on return.
    RemoveStaticBulletBoxes(world, objects);
}

}  // namespace

BENCHMARK(RawBulletSweeps)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldCollisionQuality0)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldCollisionQuality1)->Unit(benchmark::kMillisecond);
