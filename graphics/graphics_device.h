#pragma once
// GraphicsDevice: the engine's one interface to a graphics back end, and the one engine header
// a back end includes. The engine reaches the device of the calling thread
// (graphics/graphics_device_access.h) and calls it only through its 237 numbered operations
// (graphics/graphics_device_operations.h, slot 0 being the destructor).
//
// The base holds what every back end shares, each part an object of its own: the built-in
// shader value block, the transform state (DeviceTransformState: world, view, projection, their
// products, the projection flip and the per-eye matrices), the frame statistics
// (DeviceFrameStatistics), the render targets (DeviceRenderTargets: the active record and
// surfaces, the back-buffer surfaces), the job fences (DeviceJobFences), the dynamic batch
// (DeviceDynamicBatch) and the immediate-mode state (ImmediateState); beside them the stereo
// mode and the flag bytes, the dynamic geometry buffer (made once, through operation 225), and
// the write-job table and its handle ids (a HandleAllocator).
// An operation the base does not implement reports once per call that the device does
// not support it (mode 1) and changes nothing; the null device accepts every operation.
//
// Threads and locks: the device belongs to the thread that renders with it. Write jobs run on
// the main job queue's workers when one exists, else inline on the calling thread; they touch
// only their own entry's memory. The buffer pointer is published with release order after
// the buffer is made under the process-wide creation lock and read with acquire order, so a
// reader that sees it sees the whole buffer.

#include <atomic>
#include <cstdint>

#include "core/base/list_node.h"
#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/handle_allocator.h"
#include "core/threads/job_fence.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/device_bookkeeping.h"
#include "graphics/device_dynamic_batch.h"
#include "graphics/device_frame_statistics.h"
#include "graphics/device_job_fences.h"
#include "graphics/device_render_targets.h"
#include "graphics/device_transform_state.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/frame_stats.h"
#include "graphics/geometry_job_table.h"
#include "graphics/graphics_device_operations.h"
#include "graphics/graphics_device_types.h"
#include "math/color.h"
#include "math/matrix4x4.h"

struct GraphicsCaps;
class TextureImageData;
class DeviceParameterState;
class PropertySheet;
struct VertexSourceDescriptor;

// The per-eye matrix kinds of SetStereoMatrix and GetStereoMatrix.
namespace StereoMatrixKind {
constexpr int32_t DeviceProjection = 0;
constexpr int32_t View = 1;
constexpr int32_t ViewProjection = 3;
constexpr int32_t Kind4 = 4;
constexpr int32_t Kind5 = 5;
constexpr int32_t Kind16 = 16;
constexpr int32_t Kind17 = 17;
}  // namespace StereoMatrixKind

// The eyes of the stereo matrices; BothEyes reads and writes the first eye's slot.
namespace StereoEye {
constexpr int32_t First = 0;
constexpr int32_t Second = 1;
constexpr int32_t BothEyes = 2;
}  // namespace StereoEye

// AdjustProjectionForDevice maps depth from [-w, w] to [0, w]: z' = scale * z + offset * w,
// the scale negated when the capability record asks for reversed depth.
constexpr float DeviceDepthScale = 0.5f;
constexpr float DeviceDepthScaleReversed = -0.5f;
constexpr float DeviceDepthOffset = 0.5f;
// What SetFlagWithFactor stores beside a set flag.
constexpr float DeviceFlagFactor = 1.0f;

class ImmediateState;

// Declares one operation: virtual result name(parameters).
#define GRAPHICS_DEVICE_DECLARE_OPERATION(slot, kind, result, name, parameters, arguments) \
    virtual result name parameters;

class GraphicsDevice {
public:
    static constexpr int32_t OperationSlotCount = 238;  // slot 0, the destructor, and 1..237
    static constexpr int32_t StereoMatrixKindCount = DeviceTransformState::StereoMatrixKindCount;

    GraphicsDevice();
    // Slot 0. Finishes every write job (operation 73) before the dynamic geometry buffer
    // goes, and clears the calling thread's current-device slot when it names this device.
    virtual ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // ---- Operations 1..237 ---------------------------------------------------------------
    GRAPHICS_DEVICE_OPERATIONS(GRAPHICS_DEVICE_DECLARE_OPERATION)

    // The back end's own device object, which native libraries (a VR runtime) are handed; null
    // for a device that has none (the null device).
    virtual void* GetNativeDevice() { return nullptr; }

