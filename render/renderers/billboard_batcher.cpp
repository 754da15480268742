/*
 * Turns render nodes that carry billboard data into draws through the device's dynamic geometry
 * buffer. A lone node is written at the origin on the calling thread; a run is planned into
 * batches of one data block each, copied into a shared instance array and written in world space
 * by worker jobs. Both paths meet in WriteBillboardGeometry, whose float order must match
 * GetBillboardVertexFormat. The instance array and the data blocks are reference counted, so a job
 * does not depend on its scheduler still holding them. The remaining functions derive the camera's
 * billboard axes and angle and store them for shaders.
 */
#include "render/renderers/billboard_batcher.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/geometry_job_table.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/vertex_format.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"
#include "render/renderers/billboard_data.h"

namespace {

// Wraps negative angles into one turn and scales the image count to images per radian, so both
// uses must keep the same unit.
constexpr float FullTurn = 6.28318530717958647692f;
// Below this squared length the camera looks along the vertical axis.
constexpr float ParallelEpsilon = 1.0e-6f;
const Vector3f WorldUp(0.0f, 1.0f, 0.0f);
// Texture set 1 carries four values per vertex.
constexpr uint8_t InstanceValueCount = 4;
// Entries SetBillboardShaderProperties adds beyond the image array.
constexpr uint32_t ShaderPropertyEntries = 2;

// The shader values' names, converted when used: ids kept in static storage would outlive a
// restart of the property-name registry.
constexpr const char* ImageCountInfoName = "_BillboardImageCountInfo";
constexpr const char* SizeInfoName = "_BillboardSizeInfo";
constexpr const char* ImageTexCoordsName = "_BillboardImageTexCoords";
// This name and the next two go only into the sheets MakeBillboardMaterialProperties builds; the
// draws here apply just the asset's own values.
constexpr const char* TangentName = "_BillboardTangent";
constexpr const char* NormalName = "_BillboardNormal";
constexpr const char* CameraParamsName = "_BillboardCameraParams";

// One fill job of a batch: its instances and its data block (a reference each).
struct BillboardFillRecord {
    const BillboardData* data = nullptr;
    // first and end are positions in the draw's whole instance array, while firstVertex counts
    // from the start of the batch.
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t firstVertex = 0;
};

// The instances of one draw, shared by its fill jobs and counted: the last job to finish
// frees them.
struct BillboardInstanceArray {
    // Starts at 1 for the creator; DrawOneBatch adds one per fill job before scheduling.
    std::atomic<int32_t> refCount{1};
    uint32_t count = 0;
    // Points just behind this struct in the same allocation, so it is never freed by itself.
    BillboardInstance* instances = nullptr;
};

// The one allocation of a batch: the header first (the jobs find the record through it), then
// the fill records and the device's ranges.
struct BillboardBatchHeader {
    // Must stay the first member: the device is given its address, and the job and the completion
    // cast that address back to the whole struct.
    DynamicGeometryBatch header;
    BillboardInstanceArray* instances = nullptr;
    BillboardFillRecord* jobs = nullptr;
    uint32_t jobCount = 0;
};

// Allocates the counter and the entries in one block, so a single free ends both. The entries hold
// no values until DrawBillboardBatch assigns them, which it does before scheduling a job. Returns
// null when memory runs out.
BillboardInstanceArray* NewInstanceArray(uint32_t count)
{
    const size_t bytes = sizeof(BillboardInstanceArray) + size_t(count) * sizeof(BillboardInstance);
    void* storage = MemAlloc(bytes, alignof(BillboardInstanceArray), LabelTempShared, 0);
    if (storage == nullptr)
        return nullptr;
    auto* array = new (storage) BillboardInstanceArray;
    array->count = count;
    array->instances = reinterpret_cast<BillboardInstance*>(array + 1);
    return array;
}

void ReleaseInstanceArray(BillboardInstanceArray* array)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other jobs' reads of the array finish before it is freed.
    if (array->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    array->~BillboardInstanceArray();
    MemFree(array, LabelTempShared);
}

// Lays out the header, then jobCount fill records, then jobCount device requests. Record i and
// request i describe the same job, which is how FillBillboardRange finds both from its index.
BillboardBatchHeader* NewBatchHeader(uint32_t jobCount)
{
    const size_t bytes = sizeof(BillboardBatchHeader) + size_t(jobCount) * sizeof(BillboardFillRecord) +
                         size_t(jobCount) * sizeof(DynamicGeometryRequest);
    void* storage = MemAlloc(bytes, alignof(BillboardBatchHeader), LabelTempShared, 0);
    if (storage == nullptr)
        return nullptr;
    auto* batch = new (storage) BillboardBatchHeader;
    batch->jobs = new (batch + 1) BillboardFillRecord[jobCount];
    batch->header.requests = new (batch->jobs + jobCount) DynamicGeometryRequest[jobCount];
    batch->jobCount = jobCount;
    return batch;
}

// Worker job of one range. The references are dropped whether or not the device gave the
// range memory.
void FillBillboardRange(void* header, uint32_t jobIndex)
{
    auto& batch = *static_cast<BillboardBatchHeader*>(header);
    const DynamicGeometryRequest& range = batch.header.requests[jobIndex];
    BillboardFillRecord& job = batch.jobs[jobIndex];
    if (range.vertices != nullptr && range.indices != nullptr)
        WriteBillboardGeometry(range.vertices, static_cast<uint16_t*>(range.indices), *job.data,
                               batch.instances->instances, job.first, job.end, job.firstVertex);
    // The count lives in the block, so releasing needs a non-const pointer although the job only
    // read it. This comes after the write because it may drop the last reference to the outline.
    const_cast<BillboardData*>(job.data)->Release();
    job.data = nullptr;
    // Comes last, since the instances read above may be freed here.
    ReleaseInstanceArray(batch.instances);
}

// Frees the records and requests along with the header. The references they stood for were already
// dropped by the jobs.
void FreeBatchHeader(void* header)
{
    auto* batch = static_cast<BillboardBatchHeader*>(header);
    batch->~BillboardBatchHeader();
    MemFree(batch, LabelTempShared);
}

const BillboardNodeData* NodeDataOf(const RenderNode& node)
{
    return static_cast<const BillboardNodeData*>(node.customData);
}

void ApplyAssetValues(GraphicsDevice& device, const BillboardData& data)
{
    PropertySheet sheet(LabelTempThread);
    SetBillboardShaderProperties(data, sheet);
    device.ApplyPropertySheet(&sheet);
}

// Draws the instances [0, count) of one data block, filled by jobs.
void DrawOneBatch(GraphicsDevice& device, DynamicGeometryBuffer& buffer, BillboardInstanceArray& instances,
                  uint32_t first, uint32_t count, uint32_t channels, VertexDeclaration* declaration)
{
    // The planner puts nodes of a single data block into a batch, so the first instance's block
    // gives the outline for the whole batch.
    const BillboardData& data = *instances.instances[first].data;
    const uint32_t vertexCount = data.vertices.Size();
    const uint32_t indexCount = data.indices.Size();
    const uint32_t jobs = BillboardJobCount(count);
    // The division rounds down and the last job takes the remainder: 1025 instances make 2 jobs of
    // 512 and 513.
    const uint32_t per = count / jobs;
    BillboardBatchHeader* batch = NewBatchHeader(jobs);
    // No reference has been taken yet, so leaving here has nothing to undo; only this batch goes
    // undrawn.
    if (batch == nullptr)
        return;
    batch->instances = &instances;
    // The ranges cover the batch without gap or overlap. With first 100, count 1025 and 4 vertices
    // per outline, job 0 takes instances 100 to 611 from vertex 0, and job 1 takes 612 to 1124
    // from vertex 2048.
    for (uint32_t job = 0; job < jobs; ++job) {
        const uint32_t begin = first + job * per;
        const uint32_t end = job + 1 == jobs ? first + count : begin + per;
        // Both references are taken before scheduling, because a job may run and release its own
        // at once.
        const_cast<BillboardData&>(data).Retain();
        // Relaxed order is enough for an increment: the caller already holds a reference, so the
        // array cannot be freed meanwhile.
        instances.refCount.fetch_add(1, std::memory_order_relaxed);
        batch->jobs[job] = {&data, begin, end, (begin - first) * vertexCount};
        DynamicGeometryRequest& range = batch->header.requests[job];
        range.vertexCount = (end - begin) * vertexCount;
        range.indexCount = (end - begin) * indexCount;
        range.vertexStride = BillboardDrawing::VertexStride;
    }
    batch->header.batchId = device.GetHandleAllocator().Allocate();
    // Copied out now because the completion may free the header as soon as the jobs are scheduled;
    // batch must not be touched after that call.
    const uint32_t batchId = batch->header.batchId;
    ChunkHandle chunk;
    // The completion frees the header once every range's job has run.
    device.ScheduleGeometryWriteJobs(&FillBillboardRange, &FreeBatchHeader, &batch->header, int32_t(jobs),
                                     GeometryTopology::Triangles, &chunk);
    device.FinishGeometryWriteJob(batchId);
    ApplyAssetValues(device, data);
    // One sub-range spans the ranges of all jobs, so the batch is a single draw. This works
    // because each job raised its indices by its first vertex within the batch.
    const ChunkSubRange range{BillboardDrawing::VertexStride, 0, count * vertexCount, 0, count * indexCount};
    VertexFormat& format = GetBillboardVertexFormat();
    buffer.DrawChunk(chunk, format.GetChannelMask(), channels, declaration, &range, 1);
}

}  // namespace

