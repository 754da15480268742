/*
 * Keeps the state that graphics back ends share and generates a reporting stub for the operations
 * the base has no code for. Setters write into the transform and render-target objects; the
 * built-in matrices that derive from them are rewritten later, when a draw asks for the value
 * block. Geometry writes go through the job table, which can come back to the device to run them
 * on the job queue or inline. The frame hook finishes commands first, then moves the dynamic
 * geometry buffer to its next frame and drops held mesh data. Teardown follows the same idea:
 * outstanding jobs end before the memory they use is freed.
 */
#include "graphics/graphics_device.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "core/log/report.h"
#include "graphics/device_builtin_matrices.h"
#include "graphics/device_event_receiver.h"
#include "graphics/device_operation_defaults.h"
#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/gpu_program_types.h"
#include "graphics/immediate_state.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_image_data.h"
#include "runtime/native_plugins.h"

namespace {

// The process-wide texture id counters of NewTextureId and its twin; ids are pre-incremented,
// so 0 is never handed out.
std::atomic<uint32_t> textureIdCounter{0};
// Counts separately from textureIdCounter, so the same number can come from both; an id means
// something only together with the counter it came from.
std::atomic<uint32_t> textureIdTwinCounter{0};

// The one lock of every device's lazy dynamic geometry buffer.
Mutex& DynamicGeometryBufferMutex()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe, so the lock is usable whatever the order in which other globals
    // are initialised.
    static Mutex mutex;
    return mutex;
}

// Atomic because devices may be constructed on different threads; the counter is never reset,
// unlike the texture id counters.
std::atomic<uint32_t> deviceSerialCounter{0};

// The report mode of a shape DrawImmediateShape does not draw.
constexpr uint32_t UnsupportedShapeReportMode = 0x8011;

}  // namespace

// ---- Operations the base reports as unsupported ---------------------------------------------

