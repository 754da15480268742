/*
 * Turns render nodes into small sortable records and draws them in parallel chunks, either with a
 * replacement shader's passes or with shadow-caster passes. Each entry function creates a counted
 * job, fills its records on the calling thread and gives it to RunLoopJob, which schedules the
 * sort, cuts the records into ranges and passes the chunks to the device. The draw functions then
 * find material and submesh again from the node, since a record carries mostly indices and keys.
 * All records must be in before RunLoopJob, and the job must not be touched after it, because
 * RunLoopJob gives up the builder's reference.
 */
#include "render/pipeline/replacement_render_loops.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "core/memory/labelled_new.h"
#include "core/memory/ref_counted_object.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/draw_job_workers.h"
#include "render/pipeline/render_item_sort.h"
#include "render/pipeline/render_pass_context.h"
#include "render/render_node.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"

namespace {

namespace KeyBits {
constexpr uint32_t SubShaderShift = 24;
constexpr uint32_t GroupShift = 10;
// Doubles as the group value of nodes outside a static batch, which places them behind nearly all
// batched nodes of the same sub-shader.
constexpr uint32_t GroupMask = 0x3FFFu;  // 14 bits
// What remains is the sign, the eight exponent bits and one mantissa bit, so depths are told apart
// only in coarse steps: 1.0 gives 254, 1.5 gives 255 and 2.0 gives 256.
constexpr uint32_t DepthShift = 22;      // a float's top 10 bits
constexpr uint32_t MaterialShift = 24;
constexpr uint32_t FirstSubmeshShift = 16;
constexpr uint32_t ByteMask = 0xFFu;
constexpr uint32_t LowHalfMask = 0xFFFFu;
}  // namespace KeyBits

// Bits of the caster loop's state key beside the sub-shader.
constexpr uint32_t CasterKeySubShaderMask = 0x7FFF;
// Mirrored transforms reverse the triangle winding, so they must not share a begun pass with
// unmirrored ones.
constexpr uint32_t CasterKeyNegativeScale = 1u << 15;
constexpr uint32_t CasterKeyFadeShift = 16;
constexpr int32_t MirroredTransformBit = 1 << 2;
// The shadow type the caster passes are set up for: hard shadows.
constexpr int32_t HardShadows = 1;

// The chunk pointers of most draws fit here; more chunks than this spill to the heap.
constexpr uint32_t InlineChunkCount = 16;

// The sign as a two-bit two's complement number, so that it packs into the state key: 0.5 gives 1,
// 0 gives 0 and -0.5 gives 3. FadeSign gives the same three cases as a signed number for the
// keywords.
uint32_t FadeSignBits(float fade) { return fade > 0.0f ? 1u : (fade < 0.0f ? 3u : 0u); }
int32_t FadeSign(float fade) { return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0); }

// The batch group value of a node: the identity its batches share.
uint32_t BatchGroupValue(const RenderNode& node) { return node.batchPropertyIdentity; }

float ViewDepth(const Matrix4x4f& view, const Vector3f& centre)
{
    // Column-major storage: elements 2, 6, 10 and 14 are the matrix's third row, so this is only
    // the z of the transformed point, with w taken as 1.
    return view.data[2] * centre.x + view.data[6] * centre.y + view.data[10] * centre.z + view.data[14];
}

Matrix4x4f CurrentWorldToCamera()
{
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    // Without a registry or a current camera the loop still runs, on a default-constructed matrix.
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f();
}

// Serial recording is what lets the loops use dynamic batching; the entry functions pass the
// negation of this to CreateJob.
bool ParallelRecording(const GlobalShaderProperties& globals) { return globals.parallelRendering != 0; }

// One loop's records and what its chunks read. Counted: the builder's reference, the sort job's
// and one per chunk.
template <class Record>
class alignas(16) LoopJob : public RefCountedObject {
public:
    explicit LoopJob(MemoryLabel label) : RefCountedObject(label) {}

