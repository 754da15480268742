// JointAxes::DofToRotations and JointAxes::RotationsToDof (four joints per call) over 10^6
// joints of types 0, 1, 2 and 3 in turn, beside the same formulas in scalar code with the
// library's std::atan, std::tan, std::atan2, std::asin, std::sin and std::cos. Target: at most
// 0.5x the baseline, with the same results within 1e-5 (the counter maxDifference holds the
// largest difference of the run). The one-joint calls run too, for the share batching takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/runtime/scalar_joint_axes.h"


namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// Converts one fixed set of pseudo-random joints in both directions, by batches of four, one at a
// time and through the scalar reference. Joints builds the set once and the three benchmarks and
// MaxDifference share it read-only. ConvertFour is the single path into the batched calls, so the
// timed code and the accuracy check exercise the same conversion. The two directions use
// independent inputs: the result of one is not fed into the other.
constexpr int JointCount = 1'000'000;

// rotation is the input of the conversion to dof, and dof the input of the conversion to
// rotations; neither is derived from the other.
struct Joint {
    JointAxes axes;
    Float4Slot rotation;
    Float4Slot dof;
};

// Advances the caller's state by a linear congruential step that wraps modulo 2^32, then maps its
// upper 24 bits to [-1, 1). A 24-bit integer fits a float exactly, so 1 is never reached: the
// largest result is 1 - 2^-23.
float Random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
}

Float4Slot RandomRotation(uint32_t& state, float angle)
{
    Float4Slot q{Random(state), Random(state), Random(state), 0.0f};
    // The small term keeps the division below finite if all three draws are zero.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z) + 1e-12f;
    const float s = std::sin(angle / 2) / n;
    // A unit quaternion of the given angle about the drawn axis: for angle 0.8, w is cos 0.4,
    // about 0.921, and the vector part has length sin 0.4, about 0.389.
    return Float4Slot{q.x * s, q.y * s, q.z * s, std::cos(angle / 2)};
}

const std::vector<Joint>& Joints()
{
    static const std::vector<Joint> joints = [] {
        std::vector<Joint> made(JointCount);
        // A fixed seed gives the same joints in every run. Adding, removing or reordering a draw
        // below changes all the values after it.
        uint32_t state = 777;
        for (size_t i = 0; i < made.size(); ++i) {
            Joint& joint = made[i];
            joint.axes.preRotation = RandomRotation(state, 0.8f);
            joint.axes.postRotation = RandomRotation(state, 0.6f);
            joint.axes.limit.limitMin = Float3Slot{-1.2f, -0.9f, -1.0f, 0.0f};
            joint.axes.limit.limitMax = Float3Slot{1.1f, 1.3f, 0.8f, 0.0f};
            // Even indices get -1 and odd ones 1. As the type is i % 4, types 0 and 2 always come
            // with a negative y sign and types 1 and 3 with a positive one.
            joint.axes.sign = Float3Slot{1.0f, i % 2 == 0 ? -1.0f : 1.0f, 1.0f, 0.0f};
            // Batches start at multiples of four, so each holds types 0, 1, 2 and 3, one per lane.
            joint.axes.type = uint32_t(i % 4);
            // The angle is drawn first, as an argument, and the three axis components after it
            // inside RandomRotation. It lies between -0.9 and 0.9.
            joint.rotation = JointAxes::FromAxesSpace(RandomRotation(state, 0.9f * Random(state)), joint.axes);
            joint.dof = Float4Slot{0.8f * Random(state), 0.8f * Random(state), 0.8f * Random(state), 0.0f};
        }
        return made;
    }();
    return joints;
}

// Both conversions of the four joints from first, through the four-joint calls.
struct FourResults {
    Float4Slot dof[4];
    Float4Slot rotations[4];
};

