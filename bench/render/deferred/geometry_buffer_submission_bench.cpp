// GeometryBufferSubmission: RenderDeferredGeometryBuffer of 20,000 nodes over 50 materials of one
// geometry-buffer shader, its chunk jobs on a job queue of 4 workers (Workers 4), beside the same
// on a queue of one worker (Workers 1), which makes one chunk of every item. Target: at least 3
// times faster with 4 workers.
//
// The null device, like the OpenGL device, runs a call's render jobs one after the other on the
// calling thread, so there four chunks are one chunk's work in series and the target cannot show.
// The device here is the null device with worker contexts: each chunk's job records into a null
// device of its own on the job queue, as a device with deferred contexts would. What is timed is
// then the chunks' own work (pass contexts, draw-state keys, stencil references and pass bindings
// on devices whose calls draw nothing) spread over the workers, plus the serial part around them:
// the targets taken from the pool and cleared, the camera events, the chunk records. The items are
// sorted and classified once, untimed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_geometry_buffer.h"
#include "render/deferred/deferred_item_order.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/render_node.h"

namespace {

constexpr uint32_t NodeCount = 20'000;
constexpr uint32_t MeshCount = 100;
constexpr uint32_t MaterialCount = 50;

// The nodes the chunks drew, counted once a draw: a batched draw counts its run.
std::atomic<uint64_t> nodesDrawn{0};
void DrawNode(const RenderNode*, uint32_t, const ShaderPassBoundState*, uint32_t)
{
    nodesDrawn.fetch_add(1, std::memory_order_relaxed);
}
void DrawRun(const RenderNode*, const RenderNodeRun& run, const InstancedPassState&)
{
    nodesDrawn.fetch_add(run.itemCount, std::memory_order_relaxed);
}

// Each job of a RunRenderJobs call records on a worker device of its own, on the job queue.
class WorkerContextDevice final : public NullGraphicsDevice {
public:
    void RunRenderJobs(int32_t count, RenderJobCallback callback, DeviceCallbackValue* const* values, void* userData,
                       JobFence* fence) override
    {
        lastJobCount = count;
        JobQueue* queue = JobQueue::Get();
        if (queue == nullptr || values == nullptr || count <= 0) {
            GraphicsDevice::RunRenderJobs(count, callback, values, userData, fence);
            return;
        }
        while (workers.size() < size_t(count))
            workers.push_back(CreateNullGraphicsDevice());
        for (int32_t index = 0; index < count; ++index)
            if (values[index] != nullptr)
                values[index]->device = workers[size_t(index)];
        chunkSeconds.assign(size_t(count), 0.0);
        Jobs jobs{callback, values, userData, workers.data(), chunkSeconds.data()};
        JobFence done;
        const JobFence dependency = fence != nullptr ? *fence : JobFence{};
        queue->ScheduleJobForEachWithDependency(done, &RunOne, &jobs, count, dependency, nullptr, 0);
        done.Sync();
        for (int32_t index = 0; index < count; ++index)
            if (values[index] != nullptr)
                values[index]->Release();
        longestChunkSeconds += *std::max_element(chunkSeconds.begin(), chunkSeconds.end());
    }

    // The jobs of the last call: the chunk count; and the sum over calls of each call's longest
    // chunk, which bounds what more workers can gain.
    int32_t lastJobCount = 0;
    double longestChunkSeconds = 0.0;

private:
    struct Jobs {
        RenderJobCallback callback;
        DeviceCallbackValue* const* values;
        void* userData;
        GraphicsDevice* const* workers;
        double* seconds;
    };

    static void RunOne(void* data, uint32_t index)
    {
        const Jobs& jobs = *static_cast<const Jobs*>(data);
        DeviceCallbackValue* value = jobs.values[index];
        if (value == nullptr || jobs.callback == nullptr)
            return;
        GraphicsDevice* previous = GetThreadGraphicsDevice();
        SetThreadGraphicsDevice(jobs.workers[index]);
        const auto start = std::chrono::steady_clock::now();
        jobs.callback(value, jobs.userData);
        jobs.seconds[index] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SetThreadGraphicsDevice(previous);
    }

    std::vector<GraphicsDevice*> workers;
    std::vector<double> chunkSeconds;
};

struct GeometryScene {
    WorkerContextDevice* device = nullptr;
    Shader shader;
    PreparedRenderNodes* prepared = nullptr;
    Camera* camera = nullptr;
    CameraRenderLoop* loop = nullptr;
    DeferredShadingData* data = nullptr;
    DeferredJobChunk* chunkTemplate = nullptr;
    DynamicArray<RenderPassItem> leftovers{LabelTempShared};

