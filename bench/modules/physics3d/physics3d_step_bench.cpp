// The step of 1000 awake boxes piling in a walled box, through PhysicsManager::Simulate (the
// SDK step, the write-back by depth bucket to 1000 transforms and the empty dispatch), beside
// the same bodies, shapes, solver settings and broad phase in a raw btDiscreteDynamicsWorld
// stepped with stepSimulation (dt, 0, dt) plus a loop copying every pose to an array. Both
// settle for 120 steps first, with sleeping off. Target: at most 1.15 times the baseline, and no
// allocation in a steady-state step.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

constexpr int BoxCount = 1000;
constexpr int SettlingSteps = 120;
constexpr float Dt = 1.0f / 60.0f;
constexpr float Half = 6.0f;  // the walled box's inner half width
// The engine's default material and contact offset, as raw Bullet takes them: Bullet multiplies
// the two bodies' values where the engine's material averages equal ones to friction 1 and
// restitution 0.01.
constexpr float Friction = 1.0f;
constexpr float Restitution = 0.1f;
constexpr float Margin = 0.01f;

// Where box i starts: a 10 x 10 grid, ten layers high.
btVector3 StartOf(int i)
{
    return btVector3(float(i % 10) - 4.5f, 1.0f + float(i / 100) * 1.1f, float((i / 10) % 10) - 4.5f);
}

struct Wall {
    btVector3 center;
    btVector3 halfExtents;
};
const Wall Walls[] = {
    {{0, -0.5f, 0}, {Half + 1, 0.5f, Half + 1}},
    {{Half + 0.5f, 5, 0}, {0.5f, 5, Half + 1}},
    {{-Half - 0.5f, 5, 0}, {0.5f, 5, Half + 1}},
    {{0, 5, Half + 0.5f}, {Half + 1, 5, 0.5f}},
    {{0, 5, -Half - 0.5f}, {Half + 1, 5, 0.5f}},
};

// Bullet's allocations per step, through the hooks the engine sets.
void CountAllocations(benchmark::State& state, uint64_t before)
{
    state.counters["bullet_allocations_per_step"] = benchmark::Counter(
        static_cast<double>(PhysicsSdk::GetAllocationCount() - before) / static_cast<double>(state.iterations()));
}

void RawBulletStep(benchmark::State& state)
{
    // Started first so that Bullet allocates through the same hooks (and allocator) as the
    // engine's step does.
    StartPhysics3DBench();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    std::vector<btCollisionShape*> shapes;
    std::vector<btRigidBody*> bodies;
    for (const Wall& wall : Walls) {
        auto* compound = new btCompoundShape(false, 0);
        auto* box = new btBoxShape(wall.halfExtents);
        box->setMargin(Margin);
        compound->addChildShape(btTransform::getIdentity(), box);
        shapes.push_back(box);
        shapes.push_back(compound);
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, compound);
        info.m_startWorldTransform.setOrigin(wall.center);
        info.m_friction = Friction;
        info.m_restitution = Restitution;
        bodies.push_back(new btRigidBody(info));
        world.addRigidBody(bodies.back());
    }
    for (int i = 0; i < BoxCount; ++i) {
        auto* compound = new btCompoundShape(false, 0);
        auto* box = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
        box->setMargin(Margin);
        compound->addChildShape(btTransform::getIdentity(), box);
        shapes.push_back(box);
        shapes.push_back(compound);
        btVector3 inertia;
        box->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compound, inertia);
        info.m_startWorldTransform.setOrigin(StartOf(i));
        info.m_friction = Friction;
        info.m_restitution = Restitution;
        auto* body = new btRigidBody(info);
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setDamping(0.0f, 0.05f);
        bodies.push_back(body);
        world.addRigidBody(body);
    }
    std::vector<btTransform> poses(bodies.size());
    auto step = [&] {
        world.stepSimulation(Dt, 0, Dt);
        for (size_t i = 0; i < bodies.size(); ++i)
            poses[i] = bodies[i]->getWorldTransform();
    };
    for (int i = 0; i < SettlingSteps; ++i)
        step();
    const uint64_t allocationsBefore = PhysicsSdk::GetAllocationCount();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(poses.data());
    }
    CountAllocations(state, allocationsBefore);
    for (btRigidBody* body : bodies) {
        world.removeRigidBody(body);
        delete body;
    }
    for (btCollisionShape* shape : shapes)
        delete shape;
}
BENCHMARK(RawBulletStep)->Unit(benchmark::kMillisecond);

void EngineStep(benchmark::State& state)
{
    PhysicsManager& manager = StartPhysics3DBench();
    std::vector<Entity*> entities;
    for (const Wall& wall : Walls) {
        Entity* entity = Entity::CreateWithComponents("Wall", {"Transform"});
        entity->GetTransform()->SetPosition(Vector3f{wall.center.x(), wall.center.y(), wall.center.z()});
        Entity::AddComponentsByName(entity, {"BoxCollider"});
        static_cast<BoxShapeCollider*>(entity->QueryComponentByTypeRange(BoxShapeCollider::typeRecord))
            ->SetSize(Vector3f{wall.halfExtents.x() * 2, wall.halfExtents.y() * 2, wall.halfExtents.z() * 2});
        entities.push_back(entity);
    }
    for (int i = 0; i < BoxCount; ++i) {
        Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
        const btVector3 start = StartOf(i);
        entity->GetTransform()->SetPosition(Vector3f{start.x(), start.y(), start.z()});
        Entity::AddComponentsByName(entity, {"Rigidbody", "BoxCollider"});
        auto* body = static_cast<RigidBody3D*>(entity->QueryComponentByTypeRange(RigidBody3D::typeRecord));
        // Sleeping off: a threshold no body falls under.
        body->SetSleepThreshold(0.0f);
        entities.push_back(entity);
    }
    for (int i = 0; i < SettlingSteps; ++i)
        manager.Simulate();
    const uint64_t allocationsBefore = PhysicsSdk::GetAllocationCount();
    for (auto _ : state)
        manager.Simulate();
    // Bullet's own allocations in the steady state (the engine's side is not counted).
    CountAllocations(state, allocationsBefore);
    for (Entity* entity : entities)
        DestroyEntityHierarchy(entity);
}
BENCHMARK(EngineStep)->Unit(benchmark::kMillisecond);

}  // namespace
