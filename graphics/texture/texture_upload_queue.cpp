/*
 * Streams texture pixels from files to the graphics device in bounded steps. A submitter fills a
 * request from AcquireRequest and passes it to Submit; Step then takes it through a ring
 * reservation and file read (AssignRequests), an optional preparation job (ProcessSlots) and the
 * device upload (UploadReady). Requests and queue nodes are recycled through lock-free stacks, and
 * a handle is a request's address with its version, which moves on at completion. The slots,
 * cursors and held request are used without a lock, so one thread at a time may run Step or Wait.
 */
#include "graphics/texture/texture_upload_queue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/threads/job_queue.h"
#include "core/threads/performance_counter.h"
#include "graphics/graphics_device.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/upload_ring_buffer.h"

namespace {

constexpr MemoryLabel RequestLabel = LabelGraphicsDevice;
constexpr MemoryLabel RingLabel = LabelGraphicsDevice;
constexpr MemoryLabel QueueLabel = LabelCoreRecords;
// Queue nodes share the label of the queues' own dummies, which LockFreeQueue::Destroy frees.
constexpr MemoryLabel NodeLabel = LabelJobs;
constexpr int64_t NanosecondsPerMillisecond = 1000000;
// Bytes a crunched stream may hold beyond the DXT5 blocks of its size: its header and tables.
constexpr uint64_t CrunchedTableAllowance = 4096;

TextureUploadQueue* globalQueue = nullptr;

// Reads through the process's file read thread.
// Reads through the process's file read thread; without one a read fails at once.
class FileReadThreadReader final : public TextureUploadReader {
public:
    void Submit(FileReadRequest& read) override
    {
        if (FileReadThread::IsCreated())
            FileReadThread::Get().Submit(read);
        else
            read.state = FileReadStateFailed;
    }
    uint32_t StateOf(FileReadRequest& read) override
    {
        // Without the thread the state is the one stored in the record: Failed after Submit above,
        // Idle once ProcessSlots has reset the slot.
        return FileReadThread::IsCreated() ? FileReadThread::Get().StateOf(read) : read.state;
    }
    void Wait(FileReadRequest& read) override
    {
        if (FileReadThread::IsCreated())
            FileReadThread::Get().Wait(read);
    }
};

FileReadThreadReader fileReadThreadReader;

int64_t PerformanceCounterNanoseconds() { return TicksToNanoseconds(ReadPerformanceCounter()); }

// Every field back to what a new request holds, but the version, which handles compare.
void ClearRequest(TextureUploadRequest& request)
{
    request.textureId = 0;
    request.secondTextureId = 0;
    request.dataSize = 0;
    request.faceSize = 0;
    request.imageCount = 1;
    request.streamSize = 0;
    request.width = request.height = 0;
    request.gpuWidth = request.gpuHeight = 0;
    request.format = 0;
    request.dataMipCount = request.mipCount = 1;
    request.dimension = TextureDimension::Tex2D;
    request.usageMode = 0;
    request.sRGB = 0;
    request.settings = TextureSettings{};
    request.needsConversion = request.hasCompanion = request.hasMips = false;
    request.texture = nullptr;
    request.fileOffset = 0;
    request.path.clear();
    request.name.clear();
    request.ringData = nullptr;
    request.reservedBytes = 0;
    // The block pointers are dropped without a Release, so their references must be gone by now;
    // Recycle sees to that.
    request.preparedMain = request.preparedSecond = nullptr;
    request.preparationFailed = false;
    request.jobFence = JobFence{};
    request.stage = 0;
}

void ReleasePrepared(TextureUploadRequest& request)
{
    if (request.preparedMain != nullptr)
        request.preparedMain->Release();
    if (request.preparedSecond != nullptr)
        request.preparedSecond->Release();
    // Clearing the pointers makes a second call do nothing, as when a recycled request is later
    // deleted with the queue.
    request.preparedMain = request.preparedSecond = nullptr;
}

void DeleteRequest(TextureUploadRequest* request)
{
    if (request == nullptr)
        return;
    // A preparation job that still runs reads the ring and writes the prepared blocks, so it is
    // joined before either goes away.
    if (request->jobFence.group != nullptr)
        request->jobFence.Sync();
    ReleasePrepared(*request);
    request->~TextureUploadRequest();
    MemFree(request, RequestLabel);
}

// Cubes are never converted, and their crunched faces unpack on the upload road.
bool NeedsPreparation(const TextureUploadRequest& request)
{
    return request.dimension == TextureDimension::Tex2D &&
           (TextureFormat::IsCrunched(request.format) || request.needsConversion);
}

// Wraps bytes read into the ring in a pixel block of their own (the block code reads blocks).
TextureImageData* BlockOfBytes(const uint8_t* bytes, uint64_t byteCount, int32_t width, int32_t height,
                               TextureFormatCode format, uint32_t imageSize, int32_t imageCount, int32_t mipCount)
{
    TextureImageData* block = TextureImageData::Create(Label19, width, height, format, imageSize, imageCount,
                                                       mipCount, false, true);
    // The block may be larger than byteCount, because Create adds slack for uncompressed formats;
    // the smaller of the two sizes bounds the copy.
    if (block != nullptr)
        std::memcpy(block->GetData(), bytes, size_t(std::min<uint64_t>(byteCount, block->GetAllocatedBytes())));
    return block;
}

}  // namespace

