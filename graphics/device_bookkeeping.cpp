// The device base's books: surface records, resource lists, job fences, callbacks and the
// default vertex streams.

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "runtime/project_settings.h"

namespace {

// Depth surfaces of dimension 5 take 2 in their fourth word.
constexpr int32_t DoubleDepthDimension = 5;
// The largest element count whose stream a 32-bit device buffer size still holds.
constexpr uint64_t MaxDefaultStreamBytes = UINT32_MAX;

// Gives the smallest power of two not below the value by doubling from 1: 0 and 1 give 1, 5 gives
// 8, 8 stays 8. The value must not pass 2^63, or the shift would run out of bits and the loop
// would not end; the caller below passes a count that started as 32 bits.
uint64_t NextPowerOfTwo(uint64_t value)
{
    uint64_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

}  // namespace

// ---- Surface records ------------------------------------------------------------------------

RenderSurface* GraphicsDevice::AllocSurfaceRecord(int32_t kind)
{
    const uint32_t size = GetRenderSurfaceRecordSize(kind);
    // The block has to hold at least the base record built in it below, so a kind with a smaller
    // record size gets null.
    if (size < sizeof(RenderSurface))
        return nullptr;
    void* block = MemAlloc(size, 16, LabelGraphicsDevice, AllocOptionAllowFailure);
    if (block == nullptr)
        return nullptr;
    // The record may be longer than RenderSurface. Clearing the whole block zeroes that tail,
    // which the construction on the next line does not reach.
    std::memset(block, 0, size);
    auto* record = new (block) RenderSurface{};
    record->kind = static_cast<uint8_t>(kind);
    record->sampleCount = 1;
    return record;
}

void GraphicsDevice::FreeSurfaceRecord(RenderSurface* record)
{
    if (record != nullptr)
        MemFree(record, LabelGraphicsDevice);
}

// The source's kind sets how many bytes are copied, so the destination must have been allocated
// with room for a record of that kind. Everything in the record is overwritten, the texture id and
// the deviceOwned flag included.
void GraphicsDevice::CopySurfaceRecord(RenderSurface* destination, const RenderSurface* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    uint32_t size = GetRenderSurfaceRecordSize(source->kind);
    if (size < sizeof(RenderSurface))
        size = sizeof(RenderSurface);
    std::memcpy(static_cast<void*>(destination), source, size);
}

// Allocating by the source's own kind gives the copy a block sized for what it is about to
// receive. The result is null when the source is null or the allocation fails.
RenderSurface* GraphicsDevice::CloneSurfaceRecord(const RenderSurface* source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurface* clone = AllocateRenderSurfaceRecord(source->kind);
    if (clone != nullptr)
        CopyRenderSurfaceRecord(clone, source);
    return clone;
}

RenderSurface* GraphicsDevice::CloneSurfaceWithTexture(uint32_t textureId, const RenderSurface* source)
{
    RenderSurface* clone = CloneSurfaceRecord(source);
    if (clone == nullptr)
        return nullptr;
    // The copied id is saved before it is overwritten, because the call below takes both the clone
    // with its new id and the id it had before.
    const uint32_t previous = clone->textureId;
    clone->textureId = textureId;
    ReleaseRenderSurfaceRecord(clone, previous);
    return clone;
}

// Null means only that no record could be allocated. When the device resource cannot be made, the
// record is still returned, with CreationFailed added to the caller's flags, so a caller has to
// test the flag as well as the pointer.
RenderSurface* GraphicsDevice::CreateRenderColorSurface(uint32_t textureId, int32_t width, int32_t height,
                                                        int32_t samples, int32_t fourthWord, int32_t dimension,
                                                        intptr_t creationArgument, uint32_t flags)
{
    RenderSurface* record = AllocateRenderSurfaceRecord(RenderSurfaceKind::Color);
    if (record == nullptr)
        return nullptr;
    // The resource call below receives just the record and the creation argument, so every field
    // it may read is filled in first.
    record->textureId = textureId;
    record->width = width;
    record->height = height;
    record->fourthWord = fourthWord;
    record->sampleCount = samples;
    record->flags = flags;
    record->dimension = dimension;
    record->kind = RenderSurfaceKind::Color;
    record->deviceOwned = 0;
    if (!CreateColorSurfaceResource(record, creationArgument))
        record->flags |= RenderSurfaceFlag::CreationFailed;
    return record;
}

RenderSurface* GraphicsDevice::CreateRenderDepthSurface(uint32_t textureId, int32_t width, int32_t height,
                                                        int32_t samples, int32_t dimension, intptr_t creationArgument,
                                                        uint32_t flags)
{
    RenderSurface* record = AllocateRenderSurfaceRecord(RenderSurfaceKind::Depth);
    if (record == nullptr)
        return nullptr;
    record->textureId = textureId;
    record->width = width;
    record->height = height;
    record->fourthWord = dimension == DoubleDepthDimension ? 2 : 1;
    record->sampleCount = samples;
    record->flags = flags;
    record->dimension = dimension;
    record->kind = RenderSurfaceKind::Depth;
    record->deviceOwned = 0;
    if (!CreateDepthSurfaceResource(record, creationArgument))
        record->flags |= RenderSurfaceFlag::CreationFailed;
    return record;
}

// Does nothing for a null surface or one marked deviceOwned, and in the latter case leaves the
// caller's pointer as it was. After a real destruction the pointer is nulled, so repeating the
// call is harmless.
void GraphicsDevice::DestroyRenderSurface(RenderSurface** surface)
{
    if (surface == nullptr || *surface == nullptr || (*surface)->deviceOwned != 0)
        return;
    // Work still queued may use the surface.
    if (GraphicsDevice* current = GetThreadGraphicsDevice())
        current->FinishCommands();
    // The resource goes first, since this call still reads the record that the next one frees.
    DestroySurfaceResource(*surface);
    FreeRenderSurfaceRecord(*surface);
    *surface = nullptr;
}

// Both back-buffer records must exist even when only one surface is given. A null argument keeps
// the contents of its record.
void GraphicsDevice::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    RenderSurface* backBufferColor = targets.BackBufferColor();
    RenderSurface* backBufferDepth = targets.BackBufferDepth();
    if (backBufferColor == nullptr || backBufferDepth == nullptr) {
        ReportAt("SetBackBufferSurfaces: this device has no back-buffer records", ReportMode::Error);
        return;
    }
    if (color != nullptr)
        CopyRenderSurfaceRecord(backBufferColor, color);
    if (depth != nullptr)
        CopyRenderSurfaceRecord(backBufferDepth, depth);
    // Set after the copies, which bring over the source's own flag. With 1 here,
    // DestroyRenderSurface leaves both records alone.
    backBufferColor->deviceOwned = 1;
    backBufferDepth->deviceOwned = 1;
}