    // Retained by CreateJob and released in the destructor, so the nodes that the records index
    // outlive the last chunk.
    PreparedRenderNodes* nodes = nullptr;
    // Appended to by the calling thread, reordered by the sort job, then only read by the chunks.
    // Nothing may be added once the sort is scheduled.
    DynamicArray<Record> records{LabelTempShared};
    JobFence sortFence;
    // Taken when the job is created, so the chunks need not ask for the current camera from their
    // own threads and they all draw with one view.
    Matrix4x4f worldToCamera;
    // Set by the caster entry functions alone; a value above 1 changes the shadow keywords in
    // CasterDrawJob.
    int32_t shadowQuality = 0;
    uint8_t dynamicBatching = 0;
    uint8_t instancing = 1;

protected:
    ~LoopJob() override
    {
        if (nodes != nullptr)
            nodes->Release();
    }
};

using ReplacementJob = LoopJob<ReplacementRecord>;
using CasterJob = LoopJob<CasterRecord>;

// One chunk of a loop's records. Counted: the scheduler's reference and the device's.
template <class Record>
class alignas(16) LoopChunk final : public DeviceCallbackValue {
public:
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        // fetch_sub answers the count before the subtraction, so 1 means this was the last
        // reference. The acquire-release order makes the other holders' writes visible before the
        // chunk is deleted.
        if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // The job's reference goes first because its pointer lives in the chunk deleted next. The
        // last chunk to end can thereby free the job and, with it, the nodes.
        job->Release();
        DeleteLabelled(this, LabelTempShared);
    }

    // A copy for each chunk, since the draw functions change its keyword bits while other chunks
    // may be recording.
    GlobalShaderProperties globals;
    LoopJob<Record>* job = nullptr;
    // A position in the sorted records, not a node index; meaningful only after the sort has
    // ended.
    uint32_t first = 0;
    uint32_t count = 0;

private:
    std::atomic<int32_t> references{1};
};

template <class Record>
LoopJob<Record>* CreateJob(PreparedRenderNodes& nodes, bool dynamicBatching)
{
    // The new job carries the builder's reference, which RunLoopJob gives up on every path.
    auto* job = CreateRefCounted<LoopJob<Record>>(LabelTempShared);
    nodes.Retain();
    job->nodes = &nodes;
    job->worldToCamera = CurrentWorldToCamera();
    job->dynamicBatching = dynamicBatching ? 1 : 0;
    return job;
}

void AddReplacementItem(ReplacementJob& job, const RenderNode& node, int32_t nodeIndex, int32_t materialIndex,
                        float depth, const ReplacementShader& replacement)
{
    // Null for a slot outside the node's, so list items with a bad material index are dropped here
    // without an extra test.
    MaterialSharedData* material = NodeSlotMaterial(node, materialIndex);
    if (material == nullptr || material->shader == nullptr)
        return;
    const int32_t subShader = FindReplacementSubShader(*material->shader, replacement, *material);
    // A material for which no sub-shader is found adds no record, so with a replacement shader
    // that object is simply not drawn by the loop.
    if (subShader < 0)
        return;
    const ReplacementBatchKey key = MakeReplacementBatchKey(subShader, node, depth, material->ownerMaterialId);
    ReplacementRecord record;
    record.lowKey = key.low;
    record.highKey = key.high;
    record.nodeIndex = nodeIndex;
    record.subShader = subShader;
    record.shader = replacement.shader != nullptr ? replacement.shader : material->shader;
    record.materialIndex = materialIndex;
    record.lodFade = node.fadeValue;
    record.rendererSortKey = node.sortKey;
    // The nodes keep no secondary order of their own: every record ties on it.
    record.secondaryOrder = 0;
    job.records.PushBack(record);
}

