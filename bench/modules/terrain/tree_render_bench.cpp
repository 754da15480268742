// Tree rendering for one camera, beside its baseline in this binary.
//
// BM_TreeRender: TreeRenderer::Render for one camera over 100,000 mesh-tree instances spread
// over a 1000 x 1000 terrain, cells of at most 500, the camera over the middle with the fade
// end where half the trees lie beyond it: the traversal, the sort of the far trees of near
// cells and their batch fill (whole far cells keep their meshes from the frame before), and
// the near trees' frame values. The one-frame draws it queues are cleared outside the timing.
// Baseline BM_TreeRenderSortAndWrite: std::sort of the same billboard list (by distance, far
// first) and a write of 128 bytes per billboard. Target: at most 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/modules/terrain/terrain_bench_startup.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/global_shader_properties.h"
#include "math/quaternion.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"

namespace {

constexpr uint32_t TreeCount = 100000;
constexpr float TerrainWidth = 1000.0f;
constexpr float TreeDistance = 2000.0f;
// The radius of a circle holding half the square's area.
const float BillboardDistance = TerrainWidth * std::sqrt(0.5f / 3.14159265f);

template <class T>
T* AddComponent(Entity& entity)
{
    auto* component = ProduceBenchObject<T>();
    component->Reset();
    entity.AddComponentInternal(component);
    return component;
}

struct TreeScene {
    TerrainData* data = nullptr;
    TreeRenderer* trees = nullptr;
    Camera* camera = nullptr;
    // The far trees of near cells, as the first render leaves them.
    std::vector<int32_t> billboards;

    TreeScene()
    {
        data = NewTerrainBenchAsset();
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        data->heightmap.SetResolution(33);
        data->heightmap.SetSize(Vector3f(TerrainWidth, 100.0f, TerrainWidth));
        Mesh* mesh = ProduceBenchObject<Mesh>();
        mesh->StoreBounds(AABB(Vector3f(0.0f, 4.0f, 0.0f), Vector3f(1.5f, 4.0f, 1.5f)));
        Entity* pine = Entity::CreateWithComponents("pine", {"Transform"});
        auto* renderer = AddComponent<MeshRenderer>(*pine);
        Material* material = ProduceBenchObject<Material>();
        material->Reset();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        AddComponent<MeshHolder>(*pine)->SetMesh(ObjectRef{mesh->GetInstanceId()});
        TreeSpecies species;
        species.templateObject = ObjectRef{pine->GetInstanceId()};
        TreeDatabase& database = data->treeDatabase;
        database.SetPrototypes(&species, 1);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (uint32_t i = 0; i < TreeCount; ++i) {
            TreePlacement tree;
            tree.position[0] = next();
            tree.position[2] = next();
            tree.widthScale = 0.8f + 0.4f * next();
            tree.heightScale = tree.widthScale;
            std::memset(tree.color, 255, 4);
            std::memset(tree.lightmapColor, 255, 4);
            database.Instances().PushBack(tree);
        }
        trees = new TreeRenderer(&database, data->heightmap.GetSize(), Vector3f(0.0f, 0.0f, 0.0f));
        Entity* eye = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
        camera = static_cast<Camera*>(eye->QueryComponentByTypeRange(Camera::typeRecord));
        camera->SetAspect(1.0f);
        camera->SetFieldOfView(170.0f);
        camera->SetFarClipPlane(5000.0f);
        Transform* transform = eye->GetTransform();
        transform->SetPosition(Vector3f(TerrainWidth / 2.0f, 400.0f, TerrainWidth / 2.0f));
        Quaternionf down;
        Quaternionf::LookRotation(Vector3f(0.0f, -1.0f, 0.001f), Vector3f(0.0f, 0.0f, 1.0f), down);
        transform->SetRotation(down);
        Render();
        CollectBillboards(trees->GetRootCell());
    }

    void Render() const
    {
        trees->Render(*camera, nullptr, 0, TreeDistance, BillboardDistance, 0.0f, 0);
    }

    // Every tree of a cell drawn as near that lies beyond the fade end.
    void CollectBillboards(const TreeCell* cell)
    {
        if (cell == nullptr)
            return;
        if (cell->IsLeaf()) {
            const TreePlacement* instances = trees->GetSource().instances;
            if (cell->inUse == 0)
                for (int32_t index : cell->instances)
                    if (instances[index].scratchDistance >= BillboardDistance * BillboardDistance)
                        billboards.push_back(index);
            return;
        }
        CollectBillboards(cell->first);
        CollectBillboards(cell->second);
    }
};

TreeScene& Scene()
{
    static TreeScene* scene = new TreeScene;
    return *scene;
}

void BM_TreeRender(benchmark::State& state)
{
    TreeScene& scene = Scene();
    for (auto _ : state) {
        scene.Render();
        state.PauseTiming();
        scene.camera->GetOneFrameRenderers().Truncate(0);
        state.ResumeTiming();
    }
    state.counters["billboards"] = double(scene.billboards.size());
    state.counters["meshTrees"] = double(scene.trees->GetMeshList().Size());
    state.counters["farCells"] = double(scene.trees->GetVisibleCells().Size());
}
BENCHMARK(BM_TreeRender)->Unit(benchmark::kMillisecond);

void BM_TreeRenderSortAndWrite(benchmark::State& state)
{
    TreeScene& scene = Scene();
    const TreePlacement* instances = scene.trees->GetSource().instances;
    std::vector<int32_t> list;
    std::vector<uint8_t> written(scene.billboards.size() * 128);
    for (auto _ : state) {
        list = scene.billboards;
        std::sort(list.begin(), list.end(), [instances](int32_t a, int32_t b) {
            return instances[a].scratchDistance > instances[b].scratchDistance;
        });
        uint8_t* out = written.data();
        for (int32_t index : list) {
            std::memcpy(out, &instances[index], sizeof(TreePlacement));
            std::memset(out + sizeof(TreePlacement), 0, 128 - sizeof(TreePlacement));
            out += 128;
        }
        benchmark::DoNotOptimize(written.data());
        benchmark::ClobberMemory();
    }
    state.counters["billboards"] = double(scene.billboards.size());
}
BENCHMARK(BM_TreeRenderSortAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