// ---- Resource lists -------------------------------------------------------------------------

void GraphicsDevice::LinkResource(DeviceListedResource* entry)
{
    if (entry == nullptr)
        return;
    // The kind indexes the two list heads below, so any other value is refused before it can read
    // past them.
    if (entry->listKind != 0 && entry->listKind != 1) {
        ReportAt("LinkResource: the list kind must be 0 or 1", ReportMode::Error);
        return;
    }
    ListNode::MoveToFront(*resourceListHeads[entry->listKind], entry->link);
}

void GraphicsDevice::UnlinkResource(DeviceListedResource* entry)
{
    if (entry != nullptr)
        ListNode::Unlink(entry->link);
}

namespace {

// Walks both lists, each a ring that ends when the walk is back at its head. Since the next link
// is already held, a release may unlink its own entry but must not unlink or free the one that
// follows.
template <class Predicate>
void ReleaseEntries(ListNode* const (&heads)[2], Predicate wanted)
{
    for (ListNode* head : heads) {
        // The next link is taken first: a release may unlink its entry.
        for (ListNode* node = head->Next(); node != head;) {
            ListNode* next = node->Next();
            DeviceListedResource* entry = static_cast<DeviceResourceLink*>(node)->owner;
            if (wanted(*entry))
                entry->ReleaseDeviceResources();
            node = next;
        }
    }
}

}  // namespace

void GraphicsDevice::ReleaseListedResources()
{
    ReleaseEntries(resourceListHeads,
                   [](const DeviceListedResource& entry) { return entry.status == 1 || entry.status == 2; });
}

void GraphicsDevice::ReleaseAllListedResources()
{
    ReleaseEntries(resourceListHeads, [](const DeviceListedResource&) { return true; });
}

// ---- Job fences and callbacks ---------------------------------------------------------------

JobFence GraphicsDevice::ScheduleJob(JobFunction function, void* data, const JobFence& dependency)
{
    return jobFences.Schedule(function, data, dependency);
}

// Waits for every fence of this device first; the job-based work is synced after that, and only
// when project settings exist and their graphicsOptionFlag is set.
void GraphicsDevice::SyncJobs()
{
    jobFences.SyncAll();
    const ProjectSettings* settings = GetProjectSettings();
    if (settings != nullptr && settings->graphicsOptionFlag != 0)
        SyncJobBasedWork();
}

