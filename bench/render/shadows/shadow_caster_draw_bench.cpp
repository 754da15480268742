// The shadow-map draw of 10,000 casters (500 meshes, 20 materials) on the null device: the
// sort keys, their sort and the draws through one pass context (DrawShadowCasters over a job's
// casters, one cascade). Baseline BruteForce: std::sort of the same 64-bit keys, then each
// caster's draw in that order. Target: at most 1.2 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/render/lighting/light_bench_support.h"
#include "core/memory/labelled_new.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/light_shared_data.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"

namespace {

// With 500 mesh keys dealt out in turn, each key is shared by 10,000 / 500 = 20 casters.
constexpr int32_t CasterCount = 10'000;
constexpr int32_t MeshCount = 500;
constexpr int32_t MaterialCount = 20;

// Counts the draws so that none is optimised away.
int64_t drawCount = 0;
// Installed as every node's draw function, so both benchmarks end in the same trivial call and
// differ in the sorting and state work around it.
void CountDraw(const RenderNode*, uint32_t, const ShaderPassBoundState*, uint32_t) { ++drawCount; }

// Built once by Scene(). Both benchmarks use the same job, and so the same casters and sort keys.
struct CasterDrawScene {
    GraphicsDevice* device = nullptr;
    Shader shader;
    std::vector<MaterialSharedData*> materials;
    ShadowMapJob* job = nullptr;
    MinMaxAABB receivers{Vector3f(-50, -50, -100), Vector3f(50, 50, 0)};

    CasterDrawScene()
    {
        StartLightBench();
        device = CreateGraphicsDeviceOfType(GraphicsDeviceType::Null, 0);
        SetThreadGraphicsDevice(device);
        // BM_DrawShadowCasters dereferences Get() later, so an instance has to exist by then; one
        // already present is kept.
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();

        // Builds the smallest shader the draw needs: one sub-shader with one typed pass that has a
        // program for the vertex stage only.
        auto* runtime = new ShaderRuntime();
        auto sub = std::make_unique<SubShaderRuntime>();
        auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
        pass->passType = TypedPassType;
        auto* programs = new ShaderProgramSet(1, VertexStageSlot);
        programs->AddProgram(
            new ShaderProgram(CoreString("caster"), 0, DynamicArray<uint8_t>(Label20), nullptr, ShaderKeywordSet{}));
        pass->SetStageProgramSet(VertexStageSlot, programs);
        // Gives up the reference held from creation, which must wait until the pass has been
        // handed the set.
        programs->Release();
        sub->AppendPass(pass);
        // Index 0 is the pass just appended. It has to be set before the move below, which leaves
        // sub null.
        sub->typedPassIndex = 0;
        runtime->subShaders.push_back(std::move(sub));
        runtime->slotSubShader[0] = 0;
        shader.SetRuntime(runtime);
        for (int32_t id = 1; id <= MaterialCount; ++id) {
            MaterialSharedData* material = MaterialSharedData::Create();
            material->shader = &shader;
            material->ownerMaterialId = id;
            materials.push_back(material);
        }

        ShadowCullingContext context;
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        context.shadowWorldToClip = context.cameraWorldToClip = projection;
        ExtractFrustumPlanes(projection, context.planesAtFarClip);
        LightSharedData* light = CreateRefCounted<LightSharedData>(LabelTempShared);
        light->type = int32_t(LightType::Spot);
        job = NewLabelled<ShadowMapJob>(LabelTempShared, context, *light, receivers);
        // Drops the creation reference once the job has been constructed from the light; the
        // pointer is not used here again.
        light->Release();
        job->lightKind = ShadowMapJob::LightKindSpot;

        std::mt19937 random(20261230u);
        // These ranges keep every caster box inside the receivers box: x and y stay within 30.5 of
        // the axis against 50, and z between -90.5 and -0.5 against -100 to 0.
        std::uniform_real_distribution<float> across(-30.0f, 30.0f);
        std::uniform_real_distribution<float> depth(-90.0f, -1.0f);
        RenderNodeQueue& queue = job->nodeQueue;
        // Makes room for all the nodes up front, as the loop fills them by index.
        queue.ReserveNodes(CasterCount);
        for (int32_t index = 0; index < CasterCount; ++index) {
            RenderNode& node = queue.Node(uint32_t(index));
            node.worldAABB = AABB(Vector3f(across(random), across(random), depth(random)), Vector3f(0.5f, 0.5f, 0.5f));
            node.draw = &CountDraw;
            // Keys run from 1 to 500 and are never 0; casters 0 and 500 both get key 1.
            node.meshKey = uintptr_t(index % MeshCount + 1);
            auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateNodeData(sizeof(RenderNodeMaterialEntry)));
            // Materials are drawn at random while mesh keys go in turn, so the two do not line up
            // and the sort has real grouping to do. Each material gets about 500 casters.
            MaterialSharedData* material = materials[size_t(random() % MaterialCount)];
            // Each entry holds its own reference, beside the one in the scene's materials vector.
            material->AddRef();
            *entry = RenderNodeMaterialEntry{material, -1};
            node.materialEntries = entry;
            node.materialCount = 1;
        }
        // Has to come last, since it gathers casters from the nodes filled above into the list
        // both benchmarks read.
        job->CollectCasters();
    }
};

