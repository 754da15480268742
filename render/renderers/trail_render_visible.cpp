// The per-camera geometry of the trail renderers (GlobalCallbacks list 41): one geometry write
// of line builds per camera, run by the device's write jobs. Each build unwraps its ring,
// oldest first, adds the renderer's current position and builds the strip.

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "math/curves/line_geometry.h"
#include "render/camera/camera.h"
#include "render/renderers/trail_renderer.h"

// What one build job needs; it holds one reference of each block until it is done.
struct TrailBuild {
    TrailPointHistory* history;
    LineParameters* parameters;
    // Ring points only; the strip is built from one more, the current position.
    uint32_t ringCount;
    uint32_t oldestIndex;
    // Copied when the job is set up, so the job does not read the renderer's transform.
    Vector3f current;
    bool swapColors;
    Matrix4x4f lineSpace;
    Matrix4x4f renderSpace;

    static TrailPointHistory* HistoryOf(TrailRenderer& renderer) { return renderer.history; }
    static LineParameters* ParametersOf(TrailRenderer& renderer) { return renderer.parameters; }
    static uint32_t OldestOf(const TrailRenderer& renderer) { return renderer.oldestIndex; }
};

namespace {

// Positions unwrapped on the stack up to this many; more take thread memory.
constexpr uint32_t StackPositionLimit = 124;

// The combined block (LabelTempShared): this header, then a request and a build per job.
struct TrailBatch : DynamicGeometryBatch {
    // Points into the same allocation as the header, so it is never freed by itself.
    TrailBuild* builds;
};

// Gives the next multiple of 16, leaving exact multiples alone: 40 becomes 55, masked to 48, while
// 48 stays 48.
constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// The index picks both the request, whose vertices pointer is the destination, and the build that
// fills it, so the two arrays must stay parallel.
void BuildJob(void* header, uint32_t index)
{
    auto* batch = static_cast<TrailBatch*>(header);
    TrailBuild& build = batch->builds[index];
    void* vertices = batch->requests[index].vertices;
    const uint32_t count = build.ringCount + 1;
    Vector3f stackPositions[StackPositionLimit];
    Vector3f* positions = stackPositions;
    // A ring of 123 points plus the current position still fits the stack array; 124 ring points
    // take the allocation.
    if (count > StackPositionLimit)
        positions = static_cast<Vector3f*>(MemAlloc(sizeof(Vector3f) * size_t(count), 16, LabelTempThread, 0));
    // Without a destination or a position array the strip is skipped, but control still reaches
    // the releases below.
    if (vertices != nullptr && positions != nullptr) {
        const DynamicArray<TrailPoint>& ring = build.history->points;
        // The modulo wraps the walk past the end of the array: with 4 slots and the oldest at 2,
        // the slots are read in the order 2, 3, 0, 1.
        for (uint32_t point = 0; point < build.ringCount; ++point)
            positions[point] = ring[(build.oldestIndex + point) % ring.Size()].position;
        positions[build.ringCount] = build.current;
        LineVertex* cursor = static_cast<LineVertex*>(vertices);
        BuildLineGeometry(cursor, *build.parameters, build.lineSpace, build.renderSpace, positions, int32_t(count),
                          build.swapColors);
    }
    if (positions != stackPositions && positions != nullptr)
        MemFree(positions, LabelTempThread);
    // Drops the references RenderVisible took for this job, on the failure path too; otherwise the
    // blocks would leak.
    ReleaseLineBlock(build.history);
    ReleaseLineBlock(build.parameters);
}

// Header, requests and builds are one allocation, so this single free covers all three. No
// destructors run for the builds, which is why BuildJob releases their blocks itself.
void FreeJobData(void* header) { MemFree(header, LabelTempShared); }

// Compares bits, not values: 0.0 and -0.0 count as different, which costs no more than a rebuild.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.data, b.data, sizeof(a.data)) == 0; }

// Camera-facing trails are built in camera space; planar ones in the plane of the renderer's
// transform, whose translation is replaced by its z axis. The points are in world space.
void LineSpaces(const TrailRenderer& renderer, const Matrix4x4f& view, const Matrix4x4f& inverseView,
                Matrix4x4f& lineSpace, Matrix4x4f& renderSpace)
{
    if (renderer.GetParameters().FacesCamera()) {
        lineSpace = view;
        renderSpace = inverseView;
        return;
    }
    const Matrix4x4f& localToWorld = renderer.GetNode().worldMatrix;
    renderSpace = localToWorld;
    // The matrix is stored by columns: elements 8 to 10 are the z axis and 12 to 14 the
    // translation.
    for (int row = 0; row < 3; ++row)
        renderSpace.data[12 + row] = localToWorld.data[8 + row];
    // A transform that cannot be inverted, such as one with a zero scale on an axis, falls back to
    // identity for the line space.
    if (!Matrix4x4f::InvertAffine(renderSpace, lineSpace))
        lineSpace.SetIdentity();
}

}  // namespace