// ---- The process queue ------------------------------------------------------------------------

void TextureUploadQueue::CreateGlobal(TextureUploadReader* reader, TextureUploadClock clock)
{
    // A second call keeps the existing queue together with its reader and clock.
    if (globalQueue != nullptr)
        return;
    void* storage = MemAlloc(sizeof(TextureUploadQueue), alignof(TextureUploadQueue), QueueLabel, 0);
    globalQueue = new (storage) TextureUploadQueue(reader, clock);
}

void TextureUploadQueue::DestroyGlobal()
{
    if (globalQueue == nullptr)
        return;
    // The storage came from MemAlloc, so destruction and release are separate steps and the label
    // must match CreateGlobal's. The requests go with the queue, so a handle that names one must
    // not be passed to IsDone afterwards.
    globalQueue->~TextureUploadQueue();
    MemFree(globalQueue, QueueLabel);
    globalQueue = nullptr;
}

TextureUploadQueue* TextureUploadQueue::Get() { return globalQueue; }

// Null arguments select the file read thread and the performance counter. A reader that is passed
// in stays the caller's and must outlive the queue, because the destructor still asks it about
// reads. No ring is made here; ResizeRing creates it in the first step that finds work waiting.
TextureUploadQueue::TextureUploadQueue(TextureUploadReader* reader_, TextureUploadClock clock_)
    : reader(reader_ != nullptr ? reader_ : &fileReadThreadReader),
      clock(clock_ != nullptr ? clock_ : &PerformanceCounterNanoseconds)
{
    submitted = LockFreeQueue::Create();
    ready = LockFreeQueue::Create();
    spareSubmitNodes.Clear();
    spareReadyNodes.Clear();
    spareRequests.Clear();
    // The stacks start with InitialSpares entries each, so that early submissions need no
    // allocation. When a stack runs empty, AcquireNode and AcquireRequest allocate, and what they
    // made joins the stack after use.
    for (int32_t index = 0; index < InitialSpares; ++index) {
        spareSubmitNodes.Push(MemAlloc(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), NodeLabel, 0));
        spareReadyNodes.Push(MemAlloc(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), NodeLabel, 0));
        void* storage = MemAlloc(sizeof(TextureUploadRequest), alignof(TextureUploadRequest), RequestLabel, 0);
        spareRequests.Push(new (storage) TextureUploadRequest());
    }
    for (Slot& slot : slots)
        slot.read.event = &slot.event;
}