void AddCasterItem(CasterJob& job, const RenderNode& node, int32_t nodeIndex, int32_t materialIndex, float depth,
                   const ReplacementShader& replacement)
{
    MaterialSharedData* material = NodeSlotMaterial(node, materialIndex);
    if (material == nullptr || material->shader == nullptr)
        return;
    // A negative custom queue means the material sets none, and the shader's own queue counts
    // instead. With a limit of 2500, a custom queue of 3000 drops the slot even if its shader says
    // 2000.
    int32_t queue = node.materialEntries[uint32_t(materialIndex)].customRenderQueue;
    if (queue < 0)
        queue = ShaderRenderQueue(*material->shader);
    if (queue > LastCasterRenderQueue)
        return;
    const int32_t subShader = FindReplacementSubShader(*material->shader, replacement, *material);
    if (subShader < 0)
        return;
    const Shader* shader = replacement.shader != nullptr ? replacement.shader : material->shader;
    // Tested while building so that sub-shaders without a caster pass take no room in the chunks;
    // CasterDrawJob repeats the lookup to get the pass index.
    if (shader->GetTypedPass(subShader, nullptr) == nullptr)
        return;
    const ReplacementBatchKey key = MakeReplacementBatchKey(subShader, node, depth, material->ownerMaterialId);
    job.records.PushBack(CasterRecord{key.low, key.high, nodeIndex, subShader, shader, materialIndex});
}

// The entry functions that walk all nodes read indices 0 up to this count, which leaves out the
// custom nodes at the queue's end: 10 nodes with 3 custom ones give 0 to 6.
uint32_t VisibleNodeCount(const RenderNodeQueue& queue) { return queue.NodeCount() - uint32_t(queue.GetCustomCount()); }

template <class Record>
struct SortJobRecord {
    LoopJob<Record>* job;
};

template <class Record>
void SortRecordsJob(void* data)
{
    auto* record = static_cast<SortJobRecord<Record>*>(data);
    LoopJob<Record>& job = *record->job;
    // The record type picks the order at compile time, so one job function serves both loops.
    if constexpr (std::is_same_v<Record, ReplacementRecord>)
        RenderItemSort::Sort(job.records.begin(), job.records.end(), &ReplacementRecordLess);
    else
        RenderItemSort::Sort(job.records.begin(), job.records.end(), &CasterRecordLess);
    // Gives back the reference taken in RunLoopJob before scheduling. The records must not be
    // touched after this line.
    job.Release();
    DeleteLabelled(record, LabelTempShared);
}

void ReplacementDrawJob(DeviceCallbackValue* value, void*)
{
    auto& chunk = *static_cast<LoopChunk<ReplacementRecord>*>(value);
    ReplacementJob& job = *chunk.job;
    GraphicsDevice* device = chunk.device != nullptr ? chunk.device : GetThreadGraphicsDevice();
    // Returning early leaks nothing: the chunk's references are dropped outside this function.
    if (device == nullptr)
        return;
    RenderNodeQueue& queue = job.nodes->mainQueue;
    RenderPassContext context(&chunk, queue, job.dynamicBatching != 0, true);
    device->SetViewMatrix(job.worldToCamera);
    for (uint32_t index = chunk.first; index < chunk.first + chunk.count; ++index) {
        const ReplacementRecord& record = job.records[index];
        const RenderNode& node = queue.Node(uint32_t(record.nodeIndex));
        MaterialSharedData* material = NodeSlotMaterial(node, record.materialIndex);
        const ShaderRuntime* runtime = record.shader->GetRuntime();
        // Negative sub-shaders were refused when the record was built, so the cast to size_t only
        // has to guard the upper end.
        if (material == nullptr || runtime == nullptr || size_t(record.subShader) >= runtime->subShaders.size())
            continue;
        SetLodFadeAndSign(*device, chunk.globals.keywords, record.lodFade);
        const uint32_t passCount = uint32_t(runtime->subShaders[size_t(record.subShader)]->passes.size());
        const uint32_t submesh = ReplacementSubmesh(node, record.materialIndex);
        // All passes of one node are drawn before the next record, so the sort order holds between
        // nodes and not between passes.
        for (uint32_t pass = 0; pass < passCount; ++pass)
            context.DrawNodeNow(chunk.globals, *material, *record.shader, pass, uint32_t(record.nodeIndex), submesh,
                                false);
    }
    chunk.globals.keywords.words[0] &= ~InstancingKeywordBit;
}

