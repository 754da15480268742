// SkeletonPose::LocalToGlobal then SkeletonPose::GlobalToLocal over 100 skeletons of 1,000
// nodes, beside the same composition written with glm's scalar quaternions and vectors over
// the same data (built when libglm-dev is installed) and a memcpy of the pose arrays, which
// bounds it. Target: at most 0.5x the glm baseline. The counter bytesPerNode is what one
// node's two passes read and write.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/skeleton_pose.h"

#if defined(ENGINE_BENCH_WITH_GLM)
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#endif

namespace {

// Seeded random rigs are built once and shared by the benchmarks here, which rewrite them in
// place: one pass turns locals into globals and the next turns those globals back into locals.
// Each iteration therefore starts from the previous one's output, which matches the first locals
// up to rounding. The glm baseline works on its own copy, taken before its timed loop. They all
// report through one helper, so their rates share the same node count.
constexpr uint32_t SkeletonCount = 100;
constexpr uint32_t NodeCount = 1000;

// Advances the caller's state, with unsigned wrap-around, and maps its top 24 bits to [-1, 1). 24
// bits fit a float's significand, so the conversion is exact: a state of 0x80000000 gives 2^23,
// then 0.5, then 0.
float Random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
}

// The arena comes first because the vectors hold plain pointers to what was created in it. Nothing
// here deletes them one by one.
struct Rigs {
    BlobArena arena{4u * 1024u * 1024u};
    std::vector<Skeleton*> skeletons;
    std::vector<SkeletonPose*> locals;
    std::vector<SkeletonPose*> globals;

