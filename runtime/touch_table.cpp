/*
 * Turns pointer events into touch records held in a fixed array of slots. HandleEvent filters an
 * event and converts its time; UpdateTouch then frees expired records, looks for a slot with the
 * same pointer key, and either updates it or starts a touch in a reused or newly allocated slot.
 * The bits of usedIds mirror the touchId values in the slots, so both must change together. An end
 * that arrives in the frame of its begin waits in pendingPhase until AdvanceFrame publishes it, so
 * MergeSameFrameTaps must run before AdvanceFrame raises the frame number.
 */
#include "runtime/touch_table.h"

#include <cmath>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "math/reference_point.h"
#include "runtime/input_axis.h"

namespace {

constexpr int64_t MicrosecondsPerSecond = 1000000;

// Fixed by the first use of any table, for the life of the process.
struct TapRadius {
    bool computed = false;
    float radius = 0;
    float radiusSquared = 0;
};
TapRadius tapRadius;

bool IsFinished(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// For bits 0b1011 the answer is 2; with all 32 bits set it is -1, which callers must test before
// shifting by it.
int32_t LowestClearBit(uint32_t bits)
{
    for (int32_t bit = 0; bit < TouchTable::SlotCount; ++bit) {
        if ((bits & (1u << bit)) == 0)
            return bit;
    }
    return -1;
}

void MakeFree(TouchRecord& record)
{
    // The key -1 matches no event, because HandleEvent drops that key, and the Canceled phase
    // makes a free slot count as finished.
    record = TouchRecord{};
    record.touch.touchId = -1;
    record.touch.phase = TouchPhase::Canceled;
    record.touch.touchScaleA = InputAxis::AxisValueMax;
    record.touch.touchScaleB = InputAxis::AxisValueMax;
    record.pointerKey = -1;
}

float SquaredDistance(Vector2f a, Vector2f b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// The InUse test is needed because a free slot also carries the phase Canceled. A deferred end
// does not count yet.
bool TouchRecord::IsEnded() const { return InUse() && IsFinished(touch.phase); }

TouchTable::TouchTable(float scale, bool locked)
    : records(static_cast<TouchRecord*>(OperatorNewArray(sizeof(TouchRecord) * SlotCount))),
      dpiScale(scale),
      multiTouchEnabled(!locked),
      multiTouchLocked(locked)
{
    // The allocation is raw memory, so each record is constructed in place before it is assigned
    // to.
    for (int32_t index = 0; index < SlotCount; ++index)
        MakeFree(*new (&records[index]) TouchRecord{});
    ResetAll();
}

TouchTable::~TouchTable() { OperatorDelete(records); }

void TouchTable::ResetAll()
{
    for (int32_t index = 0; index < SlotCount; ++index)
        MakeFree(records[index]);
    usedIds = 0;
    frame = 1;
}

void TouchTable::SetMultiTouchEnabled(bool enabled)
{
    if (!multiTouchLocked)
        multiTouchEnabled = enabled;
}

void TouchTable::HandleEvent(int32_t pointerKey, float x, float y, TouchPhase phase, int64_t counter,
                             int32_t counterFrequency)
{
    // A frequency of 0 would divide by zero and a negative one gives nonsense times; the
    // free-slot marker as a key would match the free slots.
    if (counterFrequency <= 0 || pointerKey == -1) {
        ReportAt(FormatString("A touch event was dropped: pointer key %d, counter frequency %d", int(pointerKey),
                              int(counterFrequency))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    // AdvanceFrame stamps live touches with the new frame, so a finger that is merely held down
    // also counts here and keeps other pointers out.
    if (!multiTouchEnabled && CountUpdatedThisFrame() > 0) {
        bool known = false;
        for (int32_t index = 0; index < SlotCount && !known; ++index)
            known = records[index].InUse() && records[index].pointerKey == pointerKey;
        if (!known)
            return;
    }
    // Both divisions are integer, as the platform's counter is read: 64-bit by 32-bit.
    // Unsigned arithmetic keeps a counter that overflows the product defined.
    int64_t time = 0;
    // A frequency of 1000 multiplies the counter by 1000; one of 10000000 divides it by 10.
    if (counterFrequency <= MicrosecondsPerSecond)
        time = int64_t(uint64_t(counter) * uint64_t(MicrosecondsPerSecond / counterFrequency));
    else
        time = counter / (counterFrequency / MicrosecondsPerSecond);
    UpdateTouch(TouchEvent{pointerKey, x, y, phase, time, frame});
}

bool TouchTable::IsTapContinuation(const TouchRecord& record, int64_t time, Vector2f position) const
{
    if (!tapRadius.computed) {
        // A dpiScale of 1 gives a radius of 1 x 160 x 0.25 = 40 and a square of 1600. Later tables
        // reuse this result whatever their own scale.
        const double radius = double(dpiScale) * TapRadiusFactorA * TapRadiusFactorB;
        tapRadius.radius = float(radius);
        tapRadius.radiusSquared = float(radius * radius);
        tapRadius.computed = true;
    }
    // Both limits are exclusive: 399999 microseconds after the last event still continues the tap,
    // 400000 does not.
    const int64_t elapsed = int64_t(uint64_t(time) - uint64_t(record.eventTime));
    if (elapsed >= TapInterval)
        return false;
    return SquaredDistance(record.touch.position, position) < tapRadius.radiusSquared;
}

// Moves a touch to the lowest free id when that is below its current one, and updates usedIds to
// match. With usedIds 0b101 and current 2, bit 1 is taken and bit 2 cleared, leaving 0b011 and the
// answer 1. The current id must be a valid one whose bit is set.
int32_t TouchTable::CompactId(int32_t current)
{
    const int32_t lowest = LowestClearBit(usedIds);
    if (lowest < 0 || current < lowest)
        return current;
    usedIds |= 1u << lowest;
    usedIds &= ~(1u << current);
    return lowest;
}

TouchRecord* TouchTable::AllocateSlot()
{
    const int32_t id = LowestClearBit(usedIds);
    if (id < 0)
        return nullptr;
    // The id and the slot index are chosen separately and may differ. The pointer key is still -1
    // on return; the caller fills it in.
    for (int32_t index = 0; index < SlotCount; ++index) {
        TouchRecord& record = records[index];
        if (record.InUse())
            continue;
        usedIds |= 1u << id;
        record.touch.touchId = id;
        record.touch.deltaPosition = Vector2f(0, 0);
        record.touch.deltaTime = 0;
        record.pendingPhase = TouchPhase::Began;
        return &record;
    }
    return nullptr;
}

void TouchTable::ReleaseSlot(TouchRecord& record)
{
    if (!record.InUse()) {
        ReportAt("A free touch slot was released again", ReportMode::Error);
        return;
    }
    // The bit must be cleared first, since MakeFree overwrites touchId with -1.
    usedIds &= ~(1u << record.touch.touchId);
    MakeFree(record);
}

void TouchTable::ExpireEnded(uint32_t currentFrame, int64_t time)
{
    for (int32_t index = 0; index < SlotCount; ++index) {
        TouchRecord& record = records[index];
        // The frame test keeps a finished touch readable for the rest of the frame that last
        // updated it. Only the published phase is tested, so a deferred end cannot expire before
        // it is reported.
        if (record.InUse() && record.lastFrame < currentFrame && IsFinished(record.touch.phase) &&
            int64_t(uint64_t(time) - uint64_t(record.eventTime)) > TapInterval)
            ReleaseSlot(record);
    }
}

int32_t TouchTable::UpdateTouch(const TouchEvent& event)
{
    ExpireEnded(frame, event.time);
    const Vector2f position(event.x, event.y);

    TouchRecord* candidate = nullptr;
    int32_t rememberedTapCount = 0;
    for (int32_t index = 0; index < SlotCount; ++index) {
        TouchRecord& slot = records[index];
        if (slot.pointerKey != event.pointerKey)
            continue;
        // A pending end already counts as old, so later moves or ends of that key no longer reach
        // the slot, while a new begin may follow it.
        const bool old = !slot.InUse() || IsFinished(slot.touch.phase) || IsFinished(slot.pendingPhase);
        if (event.phase == TouchPhase::Began) {
            if (!old)
                continue;
            // A slot touched in this frame is not reused, or its end would be overwritten before
            // being reported. Its tap count is still remembered for the new slot.
            if (slot.lastFrame < frame)
                candidate = &slot;
            if (IsTapContinuation(slot, event.time, position))
                rememberedTapCount = slot.touch.tapCount;
        } else if (!old) {
            // Several live slots with one key: all but the last are let go.
            if (candidate != nullptr)
                ReleaseSlot(*candidate);
            candidate = &slot;
        }
    }

    if (candidate != nullptr && event.phase != TouchPhase::Began) {
        TouchRecord& touch = *candidate;
        switch (event.phase) {
        case TouchPhase::Moved:
            // A touch in its first frame stays Began even when it moves. The distance is taken
            // from the previous event, so repeated steps of 0.4 leave the touch Stationary
            // although its position follows.
            if (touch.touch.phase == TouchPhase::Stationary &&
                std::sqrt(SquaredDistance(touch.touch.position, position)) >= MoveThreshold)
                touch.touch.phase = TouchPhase::Moved;
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            // A touch that begins and ends in frame 7 reports Began in 7 and its end in 8; an
            // older touch ends at once.
            if (touch.beganFrame == event.frame)
                touch.pendingPhase = event.phase;
            else
                touch.touch.phase = event.phase;
            // One cancel ends every other live touch too, at the next AdvanceFrame. The touch
            // itself is already marked finished above, so the loop passes over it.
            if (event.phase == TouchPhase::Canceled) {
                for (int32_t index = 0; index < SlotCount; ++index) {
                    TouchRecord& other = records[index];
                    if (other.InUse() && !IsFinished(other.touch.phase) && !IsFinished(other.pendingPhase))
                        other.pendingPhase = TouchPhase::Canceled;
                }
            }
            break;
        default: break;
        }
        const float guard = DeltaGuardRadius * DeltaGuardRadius;
        // The delta needs the old position, so it comes before the assignment below. Within the
        // guard radius of the reference point, deltaPosition keeps its earlier value.
        if (SquaredDistance(touch.touch.position, ReferencePoint::Get()) > guard)
            touch.touch.deltaPosition = position - touch.touch.position;
        touch.touch.position = position;
        // Events 16000 microseconds apart give 0.016. The stored time must not be replaced before
        // this.
        if (touch.eventTime != 0)
            touch.touch.deltaTime = float(double(event.time - touch.eventTime) / TouchTimeScale);
        touch.eventTime = event.time;
        touch.lastFrame = event.frame;
        return int32_t(event.frame);
    }

    if (candidate == nullptr) {
        if (event.phase != TouchPhase::Began)
            return 0;
        candidate = AllocateSlot();
        if (candidate == nullptr)
            return 0;
    }
    TouchRecord& touch = *candidate;
    // A begin that continues a tap counted 1 becomes 2; without a continuation the count starts
    // again at 1.
    touch.touch.tapCount = rememberedTapCount + 1;
    touch.pointerKey = event.pointerKey;
    touch.touch.position = position;
    touch.touch.startPosition = position;
    touch.touch.touchScaleA = InputAxis::AxisValueMax;
    touch.touch.touchScaleB = InputAxis::AxisValueMax;
    touch.touch.phase = TouchPhase::Began;
    touch.beganFrame = event.frame;
    touch.lastFrame = event.frame;
    touch.eventTime = event.time;
    for (float& value : touch.touch.further)
        value = 0;
    // A freshly allocated slot already has the lowest id, but a reused one may hold a higher id
    // than is now free.
    touch.touch.touchId = CompactId(touch.touch.touchId);
    return touch.touch.touchId;
}

void TouchTable::AdvanceFrame()
{
    ++frame;
    for (int32_t index = 0; index < SlotCount; ++index) {
        TouchRecord& record = records[index];
        // Finished touches keep their old lastFrame, so GetTouch stops returning them and
        // ExpireEnded can free them later.
        if (!record.InUse() || IsFinished(record.touch.phase))
            continue;
        record.touch.deltaPosition = Vector2f(0, 0);
        if (IsFinished(record.pendingPhase)) {
            record.touch.phase = record.pendingPhase;
            record.pendingPhase = TouchPhase::Began;
        } else {
            record.touch.phase = TouchPhase::Stationary;
        }
        // Stamping a just published end as well keeps it visible for this one frame.
        record.lastFrame = frame;
    }
}

void TouchTable::MergeSameFrameTaps()
{
    // Both stamps must equal the current frame, so after AdvanceFrame no record would qualify.
    auto beganThisFrame = [this](const TouchRecord& record) {
        return record.InUse() && record.beganFrame == frame && record.lastFrame == frame;
    };
    for (int32_t index = 0; index < SlotCount; ++index) {
        TouchRecord& tap = records[index];
        if (!beganThisFrame(tap) || !IsFinished(tap.pendingPhase) || IsFinished(tap.touch.phase))
            continue;
        TouchRecord* follower = nullptr;
        for (int32_t other = 0; other < SlotCount && follower == nullptr; ++other) {
            TouchRecord& next = records[other];
            // The follower may itself have a pending end; only its published phase must be
            // unfinished. The higher tap count shows that it came after this tap.
            if (other != index && beganThisFrame(next) && next.pointerKey == tap.pointerKey &&
                next.touch.tapCount > tap.touch.tapCount &&
                IsTapContinuation(tap, next.eventTime, next.touch.position) && !IsFinished(next.touch.phase))
                follower = &next;
        }
        if (follower != nullptr) {
            tap.pendingPhase = TouchPhase::Began;
            // Releasing the tap first frees its id for the follower: a tap with id 0 and count 1,
            // followed by id 1 with count 2, leaves one touch with id 0 and count 2.
            ReleaseSlot(tap);
            follower->touch.touchId = CompactId(follower->touch.touchId);
        } else {
            tap.touch.touchId = CompactId(tap.touch.touchId);
        }
    }
}

bool TouchTable::GetTouch(int32_t n, ScriptTouch& out) const
{
    int32_t seen = 0;
    for (int32_t index = 0; index < SlotCount; ++index) {
        const TouchRecord& record = records[index];
        if (!record.InUse() || record.lastFrame != frame)
            continue;
        // Counting starts at 0, so valid n run up to CountUpdatedThisFrame() - 1. Otherwise out is
        // left unchanged.
        if (seen++ == n) {
            out = record.touch;
            return true;
        }
    }
    return false;
}

int32_t TouchTable::CountUpdatedThisFrame() const
{
    int32_t count = 0;
    for (int32_t index = 0; index < SlotCount; ++index)
        count += records[index].InUse() && records[index].lastFrame == frame ? 1 : 0;
    return count;
}

uint32_t TouchTable::CountActive() const
{
    uint32_t count = 0;
    // A touch whose end is still pending counts as active; one already published as ended does
    // not, though CountUpdatedThisFrame may still include it.
    for (int32_t index = 0; index < SlotCount; ++index)
        count += records[index].InUse() && !IsFinished(records[index].touch.phase) ? 1 : 0;
    return count;
}