// What the caster job compares between consecutive records to know whether its pass must be
// begun again.
struct CasterDrawKey {
    const MaterialSharedData* material = nullptr;
    const Shader* shader = nullptr;
    const void* pass = nullptr;
    uint32_t packed = 0;
    // False only in a default-constructed key. The first record's key therefore never equals the
    // initial previous key, and a pass is always begun before a node is added.
    bool valid = false;

    void Init(const MaterialSharedData* data, const Shader* recordShader, int32_t subShader, const RenderNode& node,
              const void* casterPass)
    {
        material = data;
        shader = recordShader;
        pass = casterPass;
        // Sub-shader 2 on a mirrored node with a negative fade packs to 0x38002: 2, plus 0x8000
        // for the mirroring, plus 3 shifted left by 16.
        packed = (uint32_t(subShader) & CasterKeySubShaderMask) |
                 ((node.transformType & MirroredTransformBit) != 0 ? CasterKeyNegativeScale : 0u) |
                 (FadeSignBits(node.fadeValue) << CasterKeyFadeShift);
        valid = true;
    }
    bool operator==(const CasterDrawKey&) const = default;
};

void CasterDrawJob(DeviceCallbackValue* value, void*)
{
    auto& chunk = *static_cast<LoopChunk<CasterRecord>*>(value);
    CasterJob& job = *chunk.job;
    GraphicsDevice* device = chunk.device != nullptr ? chunk.device : GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    RenderNodeQueue& queue = job.nodes->mainQueue;
    RenderPassContext context(&chunk, queue, job.dynamicBatching != 0, job.instancing != 0);
    LodFadeCache lodFade(context);
    device->SetViewMatrix(job.worldToCamera);
    const float noLight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // These passes are drawn for the camera and not for one light, so the light position is zero
    // for the whole chunk, while the keywords below are those of a directional light with hard
    // shadows.
    device->SetDeviceVector(LightBuiltins::LightPosition, noLight);
    const int32_t directional = int32_t(LightType::Directional);
    SetShadowKeywordBits(chunk.globals.keywords.words[0], directional, HardShadows, directional,
                         job.shadowQuality > 1, false);
    CasterDrawKey previous;
    for (uint32_t index = chunk.first; index < chunk.first + chunk.count; ++index) {
        const CasterRecord& record = job.records[index];
        const RenderNode& node = queue.Node(uint32_t(record.nodeIndex));
        MaterialSharedData* material = NodeSlotMaterial(node, record.materialIndex);
        int32_t passIndex = 0;
        const void* pass = record.shader->GetTypedPass(record.subShader, &passIndex);
        if (material == nullptr || pass == nullptr)
            continue;
        CasterDrawKey key;
        key.Init(material, record.shader, record.subShader, node, pass);
        lodFade.Update(node.fadeValue);
        // Two tests must both hold to go on with the batch: the same pass state, and a node the
        // context accepts into it. Mirroring and fade are not part of the sort key, so neighbours
        // in the sorted order can still differ here.
        if (!(key == previous) || !context.CanExtendBatch(node, node.batchWord)) {
            // Nodes gathered so far belong to the previous pass, so they must be drawn before the
            // keywords and the pass change.
            context.Flush();
            previous = key;
            SetLodFadeSignBits(chunk.globals.keywords, FadeSign(node.fadeValue));
            const RenderPassTraits traits{1, 0, ShaderBatchingMode::Normal};
            context.BeginPass(chunk.globals, *material, *record.shader, uint32_t(passIndex), node.batchWord, false,
                              traits);
        }
        context.AddNode(BatchItem{uint32_t(record.nodeIndex), ReplacementSubmesh(node, record.materialIndex)});
    }
    // The last batch has no following record to flush it; without this call its nodes would not be
    // drawn.
    context.Flush();
    chunk.globals.keywords.words[0] &= ~InstancingKeywordBit;
}