// Runs the callbacks directly on the calling thread, in index order, after waiting for the fence.
// That wait happens even when there are no values.
void GraphicsDevice::RunRenderJobs(int32_t count, RenderJobCallback callback, DeviceCallbackValue* const* values,
                                   void* userData, JobFence* fence)
{
    if (fence != nullptr && fence->group != nullptr)
        fence->Sync();
    if (values == nullptr)
        return;
    for (int32_t index = 0; index < count; ++index) {
        DeviceCallbackValue* value = values[index];
        if (value == nullptr)
            continue;
        value->device = this;
        if (callback != nullptr)
            callback(value, userData);
        // Every non-null value is released once, also when there is no callback, so the caller
        // gives up one reference per entry.
        value->Release();
    }
}

// ---- Default vertex streams -----------------------------------------------------------------

bool GraphicsDevice::FillDefaultStream(GraphicsBuffer*& buffer, uint64_t& bytes, uint32_t firstWord,
                                       uint32_t secondWord, uint32_t vertexCount, DefaultVertexStream* out)
{
    // Cleared up front, so each failing return below leaves the caller with a default stream.
    if (out != nullptr)
        *out = DefaultVertexStream{};
    // Zero vertices count as one. The arithmetic is in 64 bits because a 32-bit count times 8 can
    // pass 32 bits.
    const uint64_t wanted = vertexCount > 1 ? vertexCount : 1;
    // An element is two words, 8 bytes. A first request for 5 vertices needs 40 bytes and grows to
    // 8 elements, 64 bytes; later requests for up to 8 vertices then reuse the buffer untouched.
    if (wanted * 8 > bytes || buffer == nullptr) {
        const uint64_t elements = NextPowerOfTwo(wanted);
        const uint64_t grownBytes = elements * 8;
        // Rounding up makes 2^28 elements (2^31 bytes) the largest stream accepted: one vertex
        // more rounds to 2^29 elements, or 2^32 bytes, one past the limit.
        if (grownBytes > MaxDefaultStreamBytes) {
            char message[128];
            std::snprintf(message, sizeof(message),
                          "A default vertex stream for %u vertices would pass what a device buffer holds", vertexCount);
            ReportAt(message, ReportMode::Error);
            return false;
        }
        if (buffer == nullptr)
            buffer = CreateVertexBuffer();
        if (buffer == nullptr)
            return false;
        auto* fill = static_cast<uint32_t*>(MemAlloc(static_cast<size_t>(grownBytes), 16, LabelTempThread,
                                                     AllocOptionAllowFailure));
        if (fill == nullptr) {
            ReportAt("A default vertex stream could not be filled", ReportMode::Error);
            return false;
        }
        for (uint64_t element = 0; element < elements; ++element) {
            fill[element * 2] = firstWord;
            fill[element * 2 + 1] = secondWord;
        }
        // The fill block is freed right after this call, so UpdateBuffer has to be finished with
        // it on return.
        UpdateBuffer(buffer, 0, 1, static_cast<uint32_t>(grownBytes), fill, 0);
        MemFree(fill, LabelTempThread);
        // Recorded only after the upload. If an earlier step fails, the old size stays and the
        // next request that needs more tries again.
        bytes = grownBytes;
    }
    if (out != nullptr)
        *out = DefaultVertexStream{buffer, 8};
    return true;
}

bool GraphicsDevice::GetDefaultVertexStream(DefaultVertexStream* out, int32_t kind, uint32_t vertexCount)
{
    // Every kind other than Color shares slot 0 and its words 0xFFFFFFFF and 0.
    const int32_t slot = kind == DefaultStreamKind::Color ? 1 : 0;
    uint32_t first = 0xFFFFFFFFu;
    uint32_t second = 0;
    if (slot == 1) {
        // The caps flag swaps the order of the two color words. They are written only when the
        // stream grows, so a buffer that is already large enough keeps the order it was filled
        // with.
        const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
        first = swapped ? DefaultStreamWord : 255u;
        second = swapped ? 255u : DefaultStreamWord;
    }
    return FillDefaultStream(defaultVertexStreams[slot], defaultStreamBytes[slot], first, second, vertexCount, out);
}

// The first argument is ignored; group 0 picks the color stream and any other group the filler. On
// failure the answer is a default stream, with no other sign to the caller.
DefaultVertexStream GraphicsDevice::GetDefaultVertexStream(int32_t, int32_t group, uint32_t vertexCount)
{
    DefaultVertexStream stream;
    GetDefaultVertexStream(&stream, group == 0 ? DefaultStreamKind::Color : DefaultStreamKind::Filler, vertexCount);
    return stream;
}

void GraphicsDevice::FreeImmediateAndStreams()
{
    DeleteLabelled(immediateState, LabelGraphicsDevice);
    immediateState = nullptr;
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (defaultVertexStreams[slot] != nullptr)
            DeleteBuffer(defaultVertexStreams[slot]);
        // Pointer and size are reset together, so a later request builds the stream anew and a
        // second call here finds no buffer to delete.
        defaultVertexStreams[slot] = nullptr;
        defaultStreamBytes[slot] = 0;
    }
}