TextureUploadQueue::~TextureUploadQueue()
{
    // Reads in flight write into the ring: they finish before anything is freed.
    for (Slot& slot : slots) {
        if (slot.request != nullptr && reader->StateOf(slot.read) == FileReadStateQueued)
            reader->Wait(slot.read);
        DeleteRequest(slot.request);
        slot.request = nullptr;
    }
    DeleteRequest(held);
    held = nullptr;
    // A request that the queue holds sits in one place at a time (a slot, held, one of these two
    // queues or the spares), so this sequence deletes it once.
    for (LockFreeQueue* queue : {submitted, ready}) {
        while (LockFreeQueueNode* node = queue->Pop()) {
            DeleteRequest(static_cast<TextureUploadRequest*>(node->payload[0]));
            MemFree(node, NodeLabel);
        }
        LockFreeQueue::Destroy(queue);
    }
    DestroyNodes(spareSubmitNodes);
    DestroyNodes(spareReadyNodes);
    while (void* request = spareRequests.Pop())
        DeleteRequest(static_cast<TextureUploadRequest*>(request));
    // The ring goes last, after DeleteRequest has joined the jobs that read from it.
    UploadRingBuffer::Destroy(ring);
}

void TextureUploadQueue::DestroyNodes(LockFreeStack& spares)
{
    while (void* node = spares.Pop())
        MemFree(node, NodeLabel);
}

LockFreeQueueNode* TextureUploadQueue::AcquireNode(LockFreeStack& spares)
{
    if (void* node = spares.Pop())
        return static_cast<LockFreeQueueNode*>(node);
    return static_cast<LockFreeQueueNode*>(
        MemAlloc(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), NodeLabel, 0));
}

// ---- Submitters ---------------------------------------------------------------------------------

TextureUploadRequest* TextureUploadQueue::AcquireRequest()
{
    TextureUploadRequest* request = static_cast<TextureUploadRequest*>(spareRequests.Pop());
    if (request == nullptr) {
        void* storage = MemAlloc(sizeof(TextureUploadRequest), alignof(TextureUploadRequest), RequestLabel, 0);
        return new (storage) TextureUploadRequest();
    }
    ClearRequest(*request);
    // A version that wrapped round to 0 goes on at 1 when the request is reused.
    if (request->version.load() == 0)
        request->version.store(1);
    return request;
}

TextureUploadHandle TextureUploadQueue::Submit(TextureUploadRequest* request)
{
    LockFreeQueueNode* node = AcquireNode(spareSubmitNodes);
    node->payload[0] = request;
    // The version is read before the push. From the push on, a step may complete the request and
    // raise its version, and a handle made from that later value would stand for the request's
    // next use.
    const uint32_t version = request->version.load();
    submitted->Push(node);
    pending.fetch_add(1);
    return {reinterpret_cast<uintptr_t>(request), version};
}

bool TextureUploadQueue::IsDone(const TextureUploadHandle& handle)
{
    // Requests are recycled, not freed, while the queue lives, so an old handle can still be
    // followed. Example: a request submitted at version 5 gives a handle with 5; completion makes
    // the version 6, and the handle stays done even when the request is submitted again at 6.
    // Failure raises the version too, so done does not mean uploaded. An empty handle counts as
    // done.
    const auto* request = reinterpret_cast<const TextureUploadRequest*>(handle.first);
    return request == nullptr || request->version.load() != uint32_t(handle.second);
}

TextureUploadHandle TextureUploadQueue::GetHandleForTexture(NativeObject* object)
{
    // Null and objects of other classes give the empty handle, for which Wait returns at once.
    if (object == nullptr || !object->IsDerivedFrom(Texture2D::typeRecord))
        return {};
    return static_cast<Texture2D*>(object)->GetAsyncUpload();
}

// ---- The step -------------------------------------------------------------------------------------

