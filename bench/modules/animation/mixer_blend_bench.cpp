// MixerNode::Evaluate over four clip nodes, each playing a clip of 200 streamed float curves
// and a root position curve with root motion on, beside a plain loop that samples the same
// four clips with ClipData::Sample and adds the weighted values into one array. Target: at
// most 1.25x the loop.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/modules/animation/streamed_clip.h"
#include "core/memory/labelled_new.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "serialize/blob/blob_allocation.h"

namespace {

// Plays the same four generated clips through a node graph and through a direct sampling loop.
// Scene owns the graph side: its constructor builds clips, bindings, nodes and output in
// dependency order, and its destructor takes the nodes down before the clips they use. BuildClip
// gets seeds 0 to 3 on both sides, and time advances by the same step, so both blend equal data
// with equal weights.
constexpr uint32_t ClipCount = 4;
constexpr uint32_t FloatCurves = 200;
// 201 curves: indices 0 to 199 are the floats and index 200 is the motion.
constexpr uint32_t CurveCount = FloatCurves + 1;  // the last one the motion's x
constexpr uint32_t KeyFrames = 30;
constexpr float Length = 1.0f;
constexpr float Step = 1.0f / 60.0f;
// The weights add up to 1, so the blend is a weighted average.
const float Weights[ClipCount] = {0.1f, 0.2f, 0.3f, 0.4f};

// The clip's curves with the last one the root motion's x.
ClipRuntimeDefinition* BuildClip(BlobAllocator& allocator, uint32_t seed)
{
    ClipRuntimeDefinition* clip = BuildStreamedClip(allocator, seed, CurveCount, KeyFrames, Length);
    clip->humanoidCurveIndex.indices[0] = int32_t(FloatCurves);
    // Clears every flag first, so that runtimeFlags[1] is the only one set whatever
    // BuildStreamedClip left there.
    for (uint8_t& flag : clip->runtimeFlags)
        flag = 0;
    clip->runtimeFlags[1] = 1;
    return clip;
}

// The clips' runtime data, the value layout and the output live in the arena, which as the first
// member is destroyed last.
struct Scene {
    BlobArena arena{1024u * 1024u};
    std::vector<AnimationClip*> clips;
    std::vector<int16_t> floatCurves;
    std::vector<ClipBindingTableEntry> entries;
    EvaluationConstant constant;
    EvaluationFrameState frame;
    MixerNode* mixer = nullptr;
    ClipNode* nodes[ClipCount] = {};
    AnimOutput* output = nullptr;

