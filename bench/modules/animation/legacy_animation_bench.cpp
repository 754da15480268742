// The legacy Animation component's two hot paths beside their baselines in the same run:
// - SampleAndApply over 1000 components of 60 bound properties each (20 positions, 20
//   rotations and 20 floats on a hierarchy of 20 transforms) with 1, 4 and 33 playing states
//   (33 takes the unbounded pass), in ns per property x state, beside a plain loop that
//   evaluates the same curves and blends them with Eigen's Quaternion::slerp and a vector
//   lerp into a flat array. Target: within 1.3x the baseline for 1 and 4 states, 2x for 33.
// - the manager's pass over 10,000 linked components whose states are all disabled, beside a
//   loop over a std::vector of the same pointers calling an empty function. Target: within 2x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/modules/animation/animated_float_holder.h"
#include "core/containers/common_string_set.h"
#include "core/startup/global_run_flag.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_manager.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Geometry>
#endif

namespace {

// Times blending on components built in memory and the manager's walk over idle ones, each against
// a plain loop. SceneWith and IdleComponents build their objects on first use and keep them in
// statics, so a benchmark and its baseline share the same clips or components, and both go through
// StartOnce before they create any object. Clips come from MakeClip, whose curve paths match the
// child names SceneWith gives through PathOf. The Eigen loop repeats the state times and equal
// weights set in SceneWith, so changes there must be made in both places.
constexpr int ComponentCount = 1000;
constexpr int TransformCount = 20;
// Two properties per transform plus the floats: 20 * 2 + 20 = 60. It only scales the reported
// counter, so it must be kept in step with TransformCount and FloatCount by hand.
constexpr int PropertiesPerComponent = 60;
constexpr int FloatCount = 20;

// The holder of the 20 animated floats.
using AnimatedFloats = AnimatedFloatHolder<362, FloatCount>;

// The static makes later calls do nothing, so each scene builder can call it. The order matters:
// every class is registered before TypeRegistry::Finalise, the transfers follow RunInitialise and
// precede RunPostInitialise, and the message matrix is built once all of that is done.
void StartOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        Animation::RegisterClass();
        RegisterNativeClass<AnimatedFloats, Component>("AnimatedFloats");
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        Animation::RegisterTransfers();
        ClassTransferTable::Register(AnimatedFloats::typeRecord, ClassTransferRoutines<AnimatedFloats>::routines);
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        BindingCache::Create();
        return true;
    }();
    (void)started;
}

// Names both the child entities and the curve paths, "t0" to "t19"; if the two differed, the
// curves would name transforms that do not exist.
std::string PathOf(int transform) { return "t" + std::to_string(transform); }

// Clip c: every transform moves and turns, and the root's float holder has 20 float curves.
AnimationClip* MakeClip(int c)
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The added 100 keeps the number at three digits, "clip100" to "clip132" for 33 clips. Names
    // must differ, since AddClip receives each one as the name for its clip.
    clip->SetName(("clip" + std::to_string(100 + c)).c_str());
    clip->SetLegacy(true);
    clip->wrapMode = 2;
    // Shifts the position and float values of each clip, so the blended states do not all hold
    // equal values: clip 4 starts 0.4 above clip 0.
    const float offset = float(c) * 0.1f;
    for (int t = 0; t < TransformCount; ++t) {
        Vector3CurveRecord position;
        position.path = PathOf(t).c_str();
        const KeyframeVector3 keys[] = {KeyframeVector3{0.0f, Vector3f(offset, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)},
                                        KeyframeVector3{1.0f, Vector3f(offset + 1, 1, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)}};
        position.curve.Assign(keys, keys + 2);
        clip->positionCurves.push_back(position);
        QuaternionCurveRecord rotation;
        rotation.path = PathOf(t).c_str();
        // From no turn to a quarter turn about y (0.7071 is the sine and cosine of 45 degrees).
        // The offset is not used here, so rotations differ between states only through the state
        // times.
        const KeyframeQuaternion turns[] = {
            KeyframeQuaternion{0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)},
            KeyframeQuaternion{1.0f, Quaternionf(0, 0.7071f, 0, 0.7071f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)}};
        rotation.curve.Assign(turns, turns + 2);
        clip->rotationCurves.push_back(rotation);
    }
    for (int f = 0; f < FloatCount; ++f) {
        FloatCurveRecord record;
        record.path = "";
        record.classId = AnimatedFloats::PersistentId;
        record.attribute = AnimatedFloats::NameOf(uint32_t(f));
        record.curve.AddKey(Keyframe(0.0f, 1.0f + offset, 0.0f, 0.0f));
        record.curve.AddKey(Keyframe(1.0f, 2.0f + offset, 0.0f, 0.0f));
        clip->floatCurves.push_back(record);
    }
    return clip;
}

