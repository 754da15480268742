// The clip set's build beside its baseline in the same run: CreateClipSet over 50 clips of 300
// curve bindings each (100 positions, 100 rotations, 100 floats, half the transform values
// constant, a fifth of each clip's paths its own), beside a merge of the same binding records
// into a std::unordered_map keyed by (path, attribute, class) that counts each key's clips.
// Target: within 1.5x the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/clips/animation_clip.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

namespace {

constexpr uint32_t ClipCount = 50;
constexpr uint32_t BindingsPerKind = 100;
constexpr uint16_t TransformClass = 4;
constexpr uint16_t FloatClass = 23;
// A fifth of the paths differ from clip to clip.
constexpr uint32_t OwnPathEvery = 5;

// Brings up the object system once per process through the static's initialiser. The order
// matters: memory comes first, the classes are registered before the registry is finalised, and
// the message table and slot types are set up after that.
void StartOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        return true;
    }();
    (void)started;
}

// Gives the path hash of a binding. In clip 2, index 5 gives 300005, which no other clip has,
// while index 6 gives 7 in each clip. Shared values end at 100, far below the base of 100000, so
// the two ranges cannot meet.
uint32_t PathOf(uint32_t clip, uint32_t index)
{
    constexpr uint32_t OwnPathBase = 100000;
    return index % OwnPathEvery == 0 ? OwnPathBase * (clip + 1) + index : index + 1;
}

// The varying values first (streamed), then the constants, as a prepared clip orders them.
AnimationClip* MakeClip(uint32_t clipIndex)
{
    // The clip is produced through its type record, so the classes must already be registered;
    // Clips() sees to that by calling StartOnce first.
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The definition, the clip data and the constants are all placed in the clip's own arena, so
    // they share its lifetime.
    BlobArena& arena = clip->blobAllocator;
    auto* runtime = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    auto* data = new (arena.Allocate(sizeof(ClipData), 16)) ClipData();
    runtime->clipData.Set(data);
    std::vector<CurveBindingRecord> varying, constant;
    std::vector<float> constants;
    for (uint32_t index = 0; index < BindingsPerKind; ++index) {
        for (const uint32_t attribute : {TransformAttribute::Position, TransformAttribute::Rotation}) {
            const CurveBindingRecord binding{PathOf(clipIndex, index), attribute, ObjectRef{0}, TransformClass, 0, 0};
            // Even indices vary and odd ones are constant, for position and rotation alike. With
            // the 100 floats, which all vary, a clip has 200 varying bindings and 100 constant
            // ones.
            if (index % 2 == 0) {
                varying.push_back(binding);
            } else {
                constant.push_back(binding);
                // One float is stored for each value of the binding, not one per binding, so the
                // array's length equals the value count of the constant bindings.
                for (uint32_t value = 0; value < ClipSets::ValueCount(binding); ++value)
                    constants.push_back(float(index));
            }
        }
        // Each index has its own attribute, from 7000 to 7099, that does not depend on the clip.
        // Float bindings on shared paths therefore match from clip to clip.
        varying.push_back(CurveBindingRecord{PathOf(clipIndex, index), 7000u + index, ObjectRef{0}, FloatClass, 0, 0});
    }
    // The curve count is in values as well, so a binding with several components raises it by more
    // than one.
    for (const CurveBindingRecord& binding : varying) {
        clip->bindings.curveBindings.PushBack(binding);
        data->streamed.curveCount += ClipSets::ValueCount(binding);
    }
    // Appended in the order in which their values were collected, so the constants and their
    // bindings still line up by position.
    for (const CurveBindingRecord& binding : constant)
        clip->bindings.curveBindings.PushBack(binding);
    auto* words = static_cast<float*>(
        OffsetPtrArray::AllocateFloats(RefOf(data->constant.data, &arena), uint32_t(constants.size())));
    for (size_t index = 0; index < constants.size(); ++index)
        words[index] = constants[index];
    clip->runtime = runtime;
    clip->runtimeSize = 1;
    return clip;
}

const std::vector<AnimationClip*>& Clips()
{
    // Made on the first call and kept for the whole run, so both benchmarks read the same clips
    // and neither times their creation.
    static const std::vector<AnimationClip*> clips = [] {
        StartOnce();
        std::vector<AnimationClip*> made;
        for (uint32_t index = 0; index < ClipCount; ++index)
            made.push_back(MakeClip(index));
        return made;
    }();
    return clips;
}

void BM_CreateClipSet(benchmark::State& state)
{
    const std::vector<AnimationClip*>& clips = Clips();
    for (auto _ : state) {
        // The set is built in an arena that lives for one iteration, so no build starts with
        // memory used by the one before. The arena's own set-up and release are part of the time.
        BlobArena arena;
        ClipSet* set = ClipSets::CreateClipSetForClips(clips.data(), uint32_t(clips.size()), arena);
        benchmark::DoNotOptimize(set);
    }
    // Items are input bindings: 50 clips of 300 give 15,000 per iteration. The baseline reports
    // the same number, so the rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * BindingsPerKind * 3);
}
BENCHMARK(BM_CreateClipSet)->Unit(benchmark::kMicrosecond);

// Two bindings merge only when path, attribute and class all agree. The hash below may collide;
// this comparison is what keeps different keys apart.
struct MergeKey {
    uint32_t path;
    uint32_t attribute;
    uint16_t classId;
    bool operator==(const MergeKey& other) const
    {
        return path == other.path && attribute == other.attribute && classId == other.classId;
    }
};
struct MergeKeyHash {
    // Multiplying by 65537 repeats the low 16 bits in the high half, so an attribute such as 7000
    // changes both halves of the hash. The product wraps in 32 bits, which is well defined for
    // unsigned values.
    size_t operator()(const MergeKey& key) const { return size_t(key.path ^ (key.attribute * 65537u) ^ key.classId); }
};

void BM_UnorderedMapMergeBaseline(benchmark::State& state)
{
    const std::vector<AnimationClip*>& clips = Clips();
    for (auto _ : state) {
        std::unordered_map<MergeKey, uint32_t, MergeKeyHash> merged;
        for (const AnimationClip* clip : clips) {
            // A key seen for the first time starts at zero and becomes 1. No key repeats inside a
            // clip, so the count is the number of clips: 50 for the float at index 6, and 1 for
            // the float at index 5. The map ends with 80 * 3 shared keys and 20 * 3 * 50 own ones,
            // 3,240 in all.
            for (const CurveBindingRecord& binding : clip->bindings.curveBindings)
                ++merged[MergeKey{binding.pathHash, binding.attributeHash, binding.classId}];
        }
        benchmark::DoNotOptimize(merged);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ClipCount * BindingsPerKind * 3);
}
BENCHMARK(BM_UnorderedMapMergeBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
