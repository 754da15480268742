// Patch submission, beside its baseline in this binary.
//
// What it measures: TerrainManager::RenderAll for one still camera over a 1025 x 1025 terrain
// (levels 6, 5,461 nodes) of rolling hills, heightmap only (every patch near, one splat
// pass): one pooled patch node per drawn leaf put into the camera's node list; the list is
// emptied (its nodes back to the pool) inside the iteration. The camera stands still, so after
// the first pass the terrain's tree stays settled: the pass skips the level choice and the
// balance, and the tree draws the leaves and edge masks of its last walk (terrain_quad_tree.h).
// Nothing is refilled: the patches' buffers are filled when a camera's render prepares the
// nodes, which this does not do, and the still camera changes no leaf.
// Baseline: a plain loop that takes the same number of nodes from the same pool, sets each up
// with the same bounds and material, lists it, then empties the list. Target: at most 1.3
// times the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/modules/terrain/terrain_bench_startup.h"
#include "core/services/module_interface_slots.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/screen_manager.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/drawing/terrain_patch_node.h"
#include "modules/terrain/drawing/terrain_shader_names.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"

namespace {

constexpr int32_t Samples = 1025;

struct SubmissionScene {
    TerrainManager manager;
    Camera* camera = nullptr;
    std::vector<AABB> bounds;
    std::vector<Material*> materials;

    SubmissionScene()
    {
        StartTerrainBenchOnce();
        ScreenManager::Create(1920, 1080);
        TerrainPatchNode::CreatePool();
        auto* names = static_cast<ShaderNameRegistry*>(
            ProduceObject(&ShaderNameRegistry::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        for (const char* name : {TerrainShaderSets::Lit.firstPass, TerrainShaderSets::Lit.addPass,
                                 TerrainShaderSets::Lit.baseMap, TerrainShaderSets::FallbackShader}) {
            auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
            shader->SetName(name);
            auto runtime = std::make_unique<ShaderRuntime>();
            runtime->defaultProperties = BuildDefaultPropertySheet({});
            runtime->subShaders.push_back(std::make_unique<SubShaderRuntime>());
            shader->SetRuntime(runtime.release());
            names->Add(shader->GetInstanceId(), name);
        }
        SetTerrainManagerSlot(&manager);
        Terrain::InstallHooks();

        TerrainData* data = NewTerrainBenchAsset();
        data->heightmap.SetResolution(Samples);
        data->heightmap.SetSize(Vector3f(1024.0f, 120.0f, 1024.0f));
        std::vector<float> heights(size_t(Samples) * Samples);
        for (int32_t z = 0; z < Samples; ++z)
            for (int32_t x = 0; x < Samples; ++x)
                heights[size_t(z) * Samples + x] =
                    0.5f + 0.25f * std::sin(float(x) * 0.02f) * std::cos(float(z) * 0.017f) +
                    0.1f * std::sin(float(x + 2 * z) * 0.09f);
        data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);

        Entity* terrainEntity = Entity::CreateWithComponents("terrain", {"Transform", "Terrain"});
        auto* terrain = static_cast<Terrain*>(terrainEntity->QueryComponentByTypeRange(Terrain::typeRecord));
        terrain->SetTerrainData(ObjectRef{data->GetInstanceId()});
        terrain->drawFlags = Terrain::DrawHeightmap;
        Entity* cameraEntity = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
        camera = static_cast<Camera*>(cameraEntity->QueryComponentByTypeRange(Camera::typeRecord));
        cameraEntity->GetTransform()->SetPosition(Vector3f(512.0f, 110.0f, 40.0f));

        // The first pass makes the renderer set; its patches are the baseline's.
        manager.RenderAll(*camera, ~0u);
        const StandaloneNodeList& listed = camera->GetStandaloneNodes();
        for (uint32_t i = 0; i < listed.Count(); ++i) {
            bounds.push_back(listed.Nodes()[i]->Data().localAABB);
            materials.push_back(listed.Nodes()[i]->GetMaterial());
        }
        camera->ClearRendererList(0);
    }

    static SubmissionScene& Get()
    {
        static SubmissionScene scene;
        return scene;
    }
};

void PatchSubmission(benchmark::State& state)
{
    SubmissionScene& scene = SubmissionScene::Get();
    if (scene.bounds.empty()) {
        state.SkipWithError("the terrain drew no patch");
        return;
    }
    for (auto _ : state) {
        scene.manager.RenderAll(*scene.camera, ~0u);
        scene.camera->ClearRendererList(0);
    }
    state.counters["patches"] = double(scene.bounds.size());
}
BENCHMARK(PatchSubmission)->Unit(benchmark::kMicrosecond);

void PatchSubmissionBaseline(benchmark::State& state)
{
    SubmissionScene& scene = SubmissionScene::Get();
    Matrix4x4f identity;
    identity.SetIdentity();
    StandaloneNodeList& list = scene.camera->GetStandaloneNodes();
    for (auto _ : state) {
        for (size_t i = 0; i < scene.bounds.size(); ++i) {
            TerrainPatchNode* node = TerrainPatchNode::Create();
            node->Setup(identity, scene.bounds[i], scene.materials[i], 0, 2, 1);
            list.Add(*node);
        }
        scene.camera->ClearRendererList(0);
    }
    state.counters["patches"] = double(scene.bounds.size());
}
BENCHMARK(PatchSubmissionBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
