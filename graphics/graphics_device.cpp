#include "graphics/graphics_device.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "core/log/report.h"
#include "graphics/device_operation_defaults.h"
#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/render_texture.h"

namespace {

// The process-wide texture id counters of NewTextureId and its twin; ids are pre-incremented,
// so 0 is never handed out.
std::atomic<uint32_t> textureIdCounter{0};
std::atomic<uint32_t> textureIdTwinCounter{0};

// The one lock of every device's lazy dynamic geometry buffer.
Mutex& DynamicGeometryBufferMutex()
{
    static Mutex mutex;
    return mutex;
}

// What the queued jobs of one batch need; freed by the last step, after freeBatch.
struct QueuedBuilds {
    DynamicGeometryBuildFunction build;
    DynamicGeometryFreeFunction freeBatch;
    DynamicGeometryBatch* batch;
};

void RunQueuedBuild(void* userData, uint32_t index)
{
    const QueuedBuilds* builds = static_cast<const QueuedBuilds*>(userData);
    builds->build(builds->batch, index);
}

void FinishQueuedBuilds(void* userData)
{
    QueuedBuilds* builds = static_cast<QueuedBuilds*>(userData);
    builds->freeBatch(builds->batch);
    DeleteLabelled(builds, LabelTempShared);
}

}  // namespace

// ---- Operations the base reports as unsupported ---------------------------------------------