struct Scene {
    std::vector<AnimationClip*> clips;
    std::vector<Animation*> components;
};

// One scene per state count, filled on the first request and returned unchanged afterwards. The
// array has 34 slots, so states must be from 0 to 33, and 33, the largest argument registered
// below, takes the last one.
Scene& SceneWith(int states)
{
    static Scene scenes[34];
    Scene& scene = scenes[states];
    if (!scene.components.empty())
        return scene;
    StartOnce();
    // The clips are made once and shared by all 1,000 components of the scene.
    for (int c = 0; c < states; ++c)
        scene.clips.push_back(MakeClip(c));
    for (int i = 0; i < ComponentCount; ++i) {
        Entity* root = Entity::CreateWithComponents("root", {"Transform", "Animation", "AnimatedFloats"});
        for (int t = 0; t < TransformCount; ++t) {
            Entity* child = Entity::CreateWithComponents(PathOf(t).c_str(), {"Transform"});
            Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
        }
        auto* animation = static_cast<Animation*>(root->QueryComponentByTypeRange(Animation::typeRecord));
        // Nothing is left to start by itself: the loop below enables each state and sets its
        // weight and time.
        animation->SetPlayOnStart(false);
        for (AnimationClip* clip : scene.clips)
            animation->AddClip(clip, CoreString(clip->GetName()));
        for (uint32_t s = 0; s < animation->GetStateCount(); ++s) {
            AnimationState* state = animation->GetStateAt(s);
            state->SetEnabled(true);
            state->SetWeight(1.0f);
            // Times run from 0.3 for the first state to 0.62 for the 33rd, all inside the keyed
            // range of 0 to 1. The baseline evaluates at the same expression.
            state->SetTime(0.3f + 0.01f * float(s));
        }
        // One sample is taken while building, before the component is disabled, so the timed loop
        // does not contain the first sampling of a component.
        animation->SampleNow();
        // Sampled directly below, not by the manager's pass.
        animation->SetEnabled(false);
        scene.components.push_back(animation);
    }
    return scene;
}

