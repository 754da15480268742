// Two benchmarks with their baselines:
// - The step of a chain of 100 boxes on hinge joints hanging from the world, through
//   PhysicsManager::Simulate, beside the same chain of raw btHingeConstraints stepped with
//   stepSimulation (dt, 0, dt). Target: at most 1.15 times the baseline.
// - CollideParticlesWithWorld of 100,000 falling particles among 1000 static box colliders,
//   beside one btCollisionWorld::convexSweepTest of a sphere per particle on a raw world of the
//   same boxes. Target: at most 0.25 times the baseline.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "bench/modules/physics3d/bullet_static_boxes.h"
#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_query_interface.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

// Compares engine physics with raw Bullet on two loads: stepping a hinged chain, and testing many
// short particle moves against a block of static boxes. Each pair takes its layout from the same
// constants, and the particle pair also shares ColliderCenter and MakeParticles, so both sides see
// the same boxes and the same moves. Every benchmark builds its scene before the timed loop and
// takes it down afterwards, because the library may call a benchmark function several times while
// it looks for an iteration count.
constexpr int ChainLength = 100;
constexpr float Dt = 1.0f / 60.0f;
// Unit boxes at 1.2 leave a gap of 0.2 between neighbours, and each hinge sits in the middle of
// that gap.
constexpr float Link = 1.2f;  // spacing of the chain's boxes along x

constexpr int ParticleCount = 100000;
constexpr int ColliderSide = 10;  // 10 x 10 x 10 boxes
constexpr float ColliderSpacing = 4.0f;
constexpr float ParticleRadius = 0.05f;

void EngineHingeChainStep(benchmark::State& state)
{
    PhysicsManager& manager = StartPhysics3DBench();
    std::vector<Entity*> links;
    Entity* previous = nullptr;
    for (int i = 0; i < ChainLength; ++i) {
        Entity* entity = Entity::CreateWithComponents("Link", {"Transform"});
        entity->GetTransform()->SetPosition(Vector3f{float(i) * Link, 50.0f, 0.0f});
        Entity::AddComponentsByName(entity, {"Rigidbody", "BoxCollider", "HingeJoint"});
        auto* hinge = static_cast<HingeJoint3D*>(entity->QueryComponentByTypeRange(HingeJoint3D::typeRecord));
        hinge->SetAxis(Vector3f{0.0f, 0.0f, 1.0f});
        // Half a link back from the box's centre. For link 3 at x = 3.6 the hinge is at 3.0,
        // midway to link 2 at 2.4.
        hinge->SetAnchor(Vector3f{-0.5f * Link, 0.0f, 0.0f});
        // The first link gets no connected body, the counterpart of the one-body hinge in the raw
        // chain.
        if (previous != nullptr)
            hinge->SetConnectedBody(ObjectRef{
                previous->QueryComponentByTypeRange(RigidBody3D::typeRecord)->GetInstanceId()});
        links.push_back(entity);
        previous = entity;
    }
    // Untimed steps that let the chain start swinging, as many as the raw chain takes.
    for (int i = 0; i < 30; ++i)
        manager.Simulate();
    for (auto _ : state)
        manager.Simulate();
    for (Entity* entity : links)
        DestroyEntityHierarchy(entity);
    // One step with the links already destroyed, so that the first step without them isn't left to
    // a later benchmark.
    manager.Simulate();
}

void RawHingeChainStep(benchmark::State& state)
{
    // The world uses these four objects and doesn't own them. They are declared first so that they
    // are destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    shape.setMargin(0.01f);
    std::vector<btRigidBody*> bodies;
    std::vector<btHingeConstraint*> hinges;
    btVector3 inertia;
    // One shape and one inertia serve all the links, since every box has the same size and a mass
    // of 1.
    shape.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < ChainLength; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(
            1.0f, nullptr, &shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(btVector3(float(i) * Link, 50.0f, 0.0f));
        auto* body = new btRigidBody(info);
        // Keeps the body from falling asleep; Bullet does less work for sleeping bodies, and the
        // step would look cheaper than it is.
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body);
        const btVector3 pivot(-0.5f * Link, 0, 0);
        // The one-body constructor pins link 0 to the world. For the others, bodies.back() is
        // still the previous link, because this body is pushed only after its hinge is made.
        // Pivots of -0.6 here and +0.6 there meet at the same point.
        btHingeConstraint* hinge =
            i == 0 ? new btHingeConstraint(*body, pivot, btVector3(0, 0, 1))
                   : new btHingeConstraint(*body, *bodies.back(), pivot, btVector3(0.5f * Link, 0, 0),
                                           btVector3(0, 0, 1), btVector3(0, 0, 1));
        // The flag turns off collisions between the two linked bodies.
        world.addConstraint(hinge, true);
        bodies.push_back(body);
        hinges.push_back(hinge);
    }
    // With zero substeps Bullet takes a single step of exactly the time passed in, so each call is
    // one solver step with no accumulated remainder.
    for (int i = 0; i < 30; ++i)
        world.stepSimulation(Dt, 0, Dt);
    for (auto _ : state)
        world.stepSimulation(Dt, 0, Dt);
    // Hinges go before bodies because each holds references to the bodies it joins.
    for (btHingeConstraint* hinge : hinges) {
        world.removeConstraint(hinge);
        delete hinge;
    }
    for (btRigidBody* body : bodies) {
        world.removeRigidBody(body);
        delete body;
    }
}

