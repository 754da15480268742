// JointAxes::DofToRotation and JointAxes::RotationToDof over 10^6 joints of types 0, 1 and 2
// in turn, beside the same formulas written with Eigen's Quaternionf and std::atan / std::tan
// (built when libeigen3-dev is installed). Target: at most 0.5x the baseline, with the same
// results within 1e-5 (the counter maxDifference holds the largest difference of the run).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "modules/animation/runtime/joint_axes.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Geometry>
#endif

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

constexpr int JointCount = 1'000'000;

struct Joint {
    JointAxes axes;
    Float4Slot rotation;
    Float4Slot dof;
};

float Random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
}

Float4Slot RandomRotation(uint32_t& state, float angle)
{
    Float4Slot q{Random(state), Random(state), Random(state), 0.0f};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z) + 1e-12f;
    const float s = std::sin(angle / 2) / n;
    return Float4Slot{q.x * s, q.y * s, q.z * s, std::cos(angle / 2)};
}

const std::vector<Joint>& Joints()
{
    static const std::vector<Joint> joints = [] {
        std::vector<Joint> made(JointCount);
        uint32_t state = 777;
        for (size_t i = 0; i < made.size(); ++i) {
            Joint& joint = made[i];
            joint.axes.preRotation = RandomRotation(state, 0.8f);
            joint.axes.postRotation = RandomRotation(state, 0.6f);
            joint.axes.limit.limitMin = Float3Slot{-1.2f, -0.9f, -1.0f, 0.0f};
            joint.axes.limit.limitMax = Float3Slot{1.1f, 1.3f, 0.8f, 0.0f};
            joint.axes.sign = Float3Slot{1.0f, i % 2 == 0 ? -1.0f : 1.0f, 1.0f, 0.0f};
            joint.axes.type = uint32_t(i % 3);
            joint.rotation = JointAxes::FromAxesSpace(RandomRotation(state, 0.9f * Random(state)), joint.axes);
            joint.dof = Float4Slot{0.8f * Random(state), 0.8f * Random(state), 0.8f * Random(state), 0.0f};
        }
        return made;
    }();
    return joints;
}

void BM_JointAxesConversions(benchmark::State& state)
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
BENCHMARK(BM_JointAxesConversions)->Unit(benchmark::kMillisecond);

#if defined(ENGINE_BENCH_WITH_EIGEN)

Eigen::Quaternionf ToEigen(const Float4Slot& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

float ByLimit(float v, float low, float high, bool divide)
{
    if (v < 0.0f)
        return low < 0.0f ? (divide ? v / -low : v * -low) : (low > 0.0f ? v : 0.0f);
    return high > 0.0f ? (divide ? v / high : v * high) : (high < 0.0f ? v : 0.0f);
}

Eigen::Vector3f EigenRotationToDof(const Joint& joint)
{
    const JointAxes& axes = joint.axes;
    const Eigen::Quaternionf qa =
        (ToEigen(axes.preRotation).conjugate() * ToEigen(joint.rotation) * ToEigen(axes.postRotation)).normalized();
    const float w = std::fabs(qa.w()) < JointAxesConstants::DofWEpsilon ? JointAxesConstants::DofWEpsilon : qa.w();
    const Eigen::Vector3f v = qa.vec() / w;
    Eigen::Vector3f t = v;
    const float d = 1.0f + v.x() * v.x();
    if (axes.type == 1)
        t = Eigen::Vector3f(v.x(), (v.y() - v.x() * v.z()) / d, (v.z() + v.x() * v.y()) / d);
    else if (axes.type == 2)
        t = Eigen::Vector3f(v.x(), (v.y() + v.x() * v.z()) / d, (v.z() - v.x() * v.y()) / d);
    const float signs[3] = {axes.sign.x, axes.sign.y, axes.sign.z};
    const float lows[3] = {axes.limit.limitMin.x, axes.limit.limitMin.y, axes.limit.limitMin.z};
    const float highs[3] = {axes.limit.limitMax.x, axes.limit.limitMax.y, axes.limit.limitMax.z};
    Eigen::Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = ByLimit(2.0f * std::atan(signs[i] < 0.0f ? -t[i] : t[i]), lows[i], highs[i], true);
    return out;
}

Eigen::Quaternionf EigenDofToRotation(const Joint& joint)
{
    const JointAxes& axes = joint.axes;
    const float values[3] = {joint.dof.x, joint.dof.y, joint.dof.z};
    const float signs[3] = {axes.sign.x, axes.sign.y, axes.sign.z};
    const float lows[3] = {axes.limit.limitMin.x, axes.limit.limitMin.y, axes.limit.limitMin.z};
    const float highs[3] = {axes.limit.limitMax.x, axes.limit.limitMax.y, axes.limit.limitMax.z};
    float t[3];
    for (int i = 0; i < 3; ++i) {
        const float h = std::tan(0.5f * ByLimit(values[i], lows[i], highs[i], false));
        t[i] = signs[i] < 0.0f ? -h : h;
    }
    Eigen::Quaternionf q(1.0f, t[0], t[1], t[2]);
    if (axes.type == 1)
        q = Eigen::Quaternionf(1.0f, t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1]);
    else if (axes.type == 2)
        q = Eigen::Quaternionf(1.0f, t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1]);
    return (ToEigen(axes.preRotation) * q.normalized() * ToEigen(axes.postRotation).conjugate()).normalized();
}

// The largest difference between the two implementations over every joint (rotations up to
// sign).
float MaxDifference()
{
    float largest = 0.0f;
    for (const Joint& joint : Joints()) {
        const Float4Slot dof = JointAxes::RotationToDof(joint.rotation, joint.axes);
        const Eigen::Vector3f eigenDof = EigenRotationToDof(joint);
        largest = std::max({largest, std::fabs(dof.x - eigenDof.x()), std::fabs(dof.y - eigenDof.y()),
                            std::fabs(dof.z - eigenDof.z())});
        const Float4Slot q = JointAxes::DofToRotation(joint.dof, joint.axes);
        const Eigen::Quaternionf e = EigenDofToRotation(joint);
        const float sign = q.x * e.x() + q.y * e.y() + q.z * e.z() + q.w * e.w() < 0.0f ? -1.0f : 1.0f;
        largest = std::max({largest, std::fabs(q.x - sign * e.x()), std::fabs(q.y - sign * e.y()),
                            std::fabs(q.z - sign * e.z()), std::fabs(q.w - sign * e.w())});
    }
    return largest;
}

void BM_Baseline_EigenJointConversions(benchmark::State& state)
{
    const std::vector<Joint>& joints = Joints();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Joint& joint : joints) {
            sum += EigenRotationToDof(joint).y();
            sum += EigenDofToRotation(joint).z();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(JointCount) * 2);
    state.counters["maxDifference"] = MaxDifference();
}
BENCHMARK(BM_Baseline_EigenJointConversions)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