CasterDrawScene& Scene()
{
    static CasterDrawScene scene;
    return scene;
}

// The keys are built once, outside the timing, so the baseline pays for the copy, the sort and the
// draws only.
void BM_BruteForce(benchmark::State& state)
{
    CasterDrawScene& scene = Scene();
    ShadowMapJob& job = *scene.job;
    DynamicArray<ShadowSortItem> reference(LabelTempThread);
    BuildShadowSortKeys(job, 0, job.casterEntries.Data(), int32_t(job.casterEntries.Size()), reference);
    std::vector<ShadowSortItem> items(reference.begin(), reference.end());
    // Shuffled with a fixed seed, so the sort starts from the same disorder in every run, whatever
    // order the keys were built in.
    std::shuffle(items.begin(), items.end(), std::mt19937(7u));
    std::vector<ShadowSortItem> work(items.size());
    const RenderNode* nodes = job.nodeQueue.Nodes();
    for (auto _ : state) {
        // Restores the shuffled order. Without it, every iteration after the first would sort data
        // that is already sorted.
        std::copy(items.begin(), items.end(), work.begin());
        std::sort(work.begin(), work.end(),
                  [](const ShadowSortItem& a, const ShadowSortItem& b) { return a.key < b.key; });
        for (const ShadowSortItem& item : work) {
            // The value beside each key yields two indices, one for the caster entry and one for
            // the draw item. The entry leads on to the node, and the draw item names the sub-mesh.
            const ShadowCasterEntry& entry = job.casterEntries[ShadowSortCasterIndex(item.value)];
            const ShadowDrawItem& drawItem = job.drawItems[ShadowSortDrawItemIndex(item.value)];
            nodes[entry.nodeIndex].draw(nodes, uint32_t(entry.nodeIndex), nullptr, uint32_t(drawItem.subMeshIndex));
        }
    }
    benchmark::DoNotOptimize(drawCount);
    state.SetItemsProcessed(state.iterations() * CasterCount);
}

void BM_DrawShadowCasters(benchmark::State& state)
{
    CasterDrawScene& scene = Scene();
    ShadowMapJob& job = *scene.job;
    GlobalShaderProperties globals;
    // Draws work on a local copy, made before timing, so the shared properties are not the ones
    // passed in.
    globals.CopyFrom(*GlobalShaderProperties::Get());
    const float bias[4] = {0.01f, 0.0f, 0.0f, 0.0f};
    for (auto _ : state)
        DrawShadowCasters(*scene.device, job, 0, globals, job.casterEntries.Data(), int32_t(job.casterEntries.Size()),
                          bias);
    benchmark::DoNotOptimize(drawCount);
    state.SetItemsProcessed(state.iterations() * CasterCount);
}

BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawShadowCasters)->Unit(benchmark::kMillisecond);

}  // namespace