// Index digits become x, y and z: i = 345 gives 5, 4 and 3, so the centre (20, 16, 12). The whole
// block runs from 0 to 36 on each axis.
Vector3f ColliderCenter(int i)
{
    return Vector3f{float(i % ColliderSide) * ColliderSpacing, float((i / ColliderSide) % ColliderSide) * ColliderSpacing,
                    float(i / (ColliderSide * ColliderSide)) * ColliderSpacing};
}

// Particles spread through the colliders' volume, each moving a short step.
std::vector<ParticleQueryBlock> MakeParticles()
{
    // Four particles to a block, so 25,000 blocks. ParticleCount must stay a multiple of 4, or the
    // last particles would index past the end.
    std::vector<ParticleQueryBlock> blocks(ParticleCount / 4);
    // The fixed seed gives both particle benchmarks the same moves.
    uint32_t seed = 777u;
    auto next = [&seed] {
        // Unsigned overflow wraps by definition and is part of the generator. The top 24 bits
        // divided by 2^24 give a float in [0, 1) without rounding.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    const float span = float(ColliderSide) * ColliderSpacing;
    for (int p = 0; p < ParticleCount; ++p) {
        ParticleQueryBlock& block = blocks[size_t(p / 4)];
        const int k = p % 4;
        block.indices[k] = p;
        block.startX[k] = next() * span;
        block.startY[k] = next() * span;
        block.startZ[k] = next() * span;
        // Sideways the move is at most 0.25 on x and on z, and always 0.3 down, so no move is
        // longer than about 0.46.
        block.endX[k] = block.startX[k] + (next() - 0.5f) * 0.5f;
        block.endY[k] = block.startY[k] - 0.3f;
        block.endZ[k] = block.startZ[k] + (next() - 0.5f) * 0.5f;
        block.radius[k] = ParticleRadius;
    }
    return blocks;
}

void EngineCollideParticles(benchmark::State& state)
{
    StartPhysics3DBench();
    std::vector<Entity*> boxes;
    for (int i = 0; i < ColliderSide * ColliderSide * ColliderSide; ++i) {
        Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
        entity->GetTransform()->SetPosition(ColliderCenter(i));
        Entity::AddComponentsByName(entity, {"BoxCollider"});
        boxes.push_back(entity);
    }
    const std::vector<ParticleQueryBlock> blocks = MakeParticles();
    Physics3DQueryInterface* queries = Get3DPhysicsQueryInterface();
    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    for (auto _ : state) {
        // Emptied for each pass, so the counter after the loop holds the records of the last pass
        // alone and not a running sum.
        hits.Resize(0);
        queries->CollideParticlesWithWorld(blocks.data(), uint32_t(blocks.size()), ParticleCount, hits, 0xFFFFFFFFu,
                                           false, 1024, 0, false);
    }
    state.counters["hits"] = double(hits.Size());
    for (Entity* entity : boxes)
        DestroyEntityHierarchy(entity);
}

void RawSweepPerParticle(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    shape.setMargin(0.01f);
    const std::vector<btCollisionObject*> objects = AddStaticBulletBoxes(world, shape, ColliderSide * ColliderSide * ColliderSide, ColliderCenter);
    const std::vector<ParticleQueryBlock> blocks = MakeParticles();
    btSphereShape sphere(ParticleRadius);
    int64_t hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so that the counter reports one pass, like the engine's.
        hits = 0;
        for (const ParticleQueryBlock& block : blocks) {
            for (int k = 0; k < 4; ++k) {
                const btTransform from(btQuaternion::getIdentity(),
                                       btVector3(block.startX[k], block.startY[k], block.startZ[k]));
                const btTransform to(btQuaternion::getIdentity(), btVector3(block.endX[k], block.endY[k], block.endZ[k]));
                // A new callback for each particle, because it carries the closest hit fraction
                // found so far; a reused one would reject later particles' farther hits. Each
                // particle adds at most 1 to the count.
                btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
                world.convexSweepTest(&sphere, from, to, callback);
                hits += callback.hasHit() ? 1 : 0;
            }
        }
    }
    state.counters["hits"] = double(hits);
    // The objects refer to the shape and the world on this stack, so they are removed before
    // either goes out of scope.
    RemoveStaticBulletBoxes(world, objects);
}

}  // namespace

BENCHMARK(RawHingeChainStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineHingeChainStep)->Unit(benchmark::kMicrosecond);
// A fixed iteration count also skips the library's search for one, so the large scene is set up
// once per run.
BENCHMARK(RawSweepPerParticle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EngineCollideParticles)->Unit(benchmark::kMillisecond)->Iterations(5);