#define GRAPHICS_DEVICE_UNSUPPORTED_Base(slot, result, name, parameters, arguments)
#define GRAPHICS_DEVICE_UNSUPPORTED_Open(slot, result, name, parameters, arguments) \
    result GraphicsDevice::name parameters                                          \
    {                                                                               \
        IgnoreDeviceArguments arguments;                                                  \
        ReportUnsupported(slot, #name);                                             \
        return NeutralDeviceAnswer<result>();                                             \
    }
#define GRAPHICS_DEVICE_UNSUPPORTED_Null GRAPHICS_DEVICE_UNSUPPORTED_Open
#define GRAPHICS_DEVICE_UNSUPPORTED(slot, kind, result, name, parameters, arguments) \
    GRAPHICS_DEVICE_UNSUPPORTED_##kind(slot, result, name, parameters, arguments)

GRAPHICS_DEVICE_OPERATIONS(GRAPHICS_DEVICE_UNSUPPORTED)

#undef GRAPHICS_DEVICE_UNSUPPORTED
#undef GRAPHICS_DEVICE_UNSUPPORTED_Null
#undef GRAPHICS_DEVICE_UNSUPPORTED_Open
#undef GRAPHICS_DEVICE_UNSUPPORTED_Base

void GraphicsDevice::ReportUnsupported(int32_t slot, const char* operationName) const
{
    char message[160];
    std::snprintf(message, sizeof(message), "Graphics device operation %d (%s) is not supported on this device", slot,
                  operationName);
    ReportAt(message, ReportMode::Error);
}

// ---- Construction and destruction -----------------------------------------------------------

GraphicsDevice::GraphicsDevice() : GraphicsDevice(GraphicsDeviceType::Null) {}

GraphicsDevice::GraphicsDevice(GraphicsDeviceType type)
    : deviceType(type), handleAllocator(LabelGraphicsDevice), pendingBatches(LabelGraphicsDevice)
{
    builtinValues.Init();
    builtinBindings.Reset();
    CommonReset();
    immediateState = NewLabelled<ImmediateModeState>(LabelGraphicsDevice);
    for (ListNode*& head : resourceListHeads) {
        head = NewLabelled<ListNode>(LabelGraphicsDevice);
        head->InitEmptyHead();
    }
}

GraphicsDevice::~GraphicsDevice()
{
    // No write job may still hold a chunk of the buffer when it goes.
    FinishAllWriteJobs();
    DestroyDynamicGeometryBuffer();
    for (ListNode*& head : resourceListHeads) {
        DeleteLabelled(head, LabelGraphicsDevice);
        head = nullptr;
    }
    DeleteLabelled(immediateState, LabelGraphicsDevice);
    if (GetThreadGraphicsDevice() == this)
        SetThreadGraphicsDevice(nullptr);
}

void GraphicsDevice::CommonReset()
{
    insideFrame = 0;
    deviceWord = 0;
    stereoRenderingMode = 0;
    activeTarget = ActiveRenderTargetRecord{};
    invertProjection = 0;
    projectionSign = ProjectionSignUnflipped;
    defaultVertexStreams[0] = nullptr;
    defaultVertexStreams[1] = nullptr;
    dynamicBuffer.store(nullptr, std::memory_order_relaxed);
    stereoFlag = 0;
}

// ---- Dynamic geometry -----------------------------------------------------------------------

DynamicGeometryBuffer* GraphicsDevice::GetDynamicGeometryBuffer()
{
    // Published with release order once made: a reader that sees the pointer sees the buffer.
    DynamicGeometryBuffer* buffer = dynamicBuffer.load(std::memory_order_acquire);
    if (buffer != nullptr)
        return buffer;
    MutexLock lock(DynamicGeometryBufferMutex());
    buffer = dynamicBuffer.load(std::memory_order_relaxed);
    if (buffer == nullptr) {
        buffer = CreateDynamicGeometryBuffer();
        dynamicBuffer.store(buffer, std::memory_order_release);
    }
    return buffer;
}

void GraphicsDevice::FlushDynamicGeometryBuffer()
{
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->Flush();
}

void GraphicsDevice::DestroyDynamicGeometryBuffer()
{
    DynamicGeometryBuffer* buffer = dynamicBuffer.exchange(nullptr, std::memory_order_acq_rel);
    DeleteLabelled(buffer, LabelGraphicsDevice);
}

void GraphicsDevice::RunDynamicGeometryJobs(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                            DynamicGeometryBatch* batch, int32_t jobCount, int32_t passCount,
                                            DynamicGeometryChunk& outChunk)
{
    (void)passCount;  // one build per request: the only pass count the callers use
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    outChunk = DynamicGeometryChunk{0, 0, -1, buffer != nullptr ? buffer->FrameId() : 0};
    if (jobCount <= 0) {
        freeBatch(batch);
        return;
    }
    uint64_t total = 0;
    for (int32_t index = 0; index < jobCount; ++index) {
        const DynamicGeometryRequest& request = batch->requests[index];
        total += uint64_t(request.vertexCount) * request.vertexStride;
    }
    unsigned char* base = nullptr;
    if (total > UINT32_MAX)
        ReportAt("A dynamic geometry batch needs more than 4 GB of vertices; it is not drawn", ReportMode::Error);
    else if (buffer != nullptr)
        base = static_cast<unsigned char*>(buffer->Allocate(static_cast<uint32_t>(total), outChunk));
    uint64_t offset = 0;
    for (int32_t index = 0; index < jobCount; ++index) {
        DynamicGeometryRequest& request = batch->requests[index];
        request.vertices = base != nullptr ? base + offset : nullptr;
        offset += uint64_t(request.vertexCount) * request.vertexStride;
    }
    RunBuilds(build, freeBatch, batch, jobCount);
}

void GraphicsDevice::RunBuilds(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                               DynamicGeometryBatch* batch, int32_t jobCount)
{
    JobQueue* queue = JobQueue::Get();
    QueuedBuilds* builds = queue != nullptr ? NewLabelled<QueuedBuilds>(LabelTempShared) : nullptr;
    if (builds == nullptr) {
        RunBuildsInline(build, freeBatch, batch, jobCount);
        return;
    }
    *builds = QueuedBuilds{build, freeBatch, batch};
    PendingBatch pending{batch->batchId, JobFence{}};
    queue->ScheduleJobForEach(pending.fence, &RunQueuedBuild, builds, jobCount, &FinishQueuedBuilds, 0);
    MutexLock lock(pendingLock);
    pendingBatches.PushBack(pending);
}

void GraphicsDevice::RunBuildsInline(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                     DynamicGeometryBatch* batch, int32_t jobCount)
{
    for (int32_t index = 0; index < jobCount; ++index)
        build(batch, static_cast<uint32_t>(index));
    freeBatch(batch);
}

void GraphicsDevice::CompleteBatch(uint32_t batchId)
{
    JobFence fence;
    {
        MutexLock lock(pendingLock);
        for (uint32_t index = 0; index < pendingBatches.Size(); ++index) {
            if (pendingBatches[index].batchId != batchId)
                continue;
            fence = pendingBatches[index].fence;
            pendingBatches[index] = pendingBatches[pendingBatches.Size() - 1];
            pendingBatches.Resize(pendingBatches.Size() - 1);
            break;
        }
    }
    fence.Sync();
    if (handleAllocator.IsValid(batchId))
        handleAllocator.Free(batchId);
}

void GraphicsDevice::WaitForPendingBatches()
{
    DynamicArray<PendingBatch> waiting(LabelGraphicsDevice);
    {
        MutexLock lock(pendingLock);
        for (const PendingBatch& pending : pendingBatches)
            waiting.PushBack(pending);
        pendingBatches.Resize(0);
    }
    for (PendingBatch& pending : waiting)
        pending.fence.Sync();
}

// Until the write-job table comes, the open write jobs are the batches of RunDynamicGeometryJobs.
void GraphicsDevice::FinishAllWriteJobs() { WaitForPendingBatches(); }

void GraphicsDevice::FrameHook()
{
    if (AdvancesFrameAtRenderEnd())
        return;
    FinishCommands();
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        DynamicGeometryFrameEnded(buffer->BeginFrame());
}

// ---- Transform state ------------------------------------------------------------------------

int32_t StereoKindIndex(int32_t kind)
{
    switch (kind) {
    case StereoMatrixKind::DeviceProjection: return 0;
    case StereoMatrixKind::View: return 1;
    case StereoMatrixKind::ViewProjection: return 2;
    case StereoMatrixKind::Kind4: return 3;
    case StereoMatrixKind::Kind5: return 4;
    case StereoMatrixKind::Kind16: return 5;
    case StereoMatrixKind::Kind17: return 6;
    default: return -1;
    }
}

namespace {

// The eye's slot: both eyes read and write the first eye's; -1 for an eye the store has not.
int32_t EyeSlot(int32_t eye)
{
    if (eye == StereoEye::First || eye == StereoEye::BothEyes)
        return 0;
    if (eye == StereoEye::Second)
        return 1;
    return -1;
}

// The device whose projection fix-up applies: the main device, or this one while none exists.
GraphicsDevice& ProjectionFixupDevice(GraphicsDevice& self)
{
    GraphicsDevice* main = GetMainGraphicsDevice();
    return main != nullptr ? *main : self;
}

}  // namespace

void GraphicsDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    transformDirty |= TransformDirty::World;
    world = matrix;
}

void GraphicsDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    transformDirty |= TransformDirty::World | TransformDirty::View;
    view = matrix;
    Matrix4x4f::InvertFull(view, inverseView);
    world.SetIdentity();
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
    if (stereoFlag != 0) {
        SetStereoMatrix(StereoEye::First, StereoMatrixKind::View, matrix);
        SetStereoMatrix(StereoEye::Second, StereoMatrixKind::View, matrix);
    }
}

void GraphicsDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    deviceProjection = matrix;
    userProjection = matrix;
    ProjectionFixupDevice(*this).CalculateDeviceProjectionMatrix(deviceProjection, GetGraphicsCaps().projectionFlag != 0,
                                                                 invertProjection != 0);
    transformDirty |= TransformDirty::Projection;
    if (stereoFlag != 0) {
        SetStereoMatrix(StereoEye::First, StereoMatrixKind::DeviceProjection, matrix);
        SetStereoMatrix(StereoEye::Second, StereoMatrixKind::DeviceProjection, matrix);
    }
}

void GraphicsDevice::UpdateViewProjection() { Matrix4x4f::Multiply(deviceProjection, view, viewProjection); }

void GraphicsDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    // The eye indexes a two-entry store: any other eye is refused before anything is written.
    const int32_t slot = EyeSlot(eye);
    if (slot < 0) {
        ReportAt("SetStereoMatrix: the eye must be 0, 1 or 2", ReportMode::Error);
        return;
    }
    const int32_t kindIndex = StereoKindIndex(kind);
    if (kindIndex < 0 || kind == StereoMatrixKind::ViewProjection) {
        ReportAt("SetStereoMatrix: this matrix kind is not supported", ReportMode::Error);
        return;
    }
    Matrix4x4f& stored = EyeMatrix(slot, kindIndex);
    stored = matrix;
    if (kind == StereoMatrixKind::DeviceProjection) {
        ProjectionFixupDevice(*this).CalculateDeviceProjectionMatrix(stored, GetGraphicsCaps().projectionFlag != 0,
                                                                     invertProjection != 0);
    } else if (kind == StereoMatrixKind::View) {
        Matrix4x4f::Multiply(EyeMatrix(slot, StereoKindIndex(StereoMatrixKind::DeviceProjection)), stored,
                             EyeMatrix(slot, StereoKindIndex(StereoMatrixKind::ViewProjection)));
    }
}

void GraphicsDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f* out)
{
    const int32_t slot = EyeSlot(eye);
    if (slot < 0) {
        ReportAt("GetStereoMatrix: the eye must be 0, 1 or 2", ReportMode::Error);
        return;
    }
    const int32_t kindIndex = StereoKindIndex(kind);
    if (kindIndex < 0) {
        ReportAt("GetStereoMatrix: this matrix kind is not supported", ReportMode::Error);
        return;
    }
    if (out != nullptr)
        *out = EyeMatrix(slot, kindIndex);
}

const Matrix4x4f& GraphicsDevice::GetWorldMatrix() { return world; }
const Matrix4x4f& GraphicsDevice::GetViewMatrix() { return view; }
const Matrix4x4f& GraphicsDevice::GetProjectionMatrix() { return userProjection; }
const Matrix4x4f& GraphicsDevice::GetDeviceProjectionMatrix() { return deviceProjection; }

const Matrix4x4f& GraphicsDevice::GetWorldViewMatrix()
{
    if ((transformDirty & (TransformDirty::World | TransformDirty::View)) != 0) {
        Matrix4x4f::Multiply(view, world, worldView);
        transformDirty &= ~(TransformDirty::World | TransformDirty::View);
    }
    return worldView;
}

void GraphicsDevice::SetInvertProjection(bool invert)
{
    const uint8_t wanted = invert ? 1 : 0;
    if (wanted == invertProjection)
        return;
    invertProjection = wanted;
    projectionSign = invert ? ProjectionSignFlipped : ProjectionSignUnflipped;
    deviceProjection.data[5] = -deviceProjection.data[5];
    deviceProjection.data[13] = -deviceProjection.data[13];
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
}

void GraphicsDevice::CopyStateFrom(const GraphicsDevice& other)
{
    builtinValues = other.builtinValues;
    world = other.world;
    userProjection = other.userProjection;
    worldView = other.worldView;
    transformDirty = other.transformDirty;
    activeTarget = other.activeTarget;
    stereoRenderingMode = other.stereoRenderingMode;
    invertProjection = other.invertProjection;
    secondFlagByte = other.secondFlagByte;
    deviceWord = other.deviceWord;
    deviceFloatPair[0] = other.deviceFloatPair[0];
    deviceFloatPair[1] = other.deviceFloatPair[1];
}

void AdjustProjectionForDevice(Matrix4x4f& matrix, bool skip, bool flip, bool reversedDepth)
{
    if (skip)
        return;
    if (flip) {
        for (int32_t element : {1, 5, 9, 13})
            matrix.data[element] = -matrix.data[element];
    }
    const float scale = reversedDepth ? DeviceDepthScaleReversed : DeviceDepthScale;
    for (int32_t column = 0; column < 4; ++column)
        matrix.Get(2, column) = matrix.Get(2, column) * scale + matrix.Get(3, column) * DeviceDepthOffset;
}

RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight)
{
    // 64-bit sums: the rectangle comes from callers that do not bound it.
    int64_t low = int64_t(targetHeight) - rect.y - rect.height;
    int64_t high = int64_t(targetHeight) - rect.y;
    if (low > high)
        std::swap(low, high);
    const int64_t y = std::max<int64_t>(low, 0);
    const int64_t height = std::max<int64_t>(high - y, 0);
    return RectInt{rect.x, static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)), rect.width,
                   static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
}

// ---- Render targets -------------------------------------------------------------------------

void GraphicsDevice::BindRenderTargets(const RenderTargetSetup& setup)
{
    activeColorCount = std::clamp(setup.colorCount, 0, RenderTargetSetup::MaxColorSurfaces);
    for (int32_t index = 0; index < RenderTargetSetup::MaxColorSurfaces; ++index)
        activeColorSurfaces[index] = index < activeColorCount ? setup.colorSurfaces[index] : nullptr;
    activeDepthSurface = setup.depthSurface;
}

