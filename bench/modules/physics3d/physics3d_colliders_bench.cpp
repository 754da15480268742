// Loading 1000 box colliders under one body, beside 1000 btCompoundShape::addChildShape calls
// and one inertia computation. Target: at most 1.5 times the baseline. The mass distribution
// runs per attach, which makes the engine's side quadratic in the collider count.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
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

void EngineCollidersUnderOneBody(benchmark::State& state)
{
    StartPhysics3DBench();
    for (auto _ : state) {
        Entity* root = Entity::CreateWithComponents("Body", {"Transform", "Rigidbody"});
        for (int i = 0; i < ColliderCount; ++i) {
            Entity* child = Entity::CreateWithComponents("Part", {"Transform"});
            child->GetTransform()->SetPosition(Vector3f{float(i % 10), float(i / 100), float((i / 10) % 10)});
            Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
            Entity::AddComponentsByName(child, {"BoxCollider"});
        }
        state.PauseTiming();
        DestroyEntityHierarchy(root);
        state.ResumeTiming();
    }
}
BENCHMARK(EngineCollidersUnderOneBody)->Unit(benchmark::kMillisecond);

}  // namespace