    // ---- Read-back -----------------------------------------------------------------------
    // ReadPixels's pixels with the rows in the order the back end holds them, bottom row first,
    // for a caller that reorders them anyway and so spares the device turning them over.
    // False, with nothing read, from a back end that cannot: the caller uses ReadPixels.
    virtual bool ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height, void* destination)
    {
        (void)x, (void)y, (void)width, (void)height, (void)destination;
        return false;
    }

    // ---- Parameter state capture ---------------------------------------------------------
    // Whether the back end can capture the state a pass binding left (DeviceParameterState).
    virtual bool SupportsParameterStateCache() { return false; }
    // A new state (count 1) of what the last binding set, for the draw's global sheet; false,
    // and out null, when nothing can be captured.
    virtual bool CaptureParameterState(DeviceParameterState** out, const PropertySheet* globalSheet)
    {
        (void)globalSheet;
        *out = nullptr;
        return false;
    }

    // ---- Dynamic geometry ----------------------------------------------------------------
    // The device's dynamic geometry buffer, made on first use through operation 225 (once,
    // even when several threads ask at once); null when the device cannot make one.
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    // GetDynamicGeometryBuffer, then its Flush.
    void FlushDynamicGeometryBuffer();
    // Deletes the buffer and clears the pointer; nothing when it was never made.
    void DestroyDynamicGeometryBuffer();
    HandleAllocator& GetHandleAllocator() { return handleAllocator; }
    const GeometryJobTable& GetWriteJobTable() const { return writeJobs; }

    // ---- Surface records -----------------------------------------------------------------
    // A zero-filled record of the kind, of the size operation 102 gives (LabelGraphicsDevice, 16-byte
    // aligned), sample count 1; null when the size is below the head's or memory runs out.
    RenderSurface* AllocSurfaceRecord(int32_t kind);
    void FreeSurfaceRecord(RenderSurface* record);
    // Copies as many bytes as operation 102 gives for the source's kind (never fewer than the head).
    void CopySurfaceRecord(RenderSurface* destination, const RenderSurface* source);
    // A record of the source's kind from operation 103, filled by operation 108.
    RenderSurface* CloneSurfaceRecord(const RenderSurface* source);
    // The same, then the clone takes the texture id and operation 109 gets the id it had before.
    RenderSurface* CloneSurfaceWithTexture(uint32_t textureId, const RenderSurface* source);
    // Copies the descriptions into the back-buffer records through operation 108 and marks both
    // device-owned; reported and refused while the back end has set no back-buffer records.
    void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth);

    // ---- Resource lists, job fences, callbacks, default streams --------------------------
    // Moves the entry to the front of the list of its kind (a kind outside 0 and 1 is refused).
    void LinkResource(DeviceListedResource* entry);
    // Takes the entry out of whatever list holds it; null is allowed.
    void UnlinkResource(DeviceListedResource* entry);
    // The release operation of every listed entry whose status is 1 or 2.
    void ReleaseListedResources();
    // The release operation of every listed entry.
    void ReleaseAllListedResources();
    // Appends a fence, schedules the job into it (on the calling thread when there is no main
    // job queue) and answers it.
    JobFence ScheduleJob(JobFunction function, void* data, const JobFence& dependency);
    // Waits for every set fence and empties the array; then SyncJobBasedWork when the project
    // settings enable job-based device work.
    void SyncJobs();
    uint32_t GetJobFenceCount() const { return jobFences.Count(); }
    // The render jobs of one pass (a callback over job records): they start after the fence's
    // work; for each value the device that records it goes into it, the callback runs with it and
    // the user data, and the value is released. This base runs them inline on the calling thread
    // in value order, each recorded by this device (the OpenGL context belongs to its thread); a
    // device with worker devices may record them on the job queue, in which case it answers
    // only when every job has run and their work stands in its own recording in value order.
    virtual void RunRenderJobs(int32_t count, RenderJobCallback callback, DeviceCallbackValue* const* values,
                               void* userData, JobFence* fence);
    // The default stream of the kind, made on first use, holding at least max(vertexCount, 1)
    // 8-byte elements (raised to a power of two when it grows). Sizes are computed in 64 bits; a
    // count whose stream would pass what a device buffer size holds is reported and refused
    // (false, no stream).
    bool GetDefaultVertexStream(DefaultVertexStream* out, int32_t kind, uint32_t vertexCount);
    // The default-value stream that a channel of a group (DefaultStreamGroup in
    // graphics/vertex_format.h: A for Color and the rest, B for Normal and Tangent) is read from
    // when a draw lacks it: 8 bytes a vertex, for at least vertexCount vertices, read at offsets 0
    // and 4 as UNorm8 x 4. No buffer when the device cannot make one. The base answers the
    // colour-kind stream for group A and the filler for group B; back ends choose their own values.
    virtual DefaultVertexStream GetDefaultVertexStream(int32_t channel, int32_t group, uint32_t vertexCount);
    // Frees the immediate-mode state, then deletes both default streams.
    void FreeImmediateAndStreams();

    // ---- Immediate mode ------------------------------------------------------------------
    // Shape 0 a cube of half-size size (quads), 1 a dodecahedron of radius size (triangles),
    // centred on (x, y, z); any other shape is reported (mode 0x8011) and draws nothing.
    void DrawImmediateShape(float x, float y, float z, float size, int32_t shape);
    // Null after FreeImmediateAndStreams.
    ImmediateState* GetImmediateState() { return immediateState; }

    // ---- Frame statistics ----------------------------------------------------------------
    FrameStats& GetFrameStats() { return statistics.Current(); }
    const FrameStats& GetSavedFrameStats() const { return statistics.Saved(); }
    void BeginFrameTiming() { statistics.BeginTiming(); }
    void EndFrameTiming() { statistics.EndTiming(); }
    // Copy the counters and both accumulated times into the saved record and back; the
    // render-target estimate and the timer's start and running flag stay.
    void SaveStats() { statistics.Save(); }
    void RestoreStats() { statistics.Restore(); }
    void CountEvent() { statistics.CountEvent(); }
    void ResetStats() { statistics.Reset(); }

    // ---- Dynamic batch -------------------------------------------------------------------
    // Many small meshes copied, transformed, into one chunk of the dynamic geometry buffer and
    // drawn with one draw (DeviceDynamicBatch). Quads (topology 2) are written as triangles:
    // indexCount quad indices reserve (indexCount / 4) x 6. Answers whether a chunk was
    // acquired; without one every add is ignored and the end draws nothing.
    bool BeginDynamicBatch(const uint32_t* channelMask, uint32_t formatChannelMask, uint32_t vertexStride,
                           VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount, int32_t topology)
    {
        return dynamicBatch.Begin(*this, channelMask, formatChannelMask, vertexStride, declaration, vertexCount,
                                  indexCount, topology);
    }
    // Copies vertexCount vertices from firstVertex of the source, transformed by matrix (the
    // channels of channelMask, filled as options say, see TransformVertices), and the indices
    // rebased on the vertices already written. A mesh that would pass what the chunk reserved is
    // reported (mode 1) and skipped. Nothing while no batch is active.
    void AddToDynamicBatch(const Matrix4x4f& matrix, const VertexSourceDescriptor& source, uint32_t firstVertex,
                           uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t channelMask,
                           uint32_t options)
    {
        dynamicBatch.Add(matrix, source, firstVertex, vertexCount, indices, indexCount, channelMask, options);
    }
    // Ends the chunk, sets the identity world matrix with transformType, draws the chunk and
    // answers the primitives drawn (0 while no batch is active). Counted in the statistics only
    // while the current record's timer runs.
    int32_t EndDynamicBatch(int32_t transformType)
    {
        return dynamicBatch.End(*this, transformType, statistics.Current());
    }
    bool IsDynamicBatchActive() const { return dynamicBatch.IsActive(); }

    // A number no other device of this process has had; what device-owned caches are keyed by.
    uint32_t GetSerialNumber() const { return serialNumber; }

    // Frame hook 61's work for this device: nothing when AdvancesFrameAtRenderEnd answers
    // true; otherwise FinishCommands, then the frame that the dynamic geometry buffer ends
    // goes to DynamicGeometryFrameEnded, then the mesh data references the frame's uploads
    // handed over (ReleaseSharedMeshData) are dropped.
    void FrameHook();
    // Drops every mesh data reference that ReleaseSharedMeshData holds; the frame hook and the
    // destructor call it, once nothing the device queued reads those blocks any more.
    void ReleaseHeldMeshData();
    uint32_t GetHeldMeshDataCount();

    // ---- Transform state -----------------------------------------------------------------
    // View times world, recomputed only after the world or the view changed.
    const Matrix4x4f& GetWorldViewMatrix() { return transform.WorldView(); }
    const Matrix4x4f& GetInverseViewMatrix() const { return transform.InverseView(); }
    const Matrix4x4f& GetViewProjectionMatrix() const { return transform.ViewProjection(); }
    float GetProjectionSign() const { return transform.ProjectionSign(); }
    bool GetInvertProjection() const { return transform.InvertProjection(); }
    uint32_t GetTransformDirtyFlags() const { return transform.DirtyFlags(); }
    bool GetStereoFlag() const { return transform.StereoFlag(); }
    void SetStereoFlag(bool flag) { transform.SetStereoFlag(flag); }
    // Copies the built-in block, world, user projection, world-view and dirty flags, the
    // active render-target record, the mode words, both flip bytes, the device word and the
    // float pair of another device.
    void CopyStateFrom(const GraphicsDevice& other);

    // ---- Base behaviours that back ends reuse --------------------------------------------
    void ForwardOperation1() { InvalidateState(); }
    void ForwardOperation54(const void* values) { ApplyPropertySheetValues(values); }
    void ForwardOperation134(uintptr_t /*ignored*/) { Operation134(); }
    // BeginPluginEvent, callback(userData), EndPluginEvent.
    void RunBracketed(void (*callback)(void* userData), void* userData);
    // Hands the event id to the native plugins' render-event entries (IssuePluginRenderEvent);
    // the device it is called on plays no part. Nothing without a real device.
    void NotifyPluginsOfEvent(int32_t eventId);
    void SendDeviceEvent(int32_t code, intptr_t value) { HandleDeviceEvent(code, value); }
    // Stores value in the capability record's device word; answers the record.
    GraphicsCaps& SetCapsValue(int32_t value);
    void SetDeviceWord(uint32_t value) { deviceWord = value; }
    void SetDeviceFloatPair(float first, float second);
    // index 0 or 1; any other index is reported (mode 1) and stores nothing.
    void SetDeviceVector(int32_t index, const float (&value)[4]);
    static void ReturnPairOfOnes(int32_t* outPair);
    static void ReturnZero(int32_t* out) { *out = 0; }
    static uintptr_t Identity(uintptr_t value) { return value; }
    // Reports (mode 1) that the operation of that slot is not supported on this device.
    void ReportUnsupported(int32_t slot, const char* operationName) const;
    // Bit 2: Texture::ReloadAll (true, true, false); bit 1: an error (mode 1); bit 0:
    // RenderTexture::RecreateAll.
    void RestoreResources(uint32_t flags);
    // SetWorldMatrix, then SetInvertProjection with bit 2 of flags.
    void SetWorldAndInvert(const Matrix4x4f& matrix, uint32_t flags);
    void SetFlagWithFactor(bool flag);
    // Copies the description's mip level, cube face and depth slice, then BindRenderTargets.
    void SetActiveRenderTargets(const RenderTargetSetup& setup);
    // Clears the second flag byte, the active render-target index word and the immediate-mode
    // current vertex.
    void ResetImmediateVertex();
    // The second texture id counter, the twin of NewTextureId's.
    static void NewTextureIdTwin(uint32_t* outId);
    // The process-wide counter behind NewTextureId, which is not device state: textures made
    // while no device exists take their ids from it.
    static void AllocateTextureId(uint32_t* outId);
    // Both texture id counters back to where a process starts them; only while no id they gave
    // is in use.
    static void ResetTextureIdCounters();

    // ---- Device state read by callers ----------------------------------------------------
    GraphicsDeviceType GetDeviceType() const { return deviceType; }
    bool IsInsideFrame() const { return insideFrame != 0; }
    // Back ends own the byte; the base only clears it.
    void SetInsideFrame(bool inside) { insideFrame = inside ? 1 : 0; }
    int32_t GetStereoRenderingMode() const { return stereoRenderingMode; }
    // The byte that SetCubeFaceRendering (operation 21) sets; callers read it to save and restore it.
    uint8_t GetSecondFlagByte() const { return secondFlagByte; }
    uint32_t GetDeviceWord() const { return deviceWord; }
    const float* GetDeviceFloatPair() const { return deviceFloatPair; }
    const float* GetDeviceVector(int32_t index) const { return deviceVectors[index & 1]; }
    bool GetFactorFlag() const { return factorFlag != 0; }
    float GetFactorValue() const { return factorValue; }
    const ActiveRenderTargetRecord& GetActiveRenderTarget() const { return targets.Record(); }
    BuiltinValueBlock& GetBuiltinValues() { return builtinValues; }
    const BuiltinValueBlock& GetBuiltinValues() const { return builtinValues; }
    // The block as a draw reads it: the built-in matrices that derive from world, view and
    // projection are rewritten first when any of those changed since the last draw.
    const BuiltinValueBlock& GetBuiltinValuesForDraw();
    BuiltinParameterBindings& GetBuiltinBindings() { return builtinBindings; }
    // Set by a device that records commands for another thread to play: binding then gathers the
    // values of a pass's programs while the sheets are still as the caller left them, and hands
    // programs and values over together (SetPassProgramsWithValues).
    bool RecordsCommands() const { return recordsCommands != 0; }
    void SetRecordsCommands(bool records) { recordsCommands = records ? 1 : 0; }
    // The byte operation 235 sets: render-texture targets are drawn with a flipped projection.
    bool GetRenderTargetFlip() const { return renderTargetFlip != 0; }
    // Bytes of every render texture's surfaces (64-bit: many large targets can pass 4 GB).
    uint64_t GetRenderTextureMemory() const { return renderTextureMemory; }
    void AddRenderTextureMemory(uint64_t bytes) { renderTextureMemory += bytes; }
    void SubtractRenderTextureMemory(uint64_t bytes)
    {
        renderTextureMemory = bytes < renderTextureMemory ? renderTextureMemory - bytes : 0;
    }