    Scene()
    {
        PlaybackSystem::Create();
        ValueSetLayout* layout = ValueSetLayouts::CreateSequential(arena, ValueType::Float, FloatCurves);
        constant.valueLayout = layout;
        constant.defaultValues = ValueSets::Create(*layout, arena);
        constant.rootMotion = 1;
        // Maps float curve i to value i. The vector must be full before its data pointer goes into
        // the entries below, as a later push_back could move the storage.
        for (uint32_t curve = 0; curve < FloatCurves; ++curve)
            floatCurves.push_back(int16_t(curve));
        mixer = NewLabelled<MixerNode>(PlaybackLabels::Records);
        for (uint32_t index = 0; index < ClipCount; ++index) {
            auto* clip = new AnimationClip(LabelTempThread, CreateMode::Normal);
            clip->runtime = BuildClip(arena, index);
            clip->runtimeSize = sizeof(ClipRuntimeDefinition);
            clips.push_back(clip);
            ClipBindingTableEntry entry;
            entry.clip = clip;
            entry.binding.floatCurve = floatCurves.data();
            entries.push_back(entry);
        }
        // Taken only after the last push_back, for the same reason: growing the vector would leave
        // this pointer dangling.
        constant.clipBindings = entries.data();
        constant.clipBindingCount = ClipCount;
        for (uint32_t index = 0; index < ClipCount; ++index) {
            nodes[index] = NewLabelled<ClipNode>(PlaybackLabels::Records);
            nodes[index]->SetClip(clips[index]);
            // A node is connected before its weight is set, since the weight is addressed by input
            // index.
            AnimGraphNode::ConnectInput(nodes[index], mixer, 0, -1);
            mixer->SetInputWeight(int32_t(index), Weights[index]);
        }
        // Comes after the clips, bindings, inputs and weights are in place, because binding
        // receives the finished constant and walks from the mixer.
        AnimGraphNode::BindTree(mixer, constant);
        output = AnimOutput::Create(constant, arena);
        frame.deltaTime = Step;
    }
    ~Scene()
    {
        // The tree is released and the mixer's destruction requested and run while the playback
        // system still exists; the system goes next, and the clips last.
        AnimGraphNode::ReleaseTreeRecursive(mixer);
        PlaybackSystem::Get()->RequestNodeDestroy(mixer);
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        for (AnimationClip* clip : clips) {
            // The runtime data was allocated in the arena, not by the clip, so the clip is
            // detached from it before being deleted.
            clip->runtime = nullptr;
            clip->runtimeSize = 0;
            delete clip;
        }
    }
};

void BM_MixerEvaluate(benchmark::State& state)
{
    // Built anew for each call of the benchmark function, outside the timed loop, and torn down at
    // its end.
    Scene scene;
    EvaluationInput input;
    input.frame = &scene.frame;
    double time = 0.0;
    for (auto _ : state) {
        time += Step;
        for (ClipNode* node : scene.nodes)
            node->SetTime(time);
        // Writes the defaults into the output before each blend; this cost is inside the timed
        // loop.
        AnimGraphNode::EvaluateDefaultOutput(scene.constant, scene.frame, *scene.output);
        AnimEvaluationTarget target{scene.output, 0};
        scene.mixer->Evaluate(scene.constant, input, target);
        benchmark::DoNotOptimize(scene.output->values->floats[0]);
    }
    // 4 * 201 = 804 curve samples per iteration, counted the same way in the baseline.
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * CurveCount);
}
BENCHMARK(BM_MixerEvaluate)->Unit(benchmark::kMicrosecond);

// The same four clips sampled at the same times and added by weight into one array.
void BM_Baseline_SampleAndAdd(benchmark::State& state)
{
    BlobArena arena{1024u * 1024u};
    ClipRuntimeDefinition* clips[ClipCount];
    ClipSampleCache* caches[ClipCount];
    ClipSampleBuffer* buffers[ClipCount];
    // Each clip has its own cache and buffer, so sampling one clip does not disturb the state kept
    // for another between iterations.
    for (uint32_t index = 0; index < ClipCount; ++index) {
        clips[index] = BuildClip(arena, index);
        caches[index] = ClipSampleCache::Create(*clips[index]->clipData, arena);
        buffers[index] = ClipSampleBuffer::CreateForClip(*clips[index]->clipData, arena);
    }
    std::vector<float> sum(CurveCount);
    double time = 0.0;
    for (auto _ : state) {
        time += Step;
        // Without the reset the weighted values would pile up from one iteration to the next.
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (uint32_t index = 0; index < ClipCount; ++index) {
            float fraction;
            int32_t cycles;
            // Takes the running time as a fraction of the clip length, while time itself keeps
            // growing past Length after about 60 steps. The fraction and cycles outputs are
            // required by the call but not read here.
            const float clipTime = ClipTime(float(time) / Length, 0.0f, Length, 0.0f, true, 1.0f, fraction, cycles, false);
            ClipData::Sample(*clips[index]->clipData, clipTime, *caches[index], *buffers[index]);
            for (uint32_t curve = 0; curve < CurveCount; ++curve)
                sum[curve] += Weights[index] * buffers[index]->values[curve];
        }
        benchmark::DoNotOptimize(sum.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * CurveCount);
}
BENCHMARK(BM_Baseline_SampleAndAdd)->Unit(benchmark::kMicrosecond);

}  // namespace
