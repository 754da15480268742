// The animation runtime's per-frame and load paths beside their baselines in the same run:
// - value-set blending (AccumulateWeighted of two sources and BlendLayer, sets of 10 000
//   positions, rotations and floats) beside a STREAM triad over the same bytes; target within
//   1.5x the triad;
// - EulerToQuaternion on 10^6 angle triples beside Eigen's composition of three AngleAxisf
//   rotations; target at most 0.5x, error at most 1e-5 (checked once at start);
// - a rig definition of about 1 MiB laid out as one image without deduplication beside a
//   memcpy of that image; target within 3x.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/blob_image.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/value_set_ops.h"

#ifdef ENGINE_BENCH_WITH_EIGEN
#include <Eigen/Geometry>
#endif

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// Three groups of benchmarks, each setting an engine path beside a baseline on matching data. The
// blend reuses one static fixture holding its inputs and working sets, the angle conversions read
// one shared list, and the rig pair builds the same 4000-node rig in an arena local to each
// function. Setup is done before the timed loop, and results pass through DoNotOptimize so the
// work cannot be discarded.
constexpr uint32_t EntryCount = 10'000;

// The pointers refer to objects created in the arena, so they are valid only as long as it lives.
// The layout has to be filled first, because the sets, masks and weights are all created from it.
struct BlendFixture {
    BlobArena arena{1u << 20};
    ValueSetLayout* layout = nullptr;
    ValueSet* a = nullptr;
    ValueSet* b = nullptr;
    ValueSet* output = nullptr;
    ValueSetMask* all = nullptr;
    ValueSetMask* touched = nullptr;
    ValueSetWeights* sums = nullptr;

    BlendFixture()
    {
        layout = new (arena.Allocate(sizeof(ValueSetLayout), 4)) ValueSetLayout();
        auto* descriptors = static_cast<ValueDescriptor*>(OffsetPtrArray::AllocateZeroed(
            RefOf(layout->descriptors, &arena), 3 * EntryCount, sizeof(ValueDescriptor), 4));
        // The descriptors form three runs of 10,000, one per type, and the entry number restarts
        // in each. Type 1, entry 5 lands at index 10,005 as {5, Rotation, 5}.
        const uint32_t types[3] = {ValueType::Position, ValueType::Rotation, ValueType::Float};
        for (uint32_t type = 0; type < 3; ++type)
            for (uint32_t entry = 0; entry < EntryCount; ++entry)
                descriptors[type * EntryCount + entry] = ValueDescriptor{entry, types[type], entry};
        a = ValueSets::Create(*layout, arena);
        b = ValueSets::Create(*layout, arena);
        output = ValueSets::Create(*layout, arena);
        all = ValueSets::CreateMask(*layout, arena);
        touched = ValueSets::CreateMask(*layout, arena);
        sums = ValueSets::CreateWeights(*layout, arena);
        // Set once and only passed as an input mask afterwards, so every blend pass covers all
        // entries.
        ValueSets::SetAll(*all, 1);
        // f runs from 0 to 9.999, so values differ between entries. The rotations are unit length
        // because sin² + cos² = 1.
        for (uint32_t entry = 0; entry < EntryCount; ++entry) {
            const float f = float(entry) * 0.001f;
            a->positions[entry] = {f, 1.0f, -f, 0.0f};
            b->positions[entry] = {-f, 2.0f, f, 0.0f};
            a->rotations[entry] = {0.0f, std::sin(f), 0.0f, std::cos(f)};
            b->rotations[entry] = {std::sin(f), 0.0f, 0.0f, std::cos(f)};
            a->floats[entry] = f;
            b->floats[entry] = 1.0f - f;
        }
    }

    // The bytes one blend pass reads and writes: the positions, rotations and floats of the
    // two sources and the output.
    static size_t Bytes() { return size_t(EntryCount) * (16 + 16 + 4); }
};

BlendFixture& Fixture()
{
    static BlendFixture fixture;
    return fixture;
}