protected:
    friend class GeometryJobTable;
    explicit GraphicsDevice(GraphicsDeviceType type);

    // Runs the jobs of one geometry write into fence: the jobs over the entries, then the
    // completion. The default schedules them on the main job queue, or runs them inline without
    // one; the recording device may hold them back.
    virtual void RunGeometryWriteJobs(GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion,
                                      DynamicGeometryBatch* header, int32_t entryCount, JobFence& fence);
    // Runs every job and then the completion on the calling thread.
    static void RunGeometryWriteJobsInline(GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion,
                                           DynamicGeometryBatch* header, int32_t entryCount);

    // Grows buffer (made through CreateVertexBuffer on first use; bytes its size) to hold at
    // least max(vertexCount, 1) 8-byte elements of the word pair, raised to a power of two, and
    // answers it with stride 8; false, with no stream, when it cannot. Back ends that keep default
    // streams of their own values fill them with it.
    bool FillDefaultStream(GraphicsBuffer*& buffer, uint64_t& bytes, uint32_t firstWord, uint32_t secondWord,
                           uint32_t vertexCount, DefaultVertexStream* out);

    // The back-buffer surfaces that operations 99 and 100 hand out; back ends set them.
    void SetBackBufferRecords(RenderSurface* color, RenderSurface* depth) { targets.SetBackBuffer(color, depth); }

