#pragma once
// ControllerRecorder: the animation controller's ring of recorded frames. Each frame holds a
// copy of the controller's output record, a packed copy of its graph node's run state (none
// when the node had none) and its time in seconds since the first frame.
//
// capacity: -1 before the first Start; 0 unbounded (frames are added at the end); otherwise
// the ring's size, the oldest frame overwritten once it is full. first, last and current are
// frame indices, -1 while empty; current is the frame last recorded or selected by a seek, and
// recording goes on after it, so a recording replayed backwards and resumed drops the frames
// that came after the frame it resumed from.
//
// Snapshots come from the recorder's allocator (Label25) and go with the next Start or the
// recorder. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/animation/controller/labelled_blob_allocator.h"

struct ControllerRunState;
struct HumanoidInputRecord;
class BlobAllocator;

// One block a snapshot was copied into, and its byte size; null when it could not be made.
struct SnapshotBlock {
    void* data = nullptr;
    uint32_t size = 0;
};

// The output record copied into one 16-byte aligned block of allocator (the record holds no
// offsets, so its bytes are the whole copy).
SnapshotBlock CloneOutputBlob(const HumanoidInputRecord& output, BlobAllocator& allocator);
// The run state with every record it points at, packed into one block of allocator.
SnapshotBlock CloneGraphStateBlob(ControllerRunState& state, BlobAllocator& allocator);

struct RecordedFrame {
    SnapshotBlock output;
    SnapshotBlock state;
    float time = 0.0f;
};

class ControllerRecorder {
public:
    // Requests above this many frames are cut to it after a warning.
    static constexpr int32_t MaxFrameCount = 10000;

    ControllerRecorder() = default;
    virtual ~ControllerRecorder();
    ControllerRecorder(const ControllerRecorder&) = delete;
    ControllerRecorder& operator=(const ControllerRecorder&) = delete;

    // Frees every frame; below 1 frame records without limit.
    void Start(int32_t frameCount);
    // One warning and nothing recorded before any Start. The frame's time is the current
    // frame's plus delta (0 for the first one). A snapshot that cannot be made records nothing.
    void RecordFrame(float delta, const HumanoidInputRecord& output, ControllerRunState* state);
    // The last frame whose time is not above time (the first frame when all are), which becomes
    // current; null when empty. Every state machine run state of its state snapshot is marked to
    // rebind its clips at its next evaluation.
    const RecordedFrame* Seek(float time);

    int32_t GetCapacity() const { return capacity; }
    int32_t GetFirst() const { return first; }
    int32_t GetLast() const { return last; }
    int32_t GetCurrent() const { return current; }
    // InvalidTime without a current frame.
    float GetStartTime() const;
    float GetStopTime() const;
    float GetCurrentTime() const;
    const RecordedFrame& GetFrame(int32_t index) const { return frames[uint32_t(index)]; }
    uint32_t GetFrameCount() const { return frames.Size(); }

private:
    int32_t Next(int32_t index) const { return capacity > 0 ? (index + 1) % capacity : index + 1; }
    void FreeFrame(RecordedFrame& frame);
    void FreeFrames();

    DynamicArray<RecordedFrame> frames{MemoryLabel::Label25};
    int32_t capacity = -1;
    int32_t first = -1;
    int32_t last = -1;
    int32_t current = -1;
    LabelledBlobAllocator allocator{MemoryLabel::Label25};
};
