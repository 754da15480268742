// The 2D components against the raw engine, each beside its baseline in this binary.
//
// Fixed step: Physics2DWorld::FixedStep (the engine step, the write-back into 2000 transforms
// over the 64 depth buckets, the effector and break passes and the contact dispatch with no
// receivers) on 2000 boxes that never sleep, piling in a walled box, after 120 settling
// steps. Baseline: World2D::Step of the same bodies and parts in a world of their own, plus a
// loop copying each body's pose to an array. Target: at most 1.1 times.
//
// Ray casts: 1000 line casts of 50 units through 10,000 static unit box colliders two units
// apart (Physics2DQuery::CastSegment, every hit kept and sorted). Baseline: World2D::CastRay over
// the same parts with a visitor that keeps the hits. Target: at most 1.2 times. The engine's
// own cast over the components' world, beside them, tells the query layer's share apart.
//
// Polygon decomposition: a 1000-vertex concave outline decomposed into convex engine polygons
// (ConvexPieces2D::Decompose: tessellation under the odd rule, the merge into pieces of at
// most 8 vertices, validation and the engine polygons). Baseline: the GLU tessellator alone
// triangulating the same contour. Target: at most 1.5 times.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/modules/physics2d/components/physics2d_components_bench_support.h"
#include "core/memory/labelled_new.h"
#include "math/matrix4x4.h"
#include "math/polygons/polygon2d.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/polygon_decomposition2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/object_destruction.h"
#include "platform/tess/polygon_tessellator.h"

namespace {

// ---- The pile -------------------------------------------------------------------------------

constexpr int32_t PileColumns = 50;
constexpr int32_t PileRows = 40;
constexpr int32_t SettleSteps = 120;
constexpr float PileSpacing = 1.1f;
constexpr float WallHalfWidth = 30.0f;

struct Wall {
    float x, y, width, height;
};
constexpr Wall Walls[] = {{0.0f, -0.5f, 2 * WallHalfWidth + 2, 1.0f},
                          {-WallHalfWidth - 0.5f, 50.0f, 1.0f, 100.0f},
                          {WallHalfWidth + 0.5f, 50.0f, 1.0f, 100.0f}};

Vector2f PilePosition(int32_t index)
{
    const int32_t column = index % PileColumns;
    const int32_t row = index / PileColumns;
    return Vector2f((static_cast<float>(column) - 0.5f * (PileColumns - 1)) * PileSpacing, 1.0f + row * PileSpacing);
}

void ComponentsPile(benchmark::State& state, bool engineOnly)
{
    StartPhysics2DBench();
    // A fresh engine world for each run, as a scene change gives one.
    Physics2DWorldHolder::ResetIfEmpty();
    std::vector<Entity*> entities;
    for (const Wall& wall : Walls) {
        Entity* entity = MakeBenchEntity2D(wall.x, wall.y, {"BoxCollider2D"});
        static_cast<BoxCollider2D*>(entity->QueryComponentByTypeRange(BoxCollider2D::typeRecord))
            ->SetSize(Vector2f(wall.width, wall.height));
        entities.push_back(entity);
    }
    for (int32_t index = 0; index < PileColumns * PileRows; ++index) {
        const Vector2f at = PilePosition(index);
        Entity* entity = MakeBenchEntity2D(at.x, at.y, {"RigidBody2D", "BoxCollider2D"});
        static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord))
            ->SetSleepMode(SleepMode2D::NeverSleep);
        entities.push_back(entity);
    }
    Physics2DWorld& world = *Physics2DWorld::Get();
    for (int32_t step = 0; step < SettleSteps; ++step)
        world.FixedStep();
    World2D& engine = *Physics2DWorld::GetEngineWorld();
    for (auto _ : state) {
        if (engineOnly)
            engine.Step(BenchFixedStep2D, 8, 3);
        else
            world.FixedStep();
    }
    state.counters["bodies"] = Physics2DWorld::GetEngineWorld()->bodyCount;
    state.counters["contacts"] = Physics2DWorld::GetEngineWorld()->collisionManager.contactCount;
    for (Entity* entity : entities)
        DestroyObjectChecked(entity, false);
}