// Builds the layout by placing channels one after another, each at the offset where the previous
// one ended: 0, 12 and 20, ending at the 36-byte stride. The order of the place calls is therefore
// the byte order WriteBillboardGeometry must follow. Channels not placed stay zero.
VertexFormat& GetBillboardVertexFormat()
{
    ChannelInfo channels[VertexChannel::Count] = {};
    uint32_t offset = 0;
    const auto place = [&](int32_t channel, uint8_t dimension) {
        channels[channel] = {0, uint8_t(offset), DefaultChannelFormats[channel].format, dimension};
        offset += channels[channel].ByteSize();
    };
    place(VertexChannel::Position, DefaultChannelFormats[VertexChannel::Position].dimension);
    place(VertexChannel::TexCoord0, DefaultChannelFormats[VertexChannel::TexCoord0].dimension);
    // The dimension is given explicitly because this set carries scale x, scale y, yaw and extra
    // instead of a plain coordinate.
    place(VertexChannel::TexCoord1, InstanceValueCount);
    return *GetVertexFormatCache().GetFormat(channels);
}

// A NaN scale fails the comparisons and is refused like zero or a negative one. The null test must
// precede the call on the block.
bool IsBillboardDrawable(const BillboardNodeData& node)
{
    return node.scaleX > 0.0f && node.scaleY > 0.0f && node.data != nullptr && node.data->IsDrawable();
}