#define GRAPHICS_DEVICE_UNSUPPORTED_Base(slot, result, name, parameters, arguments)
// Writes a complete member function for one operation. The arguments are named once so that they
// count as used, the report carries the slot and the operation's name as text, and a neutral value
// of the result type is returned so that callers can carry on.
#define GRAPHICS_DEVICE_UNSUPPORTED_Open(slot, result, name, parameters, arguments) \
    result GraphicsDevice::name parameters                                          \
    {                                                                               \
        IgnoreDeviceArguments arguments;                                                  \
        ReportUnsupported(slot, #name);                                             \
        return NeutralDeviceAnswer<result>();                                             \
    }
// In the base, an operation of kind Null gets the same reporting body as one of kind Open.
#define GRAPHICS_DEVICE_UNSUPPORTED_Null GRAPHICS_DEVICE_UNSUPPORTED_Open
// Pastes the kind onto the macro name to choose the expansion. Kind Base expands to nothing
// because such an operation has a handwritten definition; a handwritten body for an Open or Null
// operation would therefore be a duplicate definition.
#define GRAPHICS_DEVICE_UNSUPPORTED(slot, kind, result, name, parameters, arguments) \
    GRAPHICS_DEVICE_UNSUPPORTED_##kind(slot, result, name, parameters, arguments)

// Expands the operation list a second time: the header turns the same list into virtual
// declarations, so a declaration and its stub cannot drift apart.
GRAPHICS_DEVICE_OPERATIONS(GRAPHICS_DEVICE_UNSUPPORTED)

#undef GRAPHICS_DEVICE_UNSUPPORTED
#undef GRAPHICS_DEVICE_UNSUPPORTED_Null
#undef GRAPHICS_DEVICE_UNSUPPORTED_Open
#undef GRAPHICS_DEVICE_UNSUPPORTED_Base

void GraphicsDevice::ReportUnsupported(int32_t slot, const char* operationName) const
{
    // snprintf never writes past the size it is given and ends the text with a zero, so a very
    // long operation name is cut off.
    char message[160];
    std::snprintf(message, sizeof(message), "Graphics device operation %d (%s) is not supported on this device", slot,
                  operationName);
    ReportAt(message, ReportMode::Error);
}

// ---- Construction and destruction -----------------------------------------------------------

GraphicsDevice::GraphicsDevice() : GraphicsDevice(GraphicsDeviceType::Null) {}

// Does the whole set-up for both constructors; the default one delegates here with the Null type.
GraphicsDevice::GraphicsDevice(GraphicsDeviceType type)
    : deviceType(type), handleAllocator(LabelGraphicsDevice)
{
    // fetch_add returns the value before the addition, so the first device gets 1 and 0 is left
    // for "no device". Relaxed order is enough because the number has to be unique and publishes
    // no other data.
    serialNumber = deviceSerialCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    builtinValues.Init();
    builtinBindings.Reset();
    CommonReset();
    // The state receives a reference to a device still under construction: a virtual call made
    // through it now would reach the base's version, not the back end's.
    immediateState = NewLabelled<ImmediateState>(LabelGraphicsDevice, *this);
    // The loop variable is a reference to the array element, so the new node lands in
    // resourceListHeads itself.
    for (ListNode*& head : resourceListHeads) {
        head = NewLabelled<ListNode>(LabelGraphicsDevice);
        head->InitEmptyHead();
    }
}

// The back end's own destructor has already run here, so virtual calls below resolve to the base
// versions. A back end that overrides any of them and needs its own version must call it from its
// own destructor.
GraphicsDevice::~GraphicsDevice()
{
    // No write job may still hold a chunk of the buffer when it goes.
    FinishAllWriteJobs();
    // Has to come before the deletions below, which take away state that work behind these fences
    // could still reach.
    jobFences.SyncAll();
    DeleteLabelled(immediateState, LabelGraphicsDevice);
    immediateState = nullptr;
    DestroyDynamicGeometryBuffer();
    // The references are released first; ClearAndFree then gives back the array's own storage.
    ReleaseHeldMeshData();
    heldMeshData.ClearAndFree();
    for (ListNode*& head : resourceListHeads) {
        DeleteLabelled(head, LabelGraphicsDevice);
        head = nullptr;
    }
    // Compares first, so that destroying one device leaves the slot alone when the thread
    // currently uses another.
    if (GetThreadGraphicsDevice() == this)
        SetThreadGraphicsDevice(nullptr);
}

// Overwrites the stream and buffer pointers without freeing what they name, so it suits a device
// that owns none of these yet, as in the constructor.
void GraphicsDevice::CommonReset()
{
    insideFrame = 0;
    deviceWord = 0;
    stereoRenderingMode = 0;
    targets.Record() = ActiveRenderTargetRecord{};
    transform.Reset();
    defaultVertexStreams[0] = nullptr;
    defaultVertexStreams[1] = nullptr;
    dynamicBuffer.store(nullptr, std::memory_order_relaxed);
}

// ---- Dynamic geometry -----------------------------------------------------------------------

DynamicGeometryBuffer* GraphicsDevice::GetDynamicGeometryBuffer()
{
    // Published with release order once made: a reader that sees the pointer sees the buffer.
    DynamicGeometryBuffer* buffer = dynamicBuffer.load(std::memory_order_acquire);
    // The usual path: once the buffer exists, callers return here without touching the lock.
    if (buffer != nullptr)
        return buffer;
    MutexLock lock(DynamicGeometryBufferMutex());
    // Looks again under the lock, since another thread may have made the buffer between the first
    // load and the locking. Relaxed order is enough here because the mutex already orders this
    // read after that thread's store.
    buffer = dynamicBuffer.load(std::memory_order_relaxed);
    if (buffer == nullptr) {
        // When creation yields null, null is stored and the next call tries again, so a failure is
        // not remembered.
        buffer = CreateDynamicGeometryBuffer();
        dynamicBuffer.store(buffer, std::memory_order_release);
    }
    return buffer;
}

void GraphicsDevice::FlushDynamicGeometryBuffer()
{
    // Asking for the buffer creates it if need be, so a flush before any geometry was written
    // still makes one.
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->Flush();
}

void GraphicsDevice::DestroyDynamicGeometryBuffer()
{
    // The exchange takes the pointer and clears it in one step, so two callers can never both get
    // the same buffer to delete. A later GetDynamicGeometryBuffer would make a new one.
    DynamicGeometryBuffer* buffer = dynamicBuffer.exchange(nullptr, std::memory_order_acq_rel);
    DeleteLabelled(buffer, LabelGraphicsDevice);
}

// ---- Write jobs -----------------------------------------------------------------------------

void GraphicsDevice::ScheduleBufferWriteJobs(BufferWriteJobFunction job, BufferWriteEntry* entries, int32_t entryCount)
{
    writeJobs.ScheduleBufferJobs(*this, job, entries, entryCount);
}

void GraphicsDevice::ScheduleGeometryWriteJobs(GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion,
                                               DynamicGeometryBatch* header, int32_t entryCount, int32_t topology,
                                               ChunkHandle* outChunk)
{
    // The job table writes the chunk through a reference, so a caller that passes no outChunk gets
    // this throwaway local in its place.
    ChunkHandle ignored;
    writeJobs.ScheduleGeometryJob(*this, job, completion, header, entryCount, topology,
                                  outChunk != nullptr ? *outChunk : ignored);
}

void GraphicsDevice::FinishGeometryWriteJob(uint32_t handleId)
{
    // An id that is no longer valid is ignored, which keeps a late second finish from releasing a
    // table slot that has since gone to another job.
    if (!handleAllocator.IsValid(handleId))
        return;
    handleAllocator.Free(handleId);
    // The low bits of the id are the slot in the job table. They are taken from the id value
    // itself, so freeing the handle first does not matter.
    writeJobs.Release(*this, handleId & HandleAllocator::IndexMask);
}

void GraphicsDevice::FinishAllWriteJobs()
{
    // Releases the jobs through the table first and then drops the handles, so that ids given out
    // earlier cannot finish anything afterwards.
    writeJobs.ReleaseAll(*this);
    handleAllocator.FreeAll();
}

void GraphicsDevice::RunGeometryWriteJobs(GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion,
                                          DynamicGeometryBatch* header, int32_t entryCount, JobFence& fence)
{
    JobQueue* queue = JobQueue::Get();
    // Without a queue the work is complete on return and the fence is left as it was passed in,
    // with nothing to wait for.
    if (queue == nullptr) {
        RunGeometryWriteJobsInline(job, completion, header, entryCount);
        return;
    }
    // With no entries to write, the completion is still scheduled by itself, so work that depends
    // on it happens for an empty batch too. With no completion either, the fence stays untouched.
    if (job == nullptr || entryCount <= 0) {
        if (completion != nullptr)
            queue->ScheduleJob(fence, completion, header, JobFence{}, 0);
        return;
    }
    // One job per entry, with the completion to follow them; the empty JobFence means that the
    // jobs wait for no earlier work.
    queue->ScheduleJobForEachWithDependency(fence, job, header, entryCount, JobFence{}, completion, 0);
}

void GraphicsDevice::RunGeometryWriteJobsInline(GeometryWriteJobFunction job,
                                                GeometryWriteCompletionFunction completion,
                                                DynamicGeometryBatch* header, int32_t entryCount)
{
    // Entries run in index order from 0. A null job or a count of 0 or less skips straight to the
    // completion, matching the queued path.
    if (job != nullptr)
        for (int32_t index = 0; index < entryCount; ++index)
            job(header, static_cast<uint32_t>(index));
    if (completion != nullptr)
        completion(header);
}

// ---- Immediate mode ---------------------------------------------------------------------------

// After FreeImmediateAndStreams immediate-mode calls do nothing.
void GraphicsDevice::ImmediateVertex(float x, float y, float z)
{
    if (immediateState != nullptr)
        immediateState->AddVertex(x, y, z);
}
void GraphicsDevice::ImmediateNormal(float x, float y, float z)
{
    if (immediateState != nullptr)
        immediateState->SetNormal(x, y, z);
}
void GraphicsDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (immediateState != nullptr)
        immediateState->SetColor(r, g, b, a);
}
void GraphicsDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (immediateState != nullptr)
        immediateState->SetTexCoordAll(x, y, z);
}
void GraphicsDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (immediateState != nullptr)
        immediateState->SetTexCoord(unit, x, y, z);
}
// A mask of 0 asks for the default channels.
void GraphicsDevice::ImmediateBegin(int32_t topology, uint32_t channelMask)
{
    // The pointer names this call's own parameter, so it is good just until Begin returns; null is
    // how the default channels are asked for.
    if (immediateState != nullptr)
        immediateState->Begin(topology, channelMask != 0 ? &channelMask : nullptr);
}
void GraphicsDevice::ImmediateEnd()
{
    if (immediateState != nullptr)
        immediateState->End();
}