void BM_ComponentsFixedStep(benchmark::State& state) { ComponentsPile(state, false); }
void BM_ComponentsEngineStepOnly(benchmark::State& state) { ComponentsPile(state, true); }

void BM_EngineStepWithPoseCopy(benchmark::State& state)
{
    StartPhysics2DBench();
    World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f(0.0f, -9.81f));
    for (const Wall& wall : Walls) {
        PolygonShape2D shape;
        shape.SetBox(0.5f * wall.width, 0.5f * wall.height);
        PartDefinition2D part;
        part.shape = &shape;
        part.friction = 0.4f;
        BodyDefinition2D setup;
        setup.position = Vector2f(wall.x, wall.y);
        world->AddBody(setup)->AttachPart(part, false);
    }
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    PartDefinition2D part;
    part.shape = &box;
    part.density = 1.0f;
    part.friction = 0.4f;
    std::vector<Body2D*> bodies;
    for (int32_t index = 0; index < PileColumns * PileRows; ++index) {
        BodyDefinition2D setup;
        setup.type = BodyKind2D::Dynamic;
        setup.mayRest = false;
        setup.position = PilePosition(index);
        Body2D* body = world->AddBody(setup);
        body->AttachPart(part, true);
        bodies.push_back(body);
    }
    for (int32_t step = 0; step < SettleSteps; ++step)
        world->Step(BenchFixedStep2D, 8, 3);
    StepAndCopyPoses(state, *world, bodies);
    state.counters["bodies"] = world->bodyCount;
    state.counters["contacts"] = world->collisionManager.contactCount;
    DeleteLabelled(world, LabelPhysics2D);
}

// ---- Ray casts ------------------------------------------------------------------------------

constexpr int32_t GridSide = 100;
constexpr float GridSpacing = 2.0f;
constexpr int32_t CastCount = 1000;
constexpr float CastLength = 50.0f;

// The casts: a fixed stream of starts inside the grid and directions.
std::vector<std::pair<Vector2f, Vector2f>> Casts()
{
    std::vector<std::pair<Vector2f, Vector2f>> casts;
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int32_t index = 0; index < CastCount; ++index) {
        const Vector2f start(next() * GridSide * GridSpacing, next() * GridSide * GridSpacing);
        const float angle = next() * 6.2831853f;
        casts.emplace_back(start, start + Vector2f(std::cos(angle), std::sin(angle)) * CastLength);
    }
    return casts;
}

class KeepHits;
void ComponentsCasts(benchmark::State& state, bool engineOnly);

void BM_ComponentsLineCasts(benchmark::State& state) { ComponentsCasts(state, false); }
void BM_ComponentsEngineCastOnly(benchmark::State& state) { ComponentsCasts(state, true); }

class KeepHits : public RayVisitor2D {
public:
    float VisitHit(BodyPart2D& part, const Vector2f& point, const Vector2f& normal, float fraction) override
    {
        hits.push_back({&part, point, normal, fraction});
        return 1.0f;
    }
    struct Hit {
        BodyPart2D* part;
        Vector2f point;
        Vector2f normal;
        float fraction;
    };
    std::vector<Hit> hits;
};