void BM_SampleAndApply(benchmark::State& state)
{
    const int states = int(state.range(0));
    Scene& scene = SceneWith(states);
    for (auto _ : state) {
        for (Animation* animation : scene.components)
            animation->SampleAndApply();
    }
    const double work = double(ComponentCount) * PropertiesPerComponent * states;
    // The rate counter scales the work of one iteration by the iteration count and divides by
    // time, and kInvert turns that into time per property and state. For 4 states the work is
    // 1,000 * 60 * 4 = 240,000.
    state.counters["ns_per_property_state"] =
        benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Each argument is a number of playing states and an index into the scenes of SceneWith, so a
// value above 33 needs a larger array there.
BENCHMARK(BM_SampleAndApply)->Arg(1)->Arg(4)->Arg(33)->Unit(benchmark::kMillisecond);

#if defined(ENGINE_BENCH_WITH_EIGEN)
// The same curves evaluated at the same times, blended with equal weights into a flat array.
void BM_SampleBaselineEigen(benchmark::State& state)
{
    const int states = int(state.range(0));
    Scene& scene = SceneWith(states);
    // Seven floats per transform, three of position and four of rotation, plus 20 floats: 160 per
    // component and 160,000 in all. The cursor below advances by exactly that many in each
    // iteration.
    std::vector<float> out(size_t(ComponentCount) * (TransformCount * 7 + 20));
    for (auto _ : state) {
        float* cursor = out.data();
        for (int i = 0; i < ComponentCount; ++i) {
            const float weight = 1.0f / float(states);
            for (int t = 0; t < TransformCount; ++t) {
                Eigen::Vector3f position = Eigen::Vector3f::Zero();
                Eigen::Quaternionf rotation = Eigen::Quaternionf::Identity();
                for (int s = 0; s < states; ++s) {
                    AnimationClip& clip = *scene.clips[size_t(s)];
                    const float time = 0.3f + 0.01f * float(s);
                    const Vector3f p = clip.positionCurves[size_t(t)].curve.EvaluateClamp(time);
                    position += weight * Eigen::Vector3f(p.x, p.y, p.z);
                    const Quaternionf q = clip.rotationCurves[size_t(t)].curve.EvaluateClamp(time);
                    // Eigen's constructor takes w first, unlike Quaternionf here, which takes it
                    // last.
                    const Eigen::Quaternionf sample(q.w, q.x, q.y, q.z);
                    // A running average: the first sample replaces the identity, the second is
                    // mixed in by 1/2, the third by 1/3, and so on. Each step leaves s / (s + 1)
                    // to the samples before it, so all states end with equal shares.
                    rotation = s == 0 ? sample.normalized() : rotation.slerp(1.0f / float(s + 1), sample.normalized());
                }
                for (int k = 0; k < 3; ++k)
                    *cursor++ = position[k];
                *cursor++ = rotation.x();
                *cursor++ = rotation.y();
                *cursor++ = rotation.z();
                *cursor++ = rotation.w();
            }
            for (int f = 0; f < 20; ++f) {
                float value = 0.0f;
                for (int s = 0; s < states; ++s)
                    value += weight * scene.clips[size_t(s)]->floatCurves[size_t(f)].curve.Evaluate(0.3f + 0.01f * float(s));
                *cursor++ = value;
            }
        }
        benchmark::DoNotOptimize(out.data());
        // Together with the line above, makes the compiler treat the buffer as read, so the writes
        // to it cannot be dropped.
        benchmark::ClobberMemory();
    }
    const double work = double(ComponentCount) * PropertiesPerComponent * states;
    state.counters["ns_per_property_state"] =
        benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleBaselineEigen)->Arg(1)->Arg(4)->Arg(33)->Unit(benchmark::kMillisecond);
#endif

// ---- The manager's pass --------------------------------------------------------------------

constexpr int LinkedCount = 10000;

// Builds the components on the first call and returns the same list later. Unlike SceneWith, it
// enables no state and does not disable the components, which leaves them to the manager's pass.
std::vector<Animation*>& IdleComponents()
{
    static std::vector<Animation*> components;
    if (!components.empty())
        return components;
    StartOnce();
    AnimationClip* clip = MakeClip(0);
    for (int i = 0; i < LinkedCount; ++i) {
        Entity* root = Entity::CreateWithComponents("idle", {"Transform", "Animation"});
        auto* animation = static_cast<Animation*>(root->QueryComponentByTypeRange(Animation::typeRecord));
        animation->AddClip(clip, CoreString(clip->GetName()));
        animation->GetStateCount();
        components.push_back(animation);
    }
    return components;
}

void BM_ManagerPassIdle(benchmark::State& state)
{
    // Called only to have the components exist before timing; UpdateList takes no argument and
    // walks the manager's own list.
    IdleComponents();
    AnimationManager* manager = AnimationManager::Get();
    for (auto _ : state)
        manager->UpdateList();
    state.SetItemsProcessed(int64_t(state.iterations()) * LinkedCount);
}
BENCHMARK(BM_ManagerPassIdle)->Unit(benchmark::kMicrosecond);

// Kept out of line so that the baseline pays for a real call per pointer, and both arguments are
// marked as used so that the call is not dropped as having no effect.
[[gnu::noinline]] void EmptyUpdate(Animation* animation, double now)
{
    benchmark::DoNotOptimize(animation);
    benchmark::DoNotOptimize(now);
}

void BM_ManagerPassBaselineVector(benchmark::State& state)
{
    // A copy of the pointers, made before the timed loop, so the baseline walks one contiguous
    // local array.
    const std::vector<Animation*> pointers = IdleComponents();
    for (auto _ : state)
        for (Animation* animation : pointers)
            EmptyUpdate(animation, 0.0);
    state.SetItemsProcessed(int64_t(state.iterations()) * LinkedCount);
}
BENCHMARK(BM_ManagerPassBaselineVector)->Unit(benchmark::kMicrosecond);

}  // namespace