// Works in two passes. The loop picks the trails that need new geometry and fills a request and a
// build for each; then all of them are scheduled as one batch, and the resulting chunk handle is
// stored in every renderer picked. The renderers are remembered in a side array because that
// handle does not exist until scheduling.
void TrailRenderer::RenderVisible(RendererNode* const* nodes, int32_t count, Camera* camera,
                                  const Matrix4x4f* worldToCamera)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (count <= 0 || nodes == nullptr || camera == nullptr || worldToCamera == nullptr || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;

    TrailRenderer* stackRenderers[StackRendererLimit];
    TrailRenderer** built = stackRenderers;
    // Sized by count, the upper bound, since the number of trails that will be built is not known
    // yet.
    if (count >= StackRendererLimit)
        built = static_cast<TrailRenderer**>(
            MemAlloc(sizeof(TrailRenderer*) * static_cast<size_t>(count), 16, LabelTempThread, 0));
    // Both leading parts are rounded up so that the requests and the builds each start on a
    // 16-byte boundary of the block.
    const size_t headerBytes = RoundUp16(sizeof(TrailBatch));
    const size_t requestBytes = RoundUp16(sizeof(DynamicGeometryRequest) * static_cast<size_t>(count));
    auto* block = static_cast<unsigned char*>(
        MemAlloc(headerBytes + requestBytes + sizeof(TrailBuild) * static_cast<size_t>(count), 16, LabelTempShared, 0));
    // Either allocation may have failed alone, so the one that succeeded is given back.
    if (block == nullptr || built == nullptr) {
        if (block != nullptr)
            MemFree(block, LabelTempShared);
        if (built != stackRenderers && built != nullptr)
            MemFree(built, LabelTempThread);
        return;
    }
    auto* batch = new (block) TrailBatch{};
    batch->requests = reinterpret_cast<DynamicGeometryRequest*>(block + headerBytes);
    batch->builds = reinterpret_cast<TrailBuild*>(block + headerBytes + requestBytes);

    const Matrix4x4f& view = *worldToCamera;
    Matrix4x4f inverseView;
    if (!Matrix4x4f::InvertAffine(view, inverseView))
        inverseView.SetIdentity();
    const Matrix4x4f& clip = camera->GetWorldToClipMatrix();
    const int32_t cameraId = camera->GetCameraId();
    // Taken before it is known whether there is any job, so the branch without jobs has to return
    // it.
    batch->batchId = device->GetHandleAllocator().Allocate();
    const bool swapColors = GetGraphicsCaps().needsSwappedVertexColors != 0;

    int32_t jobCount = 0;
    uint64_t runningOffset = 0;
    for (int32_t index = 0; index < count; ++index) {
        Renderer& owner = nodes[index]->GetRenderer();
        // The kind's list may be handed nodes of other classes: only trails are built here.
        if (!owner.IsDerivedFrom(TrailRenderer::typeRecord))
            continue;
        auto& renderer = static_cast<TrailRenderer&>(owner);
        // A trail is reused only while its chunk is still valid and it was last built for this
        // camera with bitwise equal view and clip matrices. One set of values is kept per
        // renderer, so drawing with a second camera replaces the first one's.
        if (buffer->IsChunkValid(renderer.geometryChunk) && renderer.builtCameraId == cameraId &&
            SameMatrix(renderer.builtViewMatrix, view) && SameMatrix(renderer.builtClipMatrix, clip))
            continue;
        const uint32_t ringCount = renderer.GetPointCount();
        // An empty ring is skipped, so the current position alone never makes a strip.
        if (ringCount == 0)
            continue;
        const LineParameters& parameters = renderer.GetParameters();
        // Reserved by the estimate; the builder writes exactly LineVertexCount of them.
        const uint64_t reserved = EstimateVertexCount(int64_t(ringCount) + 1, parameters.numCornerVertices,
                                                      parameters.numCapVertices);
        const uint64_t vertexCount = LineVertexCount(int64_t(ringCount) + 1, parameters);
        // The larger count wins, so an estimate below the exact count cannot leave the builder
        // short of room: 40 estimated and 44 exact reserve 44 vertices.
        const uint64_t byteCount = (reserved > vertexCount ? reserved : vertexCount) * LineVertexStride;
        // The sum is made in 64 bits, so it cannot wrap before the test. A rejected trail does not
        // advance the offset, and a smaller one later in the list may still fit.
        if (runningOffset + byteCount > UINT32_MAX) {
            ReportAt(FormatString("A trail of %u points needs %llu vertex bytes, beyond what one batch can hold; it is "
                                  "not drawn",
                                  ringCount, static_cast<unsigned long long>(byteCount))
                         .c_str(),
                     ReportMode::Error, renderer.GetInstanceId());
            continue;
        }
        AABB refreshed;
        renderer.GetNode().GetWorldAABB(refreshed);
        TrailPointHistory* history = TrailBuild::HistoryOf(renderer);
        LineParameters* shared = TrailBuild::ParametersOf(renderer);
        // Retained only after the last skip test, so every reference taken here has a job that
        // drops it.
        history->Retain();
        shared->Retain();
        const Matrix4x4f& world = renderer.GetNode().worldMatrix;
        // Indexed by jobCount, not index, so skipped renderers leave no gaps in the arrays the
        // jobs walk.
        TrailBuild* build = new (&batch->builds[jobCount])
            TrailBuild{history,    shared, ringCount, TrailBuild::OldestOf(renderer),
                       Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), swapColors, {}, {}};
        LineSpaces(renderer, view, inverseView, build->lineSpace, build->renderSpace);
        // The division is exact, as byteCount is a multiple of the stride; it yields the reserved
        // vertex count, which may exceed the exact one.
        batch->requests[jobCount] =
            DynamicGeometryRequest{nullptr, nullptr, static_cast<uint32_t>(byteCount / LineVertexStride), 0,
                                   LineVertexStride};
        renderer.firstVertex = static_cast<uint32_t>(runningOffset);
        // The exact count, so reserved vertices the builder leaves unwritten are not included.
        renderer.builtVertexCount = static_cast<uint32_t>(vertexCount);
        renderer.builtViewMatrix = view;
        renderer.builtClipMatrix = clip;
        renderer.builtCameraId = cameraId;
        built[jobCount++] = &renderer;
        runningOffset += byteCount;
    }

    if (jobCount > 0) {
        // Read out before scheduling, because the block holding it is handed over there and
        // FreeJobData may already have freed it by the time the id is needed.
        const uint32_t batchId = batch->batchId;
        ChunkHandle chunk;
        device->ScheduleGeometryWriteJobs(&BuildJob, &FreeJobData, batch, jobCount, GeometryTopology::TriangleStrip,
                                          &chunk);
        for (int32_t index = 0; index < jobCount; ++index)
            built[index]->geometryChunk = chunk;
        device->FinishGeometryWriteJob(batchId);
    } else {
        // With nothing scheduled, FreeJobData will not run, so the id and the block are released
        // here.
        if (device->GetHandleAllocator().IsValid(batch->batchId))
            device->GetHandleAllocator().Free(batch->batchId);
        MemFree(block, LabelTempShared);
    }
    if (built != stackRenderers)
        MemFree(built, LabelTempThread);
}