private:
    void CommonReset();

    // Built-in shader values and bindings.
    BuiltinValueBlock builtinValues;
    DeviceTransformState transform;
    DeviceFrameStatistics statistics;
    // Device words.
    uint32_t deviceWord = 0;
    float deviceFloatPair[2] = {};
    float factorValue = 0.0f;
    uint8_t factorFlag = 0;
    uint8_t insideFrame = 0;
    int32_t stereoRenderingMode = 0;
    BuiltinParameterBindings builtinBindings;
    GraphicsBuffer* defaultVertexStreams[2] = {};
    uint64_t defaultStreamBytes[2] = {};
    DeviceJobFences jobFences;
    uint8_t secondFlagByte = 0;
    uint8_t recordsCommands = 0;
    uint8_t renderTargetFlip = 0;
    uint64_t renderTextureMemory = 0;
    GraphicsDeviceType deviceType = GraphicsDeviceType::Null;
    DeviceRenderTargets targets;
    ImmediateState* immediateState = nullptr;
    uint32_t serialNumber = 0;
    // Dynamic geometry.
    std::atomic<DynamicGeometryBuffer*> dynamicBuffer{nullptr};
    HandleAllocator handleAllocator;
    GeometryJobTable writeJobs;
    // The resource list heads, one per list kind; each an empty circular list at first.
    ListNode* resourceListHeads[2] = {};
    DeviceDynamicBatch dynamicBatch;
    float deviceVectors[2][4] = {};
    // The mesh data references of operation 79, held until the frame ends; uploads and batched
    // draws may hand them over from the job threads of one frame, so the list has a lock.
    Mutex heldMeshDataLock;
    DynamicArray<void*> heldMeshData{LabelGraphicsDevice};
};

#undef GRAPHICS_DEVICE_DECLARE_OPERATION

// The index limit of one batched draw (the runs of render nodes drawn as one batch).
constexpr int32_t GetBatchLimit() { return 64000; }

// The index of a per-eye matrix kind in the device's store, or -1 for a kind it does not keep.
int32_t StereoKindIndex(int32_t kind);

// The projection fix-up back ends run inside CalculateDeviceProjectionMatrix: with skip
// nothing; with flip, elements 1, 5, 9 and 13 are negated; then the third row becomes
// row 2 x depth scale + row 3 x depth offset, the scale reversed when reversedDepth is set
// (the capability record's second projection flag).
void AdjustProjectionForDevice(Matrix4x4f& matrix, bool skip, bool flip, bool reversedDepth);

// Mirrors a rectangle's vertical span inside a target of height targetHeight, for APIs whose
// window origin is at the other edge; x and width are unchanged, y and height never negative.
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight);