// Issues the shape through the same virtual immediate-mode operations that callers use, so a back
// end that overrides those receives the shape without further code.
void GraphicsDevice::DrawImmediateShape(float x, float y, float z, float size, int32_t shape)
{
    // The corners scale from the centre: with x = 5 and size = 2 the cube spans x from 3 to 7, an
    // edge of 4. The 24 corners make six quads, and corners are repeated between faces because no
    // index list is used.
    if (shape == ImmediateShape::Cube) {
        // Four corners per face, faces z-, z+, x-, x+, y-, y+; each sign picks centre -/+ size.
        static const int8_t CubeCorners[24][3] = {
            {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1},  // z - s
            {-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1},  // z + s
            {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1},  // x - s
            {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}, {+1, -1, +1},  // x + s
            {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1},  // y - s
            {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1},  // y + s
        };
        ImmediateBegin(GeometryTopology::Quads, 0);
        ImmediateNormal(0, 0, 0);
        // The Begin, the normal and the corners must keep this order, with End last; the table's
        // order within a face sets the quad's winding.
        for (const auto& corner : CubeCorners)
            ImmediateVertex(x + corner[0] * size, y + corner[1] * size, z + corner[2] * size);
        ImmediateEnd();
        return;
    }
    if (shape == ImmediateShape::Dodecahedron) {
        ImmediateBegin(GeometryTopology::Triangles, 0);
        ImmediateNormal(0, 0, 0);
        for (const auto& corner : ImmediateDodecahedronCorners())
            ImmediateVertex(x + corner[0] * size, y + corner[1] * size, z + corner[2] * size);
        ImmediateEnd();
        return;
    }
    // Reached for any other shape value, before anything has been begun, so there is no open
    // primitive to close.
    char message[96];
    std::snprintf(message, sizeof(message), "DrawImmediateShape: shape %d is not supported", shape);
    ReportAt(message, UnsupportedShapeReportMode);
}