// Needs four consecutive joints from first. Collecting the axes pointers and copying the inputs
// into arrays is part of what the batched benchmark times.
FourResults ConvertFour(const Joint* first)
{
    const JointAxes* axes[4];
    Float4Slot rotations[4], dof[4];
    for (int lane = 0; lane < 4; ++lane) {
        axes[lane] = &first[lane].axes;
        rotations[lane] = first[lane].rotation;
        dof[lane] = first[lane].dof;
    }
    FourResults results;
    JointAxes::RotationsToDof(axes, rotations, results.dof);
    JointAxes::DofToRotations(axes, dof, results.rotations);
    return results;
}

// The batched loops step by four and read joints i to i + 3, so another count would make the last
// batch read past the end.
static_assert(JointCount % 4 == 0);

void BM_JointAxesConversions(benchmark::State& state)
{
    const std::vector<Joint>& joints = Joints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < joints.size(); i += 4) {
            const FourResults results = ConvertFour(&joints[i]);
            for (int lane = 0; lane < 4; ++lane)
                sum += results.dof[lane].y + results.rotations[lane].z;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Two conversions per joint, hence 2,000,000 items per iteration, the same count as in the
    // other two benchmarks.
    state.SetItemsProcessed(state.iterations() * int64_t(JointCount) * 2);
}
BENCHMARK(BM_JointAxesConversions)->Unit(benchmark::kMillisecond);

void BM_JointAxesConversionsOneAtATime(benchmark::State& state)
{
    const std::vector<Joint>& joints = Joints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Joint& joint : joints) {
            sum += JointAxes::RotationToDof(joint.rotation, joint.axes).y;
            sum += JointAxes::DofToRotation(joint.dof, joint.axes).z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(JointCount) * 2);
}
BENCHMARK(BM_JointAxesConversionsOneAtATime)->Unit(benchmark::kMillisecond);

// The largest difference between the two implementations over every joint: values (radians
// at these limits of about one radian) and rotations up to sign.
float MaxDifference()
{
    const std::vector<Joint>& joints = Joints();
    float largest = 0.0f;
    for (size_t i = 0; i < joints.size(); i += 4) {
        const FourResults results = ConvertFour(&joints[i]);
        for (size_t lane = 0; lane < 4; ++lane) {
            const Joint& joint = joints[i + lane];
            const Float4Slot& dof = results.dof[lane];
            const Float4Slot scalarDof = ScalarJointAxes::RotationToDof(joint.rotation, joint.axes);
            largest = std::max({largest, std::fabs(dof.x - scalarDof.x), std::fabs(dof.y - scalarDof.y),
                                std::fabs(dof.z - scalarDof.z)});
            const Float4Slot& q = results.rotations[lane];
            const Float4Slot e = ScalarJointAxes::DofToRotation(joint.dof, joint.axes);
            // q and -q are the same rotation, so e is flipped when the dot product is negative.
            // With q = (0, 0, 0, 1) and e = (0, 0, 0, -1) the dot is -1, the sign is -1 and the
            // difference is 0 rather than 2.
            const float sign = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w < 0.0f ? -1.0f : 1.0f;
            largest = std::max({largest, std::fabs(q.x - sign * e.x), std::fabs(q.y - sign * e.y),
                                std::fabs(q.z - sign * e.z), std::fabs(q.w - sign * e.w)});
        }
    }
    return largest;
}

void BM_Baseline_ScalarJointConversions(benchmark::State& state)
{
    const std::vector<Joint>& joints = Joints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Joint& joint : joints) {
            sum += ScalarJointAxes::RotationToDof(joint.rotation, joint.axes).y;
            sum += ScalarJointAxes::DofToRotation(joint.dof, joint.axes).z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(JointCount) * 2);
    // Runs after the timed loop, so the extra pass over all joints does not count towards the
    // measured time.
    state.counters["maxDifference"] = MaxDifference();
}
BENCHMARK(BM_Baseline_ScalarJointConversions)->Unit(benchmark::kMillisecond);

}  // namespace
