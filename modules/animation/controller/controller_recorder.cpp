/*
 * Keeps a history of controller evaluations that can be searched by time. RecordFrame copies the
 * output record and, when given one, the run state into blocks from the recorder's allocator, then
 * stores them in the slot after current. Seek moves current to an earlier or later frame, so the
 * next RecordFrame continues from there. Start must come first, because it sets the capacity that
 * decides whether slots wrap round or are added. The frame array owns the blocks through plain
 * pointers, so a slot has to go through FreeFrame before it is overwritten or dropped.
 */
#include "modules/animation/controller/controller_recorder.h"

#include <cstring>
#include <type_traits>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/controller/evaluation_records.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/blob_image.h"
#include "modules/animation/runtime/controller_run_state.h"

static_assert(std::is_trivially_copyable_v<HumanoidInputRecord>, "the output snapshot is a byte copy");

SnapshotBlock CloneOutputBlob(const HumanoidInputRecord& output, BlobAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(HumanoidInputRecord), 16);
    if (block == nullptr)
        return {};
    std::memcpy(block, &output, sizeof(HumanoidInputRecord));
    return {block, uint32_t(sizeof(HumanoidInputRecord))};
}

SnapshotBlock CloneGraphStateBlob(ControllerRunState& state, BlobAllocator& allocator)
{
    // Without merging equal blocks: two state machines whose run states are alike now must
    // not share one after a restore.
    BlobImageBuffer image(MemoryLabel::Label68);
    // The state is first written to a temporary image, since its packed size is known only
    // afterwards; the block is then allocated at that size.
    if (!WriteBlobImage(state, image, 0, NativeImagePlatform, false))
        return {};
    void* block = allocator.Allocate(image.Size(), 4);
    if (block == nullptr)
        return {};
    std::memcpy(block, image.Data(), image.Size());
    return {block, image.Size()};
}

// The blocks must be freed here: RecordedFrame has no destructor, and the allocator member is
// destroyed before the frames member.
ControllerRecorder::~ControllerRecorder() { FreeFrames(); }

void ControllerRecorder::FreeFrame(RecordedFrame& frame)
{
    allocator.Deallocate(frame.output.data);
    allocator.Deallocate(frame.state.data);
    frame = RecordedFrame{};
}

void ControllerRecorder::FreeFrames()
{
    for (RecordedFrame& frame : frames)
        FreeFrame(frame);
    frames.ClearAndFree();
}

void ControllerRecorder::Start(int32_t frameCount)
{
    FreeFrames();
    first = last = current = -1;
    if (frameCount < 1) {
        capacity = 0;
        return;
    }
    if (frameCount > MaxFrameCount) {
        ReportAt(FormatString("The animation recorder cannot keep %d frames: it keeps the last %d.", frameCount,
                              MaxFrameCount)
                     .c_str(),
                 ReportMode::Warning);
        frameCount = MaxFrameCount;
    }
    frames.Resize(uint32_t(frameCount));
    for (RecordedFrame& frame : frames)
        frame = RecordedFrame{};
    // Read back from the array so that the modulo in Next matches the number of slots.
    capacity = int32_t(frames.Size());
}

void ControllerRecorder::RecordFrame(float delta, const HumanoidInputRecord& output, ControllerRunState* state)
{
    if (capacity < 0) {
        ReportAt("The animation recorder records nothing before recording is started.", ReportMode::Warning);
        return;
    }
    RecordedFrame frame;
    frame.time = first == -1 ? 0.0f : frames[uint32_t(current)].time + delta;
    frame.output = CloneOutputBlob(output, allocator);
    if (state != nullptr)
        frame.state = CloneGraphStateBlob(*state, allocator);
    // A missing state is a valid frame, a failed copy of a given state is not. Leaving before the
    // indices move keeps the recording as it was.
    if (frame.output.data == nullptr || (state != nullptr && frame.state.data == nullptr)) {
        FreeFrame(frame);
        return;
    }
    const int32_t index = current == -1 ? 0 : Next(current);
    // Slots are added only in unbounded mode. After a seek backwards the index lies inside the
    // array, so the old slot is reused instead.
    if (uint32_t(index) >= frames.Size() && !frames.PushBack(RecordedFrame{})) {
        FreeFrame(frame);
        return;
    }
    // When the new frame lands on the oldest one, first moves on. With capacity 3 and slots 0 to 2
    // filled, Next(2) is 0, which equals first, so first becomes 1 and last and current become 0.
    if (first == -1)
        first = 0;
    else if (index == first)
        first = Next(first);
    last = current = index;
    FreeFrame(frames[uint32_t(index)]);
    frames[uint32_t(index)] = frame;
}

const RecordedFrame* ControllerRecorder::Seek(float time)
{
    if (first == -1)
        return nullptr;
    int32_t selected = first;
    // Walks from oldest to newest and stops at the first frame that is too late. With times 0, 0.5
    // and 1, a seek to 0.7 stops at the third and takes the second. As previous starts at first, a
    // time before the start selects the first frame.
    for (int32_t index = first, previous = first;; previous = index, index = Next(index)) {
        if (frames[uint32_t(index)].time > time) {
            selected = previous;
            break;
        }
        if (index == last) {
            selected = last;
            break;
        }
    }
    current = selected;
    const RecordedFrame& frame = frames[uint32_t(selected)];
    if (frame.state.data != nullptr) {
        // The packed image is used in place as a run state, so the rebind marks go into the stored
        // snapshot.
        auto& state = *static_cast<ControllerRunState*>(frame.state.data);
        for (uint32_t machine = 0; machine < state.stateMachineRunStates.Size(); ++machine)
            if (StateMachineMemory* memory = state.stateMachineRunStates[machine].Get())
                memory->rebindPending = 1;
    }
    return &frame;
}

float ControllerRecorder::GetStartTime() const
{
    // RecordFrame sets all three indices together, so a valid current means first and last are
    // valid too.
    return current == -1 ? AnimationConstants::InvalidTime : frames[uint32_t(first)].time;
}

float ControllerRecorder::GetStopTime() const
{
    return current == -1 ? AnimationConstants::InvalidTime : frames[uint32_t(last)].time;
}

float ControllerRecorder::GetCurrentTime() const
{
    return current == -1 ? AnimationConstants::InvalidTime : frames[uint32_t(current)].time;
}