void GraphicsDevice::FrameHook()
{
    if (AdvancesFrameAtRenderEnd())
        return;
    // Commands are finished before the buffer starts its next frame and before mesh data is
    // dropped, because queued commands may still read from both.
    FinishCommands();
    // BeginFrame returns the frame that has just ended, and that value goes to the back end's
    // hook. When the device can make no buffer, this step is skipped and the mesh data is still
    // released.
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        DynamicGeometryFrameEnded(buffer->BeginFrame());
    ReleaseHeldMeshData();
}

// ---- Transform state ------------------------------------------------------------------------

int32_t StereoKindIndex(int32_t kind)
{
    // Packs the sparse kind numbers into consecutive store indexes: kind 16 gives 5, while kind 2
    // gives -1. A new kind needs an index below StereoMatrixKindCount, since the result indexes
    // the per-eye store directly.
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
    // Evaluated at each call, so the choice follows the main device as it comes and goes.
    return main != nullptr ? *main : self;
}

}  // namespace

void GraphicsDevice::SetWorldMatrix(const Matrix4x4f& matrix) { transform.SetWorld(matrix); }

const BuiltinValueBlock& GraphicsDevice::GetBuiltinValuesForDraw()
{
    // Waiting for a draw means that several matrix changes in a row cost one rewrite.
    // GetBuiltinValues skips this step and can return matrices that are out of date.
    if (transform.BuiltinMatricesStale())
        WriteTransformBuiltinMatrices(transform, builtinValues);
    return builtinValues;
}

void GraphicsDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    transform.SetView(matrix);
    // In stereo, both eyes get this one view, and each write also recomputes that eye's
    // view-projection. Per-eye views must therefore be set after this call, or they are
    // overwritten.
    if (transform.StereoFlag()) {
        SetStereoMatrix(StereoEye::First, StereoMatrixKind::View, matrix);
        SetStereoMatrix(StereoEye::Second, StereoMatrixKind::View, matrix);
    }
}

void GraphicsDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // SetProjection returns a reference to the stored device projection, which the fix-up then
    // changes in place; GetProjectionMatrix goes on returning the user projection.
    Matrix4x4f& deviceProjection = transform.SetProjection(matrix);
    ProjectionFixupDevice(*this).CalculateDeviceProjectionMatrix(deviceProjection, GetGraphicsCaps().projectionFlag != 0,
                                                                 transform.InvertProjection());
    if (transform.StereoFlag()) {
        // Passes the caller's matrix, not the adjusted one: SetStereoMatrix runs the fix-up
        // itself, and a second pass would remap depth twice and undo a flip.
        SetStereoMatrix(StereoEye::First, StereoMatrixKind::DeviceProjection, matrix);
        SetStereoMatrix(StereoEye::Second, StereoMatrixKind::DeviceProjection, matrix);
    }
}

void GraphicsDevice::UpdateViewProjection() { transform.UpdateViewProjection(); }

void GraphicsDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    // The eye indexes a two-entry store: any other eye is refused before anything is written.
    const int32_t slot = EyeSlot(eye);
    if (slot < 0) {
        ReportAt("SetStereoMatrix: the eye must be 0, 1 or 2", ReportMode::Error);
        return;
    }
    const int32_t kindIndex = StereoKindIndex(kind);
    // ViewProjection has a slot but is refused here because it is derived from the other two;
    // GetStereoMatrix can read it.
    if (kindIndex < 0 || kind == StereoMatrixKind::ViewProjection) {
        ReportAt("SetStereoMatrix: this matrix kind is not supported", ReportMode::Error);
        return;
    }
    Matrix4x4f& stored = transform.EyeMatrix(slot, kindIndex);
    stored = matrix;
    // Writing a projection does not refresh the eye's view-projection. That product is made when
    // the view is written, so set an eye's projection first and its view second.
    if (kind == StereoMatrixKind::DeviceProjection) {
        ProjectionFixupDevice(*this).CalculateDeviceProjectionMatrix(stored, GetGraphicsCaps().projectionFlag != 0,
                                                                     transform.InvertProjection());
    } else if (kind == StereoMatrixKind::View) {
        // Stores device projection times view in the eye's ViewProjection slot, using the
        // projection after its fix-up.
        Matrix4x4f::Multiply(transform.EyeMatrix(slot, StereoKindIndex(StereoMatrixKind::DeviceProjection)), stored,
                             transform.EyeMatrix(slot, StereoKindIndex(StereoMatrixKind::ViewProjection)));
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
    // A refused eye or kind returns earlier and leaves the caller's matrix as it was; a null out
    // is accepted and just performs the checks.
    if (out != nullptr)
        *out = transform.EyeMatrix(slot, kindIndex);
}

const Matrix4x4f& GraphicsDevice::GetWorldMatrix() { return transform.World(); }
const Matrix4x4f& GraphicsDevice::GetViewMatrix() { return transform.View(); }
const Matrix4x4f& GraphicsDevice::GetProjectionMatrix() { return transform.UserProjection(); }
const Matrix4x4f& GraphicsDevice::GetDeviceProjectionMatrix() { return transform.DeviceProjection(); }

// SetProjectionMatrix and SetStereoMatrix read this flag while they run their fix-up, and neither
// is called from here, so set the flag before the projection.
void GraphicsDevice::SetInvertProjection(bool invert) { transform.SetInvertProjection(invert); }

// Copies values alone. The dynamic geometry buffer, immediate state, fences and write jobs stay
// with the device that owns them, so neither device frees the other's objects.
void GraphicsDevice::CopyStateFrom(const GraphicsDevice& other)
{
    builtinValues = other.builtinValues;
    transform.CopyFrom(other.transform);
    targets.Record() = other.targets.Record();
    stereoRenderingMode = other.stereoRenderingMode;
    secondFlagByte = other.secondFlagByte;
    deviceWord = other.deviceWord;
    deviceFloatPair[0] = other.deviceFloatPair[0];
    deviceFloatPair[1] = other.deviceFloatPair[1];
}

