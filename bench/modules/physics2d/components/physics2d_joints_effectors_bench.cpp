// The 2D joint components and the effector step, each beside its baseline in this binary.
//
// Hinge chain: Physics2DWorld::FixedStep on a chain of 500 boxes hanging from the ground, each
// held to the one before by a hinge component with a finite (never reached) break force, so
// that every joint is in the break pass, and never sleeping. Baseline: World2D::Step of the
// same bodies and engine pivot joints in a world of their own, plus a loop copying each body's
// pose to an array. Target: at most 1.1 times.
//
// Effector step: DirectionalEffector2D::ApplyStep of one effector touching 1000 bodies with
// three parts each (3000 records, sorted by body and part, one push per body). Baseline:
// std::sort of 3000 16-byte keys of the same order plus one pass over them. Target: at most
// 1.3 times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/modules/physics2d/components/physics2d_components_bench_support.h"
#include "core/memory/labelled_new.h"
#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/object_destruction.h"

namespace {

// Each component benchmark builds a scene, steps it before timing, times the loop over state
// alone, then publishes a counter showing how much work there was and removes its entities. Both
// use the process-wide Physics2DWorld and Physics2DSettings, so whatever they add or change has to
// be undone before they return. This matters within one benchmark too, since Google Benchmark may
// call a function several times while choosing an iteration count. The engine baseline steps a
// World2D of its own, and the key baseline works on plain arrays without any world.
constexpr int32_t ChainLength = 500;
constexpr float ChainSpacing = 1.0f;
// At 1/60 s a step this is one second of swinging before timing starts.
constexpr int32_t ChainSettleSteps = 60;
constexpr float UnreachedBreakForce = 1.0e9f;

// The + 1 keeps the first box off the origin: box 0 is at (1, 0) and box 499 at (500, 0), so the
// chain starts as a horizontal line.
Vector2f ChainPosition(int32_t index) { return Vector2f(ChainSpacing * static_cast<float>(index + 1), 0.0f); }

void BM_ComponentsHingeChain(benchmark::State& state)
{
    StartPhysics2DBench();
    Physics2DWorldHolder::ResetIfEmpty();
    std::vector<Entity*> entities;
    RigidBody2D* previous = nullptr;
    for (int32_t index = 0; index < ChainLength; ++index) {
        const Vector2f at = ChainPosition(index);
        Entity* entity = MakeBenchEntity2D(at.x, at.y, {"RigidBody2D", "BoxCollider2D", "HingeJointComponent2D"});
        auto* body = static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord));
        // A sleeping chain would make the timed steps cheaper; mayRest = false is the counterpart
        // in the baseline.
        body->SetSleepMode(SleepMode2D::NeverSleep);
        auto* hinge = static_cast<HingeJointComponent2D*>(entity->QueryComponentByTypeRange(HingeJointComponent2D::typeRecord));
        // The anchor is in the box's own space, half a spacing to the left. For box 1 at x = 2
        // that is x = 1.5, midway to box 0 at x = 1.
        hinge->SetAnchor(Vector2f(-0.5f * ChainSpacing, 0.0f));
        // Box 0 has no predecessor, so its hinge is left without a connected body; the baseline
        // joins its first box to the ground body instead.
        if (previous != nullptr)
            hinge->SetConnectedBody(ObjectRef{previous->GetInstanceId()});
        hinge->SetBreakForce(UnreachedBreakForce);
        previous = body;
        entities.push_back(entity);
    }
    Physics2DWorld& world = *Physics2DWorld::Get();
    for (int32_t step = 0; step < ChainSettleSteps; ++step)
        world.FixedStep();
    for (auto _ : state)
        world.FixedStep();
    // Read before the teardown removes the joints. It should equal the baseline's counter, 500; a
    // lower figure means the two sides did not step the same chain.
    state.counters["joints"] = Physics2DWorld::GetEngineWorld()->jointCount;
    // Last box first, so that no hinge outlives the body it is connected to.
    for (auto it = entities.rbegin(); it != entities.rend(); ++it)
        DestroyObjectChecked(*it, false);
}

// Mirrors the component chain in positions, anchors, joint count and settle steps. A change to one
// chain has to be made in the other, or the ratio compares different work.
void BM_EngineHingeChainWithPoseCopy(benchmark::State& state)
{
    StartPhysics2DBench();
    World2D* world = NewLabelled<World2D>(LabelPhysics2D, Vector2f(0.0f, -9.81f));
    BodyDefinition2D groundSetup;
    Body2D* ground = world->AddBody(groundSetup);
    PolygonShape2D box;
    box.SetBox(0.5f, 0.5f);
    PartDefinition2D part;
    part.shape = &box;
    part.density = 1.0f;
    part.friction = 0.4f;
    std::vector<Body2D*> bodies;
    // Starting from the ground gives box 0 a joint as well, so 500 boxes make 500 joints.
    Body2D* previous = ground;
    for (int32_t index = 0; index < ChainLength; ++index) {
        BodyDefinition2D setup;
        setup.type = BodyKind2D::Dynamic;
        setup.mayRest = false;
        setup.position = ChainPosition(index);
        Body2D* body = world->AddBody(setup);
        body->AttachPart(part, true);
        PivotSpec2D pivot;
        pivot.bodyA = body;
        pivot.bodyB = previous;
        pivot.anchorA = Vector2f(-0.5f * ChainSpacing, 0.0f);
        // Takes the anchor to world space and back into the previous body's space, so both anchors
        // name one point and the joint starts without error. For box 1, (-0.5, 0) becomes world
        // (1.5, 0), then (0.5, 0) on box 0.
        pivot.anchorB = previous->transform.ApplyInverse(body->transform.Apply(pivot.anchorA));
        pivot.restAngle = 0.0f;
        world->AddJoint(pivot);
        bodies.push_back(body);
        previous = body;
    }
    for (int32_t step = 0; step < ChainSettleSteps; ++step)
        world->Step(BenchFixedStep2D, 8, 3);
    StepAndCopyPoses(state, *world, bodies);
    state.counters["joints"] = world->jointCount;
    DeleteLabelled(world, LabelPhysics2D);
}