// Keeps the highest index of a full batch within 16 bits: 4 vertices allow 16383 instances, whose
// last vertex is 65531. The vertex count must not be zero, so the planner asks only for blocks of
// drawable nodes.
uint32_t BillboardBatchLimit(const BillboardData& data)
{
    return BillboardDrawing::MaxBatchVertices / data.vertices.Size();
}

// Rounds down, so a job gets at least 512 instances unless the batch itself is smaller: 1023
// instances make one job, 1024 make two.
uint32_t BillboardJobCount(uint32_t count)
{
    const uint32_t jobs = count / BillboardDrawing::InstancesPerJob;
    return jobs > 1 ? jobs : 1;
}

// Scans the rest of the list once per batch and marks what it takes. Nodes with blocks A, B, A,
// undrawable, B give order 0, 2, 1, 4 and batchEnds 2, 4. If A's limit were 1, its second node
// would start a batch of its own after B's. On false the outputs may be partly filled.
bool PlanBillboardBatches(const BillboardNodeData* const* nodes, uint32_t count, DynamicArray<uint32_t>& order,
                          DynamicArray<uint32_t>& batchEnds)
{
    order.Resize(0);
    batchEnds.Resize(0);
    DynamicArray<uint8_t> taken(LabelTempThread);
    if (!taken.ResizeZeroFilled(count, LabelTempThread))
        return false;
    uint32_t start = 0;
    for (;;) {
        // Nodes before start are either taken or not drawable, so start never has to move back.
        while (start < count && (taken[start] != 0 || !IsBillboardDrawable(*nodes[start])))
            ++start;
        if (start == count)
            return true;
        const BillboardData* data = nodes[start]->data;
        const uint32_t limit = BillboardBatchLimit(*data);
        uint32_t gathered = 0;
        for (uint32_t node = start; node < count && gathered < limit; ++node) {
            // Blocks are compared by address: two blocks with equal contents still make separate
            // batches.
            if (taken[node] != 0 || nodes[node]->data != data || !IsBillboardDrawable(*nodes[node]))
                continue;
            taken[node] = 1;
            if (!order.PushBack(node))
                return false;
            ++gathered;
        }
        // Stores the running total, not the batch's size; the drawer gets the size by subtracting
        // the previous end.
        if (!batchEnds.PushBack(order.Size()))
            return false;
    }
}