void AdjustProjectionForDevice(Matrix4x4f& matrix, bool skip, bool flip, bool reversedDepth)
{
    if (skip)
        return;
    // In column-major storage these four elements are row 1, which produces clip-space y, so
    // negating them mirrors the image vertically.
    if (flip) {
        for (int32_t element : {1, 5, 9, 13})
            matrix.data[element] = -matrix.data[element];
    }
    // With w = 1, the normal scale takes z = -1 to 0 and z = 1 to 1; the reversed scale takes them
    // to 1 and 0.
    const float scale = reversedDepth ? DeviceDepthScaleReversed : DeviceDepthScale;
    for (int32_t column = 0; column < 4; ++column)
        matrix.Get(2, column) = matrix.Get(2, column) * scale + matrix.Get(3, column) * DeviceDepthOffset;
}

// For a target 100 high, y = 10 and height = 30 give the span 60 to 90, so y = 60 and height = 30.
// With y = 80 and height = 40 the span is -20 to 20, which is cut to y = 0 and height = 20.
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight)
{
    // 64-bit sums: the rectangle comes from callers that do not bound it.
    int64_t low = int64_t(targetHeight) - rect.y - rect.height;
    int64_t high = int64_t(targetHeight) - rect.y;
    // A negative height turns the span round: y = 40 and height = -30 in a target of 100 give 90
    // and 60, which are swapped to 60 and 90.
    if (low > high)
        std::swap(low, high);
    const int64_t y = std::max<int64_t>(low, 0);
    // Measured from the cut y, not from low, so the part beyond the edge is not counted; a span
    // wholly below 0 ends with height 0.
    const int64_t height = std::max<int64_t>(high - y, 0);
    return RectInt{rect.x, static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)), rect.width,
                   static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
}

// ---- Render targets -------------------------------------------------------------------------

void GraphicsDevice::BindRenderTargets(const RenderTargetSetup& setup) { targets.Bind(setup); }

void GraphicsDevice::SetActiveRenderTargets(const RenderTargetSetup& setup)
{
    // The description is noted before binding, so a back end's BindRenderTargets already finds the
    // new mip level, face and slice in the record.
    targets.NoteDescription(setup);
    BindRenderTargets(setup);
}

RenderSurface** GraphicsDevice::GetActiveColorSurface(RenderSurface** out, int32_t index)
{
    *out = targets.Color(index);
    return out;
}

RenderSurface** GraphicsDevice::GetActiveDepthSurface(RenderSurface** out)
{
    *out = targets.Depth();
    return out;
}

int32_t GraphicsDevice::GetActiveColorSurfaceCount() { return targets.ColorCount(); }

int32_t GraphicsDevice::GetActiveRenderTargetWidth()
{
    // Asks through the virtual getter, so a back end that overrides it is respected. Without a
    // colour surface at index 0 the width is 0, even if a depth surface is bound.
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
    *out = targets.BackBufferColor();
    return out;
}

RenderSurface** GraphicsDevice::GetBackBufferDepthSurface(RenderSurface** out)
{
    *out = targets.BackBufferDepth();
    return out;
}

// ---- Textures -------------------------------------------------------------------------------

bool GraphicsDevice::IsTextureSizeSupported(int32_t width, int32_t height, int32_t, int32_t)
{
    const int32_t maximum = GetGraphicsCaps().maxTextureSize;
    return width <= maximum && height <= maximum;
}

void GraphicsDevice::NewTextureId(uint32_t* outId) { AllocateTextureId(outId); }

bool GraphicsDevice::CanCreateRenderSurface(int32_t width, int32_t height, int32_t, int32_t)
{
    const int32_t maximum = GetGraphicsCaps().renderTextures.maxSize;
    // Both limits are inclusive, and sizes below 1 are refused as well; the two unnamed parameters
    // play no part in the base's answer.
    return width >= 1 && height >= 1 && width <= maximum && height <= maximum;
}

