#pragma once
// TextureUploadQueue: the one queue through which textures whose pixels stay in a resource
// file reach the device. A submitter fills a request and submits it; the queue's step reads
// the bytes into a shared ring through the file read thread (32 reads in flight at most),
// prepares them on a job when they need decompression or a conversion to the device size,
// and uploads them within a time slice per frame.
//
// Threads: Submit, AcquireRequest and IsDone from any thread (a lock-free queue, lock-free
// spare stacks and an atomic pending counter). Step, WaitCurrentSlot and Wait run where the
// device executes commands (the main thread here); the step is the only reader of the ready
// list, the only user of the ring and, with the file read thread, of the slots. Preparation
// jobs touch only their request.
//
// Memory: requests, nodes and the ring under LabelGraphicsDevice, the queue itself under
// LabelCoreRecords, prepared images under the texture block label. Nodes and requests are
// recycled, so a steady stream of uploads allocates nothing.
//
// Sizes are checked before any byte is read: the bytes a request reads are those its own
// texture's width, height, format and mip count give (in 64 bits), at most 2 GiB; crunched
// data are checked after decompression instead. A request that fails the check completes as
// failed with one error.

#include <atomic>
#include <cstdint>

#include "core/base/auto_reset_event.h"
#include "core/containers/core_string.h"
#include "core/threads/job_fence.h"
#include "core/threads/lock_free_queue.h"
#include "core/threads/lock_free_stack.h"
#include "files/file_read_thread.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/texture_settings.h"
#include "runtime/runtime_service_slots.h"

class GraphicsDevice;
class NativeObject;
class Texture;
class TextureImageData;
class UploadRingBuffer;

// One upload: what the submitter fills (sizes, settings, source) and what the queue keeps
// while it works on it.
struct TextureUploadRequest {
    // Link of the spare-request stack; must stay the first word.
    void* spareLink = nullptr;

    uint32_t textureId = 0;
    // The unscaled companion's id, uploaded too when hasCompanion is set.
    uint32_t secondTextureId = 0;
    // Bytes of one image as stored, and the number of images; the read is their product. A
    // cube's six faces travel as one image of faceSize x 6 bytes.
    uint32_t dataSize = 0;
    uint32_t faceSize = 0;
    int32_t imageCount = 1;
    // Bytes the resource file holds for the texture (the stream record's size).
    uint32_t streamSize = 0;
    // Size of the stored pixels and of the device image.
    int32_t width = 0;
    int32_t height = 0;
    int32_t gpuWidth = 0;
    int32_t gpuHeight = 0;
    TextureFormatCode format = 0;
    // Levels stored, and levels the device image gets.
    int32_t dataMipCount = 1;
    int32_t mipCount = 1;
    TextureDimension dimension = TextureDimension::Tex2D;
    int32_t usageMode = 0;
    int32_t sRGB = 0;
    TextureSettings settings;
    // The stored pixels do not fit the device: a job makes the device-size image (and the
    // companion) first.
    bool needsConversion = false;
    bool hasCompanion = false;
    // The texture is mipmapped (more than one stored level).
    bool hasMips = false;

    Texture* texture = nullptr;
    uint32_t fileOffset = 0;
    CoreString path;
    CoreString name;

    // ---- The queue's own --------------------------------------------------------------------
    // Starts at 1 and moves on by one each time the request completes or fails; never 0.
    std::atomic<uint32_t> version{1};
    uint8_t* ringData = nullptr;
    uint64_t reservedBytes = 0;
    // What a preparation job made: decompressed blocks, or the device-size image and the
    // companion. Uploaded in place of the ring bytes when present.
    TextureImageData* preparedMain = nullptr;
    TextureImageData* preparedSecond = nullptr;
    bool preparationFailed = false;
    JobFence jobFence;
    // 0 not prepared, 1 conversion scheduled, 2 decompression scheduled.
    int32_t stage = 0;
};

// Where the queue's slots get their bytes: the file read thread, or an injector in tests.
class TextureUploadReader {
public:
    virtual ~TextureUploadReader() = default;
    virtual void Submit(FileReadRequest& read) = 0;
    virtual uint32_t StateOf(FileReadRequest& read) = 0;
    // Blocks until the read is no longer queued.
    virtual void Wait(FileReadRequest& read) = 0;
};

// Nanoseconds of a monotonic clock; the queue's time slices are measured with it.
using TextureUploadClock = int64_t (*)();