void TextureUploadQueue::Step(GraphicsDevice& device, int32_t timeSlice, int32_t bufferSizeMB,
                              uint32_t stopAtTextureId)
{
    // A slice of 2 gives 2,000,000 ns. Zero or less gives no budget: nothing is uploaded from
    // ready, but slots are still handled and reads started. The clock is read between uploads, so
    // one large upload can overrun the slice.
    const int64_t budget = int64_t(std::max(timeSlice, 0)) * NanosecondsPerMillisecond;
    const int64_t start = clock();
    ProcessSlots();
    int64_t elapsed = clock() - start;
    while (elapsed < budget) {
        LockFreeQueueNode* node = ready->Pop();
        if (node == nullptr)
            break;
        auto* request = static_cast<TextureUploadRequest*>(node->payload[0]);
        spareReadyNodes.Push(node);
        // The id is copied first, because UploadReady recycles the request and a submitter may
        // refill it at once.
        const uint32_t textureId = request->textureId;
        UploadReady(device, *request);
        if (stopAtTextureId != 0 && textureId == stopAtTextureId)
            break;
        elapsed = clock() - start;
    }
    // Resizing follows the uploads, which may have completed the last started request, and
    // precedes assignment, which needs a ring to reserve from.
    ResizeRing(bufferSizeMB);
    AssignRequests();
}

void TextureUploadQueue::ProcessSlots()
{
    // One call makes at most one round of the slots. Both cursors run round the same array in the
    // same direction, so slots are handled in the order in which AssignRequests filled them.
    for (int32_t visited = 0; visited < SlotCount; ++visited) {
        Slot& slot = slots[processingCursor];
        const uint32_t state = reader->StateOf(slot.read);
        // Finished reads are handled strictly in submission order.
        if (state == FileReadStateQueued || state == FileReadStateIdle)
            return;
        TextureUploadRequest& request = *slot.request;
        if (state == FileReadStateDone) {
            if (NeedsPreparation(request)) {
                // SchedulePreparation moves stage away from 0, so later steps that come back to
                // this slot schedule no second job and just test the fence. Returning while the
                // job runs also holds back the slots behind it, which keeps the order.
                if (request.stage == 0)
                    SchedulePreparation(request);
                if (!request.jobFence.IsDone())
                    return;
            }
            LockFreeQueueNode* node = AcquireNode(spareReadyNodes);
            node->payload[0] = &request;
            ready->Push(node);
        } else {
            ring->Release(request.reservedBytes);
            if (request.jobFence.group != nullptr)
                request.jobFence.Sync();
            // The message must come before CompleteFailed, which clears the name and the path.
            LogInfo("Texture '%s' could not read its pixels from '%s'; it is not uploaded", request.name.c_str(),
                    request.path.c_str());
            CompleteFailed(request);
        }
        // After a good read this frees the slot alone: the pixels stay reserved in the ring until
        // UploadReady releases them, so the slot can serve another read meanwhile.
        slot.read.state = FileReadStateIdle;
        slot.read.buffer = nullptr;
        slot.read.size = 0;
        slot.request = nullptr;
        processingCursor = (processingCursor + 1) % SlotCount;
    }
}

uint64_t TextureUploadQueue::CheckedReservation(const TextureUploadRequest& request) const
{
    const bool crunched = TextureFormat::IsCrunched(request.format);
    // A cube's image holds its six faces.
    const uint64_t facesPerImage = request.dimension == TextureDimension::Cube ? 6 : 1;
    const bool levelsValid = request.dataMipCount >= 1 && request.dataMipCount <= 31;
    // expected stays 0 for an invalid format or a level count outside 1 to 31. Since dataSize must
    // be above 0, the comparison below then rejects the request.
    uint64_t expected = 0;
    if (!crunched && TextureFormat::IsValid(request.format) && levelsValid) {
        expected = TextureFormat::TotalSizeInBytes64(request.width, request.height, request.format,
                                                     request.dataMipCount) *
                   facesPerImage;
    } else if (crunched && levelsValid) {
        // Crunched data are checked against what they unpack to only after the read; before it
        // the bytes are bounded by the plain DXT5 chain of the same size (with room for the
        // stream's tables), so a stream record cannot ask for a ring of any size.
        const uint64_t bound =
            TextureFormat::TotalSizeInBytes64(request.width, request.height, 12, request.dataMipCount) * facesPerImage +
            CrunchedTableAllowance;
        expected = request.dataSize <= bound ? request.dataSize : 0;
    }
    const uint64_t bytes = uint64_t(request.dataSize) * uint64_t(std::max(request.imageCount, 0));
    // The slack is added once, behind the last image, and the sum is rounded up to a multiple of
    // 4: 300 bytes of 3-byte pixels plus 3 bytes of slack make 303 and reserve 304. An accepted
    // size is at least 4, which leaves 0 free to mean rejection.
    const uint64_t size = (bytes + TextureImageData::SlackBytes(request.format) + 3) & ~uint64_t(3);
    const bool valid = request.width > 0 && request.height > 0 && request.imageCount >= 1 && request.dataSize > 0 &&
                       expected == request.dataSize && bytes == request.streamSize &&
                       size <= UploadRingBuffer::MaximumCapacity;
    if (valid)
        return size;
    ReportAt(FormatString("Texture '%s' streams %u bytes from '%s' for %d x %d in format %d with %d mip levels and %d "
                          "images, which does not match its size; it is not uploaded",
                          request.name.c_str(), request.streamSize, request.path.c_str(), request.width,
                          request.height, request.format, request.dataMipCount, request.imageCount)
                 .c_str(),
             ReportMode::Error);
    return 0;
}