void GraphicsDevice::SetRenderTargetFlip(bool flip) { renderTargetFlip = flip ? 1 : 0; }

// The atomic addition gives concurrent callers different ids; the first is 1, and so is the first
// after ResetTextureIdCounters.
void GraphicsDevice::AllocateTextureId(uint32_t* outId) { *outId = textureIdCounter.fetch_add(1) + 1; }

void GraphicsDevice::ResetTextureIdCounters()
{
    textureIdCounter.store(0);
    textureIdTwinCounter.store(0);
}

// The null and recording devices keep nothing of the bytes: the reference goes at once.
void GraphicsDevice::NoteUploadedPixels(TextureImageData* pixels) { ReleaseRefCounted(pixels); }

void GraphicsDevice::NewTextureIdTwin(uint32_t* outId) { *outId = textureIdTwinCounter.fetch_add(1) + 1; }

// ---- Device words and flags -----------------------------------------------------------------

void GraphicsDevice::SetCubeFaceRendering(bool enable) { secondFlagByte = enable ? 1 : 0; }

void GraphicsDevice::SetStereoRenderingMode(int32_t mode) { stereoRenderingMode = mode; }

void GraphicsDevice::RunBracketed(void (*callback)(void* userData), void* userData)
{
    BeginPluginEvent();
    // A null callback still produces the begin and end pair, so the bracket's effect on device
    // state happens either way.
    if (callback != nullptr)
        callback(userData);
    EndPluginEvent();
}

void GraphicsDevice::HandleDeviceEvent(int32_t code, intptr_t value)
{
    DeviceEventReceiver receiver = GetDeviceEventReceiver();
    // Without a receiver the bracket is skipped too, unlike RunBracketed with a null callback.
    if (receiver == nullptr)
        return;
    BeginPluginEvent();
    receiver(code, value);
    EndPluginEvent();
}

void GraphicsDevice::NotifyPluginsOfEvent(int32_t eventId) { IssuePluginRenderEvent(eventId); }

GraphicsCaps& GraphicsDevice::SetCapsValue(int32_t value)
{
    // Writes to the record that GetGraphicsCaps returns, not to this device's own deviceWord
    // member, which SetDeviceWord sets.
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
    // Refuses a bad index instead of wrapping it, whereas GetDeviceVector masks its index with 1,
    // so reading index 2 yields vector 0.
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
    // The bits are tested independently and in this order: flags = 5 reloads textures and then
    // recreates render textures, while flags = 7 also reports the error between the two.
    if ((flags & 4u) != 0)
        Texture::ReloadAll(true, true, false);
    if ((flags & 2u) != 0)
        ReportAt("Restoring device resources of this kind is not supported", ReportMode::Error);
    if ((flags & 1u) != 0)
        RenderTexture::RecreateAll();
}

void GraphicsDevice::SetWorldAndInvert(const Matrix4x4f& matrix, uint32_t flags)
{
    SetWorldMatrix(matrix);
    // Bit 2 alone decides, and a clear bit turns the inversion off: flags = 6 sets it, flags = 3
    // clears it.
    SetInvertProjection((flags & 4u) != 0);
}

void GraphicsDevice::SetFlagWithFactor(bool flag)
{
    factorFlag = flag ? 1 : 0;
    // The factor is rewritten along with the flag, so clearing the flag leaves 0 and no old factor
    // behind.
    factorValue = flag ? DeviceFlagFactor : 0.0f;
}

void GraphicsDevice::ResetImmediateVertex()
{
    // This is the byte that SetCubeFaceRendering sets, so a caller that still needs cube-face
    // rendering has to enable it again afterwards.
    secondFlagByte = 0;
    targets.Record().index = -1;
    if (immediateState != nullptr)
        immediateState->ResetCurrentVertex();
}

// ---- Programs -------------------------------------------------------------------------------

GpuProgram* GraphicsDevice::CreateGpuProgram(int32_t programType, const void* source, uint32_t sourceSize,
                                             GpuProgramCreation* result)
{
    return CreateGpuProgramObject(programType, source, sourceSize, result);
}