    Rigs()
    {
        // A fixed seed gives the same rigs on every run, so timings can be compared.
        uint32_t state = 7;
        for (uint32_t rig = 0; rig < SkeletonCount; ++rig) {
            Skeleton* skeleton = Skeleton::Create(NodeCount, 0, arena);
            for (uint32_t node = 1; node < NodeCount; ++node)
                {
                // Mostly near parents, as chains of limbs are, with some far ones.
                Random(state);
                // Random is called above only to advance the state. The modulus keeps the parent
                // in range and below its child: node 3 with back 2 gets parent 0, node 20 with
                // back 7 gets parent 12. The ascending glm loop relies on that order.
                const uint32_t back = (state >> 8) % (node < 8 ? node : 8);
                skeleton->nodes[node].parentIndex = int32_t(node - 1 - back);
            }
            SkeletonPose* local = SkeletonPose::Create(*skeleton, arena);
            for (uint32_t node = 0; node < NodeCount; ++node) {
                TrsTransform& t = (*local)[node];
                t.position = {Random(state), Random(state), Random(state), 0.0f};
                // With w fixed at 1 the length is at least 1, so the division below never meets
                // zero.
                float q[4] = {Random(state), Random(state), Random(state), 1.0f};
                const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                t.rotation = {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
                // Each local scale stays between about 0.8 and 1.2, so none is zero or negative
                // before the inverse pass divides by scales.
                t.scale = {1.0f + 0.2f * Random(state), 1.0f + 0.2f * Random(state), 1.0f + 0.2f * Random(state), 0.0f};
            }
            skeletons.push_back(skeleton);
            locals.push_back(local);
            globals.push_back(SkeletonPose::Create(*skeleton, arena));
        }
    }
};

Rigs& SharedRigs()
{
    // Built on the first call, which callers make before their timed loop.
    static Rigs rigs;
    return rigs;
}

void Counters(benchmark::State& state)
{
    // Each pass reads the local (or global) and the parent's result and writes one transform.
    state.counters["bytesPerNode"] = double(4 * sizeof(TrsTransform));
    state.SetItemsProcessed(int64_t(state.iterations()) * SkeletonCount * NodeCount);
}

void BM_PoseComposition(benchmark::State& state)
{
    Rigs& rigs = SharedRigs();
    for (auto _ : state) {
        for (uint32_t rig = 0; rig < SkeletonCount; ++rig) {
            SkeletonPose::LocalToGlobal(*rigs.skeletons[rig], *rigs.locals[rig], *rigs.globals[rig]);
            SkeletonPose::GlobalToLocal(*rigs.skeletons[rig], *rigs.globals[rig], *rigs.locals[rig]);
        }
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_PoseComposition)->Unit(benchmark::kMillisecond);

// The bound: both passes as copies of the pose arrays.
void BM_Baseline_PoseMemcpy(benchmark::State& state)
{
    Rigs& rigs = SharedRigs();
    for (auto _ : state) {
        for (uint32_t rig = 0; rig < SkeletonCount; ++rig) {
            std::memcpy(rigs.globals[rig]->transforms.Data(), rigs.locals[rig]->transforms.Data(),
                        NodeCount * sizeof(TrsTransform));
            // Copies the same values back, so the shared locals are unchanged for whichever
            // benchmark runs next.
            std::memcpy(rigs.locals[rig]->transforms.Data(), rigs.globals[rig]->transforms.Data(),
                        NodeCount * sizeof(TrsTransform));
        }
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_Baseline_PoseMemcpy)->Unit(benchmark::kMillisecond);

#if defined(ENGINE_BENCH_WITH_GLM)
struct GlmTransform {
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
};

struct GlmRigs {
    std::vector<std::vector<int32_t>> parents;
    std::vector<std::vector<GlmTransform>> locals;
    std::vector<std::vector<GlmTransform>> globals;

    explicit GlmRigs(const Rigs& rigs)
    {
        for (uint32_t rig = 0; rig < SkeletonCount; ++rig) {
            std::vector<int32_t> p(NodeCount);
            std::vector<GlmTransform> l(NodeCount);
            for (uint32_t node = 0; node < NodeCount; ++node) {
                p[node] = rigs.skeletons[rig]->nodes[node].parentIndex;
                const TrsTransform& t = (*rigs.locals[rig])[node];
                // glm's constructor takes w first, so the stored identity {0, 0, 0, 1} becomes
                // quat(1, 0, 0, 0).
                l[node] = GlmTransform{glm::vec3(t.position.x, t.position.y, t.position.z),
                                       glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z),
                                       glm::vec3(t.scale.x, t.scale.y, t.scale.z)};
            }
            parents.push_back(std::move(p));
            // Copied here and moved on the next line. The order matters, as the move empties l; it
            // also gives globals its full length.
            locals.push_back(l);
            globals.push_back(std::move(l));
        }
    }
};

void BM_Baseline_GlmPoseComposition(benchmark::State& state)
{
    GlmRigs rigs(SharedRigs());
    for (auto _ : state) {
        for (uint32_t rig = 0; rig < SkeletonCount; ++rig) {
            const std::vector<int32_t>& parents = rigs.parents[rig];
            std::vector<GlmTransform>& local = rigs.locals[rig];
            std::vector<GlmTransform>& global = rigs.globals[rig];
            // The root has no parent, so its global is its local and both loops start at 1.
            global[0] = local[0];
            for (uint32_t node = 1; node < NodeCount; ++node) {
                const GlmTransform& p = global[uint32_t(parents[node])];
                const GlmTransform& k = local[node];
                // The child is scaled, rotated, then shifted. With an unrotated parent at x = 1
                // and scale 2, a child at x = 3 lands at 1 + 2 * 3 = 7.
                global[node] = GlmTransform{p.position + p.rotation * (p.scale * k.position), p.rotation * k.rotation,
                                            p.scale * k.scale};
            }
            for (uint32_t node = 1; node < NodeCount; ++node) {
                const GlmTransform& p = global[uint32_t(parents[node])];
                const GlmTransform& g = global[node];
                // The conjugate equals the inverse only for unit rotations, which the rigs start
                // with.
                const glm::quat inverse = glm::conjugate(p.rotation);
                const glm::vec3 inverseScale = 1.0f / p.scale;
                // Undoes the steps in reverse order: for the same example (7 - 1) * 0.5 gives back
                // 3.
                local[node] = GlmTransform{(inverse * (g.position - p.position)) * inverseScale, inverse * g.rotation,
                                           g.scale * inverseScale};
            }
            local[0] = global[0];
        }
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_Baseline_GlmPoseComposition)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