void TextureUploadQueue::AssignRequests()
{
    if (ring == nullptr)
        return;
    while (true) {
        TextureUploadRequest* request = held;
        held = nullptr;
        if (request == nullptr) {
            LockFreeQueueNode* node = submitted->Pop();
            if (node == nullptr)
                return;
            request = static_cast<TextureUploadRequest*>(node->payload[0]);
            spareSubmitNodes.Push(node);
        }
        Slot& slot = slots[assignmentCursor];
        // Slots are filled and freed in turn, so a busy slot here means that all are busy. The
        // request waits in held, because pushing it back to submitted would place it behind later
        // ones.
        if (reader->StateOf(slot.read) != FileReadStateIdle) {
            held = request;
            return;
        }
        const uint64_t size = CheckedReservation(*request);
        if (size == 0) {
            // Counted as started and completed, so that the idle test still balances.
            ++started;
            CompleteFailed(*request);
            continue;
        }
        // A request too large for the ring leaves its size for ResizeRing. Example: with a ring of
        // 4 MB, a request of 6 MB goes to held and blocks further assignment; when all started
        // requests have completed, the ring is rebuilt with at least 6 MB and the request is tried
        // again.
        if (size >= ringCapacity)
            wantedRingSize = std::max(wantedRingSize, size);
        uint8_t* at = ring->Reserve(size);
        if (at == nullptr) {
            held = request;
            return;
        }
        request->reservedBytes = size;
        request->ringData = at;
        slot.read.path = request->path;
        slot.read.buffer = at;
        // The narrowing to 32 bits relies on CheckedReservation, which has matched this product
        // with streamSize.
        slot.read.size = uint32_t(uint64_t(request->dataSize) * uint64_t(request->imageCount));
        slot.read.offset = request->fileOffset;
        slot.read.kind = FileReadKindRead;
        slot.read.waiting = 0;
        slot.request = request;
        reader->Submit(slot.read);
        ++started;
        assignmentCursor = (assignmentCursor + 1) % SlotCount;
    }
}

