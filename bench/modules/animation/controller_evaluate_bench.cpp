// One animation controller's evaluate job: three layers, each playing one clip of 40 streamed
// position curves bound to the transforms below the controller, blended by the controller's
// graph, beside a plain loop that samples the same three clips with ClipData::Sample, fills a
// value set from each and adds the three by weight into one. Target: at most 1.5x the loop.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bench/modules/animation/controller_bench_startup.h"
#include "bench/modules/animation/streamed_clip.h"
#include "core/hash/crc32.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

constexpr uint32_t ClipCount = 3;
constexpr uint32_t TransformCount = 40;
// One curve for each axis of each position: 3 x 40 = 120 per clip.
constexpr uint32_t CurveCount = 3 * TransformCount;
constexpr uint32_t KeyFrames = 30;
constexpr float Length = 1.0f;
constexpr float Step = 1.0f / 60.0f;
// Layer 0 always weighs 1; the two above it cover half of what lies below them.
const float LayerWeights[ClipCount] = {1.0f, 0.5f, 0.5f};

// Constructs a value-initialised T in allocator memory; no destructor is called for it.
template <class T>
T* New(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), 16)) T();
}

// Gives both the child's name and the text hashed for its binding, so a change here keeps the two
// in step.
std::string PathOf(uint32_t transform) { return "t" + std::to_string(transform); }

// Position t of every clip from its curves 3t .. 3t + 2.
int16_t* PositionCurveMap(BlobAllocator& allocator)
{
    // An entry holds the first of three neighbouring curves. Transform 39 starts at curve 117 and
    // ends at 119, the last of the 120, and all indices fit in 16 bits.
    auto* map = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * TransformCount, 4));
    for (uint32_t t = 0; t < TransformCount; ++t)
        map[t] = int16_t(3 * t);
    return map;
}

// Layer i runs state machine i, whose one state plays clip i.
ControllerDefinition* ThreeClipDefinition(BlobAllocator& allocator)
{
    StateMachineDefinition* machines[ClipCount];
    LayerDefinition* layers[ClipCount];
    for (uint32_t i = 0; i < ClipCount; ++i) {
        // The number i is a clip index. It has to mean the same clip in the asset's clip list and
        // in the binding set's runtime, which Scene fills in the same order.
        BlendTreeDefinition* tree = BlendTree::CreateSingleClip(i, allocator);
        StateDefinitionParts parts;
        parts.blendTrees = &tree;
        parts.motionSetCount = 1;
        // The ids are 1, 2 and 3, so the three states differ from one another and none has id 0.
        parts.nameId = parts.pathId = parts.fullPathId = i + 1;
        StateDefinition* playing = StateDefinition::Create(parts, allocator);
        machines[i] = StateMachineDefinition::Create(&playing, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        layers[i] = LayerDefinition::Create(i, 0, allocator);
        // The baseline adds its clips with the same LayerWeights table, so changing a weight there
        // changes both sides.
        layers[i]->defaultWeight = LayerWeights[i];
    }
    // An empty layout: the controller has no values of its own to default.
    auto* layout = New<ValueSetLayout>(allocator);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    return ControllerDefinition::Assemble(ClipCount, layers, ClipCount, machines, layout, defaults, allocator);
}

// A position binding on each of t0 .. t39, and the three clips' curve maps.
ClipSet* FortyPositions(BlobAllocator& allocator, const std::vector<AnimationClip*>& clips)
{
    auto* set = New<ClipSet>(allocator);
    set->transformCount = TransformCount;
    set->varyingTransformCount = TransformCount;
    set->transformBindings = static_cast<ClipSetTransformBinding*>(
        allocator.Allocate(sizeof(ClipSetTransformBinding) * TransformCount, 4));
    for (uint32_t t = 0; t < TransformCount; ++t)
        set->transformBindings[t] = ClipSetTransformBinding{Crc32OfCString(PathOf(t).c_str()), TransformAttribute::Position};
    // Makes room for three clips, which the loop below fills in by index.
    set->runtime = ClipSetRuntime::Create(ClipCount, 0, 0, allocator);
    set->runtime->layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Position, TransformCount);
    for (uint32_t i = 0; i < ClipCount; ++i) {
        set->runtime->clips[i].clip = clips[i];
        // Each clip offers all 120 curves, and its map has the same content as the other two.
        set->runtime->clips[i].curveLimit = CurveCount;
        set->runtime->clips[i].positionCurve = PositionCurveMap(allocator);
    }
    return set;
}