void GraphicsDevice::SetActiveRenderTargets(const RenderTargetSetup& setup)
{
    activeTarget.mipLevel = setup.mipLevel;
    activeTarget.cubeFace = setup.cubeFace;
    activeTarget.depthSlice = setup.depthSlice;
    BindRenderTargets(setup);
}

RenderSurface** GraphicsDevice::GetActiveColorSurface(RenderSurface** out, int32_t index)
{
    *out = index >= 0 && index < activeColorCount ? activeColorSurfaces[index] : nullptr;
    return out;
}

RenderSurface** GraphicsDevice::GetActiveDepthSurface(RenderSurface** out)
{
    *out = activeDepthSurface;
    return out;
}

int32_t GraphicsDevice::GetActiveColorSurfaceCount() { return activeColorCount; }

int32_t GraphicsDevice::GetActiveRenderTargetWidth()
{
    RenderSurface* surface = nullptr;
    GetActiveColorSurface(&surface, 0);
    return surface != nullptr ? surface->width : 0;
}

int32_t GraphicsDevice::GetActiveRenderTargetHeight()
{
    RenderSurface* surface = nullptr;
    GetActiveColorSurface(&surface, 0);
    return surface != nullptr ? surface->height : 0;
}

RenderSurface** GraphicsDevice::GetBackBufferColorSurface(RenderSurface** out)
{
    *out = backBufferColor;
    return out;
}

RenderSurface** GraphicsDevice::GetBackBufferDepthSurface(RenderSurface** out)
{
    *out = backBufferDepth;
    return out;
}

// ---- Textures -------------------------------------------------------------------------------

bool GraphicsDevice::IsTextureSizeSupported(int32_t width, int32_t height, int32_t, int32_t)
{
    const int32_t maximum = GetGraphicsCaps().maxTextureSize;
    return width <= maximum && height <= maximum;
}

void GraphicsDevice::NewTextureId(uint32_t* outId) { *outId = textureIdCounter.fetch_add(1) + 1; }

void GraphicsDevice::NewTextureIdTwin(uint32_t* outId) { *outId = textureIdTwinCounter.fetch_add(1) + 1; }

// ---- Device words and flags -----------------------------------------------------------------

void GraphicsDevice::Operation21(bool value) { secondFlagByte = value ? 1 : 0; }

void GraphicsDevice::SetStereoRenderingMode(int32_t mode) { stereoRenderingMode = mode; }

void GraphicsDevice::RunBracketed(void (*callback)(void* userData), void* userData)
{
    BeginPluginEvent();
    if (callback != nullptr)
        callback(userData);
    EndPluginEvent();
}

GraphicsCaps& GraphicsDevice::SetCapsValue(int32_t value)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceWord = value;
    return caps;
}

void GraphicsDevice::SetDeviceFloatPair(float first, float second)
{
    deviceFloatPair[0] = first;
    deviceFloatPair[1] = second;
}

void GraphicsDevice::SetDeviceVector(int32_t index, const float (&value)[4])
{
    if (index != 0 && index != 1) {
        ReportAt("SetDeviceVector: the index must be 0 or 1", ReportMode::Error);
        return;
    }
    std::copy(value, value + 4, deviceVectors[index]);
}

void GraphicsDevice::ReturnPairOfOnes(int32_t* outPair)
{
    outPair[0] = 1;
    outPair[1] = 1;
}

void GraphicsDevice::RestoreResources(uint32_t flags)
{
    if ((flags & 4u) != 0)
        Texture::UploadAllAgain();
    if ((flags & 2u) != 0)
        ReportAt("Restoring device resources of this kind is not supported", ReportMode::Error);
    if ((flags & 1u) != 0)
        RenderTexture::RecreateAll();
}

void GraphicsDevice::SetWorldAndInvert(const Matrix4x4f& matrix, uint32_t flags)
{
    SetWorldMatrix(matrix);
    SetInvertProjection((flags & 4u) != 0);
}

void GraphicsDevice::SetFlagWithFactor(bool flag)
{
    factorFlag = flag ? 1 : 0;
    factorValue = flag ? DeviceFlagFactor : 0.0f;
}

void GraphicsDevice::ResetImmediateVertex()
{
    secondFlagByte = 0;
    activeTarget.index = -1;
    *immediateState = ImmediateModeState{};
}