void TextureUploadQueue::ResizeRing(int32_t bufferSizeMB)
{
    // started counts requests that were given a read or failed before one, completed those that
    // are finished. While the two differ, reads, jobs or waiting uploads may still use bytes of
    // the ring, so it cannot be replaced.
    if (started != completed)
        return;
    uint32_t expected = started;
    // Equal counts mean that every counted submission has been dealt with, so the ring's memory is
    // given back. The exchange fails if a Submit raises pending after the load; the ring is then
    // kept and the new request is not lost from the count.
    if (pending.load() == started && pending.compare_exchange_strong(expected, 0)) {
        UploadRingBuffer::Destroy(ring);
        ring = nullptr;
        ringCapacity = wantedRingSize = 0;
        started = completed = 0;
        return;
    }
    const uint64_t asked = uint64_t(std::clamp(bufferSizeMB, 1, 2048)) << 20;
    // Until the next idle reset the wanted size can grow but not shrink: asking for 8 MB and later
    // for 4 MB leaves it at 8. The request held for lack of room takes part through
    // wantedRingSize.
    wantedRingSize = std::min(std::max(asked, wantedRingSize), UploadRingBuffer::MaximumCapacity);
    if (ringCapacity >= wantedRingSize)
        return;
    // The old ring is freed before the new one is made, so the two never take up memory together.
    // Its contents need no copy, as no started request is left.
    UploadRingBuffer::Destroy(ring);
    ring = UploadRingBuffer::Create(wantedRingSize, RingLabel);
    ringCapacity = ring != nullptr ? ring->GetCapacity() : 0;
    largestRingSize = std::max(largestRingSize, ringCapacity);
    if (ring != nullptr)
        return;
    // Without memory for the ring nothing can be read: what waits fails instead of waiting
    // for ever.
    ReportAt(FormatString("The texture upload ring of %llu bytes could not be allocated; the waiting uploads fail",
                          static_cast<unsigned long long>(wantedRingSize))
                 .c_str(),
             ReportMode::Error);
    // Forgetting the size lets the next step begin again from the size its caller asks for, not
    // from the one that failed.
    wantedRingSize = 0;
    auto fail = [this](TextureUploadRequest* request) {
        // These requests never passed through AssignRequests, so they are counted as started here
        // to match the completed count that CompleteFailed raises.
        ++started;
        CompleteFailed(*request);
    };
    if (held != nullptr)
        fail(std::exchange(held, nullptr));
    while (LockFreeQueueNode* node = submitted->Pop()) {
        fail(static_cast<TextureUploadRequest*>(node->payload[0]));
        spareSubmitNodes.Push(node);
    }
}

// ---- Completion -----------------------------------------------------------------------------------

void TextureUploadQueue::Recycle(TextureUploadRequest& request)
{
    // The blocks must be released here, since ClearRequest merely nulls the pointers on reuse. The
    // push comes last: after it another thread may take the request and fill it.
    ReleasePrepared(request);
    request.jobFence = JobFence{};
    request.path.clear();
    request.name.clear();
    spareRequests.Push(&request);
}

void TextureUploadQueue::CompleteFailed(TextureUploadRequest& request)
{
    ++completed;
    // The version rises before Recycle. Once the request is back among the spares a submitter may
    // already have made a handle from its version, and a later increase would mark that new upload
    // as done.
    request.version.fetch_add(1);
    Recycle(request);
}

void TextureUploadQueue::UploadReady(GraphicsDevice& device, TextureUploadRequest& request)
{
    if (request.jobFence.group != nullptr)
        request.jobFence.Sync();
    // This changes the request's own copy of the settings, so the texture keeps the filter it was
    // given.
    request.settings.ForceFilterForFloatFormat(request.format);
    bool uploaded = true;
    if (request.dimension == TextureDimension::Tex2D) {
        uploaded = !request.preparationFailed && Upload2D(device, request);
    } else if (request.dimension == TextureDimension::Cube) {
        uploaded = UploadCubemapData(request.textureId, request.ringData, request.dataSize, request.faceSize,
                                     request.width, request.height, std::min(request.mipCount, request.dataMipCount),
                                     request.format, TextureUploadFlag::TexturePath, request.sRGB, &device);
        // The last argument is false whatever the size, because Apply looks at it for 2D textures
        // alone.
        if (uploaded)
            request.settings.Apply(device, request.textureId, TextureDimension::Cube, request.hasMips, request.sRGB, 0,
                                   false);
    }
    // A failed upload leaves by the same way as a good one: its ring bytes are released and its
    // version rises, so waiting callers go on. The report is the sign of the failure.
    if (!uploaded)
        ReportAt(FormatString("The upload of texture '%s' from '%s' failed", request.name.c_str(),
                              request.path.c_str())
                     .c_str(),
                 ReportMode::Error);
    else if (!request.name.empty())
        device.SetTextureName(request.textureId, request.name.c_str());
    // reservedBytes is read before Recycle, after which the request may belong to a submitter.
    ring->Release(request.reservedBytes);
    ++completed;
    request.version.fetch_add(1);
    Recycle(request);
}