// Sorts the records in one job, then records them in chunks after it; releases the builder's
// reference of the job.
template <class Record>
void RunLoopJob(LoopJob<Record>& job, GlobalShaderProperties& globals, RenderJobCallback draw)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const uint32_t recordCount = job.records.Size();
    // With no records or no device the job is freed here, which also releases the nodes. Entry
    // functions can thus pass on an empty job without testing for it.
    if (device == nullptr || recordCount == 0) {
        job.Release();
        return;
    }
    auto* sort = NewLabelled<SortJobRecord<Record>>(LabelTempShared);
    // The sort's own reference, taken before scheduling because the sort may end, and release it,
    // at once.
    job.Retain();
    sort->job = &job;
    JobQueue* jobQueue = JobQueue::Get();
    if (jobQueue != nullptr)
        jobQueue->ScheduleJobWithoutDependency(job.sortFence, &SortRecordsJob<Record>, sort, 0);
    else
        SortRecordsJob<Record>(sort);

    const uint32_t workers = DrawJobWorkerCount(ParallelRecording(globals));
    // Called twice: first without an output array to learn the count, then to fill the ranges.
    // Both use only the record count, so neither has to wait for the sort.
    const uint32_t chunkCount = ComputeReplacementChunks(recordCount, workers, nullptr, 0);
    DeviceCallbackValue* inlineChunks[InlineChunkCount];
    ReplacementChunkRange inlineRanges[InlineChunkCount];
    DynamicArray<DeviceCallbackValue*> spilledChunks(LabelTempShared);
    DynamicArray<ReplacementChunkRange> spilledRanges(LabelTempShared);
    DeviceCallbackValue** chunks = inlineChunks;
    ReplacementChunkRange* ranges = inlineRanges;
    if (chunkCount > InlineChunkCount) {
        if (!spilledChunks.Resize(chunkCount) || !spilledRanges.Resize(chunkCount)) {
            // The fence lives inside the job, so the sort is waited for while the builder's
            // reference still keeps the job alive. The loop then draws nothing.
            job.sortFence.Sync();
            job.Release();
            return;
        }
        chunks = spilledChunks.Data();
        ranges = spilledRanges.Data();
    }
    ComputeReplacementChunks(recordCount, workers, ranges, chunkCount);
    for (uint32_t index = 0; index < chunkCount; ++index) {
        auto* chunk = NewLabelled<LoopChunk<Record>>(LabelTempShared);
        chunk->globals.CopyFrom(globals);
        // One job reference per chunk, dropped by the chunk when its own count reaches zero.
        job.Retain();
        chunk->job = &job;
        chunk->first = ranges[index].first;
        chunk->count = ranges[index].count;
        // The device drops its own reference after the chunk's job.
        chunk->Retain();
        chunks[index] = chunk;
    }
    // The fence makes the draws wait for the sort; a chunk started earlier would read records
    // while they are being moved.
    device->RunRenderJobs(int32_t(chunkCount), draw, chunks, nullptr, &job.sortFence);
    job.sortFence = JobFence();
    for (uint32_t index = 0; index < chunkCount; ++index)
        chunks[index]->Release();
    job.Release();
}

ReplacementShader TaggedReplacement(const Shader& shader, const char* tag)
{
    const bool noTag = tag == nullptr || tag[0] == '\0';
    // A null or empty tag becomes index -1 and no name is looked up.
    return ReplacementShader{&shader, noTag ? -1 : ShaderNameToIndex(tag)};
}

int32_t CurrentShadowQuality()
{
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    // The value is the current quality level's cascade count, and 0 without settings or level. The
    // caster loop only asks whether it exceeds 1, so 2 and 4 count alike.
    return level != nullptr ? level->shadowCascades : 0;
}

}  // namespace