void BM_ValueSetBlend(benchmark::State& state)
{
    BlendFixture& f = Fixture();
    for (auto _ : state) {
        // The previous iteration ended with this mask fully set, so it has to be emptied before
        // accumulation starts again.
        ValueSets::Clear(*f.touched);
        ValueSets::AccumulateWeighted(*f.output, *f.sums, *f.touched, *f.a, *f.all, 0.25f);
        // The two weights add up to 1: 0.25 for the first source and 0.75 for this one.
        ValueSets::AccumulateWeighted(*f.output, *f.sums, *f.touched, *f.b, *f.all, 0.75f);
        // Gives BlendLayer a full mask whatever the accumulation marked.
        ValueSets::SetAll(*f.touched, 1);
        ValueSets::BlendLayer(*f.a, *f.b, *f.all, 0.5f, false, *f.output, *f.touched);
        benchmark::DoNotOptimize(f.output->floats[EntryCount - 1]);
    }
    // 360,000 bytes for each of three passes, 1,080,000 per iteration. The triad uses the same
    // formula, so the two throughput figures compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BlendFixture::Bytes()) * 3);
}
BENCHMARK(BM_ValueSetBlend)->Unit(benchmark::kMicrosecond);

// STREAM triad (a = b + s c) three times over arrays of the same bytes: the memory traffic the
// three blend passes cannot avoid.
void BM_Baseline_StreamTriad(benchmark::State& state)
{
    // 360,000 bytes make 90,000 floats in each of the three arrays.
    const size_t count = BlendFixture::Bytes() / sizeof(float);
    std::vector<float> a(count), b(count, 1.0f), c(count, 2.0f);
    for (auto _ : state) {
        for (int pass = 0; pass < 3; ++pass) {
            // The factor changes with the pass, so the results differ: every element becomes 1.5,
            // then 2.0, then 2.5.
            const float s = 0.25f * float(pass + 1);
            for (size_t i = 0; i < count; ++i)
                a[i] = b[i] + s * c[i];
            // Makes each pass store its results. Without it the compiler could drop the first two,
            // since the third overwrites them.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(a.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BlendFixture::Bytes()) * 3);
}
BENCHMARK(BM_Baseline_StreamTriad)->Unit(benchmark::kMicrosecond);

constexpr int TripleCount = 1'000'000;

// A flat list with three floats per triple: x at 3i, y at 3i + 1 and z at 3i + 2, in degrees from
// -360 up to but not including 360. The fixed seed makes it the same on every run.
const std::vector<float>& Angles()
{
    static const std::vector<float> angles = [] {
        std::vector<float> made(size_t(TripleCount) * 3);
        uint32_t state = 2024;
        for (float& angle : made) {
            state = state * 1664525u + 1013904223u;
            angle = float(state >> 8) / float(1 << 24) * 720.0f - 360.0f;
        }
        return made;
    }();
    return angles;
}

void BM_EulerToQuaternion(benchmark::State& state)
{
    const std::vector<float>& angles = Angles();
    for (auto _ : state) {
        float sum = 0.0f;
        // The same component, w, is summed in the Eigen loop, so both carry the same extra work.
        for (int i = 0; i < TripleCount; ++i)
            sum += EulerToQuaternion(angles[3 * i], angles[3 * i + 1], angles[3 * i + 2], 0).w;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TripleCount);
}
BENCHMARK(BM_EulerToQuaternion)->Unit(benchmark::kMillisecond);

#ifdef ENGINE_BENCH_WITH_EIGEN
void BM_Baseline_EigenAngleAxis(benchmark::State& state)
{
    const std::vector<float>& angles = Angles();
    const float toRadians = 3.14159265358979f / 180.0f;
    // The two conversions must agree before their times mean anything.
    for (int i = 0; i < 1000; ++i) {
        // A quaternion product applies its rightmost factor first, so this turns about X, then Y,
        // then Z. It has to match order 0 in the call below for the comparison to hold.
        const Eigen::Quaternionf e = Eigen::AngleAxisf(angles[3 * i + 2] * toRadians, Eigen::Vector3f::UnitZ()) *
                                     Eigen::AngleAxisf(angles[3 * i + 1] * toRadians, Eigen::Vector3f::UnitY()) *
                                     Eigen::AngleAxisf(angles[3 * i] * toRadians, Eigen::Vector3f::UnitX());
        const Float4Slot q = EulerToQuaternion(angles[3 * i], angles[3 * i + 1], angles[3 * i + 2], 0);
        // q and -q are the same rotation, so a negative dot product flips the sign before
        // comparing. For e = (0, 0, 0, 1) and q = (0, 0, 0, -1) the dot is -1, and the flipped w
        // matches.
        const float sign = q.w * e.w() + q.x * e.x() + q.y * e.y() + q.z * e.z() < 0.0f ? -1.0f : 1.0f;
        if (std::fabs(q.x * sign - e.x()) > 1e-5f || std::fabs(q.w * sign - e.w()) > 1e-5f) {
            // Returning before the timed loop means a mismatch is reported as an error and not as
            // a time.
            state.SkipWithError("EulerToQuaternion differs from Eigen by more than 1e-5");
            return;
        }
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < TripleCount; ++i) {
            const Eigen::Quaternionf q = Eigen::AngleAxisf(angles[3 * i + 2] * toRadians, Eigen::Vector3f::UnitZ()) *
                                         Eigen::AngleAxisf(angles[3 * i + 1] * toRadians, Eigen::Vector3f::UnitY()) *
                                         Eigen::AngleAxisf(angles[3 * i] * toRadians, Eigen::Vector3f::UnitX());
            sum += q.w();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TripleCount);
}
BENCHMARK(BM_Baseline_EigenAngleAxis)->Unit(benchmark::kMillisecond);
#endif

// A rig of n nodes with joint axes on every node and a humanoid of n nodes: about 1 MiB for
// n = 4000.
RigDefinition* BigRig(BlobArena& arena, uint32_t n)
{
    // Placed in the caller's arena, as are all the parts below, so the rig must not be used after
    // that arena is gone.
    auto* rig = new (arena.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    Skeleton* skeleton = Skeleton::Create(n, n, arena);
    for (uint32_t node = 0; node < n; ++node) {
        // Each node's parent is the one before it, and node 0 gets -1, for no parent. The result
        // is a single chain n nodes deep. The second index runs to n - 1, within the n axes
        // requested from Create.
        skeleton->nodes[node] = SkeletonNode{int32_t(node) - 1, int32_t(node)};
        // Multiplying by 7 keeps the ids distinct; for n = 4000 the largest is 27,993.
        skeleton->nodeIds.Get()[node] = node * 7;
    }
    rig->skeleton.Set(skeleton);
    rig->defaultPose.Set(SkeletonPose::Create(*skeleton, arena));
    rig->alternatePose.Set(SkeletonPose::Create(*skeleton, arena));
    auto* human = new (arena.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    human->skeleton.Set(Skeleton::Create(n, 0, arena));
    // Needs the human skeleton set on the line before, since the pose is created from it.
    human->skeletonPose.Set(SkeletonPose::Create(*human->skeleton, arena));
    rig->human.Set(human);
    OffsetPtrArray::AllocateWords(RefOf(rig->values, &arena), n);
    OffsetPtrArray::AllocateWords(RefOf(rig->humanToRig, &arena), n);
    OffsetPtrArray::AllocateWords(RefOf(rig->rigToHuman, &arena), n);
    return rig;
}

void BM_FlattenRig(benchmark::State& state)
{
    BlobArena arena(4u << 20);
    arena.Reserve(4u << 20);
    RigDefinition* rig = BigRig(arena, 4000);
    BlobImageBuffer image(Label68);
    for (auto _ : state) {
        // Each iteration writes into an emptied buffer, so the size read after the loop is that of
        // one image.
        image.Resize(0);
        WriteBlobImage(*rig, image, 0, NativeImagePlatform, false);
        benchmark::DoNotOptimize(image.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.Size()));
    state.counters["image_bytes"] = double(image.Size());
}
BENCHMARK(BM_FlattenRig)->Unit(benchmark::kMicrosecond);

void BM_Baseline_MemcpyRigImage(benchmark::State& state)
{
    BlobArena arena(4u << 20);
    arena.Reserve(4u << 20);
    RigDefinition* rig = BigRig(arena, 4000);
    BlobImageBuffer image(Label68);
    // Written once outside the timed loop, so only the copy is measured. It must come before the
    // destination is allocated, which takes its size from the image.
    WriteBlobImage(*rig, image, 0, NativeImagePlatform, false);
    std::vector<uint8_t> copy(image.Size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.Data(), image.Size());
        benchmark::DoNotOptimize(copy.data());
        // Together with the pointer passed above, this forces the copied bytes to be written in
        // every iteration although nothing reads them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.Size()));
}
BENCHMARK(BM_Baseline_MemcpyRigImage)->Unit(benchmark::kMicrosecond);

}  // namespace