void ComponentsCasts(benchmark::State& state, bool engineOnly)
{
    StartPhysics2DBench();
    Physics2DWorldHolder::ResetIfEmpty();
    std::vector<Entity*> entities;
    // Unit boxes as the collider makes them. Each entity is activated once its collider is on
    // it, as a loaded scene's are, so that each part enters the broad phase once and the tree
    // is the one the baseline's single insertions give. (A collider added to an active entity
    // builds its parts on enable and again on the load that follows; the re-insertion leaves a
    // tree of about 1.5 times the node area, which every cast then pays for.)
    for (int32_t y = 0; y < GridSide; ++y) {
        for (int32_t x = 0; x < GridSide; ++x) {
            Entity* entity = MakeBenchEntity2D(GridSpacing * (x + 0.5f), GridSpacing * (y + 0.5f), {});
            entity->SetActive(false);
            Entity::AddComponentsByName(entity, {"BoxCollider2D"});
            entity->SetActive(true);
            entities.push_back(entity);
        }
    }
    const auto casts = Casts();
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    QueryFilter2D filter;
    const World2D& engine = *Physics2DWorld::GetEngineWorld();
    KeepHits visitor;
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& [start, end] : casts) {
            if (engineOnly) {
                visitor.hits.clear();
                engine.CastRay(visitor, start, end);
                total += visitor.hits.size();
                continue;
            }
            hits.Resize(0);
            total += Physics2DQuery::CastSegment(start, end, filter, false, hits);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = static_cast<double>(total);
    for (Entity* entity : entities)
        DestroyObjectChecked(entity, false);
}

void BM_EngineCastRayKeepingHits(benchmark::State& state)
{
    StartPhysics2DBench();
    World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f(0.0f, -9.81f));
    Body2D* ground = world->AddBody(BodyDefinition2D{});
    for (int32_t y = 0; y < GridSide; ++y) {
        for (int32_t x = 0; x < GridSide; ++x) {
            PolygonShape2D box;
            box.SetBox(0.5f, 0.5f, Vector2f(GridSpacing * (x + 0.5f), GridSpacing * (y + 0.5f)), 0.0f);
            box.radius = Physics2DSettings::Get()->GetPolygonSkinRadius();
            PartDefinition2D part;
            part.shape = &box;
            ground->AttachPart(part, false);
        }
    }
    const auto casts = Casts();
    KeepHits visitor;
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& [start, end] : casts) {
            visitor.hits.clear();
            world->CastRay(visitor, start, end);
            total += visitor.hits.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = static_cast<double>(total);
    DeleteLabelled(world, LabelPhysics2D);
}

// ---- Polygon decomposition --------------------------------------------------------------------

constexpr int32_t OutlineVertices = 1000;

// A star-like outline: the radius alternates between 1 and 0.6, so it is concave throughout.
std::vector<Vector2f> Outline()
{
    std::vector<Vector2f> points;
    for (int32_t i = 0; i < OutlineVertices; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / OutlineVertices;
        const float radius = (i % 2 == 0 ? 1.0f : 0.6f) * 10.0f;
        points.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return points;
}

void BM_PolygonDecomposition(benchmark::State& state)
{
    StartPhysics2DBench();
    const std::vector<Vector2f> outline = Outline();
    Polygon2D paths;
    paths.SetSinglePath(outline.data(), static_cast<uint32_t>(outline.size()));
    Matrix4x4f identity;
    identity.SetIdentity();
    uint32_t pieces = 0;
    for (auto _ : state) {
        ConvexPieces2D decomposition;
        decomposition.Decompose(paths, Vector2f(), identity, 0.01f);
        pieces = decomposition.Count();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = pieces;
}

void BM_TessellatorAlone(benchmark::State& state)
{
    StartPhysics2DBench();
    const std::vector<Vector2f> outline = Outline();
    int32_t triangles = 0;
    for (auto _ : state) {
        PolygonTessellator* tessellator = PolygonTessellator::Create();
        tessellator->AddContour(outline.data(), static_cast<int32_t>(sizeof(Vector2f)), OutlineVertices);
        tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, 3);
        triangles = tessellator->ElementCount();
        benchmark::DoNotOptimize(triangles);
        PolygonTessellator::Destroy(tessellator);
    }
    state.counters["triangles"] = triangles;
}

BENCHMARK(BM_ComponentsFixedStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentsEngineStepOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStepWithPoseCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentsLineCasts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentsEngineCastOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCastRayKeepingHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonDecomposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellatorAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