ReplacementBatchKey MakeReplacementBatchKey(int32_t subShader, const RenderNode& node, float depth,
                                            int32_t materialKey)
{
    const uint32_t group = BatchGroupValue(node);
    const bool batched = node.staticBatch.submeshCount != 0;
    ReplacementBatchKey key;
    // Sub-shader 1 on an unbatched node at depth -1 gives 0x01FFFEFE: 0x01 on top, fourteen ones,
    // then 0x2FE. The sign bit is the highest depth bit, so negative depths sort after positive
    // ones, and among negative depths those nearer zero come first.
    key.high = ((uint32_t(subShader) & KeyBits::ByteMask) << KeyBits::SubShaderShift) |
               ((batched ? group & KeyBits::GroupMask : KeyBits::GroupMask) << KeyBits::GroupShift) |
               (std::bit_cast<uint32_t>(depth) >> KeyBits::DepthShift);
    // Only eight bits of the material key survive, so different materials can share a value: keys
    // 4 and 516 both give 2. That affects grouping only, as the draw functions compare or fetch
    // the material itself.
    key.low = (((uint32_t(materialKey) >> 1) & KeyBits::ByteMask) << KeyBits::MaterialShift) |
              ((uint32_t(node.staticBatch.firstSubmesh) & KeyBits::ByteMask) << KeyBits::FirstSubmeshShift) |
              (group & KeyBits::LowHalfMask);
    return key;
}

bool ReplacementRecordLess(const ReplacementRecord& a, const ReplacementRecord& b)
{
    // The renderer's sort key outranks everything else: a record with sort key 1 comes before one
    // with sort key 2, whatever their sub-shaders, batches or depths.
    if (a.rendererSortKey != b.rendererSortKey)
        return a.rendererSortKey < b.rendererSortKey;
    if (a.Key() != b.Key())
        return a.Key() < b.Key();
    return a.secondaryOrder > b.secondaryOrder;
}

// Records with equal keys are equivalent here, so their order among each other carries no meaning.
bool CasterRecordLess(const CasterRecord& a, const CasterRecord& b) { return a.Key() < b.Key(); }

uint32_t ComputeReplacementChunks(uint32_t recordCount, uint32_t workers, ReplacementChunkRange* out, uint32_t room)
{
    // 1000 records and 8 workers give min(8, 1000 / 256 + 1) = 4 chunks of 250. The inner max
    // keeps zero workers from giving zero chunks, which would divide by zero below.
    const uint32_t count = std::max(std::min(std::max(workers, 1u), recordCount / ReplacementRecordsPerWorker + 1u), 1u);
    const uint32_t per = recordCount / count;
    // The last chunk takes the remainder: 1000 records in 3 chunks give {0, 333}, {333, 333} and
    // {666, 334}.
    for (uint32_t index = 0; out != nullptr && index < count && index < room; ++index)
        out[index] = ReplacementChunkRange{index * per, index + 1 == count ? recordCount - index * per : per};
    return count;
}

MaterialSharedData* NodeSlotMaterial(const RenderNode& node, int32_t materialIndex)
{
    // The sign is tested before the cast, since -1 as an unsigned number would only be caught by
    // the upper bound.
    if (materialIndex < 0 || uint32_t(materialIndex) >= node.materialCount)
        return nullptr;
    return node.materialEntries[uint32_t(materialIndex)].sharedData;
}

uint32_t ReplacementSubmesh(const RenderNode& node, int32_t materialIndex)
{
    const uint32_t count = node.staticBatch.submeshCount;
    // Outside a static batch the slot number is the submesh number, without a clamp.
    if (count == 0)
        return uint32_t(materialIndex);
    // With first submesh 5 and a count of 2, slots 0, 1 and 2 draw submeshes 5, 6 and 6. The early
    // return above keeps count - 1 from wrapping round.
    return node.staticBatch.firstSubmesh + std::min(uint32_t(materialIndex), count - 1u);
}

