// ClipRootMotion::Compute with the humanoid flag for 1000 playing instances of the looping
// humanoid clip fixture (motion derived from the root, both foot goals), beside the reference
// of the clip's store test written with Eigen transforms: the root and goals read from the
// values, the motion as the root's turn about the vertical, the cycle composed for each loop
// crossed, the delta, its velocities and the goals' displacements and speeds. Target: at most
// 0.5x the baseline. (The baseline is built when libeigen3-dev is installed.)

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Geometry>
#endif

namespace {

constexpr int Instances = 1000;

// One playing clip, with its curve values at both ends of the step already sampled. Sampling is
// done in the setup, so the timed loops measure the root motion alone.
struct Instance {
    ClipPlayback playback;
    std::vector<float> previous;
    std::vector<float> current;
};

struct Setup {
    // Members are initialised in the order of declaration, and the clip is built inside the arena,
    // so the arena must stay above it.
    BlobArena arena{1u << 20};
    ClipRuntimeDefinition* clip = HumanoidClipFixture::Build(arena);
    std::vector<Instance> instances;

    Setup()
    {
        ClipSampleCache* cache = ClipSampleCache::Create(*clip->clipData, arena);
        ClipSampleBuffer* buffer = ClipSampleBuffer::CreateForClip(*clip->clipData, arena);
        // Samples the clip at a time counted in loops, where 1.25 is a quarter into the second
        // loop. The fraction and loop count are required outputs that are not used here. The one
        // buffer is overwritten by the next call, so the values are copied out.
        const auto sample = [&](float a) {
            float fraction;
            int32_t loops;
            ClipData::Sample(*clip->clipData, ClipTime(a, clip->startTime, clip->stopTime, 0.0f, true, 1.0f, fraction, loops, false),
                             *cache, *buffer);
            return std::vector<float>(buffer->values, buffer->values + buffer->count);
        };
        for (int i = 0; i < Instances; ++i) {
            Instance instance;
            // Start times spread from 0 to just under 1.7 loops and each step is 1/60 of a loop.
            // Instances 579 to 588 start just below 1 and end above it, so ten of the thousand
            // cross a loop and the cycle step is exercised.
            instance.playback.previousTime = 1.7f * float(i) / float(Instances);
            instance.playback.currentTime = instance.playback.previousTime + 1.0f / 60.0f;
            instance.previous = sample(instance.playback.previousTime);
            instance.current = sample(instance.playback.currentTime);
            instances.push_back(std::move(instance));
        }
    }
};

Setup& TheSetup()
{
    // Built on the first call and shared by both benchmarks. They fetch it before their timed
    // loops, so its cost is not measured.
    static Setup setup;
    return setup;
}

void BM_ClipRootMotion(benchmark::State& state)
{
    Setup& setup = TheSetup();
    RootMotionRecord record;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Instance& instance : setup.instances) {
            ClipRootMotion::Compute(*setup.clip, instance.playback, instance.previous.data(), instance.current.data(),
                                    record, true);
            // Two results go into the sum that is handed to DoNotOptimize, so the calls have a
            // visible use. The record itself is overwritten by the next instance.
            sum += record.linearVelocity.z + record.goal0LimitA;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_ClipRootMotion)->Unit(benchmark::kMicrosecond);

#if defined(ENGINE_BENCH_WITH_EIGEN)

using Rigid = Eigen::Transform<float, 3, Eigen::Isometry>;

// The fixture's root and goal 0 and 1 from its values (see humanoid_clip_fixture.h).
Rigid RootOf(const float* v)
{
    Rigid t = Rigid::Identity();
    t.translate(Eigen::Vector3f(v[0], v[5], v[1]));
    // Eigen's constructor takes w first, so this is w and y with x and z at zero, a turn about the
    // vertical. Sampled components need not have unit length, hence the normalising.
    t.rotate(Eigen::Quaternionf(v[3], 0.0f, v[2], 0.0f).normalized());
    return t;
}

Rigid MotionOf(const Rigid& root)
{
    const Eigen::Quaternionf q(root.rotation());
    // The swing is the shortest rotation that takes the up axis to where q takes it. Removing it
    // from q leaves only the turn about the vertical. For an upright root the swing is the
    // identity and the motion keeps q whole.
    const Eigen::Quaternionf swing = Eigen::Quaternionf::FromTwoVectors(Eigen::Vector3f::UnitY(), q * Eigen::Vector3f::UnitY());
    Rigid motion = Rigid::Identity();
    motion.translate(root.translation());
    motion.rotate((swing.conjugate() * q).normalized());
    return motion;
}

Rigid GoalOf(const float* v, int goal)
{
    Rigid t = Rigid::Identity();
    // Goal 0 moves along y and goal 1 along x, each by a single curve and without rotation.
    t.translate(goal == 0 ? Eigen::Vector3f(0.0f, v[4], 0.0f) : Eigen::Vector3f(v[10], 0.0f, 0.0f));
    return t;
}

float ReferenceCompute(const ClipRuntimeDefinition& clip, const Instance& instance)
{
    float first[HumanoidClipFixture::CurveCount];
    float second[HumanoidClipFixture::CurveCount];
    // The value pairs hold each curve at the clip's start and stop, which gives the motion at both
    // ends without sampling.
    for (uint32_t c = 0; c < HumanoidClipFixture::CurveCount; ++c) {
        first[c] = clip.valuePairs[c].firstValue;
        second[c] = clip.valuePairs[c].secondValue;
    }
    const Rigid start = MotionOf(RootOf(first));
    const Rigid stop = MotionOf(RootOf(second));
    const Rigid rootPrevious = RootOf(instance.previous.data());
    const Rigid rootCurrent = RootOf(instance.current.data());
    const Rigid motionPrevious = MotionOf(rootPrevious);
    const Rigid motionCurrent = MotionOf(rootCurrent);
    // Counts the whole numbers passed in the step. From 0.99 to 1.007 gives 1 - 0 = 1 cycle; from
    // 0.50 to 0.517 gives none.
    const int cycles = int(std::floor(instance.playback.currentTime)) - int(std::floor(instance.playback.previousTime));
    // stop * start.inverse() is the motion of one whole loop. It is applied on the left once for
    // each loop crossed; without it a crossing would look like a jump back from the clip's end to
    // its start.
    Rigid accumulated = motionCurrent;
    for (int n = 0; n < cycles; ++n)
        accumulated = (stop * start.inverse()) * accumulated;
    const Rigid delta = motionPrevious.inverse() * accumulated;
    // Playback times count loops, so the clip's length turns the step into seconds. It is a
    // divisor below and must not be zero, which the setup's fixed step of 1/60 ensures for a clip
    // of nonzero length.
    const float timeStep = (instance.playback.currentTime - instance.playback.previousTime) * (clip.stopTime - clip.startTime);
    const Eigen::AngleAxisf turn(delta.rotation());
    float sum = delta.translation().z() / timeStep + turn.angle() / timeStep;
    for (int goal = 0; goal < 2; ++goal) {
        // Each goal is expressed relative to the motion of its own moment, which takes the
        // character's travel out of it.
        const Rigid goalPrevious = motionPrevious.inverse() * rootPrevious * GoalOf(instance.previous.data(), goal);
        const Rigid goalCurrent = motionCurrent.inverse() * rootCurrent * GoalOf(instance.current.data(), goal);
        // The delta brings the current goal into the previous motion's space, and the previous
        // goal's inverse then leaves the goal's own displacement. A foot planted in the world
        // gives the identity, so it adds no speed even while the body travels.
        const Rigid moved = goalPrevious.inverse() * delta * goalCurrent;
        sum += moved.translation().norm() / timeStep + Eigen::AngleAxisf(moved.rotation()).angle() / timeStep;
    }
    return sum;
}

void BM_Baseline_EigenRootMotion(benchmark::State& state)
{
    Setup& setup = TheSetup();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Instance& instance : setup.instances)
            sum += ReferenceCompute(*setup.clip, instance);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_Baseline_EigenRootMotion)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
