// Loading 1000 box colliders under one body, beside 1000 btCompoundShape::addChildShape calls
// and one inertia computation. Target: at most 1.5 times the baseline. Colliders only request
// the body's mass distribution, which then runs once; shape changes reach Bullet's pairs and
// bounds once, before the next step.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

constexpr int ColliderCount = 1000;

void RawCompoundChildren(benchmark::State& state)
{
    for (auto _ : state) {
        btCompoundShape compound(false, 0);
        std::vector<btBoxShape*> boxes;
        for (int i = 0; i < ColliderCount; ++i) {
            boxes.push_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
            btTransform where = btTransform::getIdentity();
            where.setOrigin(btVector3(float(i % 10), float(i / 100), float((i / 10) % 10)));
            compound.addChildShape(where, boxes.back());
        }
        std::vector<btScalar> masses(ColliderCount, 1.0f);
        btTransform principal;
        btVector3 inertia;
        compound.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
        benchmark::DoNotOptimize(inertia);
        for (btBoxShape* box : boxes)
            delete box;
    }
}
BENCHMARK(RawCompoundChildren)->Unit(benchmark::kMillisecond);

// The entities and their hierarchy exist first (the baseline has no counterpart to them); what
// is timed is the colliders' creation and the body's one mass computation.
void EngineCollidersUnderOneBody(benchmark::State& state)
{
    StartPhysics3DBench();
    std::vector<Entity*> children(ColliderCount);
    for (auto _ : state) {
        state.PauseTiming();
        Entity* root = Entity::CreateWithComponents("Body", {"Transform", "Rigidbody"});
        for (int i = 0; i < ColliderCount; ++i) {
            children[i] = Entity::CreateWithComponents("Child", {"Transform"});
            children[i]->GetTransform()->SetPosition(Vector3f{float(i % 10), float(i / 100), float((i / 10) % 10)});
            Transform::SetParent(children[i]->GetTransform(), root->GetTransform(), 0);
        }
        auto* body = static_cast<RigidBody3D*>(root->QueryComponentByTypeRange(RigidBody3D::typeRecord));
        state.ResumeTiming();
        for (Entity* child : children)
            Entity::AddComponentsByName(child, {"BoxCollider"});
        body->FlushMassUpdate();
        state.PauseTiming();
        DestroyEntityHierarchy(root);
        state.ResumeTiming();
    }
}
BENCHMARK(EngineCollidersUnderOneBody)->Unit(benchmark::kMillisecond);

}  // namespace