// Both output pointers address the start of the caller's own range, while firstVertex only shifts
// the index values. With 4 vertices per outline and firstVertex 8, the first instance's indices
// rise by 8 and the next one's by 12.
void WriteBillboardGeometry(void* vertices, uint16_t* indices, const BillboardData& data,
                            const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t firstVertex)
{
    const uint32_t vertexCount = data.vertices.Size();
    const uint32_t indexCount = data.indices.Size();
    const uint16_t* outlineIndices = data.indices.Data();
    uint32_t base = firstVertex;
    for (uint32_t instance = first; instance < end; ++instance) {
        for (uint32_t index = 0; index < indexCount; ++index)
            *indices++ = uint16_t(outlineIndices[index] + base);
        base += vertexCount;
    }
    auto* out = static_cast<float*>(vertices);
    const Vector2f* outline = data.vertices.Data();
    for (uint32_t instance = first; instance < end; ++instance) {
        const BillboardInstance& at = instances[instance];
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            // Nine floats in the order of the vertex format. The instance's values repeat on each
            // of its vertices; only the outline pair changes between them.
            const float values[BillboardDrawing::VertexStride / sizeof(float)] = {
                at.position.x, at.position.y, at.position.z, outline[vertex].x, outline[vertex].y,
                at.scaleX,     at.scaleY,     at.yaw,        at.extra};
            std::memcpy(out, values, sizeof(values));
            out += BillboardDrawing::VertexStride / sizeof(float);
        }
    }
}