// ---- The effector step --------------------------------------------------------------------------

constexpr int32_t TouchingBodies = 1000;
constexpr int32_t PartsPerBody = 3;

void BM_DirectionalEffectorStep(benchmark::State& state)
{
    StartPhysics2DBench();
    Physics2DWorldHolder::ResetIfEmpty();
    // Without gravity the grid does not fall out of the area during the steps before timing.
    Physics2DSettings::Get()->SetGravity(Vector2f());
    std::vector<Entity*> entities;
    Entity* area = MakeBenchEntity2D(0.0f, 0.0f, {"BoxCollider2D", "DirectionalEffector2D"});
    auto* areaBox = static_cast<BoxCollider2D*>(area->QueryComponentByTypeRange(BoxCollider2D::typeRecord));
    areaBox->SetSize(Vector2f(200.0f, 200.0f));
    areaBox->SetUsedByEffector(true);
    areaBox->SetIsTrigger(true);
    auto* effector = static_cast<DirectionalEffector2D*>(area->QueryComponentByTypeRange(DirectionalEffector2D::typeRecord));
    effector->SetForceMagnitude(1.0f);
    entities.push_back(area);
    for (int32_t index = 0; index < TouchingBodies; ++index) {
        // 60 bodies to a row, 3 apart: x runs from -90 to 87, and body 999 lands at (27, -42). The
        // whole grid lies inside the 200 by 200 area, which reaches from -100 to 100 on both axes.
        const float x = -90.0f + 3.0f * static_cast<float>(index % 60);
        const float y = -90.0f + 3.0f * static_cast<float>(index / 60);
        Entity* entity = MakeBenchEntity2D(x, y, {"RigidBody2D", "BoxCollider2D", "CircleCollider2D", "CapsuleCollider2D"});
        static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord))
            ->SetSleepMode(SleepMode2D::NeverSleep);
        entities.push_back(entity);
    }
    // The effector's records come from touches found by stepping the world, so these steps have to
    // precede the timed loop. The loop itself never steps the world, which keeps the set of
    // touching bodies the same for each iteration.
    Physics2DWorld::Get()->FixedStep();
    Physics2DWorld::Get()->FixedStep();
    for (auto _ : state)
        effector->ApplyStep(BenchFixedStep2D);
    state.counters["records"] = effector->ContactRecordCount();
    for (Entity* entity : entities)
        DestroyObjectChecked(entity, false);
    // The settings outlive this benchmark, and a later one in the same process would otherwise run
    // without gravity.
    Physics2DSettings::Get()->SetGravity(Vector2f(0.0f, DefaultGravityY2D));
}

// Two addresses, 16 bytes where pointers take 8. They are only compared, never followed.
struct Key16 {
    const void* body;
    const void* part;
};

void BM_SortedKeysAndOnePass(benchmark::State& state)
{
    std::vector<Key16> keys;
    // These arrays exist only to supply distinct addresses. They get their full size here because
    // growing them later would invalidate the pointers held in the keys.
    std::vector<uint8_t> bodies(TouchingBodies);
    std::vector<uint8_t> parts(TouchingBodies * PartsPerBody);
    for (int32_t body = 0; body < TouchingBodies; ++body)
        for (int32_t part = 0; part < PartsPerBody; ++part)
            keys.push_back({&bodies[body], &parts[body * PartsPerBody + part]});
    // The keys were built in ascending address order, so the first sort starts from descending
    // input. Sorting is in place, so later iterations start from sorted keys.
    std::reverse(keys.begin(), keys.end());
    const auto less = [](const Key16& a, const Key16& b) {
        if (a.body != b.body)
            return std::less<const void*>()(a.body, b.body);
        return std::less<const void*>()(a.part, b.part);
    };
    for (auto _ : state) {
        std::sort(keys.begin(), keys.end(), less);
        uintptr_t runs = 0;
        // Counts the places where the body changes, 1000 for these keys. The test for index 0
        // comes first so that keys[index - 1] is not read before the start.
        for (size_t index = 0; index < keys.size(); ++index)
            runs += index == 0 || keys[index].body != keys[index - 1].body ? 1u : 0u;
        benchmark::DoNotOptimize(runs);
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}

}  // namespace

BENCHMARK(BM_ComponentsHingeChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineHingeChainWithPoseCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectionalEffectorStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedKeysAndOnePass)->Unit(benchmark::kMicrosecond);
