// RaycastClosest against 10,000 static box colliders (filter, conversion and collider look-up
// included), beside btCollisionWorld::rayTest with a ClosestRayResultCallback on a raw Bullet
// world of the same boxes, with the same 1000 rays. Each iteration casts all 1000 rays; the
// lead's figure is the time of 1,000 iterations (1,000,000 rays). Target: at most 1.2 times the
// baseline.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "bench/modules/physics3d/bullet_static_boxes.h"
#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "math/ray.h"
#include "modules/physics3d/physics_query.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// Casts the same set of rays through the engine's query and through Bullet's rayTest, over one
// layout of static boxes. BoxCenter places the boxes and MakeRays makes the rays for both, so the
// hit_share counters can be compared as a check that both sides find the same hits. The engine's
// boxes are built once and stay for the rest of the process, while the raw world is built and
// removed in each call.
constexpr int GridSide = 100;
constexpr int RayCount = 1000;
constexpr float Spacing = 3.0f;
constexpr float Margin = 0.01f;

// Heights cycle through 0, 2, 4, 1, 3 along a row: i = 203 gives 1421 % 5 = 1 and the centre (9,
// 1, 6).
Vector3f BoxCenter(int i)
{
    return Vector3f{float(i % GridSide) * Spacing, float((i * 7) % 5), float(i / GridSide) * Spacing};
}

// Rays from above the grid, slanting down, about half of them hitting a box.
std::vector<Ray> MakeRays()
{
    std::vector<Ray> rays;
    // A fixed seed, so each call returns the same rays.
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < RayCount; ++i) {
        // Braces fix the order of the next() calls from left to right. Constructor parentheses
        // would leave it to the compiler, and the rays could differ between builds.
        const Vector3f origin{next() * GridSide * Spacing, 20.0f, next() * GridSide * Spacing};
        Vector3f direction{next() - 0.5f, -2.0f, next() - 0.5f};
        // Normalized so that the distance of 100 means the same on both sides. At the steepest
        // slant y is still about -0.94, so a ray gets from 20 to below the lowest box within 22
        // units.
        direction = direction / Magnitude(direction);
        rays.push_back(Ray(origin, direction));
    }
    return rays;
}

void EngineRaycastClosest(benchmark::State& state)
{
    PhysicsManager& manager = StartPhysics3DBench();
    // Guards against a second set of 10,000 boxes on top of the first if this function is called
    // again.
    static bool built = false;
    if (!built) {
        for (int i = 0; i < GridSide * GridSide; ++i) {
            Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
            entity->GetTransform()->SetPosition(BoxCenter(i));
            Entity::AddComponentsByName(entity, {"BoxCollider"});
        }
        built = true;
    }
    const std::vector<Ray> rays = MakeRays();
    PhysicsQuery& query = manager.GetQuery();
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            RayHitRecord hit;
            hits += query.RaycastClosest(ray, 100.0f, hit, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * RayCount);
    // Hits add up over all iterations, so the share divides by iterations times rays.
    state.counters["hit_share"] = double(hits) / double(state.iterations() * RayCount);
}

void RawBulletRayTest(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    shape.setMargin(Margin);
    const std::vector<btCollisionObject*> objects = AddStaticBulletBoxes(world, shape, GridSide * GridSide, BoxCenter);
    const std::vector<Ray> rays = MakeRays();
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            // Bullet takes two end points where the engine takes a direction and a length, so the
            // end is the origin plus 100 unit directions.
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 100.0f;
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * RayCount);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * RayCount);
    RemoveStaticBulletBoxes(world, objects);
}

}  // namespace

BENCHMARK(RawBulletRayTest)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(EngineRaycastClosest)->Unit(benchmark::kMillisecond)->Iterations(1000);