    GeometryScene()
    {
        StartNodeBenchEngineOnce();
        device = new WorkerContextDevice();
        device->ReportCapabilities();
        SetThreadGraphicsDevice(device);
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        GlobalShaderProperties::Get()->parallelRendering = 1;
        RenderTexturePool::CreateGlobal();
        // The geometry-buffer shader answers the geometry-buffer slot too.
        MakeEmptyProgramShader(shader, GeometryBufferPassType, "geometry bench")->slotSubShader[GeometryBufferRenderingSlot] = 0;
        camera = ProduceForBench<Camera>();
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        camera->SetProjectionMatrix(projection);
        camera->SetWorldToCameraMatrix(Matrix4x4f());
        GetCameraRegistry()->SetCurrentCamera(camera);
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
        MakeNodes();
        loop = CameraRenderLoop::Create(*camera, prepared, camera->GetPassState());
        loop->SetupFromCamera(false, false);
        DynamicArray<RenderPassItem> transparent(LabelTempShared);
        BuildRenderPassLists(loop->opaqueItems, transparent, *loop, ReplacementShader{});
        PrepareData();
    }

    void MakeNodes()
    {
        std::vector<MaterialSharedData*> materials;
        for (uint32_t index = 0; index < MaterialCount; ++index) {
            MaterialSharedData* material = MaterialSharedData::Create();
            material->shader = &shader;
            material->ownerMaterialId = int32_t(index + 1);
            materials.push_back(material);
        }
        RenderNodeQueue& queue = prepared->mainQueue;
        for (uint32_t index = 0; index < NodeCount; ++index) {
            RenderNode& node = queue.Node(queue.AddNode());
            node.worldAABB = AABB(Vector3f(float(index % 200) - 100.0f, float(index / 200) - 50.0f, -20.0f - float(index % 7)),
                                  Vector3f(0.5f, 0.5f, 0.5f));
            node.meshKey = 1 + index % MeshCount;
            node.draw = &DrawNode;
            node.batchedDraw = &DrawRun;
            node.batchWord = RenderNodeBatchWord::Batchable;
            auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateNodeData(sizeof(RenderNodeMaterialEntry)));
            MaterialSharedData* material = materials[index % MaterialCount];
            material->AddRef();
            *entry = RenderNodeMaterialEntry{material, -1};
            node.materialEntries = entry;
            node.materialCount = 1;
        }
        for (MaterialSharedData* material : materials)
            material->Release();
    }

    // The item copy sorted and classified as the shading pass does before its geometry buffer.
    void PrepareData()
    {
        data = DeferredShadingData::Create();
        loop->Retain();
        data->renderLoop = loop;
        const uint32_t count = loop->opaqueItems.Size();
        AssignRenderPassItems(data->items, loop->opaqueItems.begin(), loop->opaqueItems.end());
        data->order.Resize(count);
        for (uint32_t index = 0; index < count; ++index)
            data->order[index] = index;
        auto* sort = static_cast<DeferredSortJobRecord*>(
            MemAlloc(sizeof(DeferredSortJobRecord), alignof(DeferredSortJobRecord), LabelTempShared, 0));
        *sort = DeferredSortJobRecord{data->items.begin(), data->items.end(), count, true, loop->nodeQueue};
        SortDeferredItemsJob(sort);
        data->leftovers = &leftovers;
        auto* classify = static_cast<DeferredClassifyJobRecord*>(
            MemAlloc(sizeof(DeferredClassifyJobRecord), alignof(DeferredClassifyJobRecord), LabelTempShared, 0));
        data->Retain();
        *classify = DeferredClassifyJobRecord{data, false};
        ClassifyDeferredItems(classify);
        chunkTemplate = DeferredJobChunk::Create();
        chunkTemplate->globals.CopyFrom(*GlobalShaderProperties::Get());
    }

    static GeometryScene& Get()
    {
        static GeometryScene scene;
        return scene;
    }
};

void GeometryBufferSubmission(benchmark::State& state)
{
    GeometryScene& scene = GeometryScene::Get();
    JobQueue::CreateMain("Bench.GeometryBuffer", int32_t(state.range(0)));
    CameraPassState& passState = *scene.loop->passState;
    nodesDrawn = 0;
    scene.device->longestChunkSeconds = 0.0;
    for (auto _ : state) {
        RenderTexture* targets[GeometryBuffer::TargetCount] = {};
        RenderDeferredGeometryBuffer(*scene.data, nullptr, targets, false, JobFence{}, *scene.chunkTemplate);
        for (int32_t index = 0; index < GeometryBuffer::TargetCount; ++index) {
            if (targets[index] != nullptr)
                RenderTexturePool::Get()->ReleaseTemporary(targets[index]);
            passState.SetTarget(CameraPassState::FirstGeometryBufferSlot + index, nullptr);
        }
    }
    DestroyMainJobQueue();
    state.counters["items"] = benchmark::Counter(double(scene.data->items.Size()));
    state.counters["chunks"] = benchmark::Counter(double(scene.device->lastJobCount));
    state.counters["longestChunkMs"] =
        benchmark::Counter(scene.device->longestChunkSeconds * 1000.0 / double(state.iterations()));
    state.counters["nodesDrawn"] = benchmark::Counter(double(nodesDrawn.load()) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(GeometryBufferSubmission)->ArgName("Workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