void RenderAllWithReplacementTag(PreparedRenderNodes& nodes, const Shader& shader, const char* tag,
                                 GlobalShaderProperties& globals)
{
    const ReplacementShader replacement = TaggedReplacement(shader, tag);
    // No quality manager holds a dynamic-batching switch: it counts as on.
    ReplacementJob* job = CreateJob<ReplacementRecord>(nodes, !ParallelRecording(globals));
    const RenderNodeQueue& queue = nodes.mainQueue;
    const uint32_t visible = VisibleNodeCount(queue);
    for (uint32_t index = 0; index < visible; ++index) {
        const RenderNode& node = queue.Nodes()[index];
        const float depth = ViewDepth(job->worldToCamera, node.worldAABB.center);
        // Each material slot becomes a record of its own, all sharing the depth of the node's
        // bounds centre.
        for (uint32_t slot = 0; slot < node.materialCount; ++slot)
            AddReplacementItem(*job, node, int32_t(index), int32_t(slot), depth, replacement);
    }
    RunLoopJob(*job, globals, &ReplacementDrawJob);
}

void RenderListWithReplacement(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                               const ReplacementShader& replacement, GlobalShaderProperties& globals)
{
    ReplacementJob* job = CreateJob<ReplacementRecord>(nodes, !ParallelRecording(globals));
    const RenderNodeQueue& queue = nodes.mainQueue;
    for (const RenderPassItem& item : list)
        if (item.nodeIndex >= 0 && uint32_t(item.nodeIndex) < queue.NodeCount())
            AddReplacementItem(*job, queue.Nodes()[uint32_t(item.nodeIndex)], item.nodeIndex, item.materialIndex,
                               item.sortKey, replacement);
    RunLoopJob(*job, globals, &ReplacementDrawJob);
}

void RenderWithReplacementTag(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                              const Shader& shader, const char* tag, GlobalShaderProperties& globals)
{
    RenderListWithReplacement(list, nodes, TaggedReplacement(shader, tag), globals);
}

// Over all nodes the caller's no-dynamic-batching request does not apply: the loop batches
// whenever recording is serial.
void RenderAllOpaqueCasters(PreparedRenderNodes& nodes, const ReplacementShader& replacement, bool,
                            GlobalShaderProperties& globals)
{
    const RenderNodeQueue& queue = nodes.mainQueue;
    const uint32_t visible = VisibleNodeCount(queue);
    if (visible == 0)
        return;
    CasterJob* job = CreateJob<CasterRecord>(nodes, !ParallelRecording(globals));
    job->shadowQuality = CurrentShadowQuality();
    for (uint32_t index = 0; index < visible; ++index) {
        const RenderNode& node = queue.Nodes()[index];
        // Renderers that only cast shadows are not seen by the camera, so their depth must not end
        // up in what this loop draws.
        if (RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift) == ShadowsOnlyCastingMode)
            continue;
        const float depth = ViewDepth(job->worldToCamera, node.worldAABB.center);
        for (uint32_t slot = 0; slot < node.materialCount; ++slot)
            AddCasterItem(*job, node, int32_t(index), int32_t(slot), depth, replacement);
    }
    RunLoopJob(*job, globals, &CasterDrawJob);
}

void RenderOpaqueWithReplacement(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                                 const ReplacementShader& replacement, bool noDynamicBatching,
                                 GlobalShaderProperties& globals)
{
    if (list.Size() == 0)
        return;
    // Dynamic batching needs both the caller's consent and serial recording; either one alone can
    // turn it off.
    CasterJob* job = CreateJob<CasterRecord>(nodes, !noDynamicBatching && !ParallelRecording(globals));
    job->shadowQuality = CurrentShadowQuality();
    const RenderNodeQueue& queue = nodes.mainQueue;
    for (const RenderPassItem& item : list)
        if (item.nodeIndex >= 0 && uint32_t(item.nodeIndex) < queue.NodeCount())
            AddCasterItem(*job, queue.Nodes()[uint32_t(item.nodeIndex)], item.nodeIndex, item.materialIndex,
                          item.sortKey, replacement);
    RunLoopJob(*job, globals, &CasterDrawJob);
}
