// The animation controllers' batched frame update: UpdateBatch (the evaluate stage, then the
// write stage) over 2,000 generic controllers of 3 layers, each with 40 bound transform
// positions below it, on 4 workers, beside the same batch with no job queue, so that the main
// thread runs every job alone. Target: a speed-up of at least 0.7 x the worker count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bench/main_job_queue.h"
#include "bench/modules/animation/controller_bench_startup.h"
#include "core/hash/crc32.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// These are separate from the scene of the other benchmarks; the size check in
// BM_ControllerUpdateBatch depends on ControllerCount.
constexpr int ControllerCount = 2000;
constexpr uint32_t LayerCount = 3;
constexpr uint32_t TransformCount = 40;
constexpr int BenchWorkers = 4;

// Constructs a value-initialised T in allocator memory at 16-byte alignment. No destructor is
// called for it, and it lives as long as the allocator's memory.
template <class T>
T* New(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), 16)) T();
}

// Gives both the child's name and the text hashed for its binding, so the two agree by
// construction.
std::string PathOf(uint32_t transform) { return "t" + std::to_string(transform); }

// Three layers over one state machine of one state.
ControllerDefinition* ThreeLayerDefinition(BlobAllocator& allocator)
{
    auto* machine = New<StateMachineDefinition>(allocator);
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 1));
    states[0].Set(StateDefinition::New(allocator));
    StateMachineDefinition* machines[1] = {machine};
    LayerDefinition* layers[LayerCount];
    // The loop variable is a reference to the array's pointer, so the assignment fills the array.
    // Each layer is created with state machine index 0 and so shares the single machine.
    for (LayerDefinition*& layer : layers)
        layer = LayerDefinition::Create(0, 0, allocator);
    // The layout is left empty, so the controller's default value set holds no values.
    auto* layout = New<ValueSetLayout>(allocator);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    return ControllerDefinition::Assemble(LayerCount, layers, 1, machines, layout, defaults, allocator);
}

// A position binding on each of t0 .. t39.
ClipSet* FortyPositions(BlobAllocator& allocator)
{
    auto* set = New<ClipSet>(allocator);
    set->transformCount = TransformCount;
    set->varyingTransformCount = TransformCount;
    set->transformBindings = static_cast<ClipSetTransformBinding*>(
        allocator.Allocate(sizeof(ClipSetTransformBinding) * TransformCount, 4));
    for (uint32_t t = 0; t < TransformCount; ++t)
        set->transformBindings[t] = ClipSetTransformBinding{Crc32OfCString(PathOf(t).c_str()), TransformAttribute::Position};
    // No clips, hence a first count of zero: the layers have nothing to play, and the benchmark
    // weighs the batch itself more than sampling.
    set->runtime = ClipSetRuntime::Create(0, 0, 0, allocator);
    // Every binding is a position, so the sequential layout fits as it is and binding t uses value
    // t.
    set->runtime->layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Position, TransformCount);
    return set;
}

struct Scene {
    BlobArena allocator{1u << 20};
    DynamicArray<StageEntry> entries{Label68};

    Scene()
    {
        // Has to come before the objects and entities below, whose classes it registers.
        StartControllerBenchEngine();

        auto* asset = static_cast<BenchControllerAsset*>(
            ProduceObject(&BenchControllerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The one asset is completed before any controller receives it, and all 2,000 controllers
        // share it with its definition and binding set.
        asset->definition = ThreeLayerDefinition(allocator);
        asset->set = FortyPositions(allocator);
        for (int c = 0; c < ControllerCount; ++c) {
            Entity* root = Entity::CreateWithComponents("root", {"Transform", "AnimationController"});
            for (uint32_t t = 0; t < TransformCount; ++t) {
                Entity* child = Entity::CreateWithComponents(PathOf(t).c_str(), {"Transform"});
                Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
            }
            auto* controller = static_cast<AnimationController*>(
                root->QueryComponentByTypeRange(AnimationController::typeRecord));
            controller->SetController(asset);
            // A controller that fails to bind, or has no graph, is left out without an error here.
            // The benchmark notices it by the number of entries.
            if (controller->EnsureBound() && controller->GetGraph() != nullptr)
                entries.PushBack(StageEntry{controller->GetGraph(), controller, 0, nullptr, 0});
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// workers 0 is the baseline: no queue, every job on the main thread.
void BM_ControllerUpdateBatch(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Done before the timed loop, so setting up the queue isn't measured. The argument is 0 or 4.
    UseMainJobQueueWorkers(int(state.range(0)), "controller bench");
    // The item count below assumes the full 2,000 controllers; a shorter batch would report a
    // speed it did not reach.
    if (scene.entries.Size() != ControllerCount) {
        state.SkipWithError("the controllers did not bind");
        return;
    }
    for (auto _ : state) {
        // Part of the timed work, and run one by one on the main thread whatever the worker count.
        // This share does not get faster with more workers, so it holds down the measured
        // speed-up.
        for (uint32_t i = 0; i < scene.entries.Size(); ++i)
            scene.entries[i].graph->Advance(1.0f / 60.0f);
        AnimationController::UpdateBatch(scene.entries, true, true, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ControllerCount);
}
// Registers two runs, without a queue and with 4 workers. At 0.7 x 4 the target asks the second to
// be at least 2.8 times as fast.
BENCHMARK(BM_ControllerUpdateBatch)->Arg(0)->Arg(BenchWorkers)->ArgName("workers")->Unit(benchmark::kMillisecond);

}  // namespace