// Walks the graph depth first through the inputs and appends each clip node that holds a clip. A
// clip node without one is passed over, though its inputs are still visited; an unconnected input
// is null and ends that branch. A node reached by two ways would be listed twice.
void CollectPlayingClipNodes(PlaybackNode* node, std::vector<ClipNode*>& out)
{
    if (node == nullptr)
        return;
    if (auto* clip = dynamic_cast<ClipNode*>(node); clip != nullptr && clip->GetClip() != nullptr)
        out.push_back(clip);
    for (int32_t slot = 0; slot < node->GetInputCount(); ++slot)
        CollectPlayingClipNodes(node->GetInput(slot), out);
}

// Built once, with a controller that has already run two frames. An empty playing list is how a
// failed set-up shows itself to the benchmark.
struct Scene {
    BlobArena allocator{1u << 20};
    std::vector<AnimationClip*> clips;
    AnimationController* controller = nullptr;
    std::vector<ClipNode*> playing;

    Scene()
    {
        StartControllerBenchEngine();

        auto* asset = static_cast<BenchControllerAsset*>(
            ProduceObject(&BenchControllerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        for (uint32_t i = 0; i < ClipCount; ++i) {
            auto* clip = static_cast<AnimationClip*>(
                ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            // The clip's runtime data lies in the scene's arena, so the arena has to outlive the
            // clip's use. The baseline builds its clips from the same arguments and thus samples
            // the same curves.
            clip->runtime = BuildStreamedClip(allocator, i, CurveCount, KeyFrames, Length);
            clip->runtimeSize = sizeof(ClipRuntimeDefinition);
            clips.push_back(clip);
            asset->clips.PushBack(ObjectRef{clip->GetInstanceId()});
        }
        asset->definition = ThreeClipDefinition(allocator);
        // Comes after the loop above because it reads clips[0] to clips[2].
        asset->set = FortyPositions(allocator, clips);

        Entity* root = Entity::CreateWithComponents("root", {"Transform", "AnimationController"});
        for (uint32_t t = 0; t < TransformCount; ++t) {
            Entity* child = Entity::CreateWithComponents(PathOf(t).c_str(), {"Transform"});
            Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
        }
        controller =
            static_cast<AnimationController*>(root->QueryComponentByTypeRange(AnimationController::typeRecord));
        // The asset has its clips, definition and set by now, as the controller reads them through
        // it when it binds.
        controller->SetController(asset);
        // Returning here leaves playing empty, and the benchmark then skips with an error instead
        // of timing an unbound controller.
        if (!controller->EnsureBound() || controller->GetGraph() == nullptr)
            return;
        // Two frames through the batch: the state machines put their clips on clip nodes, which
        // bind to the controller's clip table.
        DynamicArray<StageEntry> entries{Label68};
        entries.PushBack(StageEntry{controller->GetGraph(), controller, 0, nullptr, 0});
        for (int frame = 0; frame < 2; ++frame) {
            controller->GetGraph()->Advance(Step);
            AnimationController::UpdateBatch(entries, true, true, false);
        }
        // Collected after the two frames, since before them the clip nodes need not hold their
        // clips yet.
        CollectPlayingClipNodes(controller->GetGraphNode(), playing);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_ControllerEvaluateJob(benchmark::State& state)
{
    Scene& scene = GetScene();
    // One playing node per layer is expected. Any other number would make the comparison with
    // three sampled clips meaningless.
    if (scene.playing.size() != ClipCount) {
        state.SkipWithError("the controller does not play its three clips");
        return;
    }
    double time = 0.0;
    for (auto _ : state) {
        // Time grows by 1/60 s per iteration and is set on the nodes as an absolute value, which
        // replaces whatever the set-up frames left. Iteration 1 samples at 1/60 s in the baseline
        // too, and 60 iterations cover the one-second clip once.
        time += Step;
        for (ClipNode* node : scene.playing)
            node->SetTime(time);
        // Calls the job directly, without UpdateBatch: neither a queue nor the writing to the
        // transforms is part of the time.
        scene.controller->EvaluateJob();
        benchmark::DoNotOptimize(scene.controller->GetMainSet().workspace.values->positions[0]);
    }
    // An item is one sampled curve, 3 x 120 = 360 per iteration, as in the baseline.
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * CurveCount);
}
BENCHMARK(BM_ControllerEvaluateJob)->Unit(benchmark::kMicrosecond);

// The same three clips sampled at the same times, each filled into a value set, and the three
// added by weight into one.
void BM_Baseline_SampleAndBlend(benchmark::State& state)
{
    // The baseline has its own arena, clips and value sets and does not touch Scene, so neither
    // benchmark disturbs the other's state.
    BlobArena arena{1u << 20};
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(arena, ValueType::Position, TransformCount);
    ValueSet* defaults = ValueSets::Create(*layout, arena);
    int16_t* positions = PositionCurveMap(arena);
    CurveValueBinding binding;
    binding.positionCurve = positions;
    ClipRuntimeDefinition* clips[ClipCount];
    // Each clip has its own cache and buffer, kept across iterations, so sampling one clip does
    // not overwrite what another left for its next sample.
    ClipSampleCache* caches[ClipCount];
    ClipSampleBuffer* buffers[ClipCount];
    ValueSet* values[ClipCount];
    ValueSetMask* masks[ClipCount];
    for (uint32_t i = 0; i < ClipCount; ++i) {
        clips[i] = BuildStreamedClip(arena, i, CurveCount, KeyFrames, Length);
        caches[i] = ClipSampleCache::Create(*clips[i]->clipData, arena);
        buffers[i] = ClipSampleBuffer::CreateForClip(*clips[i]->clipData, arena);
        values[i] = ValueSets::Create(*layout, arena);
        masks[i] = ValueSets::CreateMask(*layout, arena);
    }
    ValueSet* blended = ValueSets::Create(*layout, arena);
    ValueSetWeights* sums = ValueSets::CreateWeights(*layout, arena);
    ValueSetMask* touched = ValueSets::CreateMask(*layout, arena);
    double time = 0.0;
    for (auto _ : state) {
        time += Step;
        // The sums and the mask are reused by every iteration and gathered over the three clips,
        // so they are reset first; otherwise the last iteration's weights would carry over.
        ValueSets::Fill(*sums, 0);
        ValueSets::Clear(*touched);
        for (uint32_t i = 0; i < ClipCount; ++i) {
            float fraction;
            int32_t cycles;
            // Dividing by Length turns seconds into a fraction of the clip, which at a length of 1
            // changes nothing. The outputs fraction and cycles are required by the call but not
            // used.
            const float clipTime = ClipTime(float(time) / Length, 0.0f, Length, 0.0f, true, 1.0f, fraction, cycles, false);
            ClipData::Sample(*clips[i]->clipData, clipTime, *caches[i], *buffers[i]);
            ValueSetKernels::SetFromCurves(*defaults, buffers[i]->values, CurveCount, binding, 0, *values[i],
                                           *masks[i], false);
            // After the third clip the weights passed in come to 1 + 0.5 + 0.5 = 2.
            ValueSets::AccumulateWeighted(*blended, *sums, *touched, *values[i], *masks[i], LayerWeights[i]);
        }
        // Placed after the inner loop because it works on the completed sums of all three clips.
        ValueSets::FinishWeightedSum(*blended, *touched, *sums, defaults);
        benchmark::DoNotOptimize(blended->positions[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * CurveCount);
}
BENCHMARK(BM_Baseline_SampleAndBlend)->Unit(benchmark::kMicrosecond);

}  // namespace