bool TextureUploadQueue::Upload2D(GraphicsDevice& device, TextureUploadRequest& request)
{
    auto upload = [&](uint32_t id, const uint8_t* data, uint32_t dataSize, int32_t width, int32_t height,
                      int32_t levels, TextureFormatCode format) {
        TextureUploadDesc desc;
        desc.textureId = id;
        desc.data = data;
        desc.dataSize = dataSize;
        desc.width = width;
        desc.height = height;
        desc.mipCount = std::max(levels, 1);
        desc.format = format;
        desc.uploadFlags = TextureUploadFlag::TexturePath;
        desc.usageMode = request.usageMode;
        desc.sRGB = request.sRGB;
        desc.mipSkipLimit = Texture::GetGlobalMipLimit();
        desc.device = &device;
        if (!UploadTexture2DData(desc))
            return false;
        // A power of two shares no bit with its predecessor: 256 & 255 is 0, while 100 & 99 is 96.
        // The test uses the size actually uploaded, so a block that conversion resized is judged
        // by its new size.
        const bool npot = (width & (width - 1)) != 0 || (height & (height - 1)) != 0;
        request.settings.Apply(device, id, TextureDimension::Tex2D, request.hasMips, request.sRGB, 0, npot);
        return true;
    };
    auto uploadBlock = [&](uint32_t id, const TextureImageData& block) {
        // GetImageSize covers the first image without the slack that the allocated size includes.
        // The smaller level count keeps the upload from reading levels that the block does not
        // hold.
        return upload(id, block.GetData(), block.GetImageSize(), block.GetWidth(), block.GetHeight(),
                      std::min(request.mipCount, block.GetMipCount()), block.GetFormat());
    };
    bool uploaded;
    // A prepared block brings its own size, level count and format, which may differ from those in
    // the request; without one, the ring's bytes go up as they were read.
    if (request.preparedMain != nullptr)
        uploaded = uploadBlock(request.textureId, *request.preparedMain);
    else
        uploaded = upload(request.textureId, request.ringData, request.dataSize, request.width, request.height,
                          std::min(request.mipCount, request.dataMipCount), request.format);
    if (uploaded && request.hasCompanion && request.secondTextureId != 0) {
        // The second texture is tried after the first has succeeded, and a failure of either makes
        // the whole request fail.
        if (request.preparedSecond != nullptr)
            uploaded = uploadBlock(request.secondTextureId, *request.preparedSecond);
        else
            uploaded = upload(request.secondTextureId, request.ringData, request.dataSize, request.width,
                              request.height, request.dataMipCount, request.format);
    }
    return uploaded;
}

// ---- Preparation ----------------------------------------------------------------------------------

void TextureUploadQueue::SchedulePreparation(TextureUploadRequest& request)
{
    // Any value but 0 tells ProcessSlots that preparation has been started.
    request.stage = TextureFormat::IsCrunched(request.format) ? 2 : 1;
    JobQueue* jobs = JobQueue::Exists() ? JobQueue::Get() : nullptr;
    // Without workers the preparation runs right here, within the step's time, and leaves the
    // fence as it was.
    if (jobs != nullptr && JobQueue::GetWorkerCount() > 0)
        jobs->ScheduleJobWithoutDependency(request.jobFence, &PrepareJob, &request, 0);
    else
        PrepareJob(&request);
}