class TextureUploadQueue {
public:
    static constexpr int32_t SlotCount = 32;
    // Spare nodes and requests made up front.
    static constexpr int32_t InitialSpares = 32;
    // The slice (ms) of a step made while waiting for one request.
    static constexpr int32_t WaitTimeSlice = 2;

    // The process queue over the file read thread and the performance counter, or over the
    // reader and clock given (tests). A second call does nothing.
    static void CreateGlobal(TextureUploadReader* reader = nullptr, TextureUploadClock clock = nullptr);
    static void DestroyGlobal();
    // Null while none exists.
    static TextureUploadQueue* Get();

    explicit TextureUploadQueue(TextureUploadReader* reader = nullptr, TextureUploadClock clock = nullptr);
    ~TextureUploadQueue();
    TextureUploadQueue(const TextureUploadQueue&) = delete;
    TextureUploadQueue& operator=(const TextureUploadQueue&) = delete;

    // A cleared request (its version kept) from the spare stack, or a new one.
    TextureUploadRequest* AcquireRequest();
    // Hands the request to the queue; the handle is (request, version at submission).
    TextureUploadHandle Submit(TextureUploadRequest* request);
    // The request completed (uploaded or failed) since the handle was made.
    static bool IsDone(const TextureUploadHandle& handle);
    // The handle a 2D texture stored when it submitted, or (0, 0) for any other object.
    static TextureUploadHandle GetHandleForTexture(NativeObject* object);

    // One step: finished reads handled in submission order, ready requests uploaded while
    // the slice (ms) lasts (at least one when the slice was not used up before), the ring
    // resized to bufferSizeMB when idle, waiting requests given to free slots. Stops right
    // after uploading stopAtTextureId.
    void Step(GraphicsDevice& device, int32_t timeSlice, int32_t bufferSizeMB, uint32_t stopAtTextureId);
    // Blocks until the read at the processing cursor finishes, when there is one.
    void WaitCurrentSlot();
    // Steps with the wait slice until the handle is done.
    void Wait(GraphicsDevice& device, const TextureUploadHandle& handle, int32_t bufferSizeMB);

    // ---- State, for diagnostics and tests ----------------------------------------------------
    uint32_t GetStartedCount() const { return started; }
    uint32_t GetCompletedCount() const { return completed; }
    uint32_t GetPendingCount() const { return pending.load(); }
    uint64_t GetRingCapacity() const { return ringCapacity; }
    uint64_t GetLargestRingSize() const { return largestRingSize; }
    bool HasRing() const { return ring != nullptr; }
    bool HasHeldRequest() const { return held != nullptr; }
    uint32_t GetSlotState(int32_t slot) const { return slots[slot].read.state; }
    int32_t GetProcessingCursor() const { return processingCursor; }

private:
    struct Slot {
        FileReadRequest read;
        TextureUploadRequest* request = nullptr;
        AutoResetEvent event;
    };

    void ProcessSlots();
    void AssignRequests();
    void ResizeRing(int32_t bufferSizeMB);
    void UploadReady(GraphicsDevice& device, TextureUploadRequest& request);
    bool Upload2D(GraphicsDevice& device, TextureUploadRequest& request);
    // Bytes the request reserves in the ring, or 0 (after one error) when its sizes are
    // refused.
    uint64_t CheckedReservation(const TextureUploadRequest& request) const;
    // Completes a request that will not be uploaded: version moved on, request recycled.
    void CompleteFailed(TextureUploadRequest& request);
    void Recycle(TextureUploadRequest& request);
    void SchedulePreparation(TextureUploadRequest& request);
    static void PrepareJob(void* userData);

    LockFreeQueueNode* AcquireNode(LockFreeStack& spares);
    static void DestroyNodes(LockFreeStack& spares);

    TextureUploadReader* reader;
    TextureUploadClock clock;

    uint32_t started = 0;
    uint32_t completed = 0;
    std::atomic<uint32_t> pending{0};
    uint64_t ringCapacity = 0;
    uint64_t wantedRingSize = 0;
    uint64_t largestRingSize = 0;
    int32_t processingCursor = 0;
    int32_t assignmentCursor = 0;
    LockFreeQueue* submitted = nullptr;
    LockFreeQueue* ready = nullptr;
    TextureUploadRequest* held = nullptr;
    Slot slots[SlotCount];
    UploadRingBuffer* ring = nullptr;
    LockFreeStack spareSubmitNodes;
    LockFreeStack spareReadyNodes;
    LockFreeStack spareRequests;
};