// An identity view has camera z (0, 0, 1), which gives tangent (-1, 0, 0), normal (0, 0, 1) and
// angle atan2(1, 0), about 1.571.
void ComputeBillboardOrientation(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle)
{
    // The camera's third and first axes in world space: rows of the view's rotation.
    const Vector3f cameraZ(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f cameraX(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
    tangent = Cross(cameraZ, WorldUp);
    const float length = SqrMagnitude(tangent);
    // Looking straight up or down, the cross product with the vertical vanishes and dividing by
    // its length would give meaningless values, so the camera's x axis stands in.
    tangent = length <= ParallelEpsilon ? cameraX : tangent / std::sqrt(length);
    normal = Normalize(Cross(WorldUp, tangent));
    angle = std::atan2(-tangent.x, tangent.z);
    // atan2 returns values down to minus pi: tangent (1, 0, 0) gives -1.571, which becomes about
    // 4.712.
    if (angle < 0.0f)
        angle += FullTurn;
}

// Overwrites all four members whatever on is, so switching the keyword off still stores the view's
// axes and position.
void SetBillboardCameraState(BillboardCameraValues& values, uint8_t on, const Matrix4x4f& view,
                             const Vector3f& cameraPosition)
{
    Vector3f tangent;
    Vector3f normal;
    float angle = 0.0f;
    ComputeBillboardOrientation(view, tangent, normal, angle);
    values.keyword = on;
    values.normal = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    values.tangent = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    values.cameraParams = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
}

// Must come before Set, which writes through target. The copy is taken once, so several Set calls
// still lead back to the values found here.
void BillboardCameraScope::Begin(BillboardCameraValues& values)
{
    target = &values;
    saved = values;
    changed = 0;
}

void BillboardCameraScope::Set(uint8_t on, const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetBillboardCameraState(*target, on, view, cameraPosition);
    changed = 1;
}

void BillboardCameraScope::End()
{
    if (changed != 0)
        *target = saved;
    // Makes a second End do nothing, so it cannot overwrite values set after the first one.
    changed = 0;
}

void SetBillboardShaderProperties(const BillboardData& data, PropertySheet& sheet)
{
    const uint32_t images = data.ImageCount();
    sheet.Reserve(images + ShaderPropertyEntries);
    const float count = float(images);
    // The second value is images per radian. For 8 images it is about 1.273, so an angle of 1.571
    // corresponds to 2.0 images.
    const float countInfo[4] = {count, count / FullTurn, 0.0f, 0.0f};
    const float sizeInfo[4] = {data.width, data.height, data.bottom, 0.0f};
    sheet.SetVector(ShaderPropertyNameToID(ImageCountInfoName), countInfo);
    sheet.SetVector(ShaderPropertyNameToID(SizeInfoName), sizeInfo);
    // With no images there is no element 0 to take an address from, and the sheet gets no array
    // entry. Otherwise the rectangles are passed as consecutive groups of four floats.
    if (images != 0)
        sheet.SetArray(PropertyKind::Vector, ShaderPropertyNameToID(ImageTexCoordsName), &data.imageTexCoords[0].x,
                       images);
}

void MakeBillboardMaterialProperties(PropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
                                     const Vector3f& cameraPosition)
{
    // Removes earlier entries first, so an asset without images does not leave a previous asset's
    // rectangles in the sheet.
    sheet.Clear();
    SetBillboardShaderProperties(data, sheet);
    Vector3f tangent;
    Vector3f normal;
    float angle = 0.0f;
    ComputeBillboardOrientation(worldToCamera, tangent, normal, angle);
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    const float cameraValue[4] = {cameraPosition.x, cameraPosition.y, cameraPosition.z, angle};
    sheet.SetVector(ShaderPropertyNameToID(TangentName), tangentValue);
    sheet.SetVector(ShaderPropertyNameToID(NormalName), normalValue);
    sheet.SetVector(ShaderPropertyNameToID(CameraParamsName), cameraValue);
    // Comes last so that the hash covers the values set above.
    sheet.ComputeHash();
}

// Writes the geometry on the calling thread, without jobs. The device must already hold the node's
// world matrix, since none is set here.
void DrawBillboardSingle(const BillboardNodeData& node, uint32_t channels)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (!IsBillboardDrawable(node) || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const BillboardData& data = *node.data;
    const uint32_t vertexCount = data.vertices.Size();
    const uint32_t indexCount = data.indices.Size();
    ChunkHandle chunk;
    if (!buffer->BeginChunk(BillboardDrawing::VertexStride, vertexCount, indexCount, GeometryTopology::Triangles,
                            chunk) ||
        chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    // The node's scales only decide whether it is drawn; the vertices carry scale 1 and the
    // origin, leaving placement to the world matrix. Yaw and extra still travel in the vertices.
    const BillboardInstance instance{&data, Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, node.yaw, node.extra};
    WriteBillboardGeometry(chunk.vertices, static_cast<uint16_t*>(chunk.indices), data, &instance, 0, 1, 0);
    buffer->EndChunk(chunk, vertexCount, indexCount);
    ApplyAssetValues(*device, data);
    VertexFormat& format = GetBillboardVertexFormat();
    buffer->DrawChunk(chunk, format.GetChannelMask(), channels, format.GetDeclaration(channels), nullptr, 0);
}

// Gathers the records, plans the batches, copies the instances in planned order and draws batch by
// batch. Running out of memory before the draws leaves the whole list undrawn and the device's
// world matrix untouched.
void DrawBillboardBatch(const RenderNode* nodes, const uint32_t* nodeIndices, uint32_t count, uint32_t channels)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || count == 0)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    DynamicArray<const BillboardNodeData*> records(LabelTempThread);
    if (!records.Resize(count))
        return;
    for (uint32_t node = 0; node < count; ++node)
        records[node] = NodeDataOf(nodes[nodeIndices[node]]);
    DynamicArray<uint32_t> order(LabelTempThread);
    DynamicArray<uint32_t> batchEnds(LabelTempThread);
    if (!PlanBillboardBatches(records.Data(), count, order, batchEnds) || order.Size() == 0)
        return;
    BillboardInstanceArray* instances = NewInstanceArray(order.Size());
    if (instances == nullptr)
        return;
    for (uint32_t at = 0; at < order.Size(); ++at) {
        // order holds positions in nodeIndices, not node numbers. With nodeIndices 7, 3 and an
        // order beginning with 1, the first instance comes from node 3.
        const RenderNode& node = nodes[nodeIndices[order[at]]];
        const BillboardNodeData& record = *records[order[at]];
        // Only the translation column of the matrix is used; scale and yaw come from the record,
        // so a rotation in the matrix has no effect on batched nodes.
        instances->instances[at] = {record.data, Vector3f(node.worldMatrix.Get(0, 3), node.worldMatrix.Get(1, 3), node.worldMatrix.Get(2, 3)), record.scaleX, record.scaleY,
                                    record.yaw, record.extra};
    }
    // Batched vertices are in world space.
    const Matrix4x4f identity;
    // The identity is still set when this function returns; the one-item path of
    // DrawBillboardNodes sets its own matrix before drawing.
    device->SetWorldMatrixWithType(&identity, 0);
    VertexDeclaration* declaration = GetBillboardVertexFormat().GetDeclaration(channels);
    uint32_t first = 0;
    for (const uint32_t end : batchEnds) {
        DrawOneBatch(*device, *buffer, *instances, first, end - first, channels, declaration);
        first = end;
    }
    // Drops the creator's reference. Jobs still running keep the array alive, and the last of them
    // frees it.
    ReleaseInstanceArray(instances);
}

// ======== Node callbacks ========

void DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
{
    const RenderNode& node = nodes[nodeIndex];
    const BillboardNodeData* record = NodeDataOf(node);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (record == nullptr || device == nullptr)
        return;
    if (node.perDrawSheet != nullptr)
        device->ApplyPropertySheet(node.perDrawSheet);
    DrawBillboardSingle(*record, pass != nullptr ? pass->channelMask : 0);
}

void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || run.itemCount == 0)
        return;
    const RenderNode& first = nodes[run.items[0].nodeIndex];
    // Only the first item's sheet is applied, and it serves the whole run.
    if (first.perDrawSheet != nullptr)
        device->ApplyPropertySheet(first.perDrawSheet);
    // A single item skips planning and jobs. It is drawn around the origin, so its world matrix
    // has to be set first.
    if (run.itemCount == 1) {
        const BillboardNodeData* record = NodeDataOf(first);
        if (record == nullptr)
            return;
        device->SetWorldMatrixWithType(&first.worldMatrix, int32_t(first.worldScaleFlags));
        DrawBillboardSingle(*record, pass.channelMask);
        return;
    }
    DynamicArray<uint32_t> indices(LabelTempThread);
    if (!indices.Resize(run.itemCount))
        return;
    for (uint32_t item = 0; item < run.itemCount; ++item)
        indices[item] = run.items[item].nodeIndex;
    DrawBillboardBatch(nodes, indices.Data(), run.itemCount, pass.channelMask);
}

// Gives back the node's one reference to its block; fill jobs hold their own. The record itself is
// not freed, as it belongs to the frame's allocator. Clearing the pointers makes a second call
// harmless.
void ReleaseBillboardNode(RenderNode& node)
{
    auto* record = static_cast<BillboardNodeData*>(node.customData);
    if (record != nullptr && record->data != nullptr) {
        record->data->Release();
        record->data = nullptr;
    }
    node.customData = nullptr;
}