void TextureUploadQueue::PrepareJob(void* userData)
{
    // From scheduling until the fence is done the job has the request to itself. It reads the
    // ring's bytes, touches no device, and leaves its results in preparedMain, preparedSecond and
    // preparationFailed for UploadReady.
    TextureUploadRequest& request = *static_cast<TextureUploadRequest*>(userData);
    const uint64_t bytes = uint64_t(request.dataSize) * uint64_t(request.imageCount);
    TextureImageData* source = nullptr;
    if (TextureFormat::IsCrunched(request.format)) {
        // size goes in as the byte count of the crunched stream; after the call, size and format
        // are used as those of the unpacked blocks.
        uint32_t size = uint32_t(bytes);
        TextureFormatCode format = request.format;
        uint8_t* unpacked = UnpackCrunchedToDXT(request.ringData, size, format, request.dataMipCount, request.width,
                                                request.height, request.imageCount, LabelTempShared);
        // Crunched sizes are checked here, against what the stream unpacked to.
        const uint64_t expected = unpacked != nullptr ? TextureFormat::TotalSizeInBytes64(request.width, request.height,
                                                                                          format, request.dataMipCount) *
                                                            uint64_t(request.imageCount)
                                                      : 0;
        if (unpacked == nullptr || expected != size) {
            ReportAt(FormatString("The crunched pixels of texture '%s' (%d x %d, format %d, %d mip levels) could not "
                                  "be decompressed",
                                  request.name.c_str(), request.width, request.height, request.format,
                                  request.dataMipCount)
                         .c_str(),
                     ReportMode::Error);
            MemFree(unpacked, LabelTempShared);
            request.preparationFailed = true;
            return;
        }
        // The block wants the bytes of one image. Two images of 8 x 8 DXT5 pixels with 2 levels
        // unpack to 160 bytes, 64 + 16 for each, so the division gives 80. CheckedReservation has
        // ruled out an image count of 0.
        source = BlockOfBytes(unpacked, size, request.width, request.height, format,
                              size / uint32_t(request.imageCount), request.imageCount, request.dataMipCount);
        MemFree(unpacked, LabelTempShared);
    } else {
        source = BlockOfBytes(request.ringData, bytes, request.width, request.height, request.format,
                              request.dataSize, request.imageCount, request.dataMipCount);
    }
    if (source == nullptr) {
        request.preparationFailed = true;
        return;
    }
    if (!request.needsConversion) {
        // The reference held by source passes to preparedMain, so it is not released on this path.
        request.preparedMain = source;
        return;
    }
    const bool storedSize = request.usageMode == Texture::UsageStoredSize;
    TextureImageData* main = nullptr;
    TextureImageData* companion = nullptr;
    Texture2D::PrepareConvertedImages(*source, request.hasMips, storedSize, main, companion);
    request.preparedMain = main;
    // With the stored size the companion is the source itself, which is not uploaded again.
    if (storedSize) {
        if (companion != nullptr)
            companion->Release();
    } else {
        request.preparedSecond = companion;
    }
    // If there is a companion but no main image, the request fails as a whole, and Recycle later
    // releases the companion.
    request.preparationFailed = main == nullptr;
    // The job gives up its own reference to the unconverted pixels; what is uploaded are the
    // blocks kept in the request.
    source->Release();
}

// ---- Waiting ----------------------------------------------------------------------------------------

void TextureUploadQueue::WaitCurrentSlot()
{
    if (pending.load() == 0)
        return;
    Slot& slot = slots[processingCursor];
    // A read still in progress is the one thing waited for. A slot whose read is done but whose
    // preparation job still runs is looked at again by the next Step.
    if (reader->StateOf(slot.read) == FileReadStateQueued)
        reader->Wait(slot.read);
}

void TextureUploadQueue::Wait(GraphicsDevice& device, const TextureUploadHandle& handle, int32_t bufferSizeMB)
{
    const auto* request = reinterpret_cast<const TextureUploadRequest*>(handle.first);
    // The id is taken once, before the loop, because the request may be refilled for another
    // texture as soon as it completes.
    const uint32_t textureId = request != nullptr ? request->textureId : 0;
    while (!IsDone(handle)) {
        // The id ends the step right after this texture's upload, so the caller does not pay for
        // requests behind it. Those ahead of it in ready are uploaded first.
        Step(device, WaitTimeSlice, bufferSizeMB, textureId);
        WaitCurrentSlot();
    }
}
