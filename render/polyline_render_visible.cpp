// The render event of the polyline renderers: one geometry write of line builds per camera, run
// by the device's write jobs (operations 71 and 72).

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
#include "render/polyline_renderer.h"

namespace {

// What one build job needs; it holds one reference of each block until it is done.
struct PolylineBuildRecord {
    LineParameters* parameters;
    LinePositions* positions;
    int32_t pointCount;
    bool swapColors;
    Matrix4x4f lineSpace;
    Matrix4x4f renderSpace;
};

// The combined block (LabelTempShared): this header, then a request and a build record per job.
struct PolylineBatch : DynamicGeometryBatch {
    PolylineBuildRecord* records;
};

constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

void BuildJob(void* header, uint32_t index)
{
    auto* batch = static_cast<PolylineBatch*>(header);
    PolylineBuildRecord& record = batch->records[index];
    void* vertices = batch->requests[index].vertices;
    if (vertices != nullptr) {
        LineVertex* cursor = static_cast<LineVertex*>(vertices);
        BuildLineGeometry(cursor, *record.parameters, record.lineSpace, record.renderSpace,
                          record.positions->points.Data(), record.pointCount, record.swapColors);
    }
    ReleaseLineBlock(record.parameters);
    ReleaseLineBlock(record.positions);
}

void FreeJobData(void* header) { MemFree(header, LabelTempShared); }

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.data, b.data, sizeof(a.data)) == 0; }

// A and B of one renderer: camera-facing lines are built in camera space; planar ones in the
// plane of the renderer's transform, whose translation is replaced by its z axis. Points in
// local space are first taken to world space.
void LineSpaces(const PolylineRenderer& renderer, const Matrix4x4f& view, const Matrix4x4f& inverseView,
                Matrix4x4f& lineSpace, Matrix4x4f& renderSpace)
{
    const Matrix4x4f& localToWorld = renderer.GetNode().worldMatrix;
    if (renderer.GetParameters().FacesCamera()) {
        lineSpace = view;
        renderSpace = inverseView;
    } else {
        renderSpace = localToWorld;
        for (int row = 0; row < 3; ++row)
            renderSpace.data[12 + row] = localToWorld.data[8 + row];
        if (!Matrix4x4f::InvertAffine(renderSpace, lineSpace))
            lineSpace.SetIdentity();
    }
    if (!renderer.GetUseWorldSpace()) {
        Matrix4x4f combined;
        Matrix4x4f::Multiply(lineSpace, localToWorld, combined);
        lineSpace = combined;
    }
}

}  // namespace

void PolylineRenderer::RenderVisible(RendererNode* const* nodes, int32_t count, Camera* camera,
                                     const Matrix4x4f* worldToCamera)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (count <= 0 || nodes == nullptr || camera == nullptr || worldToCamera == nullptr || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;

    // 1. The renderers that get a build.
    PolylineRenderer* stackRenderers[StackRendererLimit];
    PolylineRenderer** built = stackRenderers;
    if (count >= StackRendererLimit)
        built = static_cast<PolylineRenderer**>(
            MemAlloc(sizeof(PolylineRenderer*) * static_cast<size_t>(count), 16, LabelTempThread, 0));

    // 2. The combined block: header, requests, build records.
    const size_t headerBytes = RoundUp16(sizeof(PolylineBatch));
    const size_t requestBytes = RoundUp16(sizeof(DynamicGeometryRequest) * static_cast<size_t>(count));
    auto* block = static_cast<unsigned char*>(
        MemAlloc(headerBytes + requestBytes + sizeof(PolylineBuildRecord) * static_cast<size_t>(count), 16,
                 LabelTempShared, 0));
    auto* batch = new (block) PolylineBatch{};
    batch->requests = reinterpret_cast<DynamicGeometryRequest*>(block + headerBytes);
    batch->records = reinterpret_cast<PolylineBuildRecord*>(block + headerBytes + requestBytes);

    // 3. The camera's matrices and identifier, the buffer, the batch identifier.
    const Matrix4x4f& view = *worldToCamera;
    Matrix4x4f inverseView;
    if (!Matrix4x4f::InvertAffine(view, inverseView))
        inverseView.SetIdentity();
    const Matrix4x4f& clip = camera->GetWorldToClipMatrix();
    const int32_t cameraId = camera->GetCameraId();
    batch->batchId = device->GetHandleAllocator().Allocate();
    const bool swapColors = GetGraphicsCaps().needsSwappedVertexColors != 0;

    // 4. Reuse or reserve per renderer. Counts and offsets are 64-bit: points come from
    // content and scripts, and a batch offset must never wrap.
    int32_t jobCount = 0;
    uint64_t runningOffset = 0;
    for (int32_t index = 0; index < count; ++index) {
        auto& renderer = static_cast<PolylineRenderer&>(nodes[index]->GetRenderer());
        if (buffer->IsChunkValid(renderer.geometryChunk) && renderer.builtCameraId == cameraId &&
            SameMatrix(renderer.builtViewMatrix, view) && SameMatrix(renderer.builtClipMatrix, clip))
            continue;
        const int32_t pointCount = renderer.GetPositionCount();
        if (pointCount < 2)
            continue;
        const uint64_t vertexCount = LineVertexCount(pointCount, *renderer.parameters);
        const uint64_t byteCount = vertexCount * LineVertexStride;
        if (runningOffset + byteCount > UINT32_MAX) {
            ReportAt(FormatString("A polyline of %d points needs %llu vertex bytes, beyond what one batch can hold; "
                                  "it is not drawn",
                                  pointCount, static_cast<unsigned long long>(byteCount))
                         .c_str(),
                     ReportMode::Error, renderer.GetInstanceId());
            continue;
        }
        AABB refreshed;
        renderer.GetNode().GetWorldAABB(refreshed);  // brings the node's world matrix up to date
        renderer.parameters->Retain();
        renderer.positions->Retain();
        PolylineBuildRecord* record = new (&batch->records[jobCount])
            PolylineBuildRecord{renderer.parameters, renderer.positions, pointCount, swapColors, {}, {}};
        LineSpaces(renderer, view, inverseView, record->lineSpace, record->renderSpace);
        batch->requests[jobCount] =
            DynamicGeometryRequest{nullptr, nullptr, static_cast<uint32_t>(vertexCount), 0, LineVertexStride};
        renderer.firstVertex = static_cast<uint32_t>(runningOffset);
        renderer.builtVertexCount = static_cast<uint32_t>(vertexCount);
        renderer.builtViewMatrix = view;
        renderer.builtClipMatrix = clip;
        renderer.builtCameraId = cameraId;
        built[jobCount++] = &renderer;
        runningOffset += byteCount;
    }

    // 5. Run the builds, hand every built renderer the chunk and close the writes.
    if (jobCount > 0) {
        const uint32_t batchId = batch->batchId;
        ChunkHandle chunk;
        device->ScheduleGeometryWriteJobs(&BuildJob, &FreeJobData, batch, jobCount, GeometryTopology::TriangleStrip,
                                          &chunk);
        for (int32_t index = 0; index < jobCount; ++index)
            built[index]->geometryChunk = chunk;
        device->FinishGeometryWriteJob(batchId);
    } else {
        // Nothing to build: the identifier goes back too, so identifiers are not used up.
        if (device->GetHandleAllocator().IsValid(batch->batchId))
            device->GetHandleAllocator().Free(batch->batchId);
        MemFree(block, LabelTempShared);
    }
    if (built != stackRenderers)
        MemFree(built, LabelTempThread);
}
