// The renderer scene's upkeep and churn over 100,000 renderers, each beside its baseline.
//
// RendererUpkeep: every renderer moved once per frame (both dirty bytes set and linked for its
// update, untimed), then the timed frame step: Renderer::ProcessPendingUpdates (deferred
// included), whose updates refresh each entry's world box from the render transform and the
// local box, then RendererScene::UpdateDirtyBounds. Baseline RawBoxTransforms: one loop over
// the same 100,000 local boxes and world matrices writing the transformed boxes into a flat
// array. Target: at most 1.5 times the baseline. EntryAndBoundsCopy is the memcpy of the
// scene's entries and bounds that the upkeep's bytes are set against.
//
// SceneChurn: 100,000 RendererScene::AddRenderer calls, then RemoveEntry at random indices
// until the scene is empty, each renderer told its index as Renderer::AddToScene and
// RemoveFromScene tell it. Baseline VectorChurn: std::vector push-back of the same entries and
// swap-and-pop at the same indices. Target: at most 1.3 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/containers/common_string_set.h"
#include "math/aabb_transform.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_classes.h"
#include "render/renderers/renderer.h"

namespace {

constexpr int32_t RendererCount = 100'000;

// A renderer whose geometry is a fixed local box placed by its render transform.
class BoxRenderer final : public Renderer {
public:
    static constexpr int32_t PersistentId = 9100;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<BoxRenderer, Renderer>("BoxRenderer"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BoxRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, 3) {}

    void UpdateBounds() override
    {
        RendererNode& data = GetNode();
        if (data.transformDirty != 0)
            data.worldMatrix = GetRenderTransform()->GetLocalToWorldMatrix();
        data.worldAABB = TransformAABB(data.localAABB, data.worldMatrix);
    }
};

void StartOnce()
{
    static const bool started = [] {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        BoxRenderer::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        StartRender();
        return true;
    }();
    (void)started;
}

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// RendererCount box renderers on active entities spread along x, each with a local box; made
// once per benchmark and destroyed with it.
struct BoxRenderers {
    BoxRenderers()
    {
        StartOnce();
        renderers.reserve(RendererCount);
        for (int32_t index = 0; index < RendererCount; ++index) {
            Entity* entity = Produce<Entity>();
            entity->SetActive(true);
            Transform* transform = Produce<Transform>();
            transform->Reset();
            entity->AddComponentInternal(transform);
            transform->SetPosition(Vector3f(float(index % 1000), float(index / 1000), 0.0f));
            BoxRenderer* renderer = Produce<BoxRenderer>();
            renderer->Reset();
            renderer->GetNode().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            entity->AddComponentInternal(renderer);
            renderers.push_back(renderer);
            ids.push_back(renderer->GetInstanceId());
            ids.push_back(transform->GetInstanceId());
            ids.push_back(entity->GetInstanceId());
        }
    }
    ~BoxRenderers()
    {
        for (const int32_t id : ids)
            DestroyObjectById(id);
    }

    std::vector<BoxRenderer*> renderers;
    std::vector<int32_t> ids;
};

uint64_t SceneBytes(uint32_t count) { return uint64_t(count) * (sizeof(RendererSceneEntry) + sizeof(AABB)); }

void RendererUpkeep(benchmark::State& state)
{
    BoxRenderers made;
    Renderer::ProcessPendingUpdates(true);
    RendererScene& scene = *RendererScene::Get();
    for (auto _ : state) {
        state.PauseTiming();
        for (BoxRenderer* renderer : made.renderers) {
            renderer->MarkTransformDirty();
            renderer->SetPendingUpdate(true);
        }
        state.ResumeTiming();
        Renderer::ProcessPendingUpdates(true);
        scene.UpdateDirtyBounds();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RendererCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SceneBytes(scene.Count())));
}
BENCHMARK(RendererUpkeep)->Unit(benchmark::kMillisecond);

void RawBoxTransforms(benchmark::State& state)
{
    std::vector<AABB> local(RendererCount, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    std::vector<Matrix4x4f> matrices(RendererCount);
    for (int32_t index = 0; index < RendererCount; ++index)
        matrices[size_t(index)].SetTranslate(Vector3f(float(index % 1000), float(index / 1000), 0.0f));
    std::vector<AABB> world(RendererCount);
    for (auto _ : state) {
        for (size_t index = 0; index < size_t(RendererCount); ++index)
            world[index] = TransformAABB(local[index], matrices[index]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RendererCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SceneBytes(RendererCount)));
}
BENCHMARK(RawBoxTransforms)->Unit(benchmark::kMillisecond);

void EntryAndBoundsCopy(benchmark::State& state)
{
    std::vector<RendererSceneEntry> entries(RendererCount);
    std::vector<AABB> bounds(RendererCount);
    std::vector<RendererSceneEntry> entryCopy(RendererCount);
    std::vector<AABB> boundsCopy(RendererCount);
    for (auto _ : state) {
        std::memcpy(entryCopy.data(), entries.data(), entries.size() * sizeof(RendererSceneEntry));
        std::memcpy(boundsCopy.data(), bounds.data(), bounds.size() * sizeof(AABB));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SceneBytes(RendererCount)));
}
BENCHMARK(EntryAndBoundsCopy)->Unit(benchmark::kMillisecond);

// The indices of the removals: each drawn below the size the scene has at that removal.
std::vector<uint32_t> RemovalIndices()
{
    std::mt19937 random(20261228);
    std::vector<uint32_t> indices;
    indices.reserve(RendererCount);
    for (uint32_t size = RendererCount; size > 0; --size)
        indices.push_back(uint32_t(random() % size));
    return indices;
}

void SceneChurn(benchmark::State& state)
{
    BoxRenderers made;
    // Out of the scene: the benchmark adds and removes them itself.
    for (BoxRenderer* renderer : made.renderers)
        renderer->SetPendingUpdate(false);
    const std::vector<uint32_t> removals = RemovalIndices();
    RendererScene& scene = *RendererScene::Get();
    for (auto _ : state) {
        for (BoxRenderer* renderer : made.renderers)
            renderer->SetSceneIndex(scene.AddRenderer(*renderer));
        for (const uint32_t index : removals)
            scene.RemoveEntry(int32_t(index))->GetRenderer().SetSceneIndex(-1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RendererCount * 2);
}
BENCHMARK(SceneChurn)->Unit(benchmark::kMillisecond);

void VectorChurn(benchmark::State& state)
{
    BoxRenderers made;
    for (BoxRenderer* renderer : made.renderers)
        renderer->SetPendingUpdate(false);
    const std::vector<uint32_t> removals = RemovalIndices();
    std::vector<RendererSceneEntry> entries;
    for (auto _ : state) {
        for (BoxRenderer* renderer : made.renderers) {
            RendererSceneEntry entry;
            entry.node = &renderer->GetNode();
            entries.push_back(entry);
        }
        for (const uint32_t index : removals) {
            entries[index] = entries.back();
            entries.pop_back();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RendererCount * 2);
}
BENCHMARK(VectorChurn)->Unit(benchmark::kMillisecond);

}  // namespace
