#pragma once
// TouchTable: up to 32 simultaneous touch points built from the platform's pointer events.
// It turns the stream of (pointer key, position, phase, time) events into per-frame touch
// records with stable small ids (a new touch takes the lowest free id), per-frame phases,
// movement deltas, tap counts for quick repeated taps, and ends deferred to the next frame
// for touches that begin and end within one frame.
//
// A finished touch stays in its slot for TapInterval microseconds after its last event, so a
// new touch of the same pointer key can continue it as a tap.
//
// The platform layer that owns a table (a windowed shell) feeds HandleEvent and calls
// MergeSameFrameTaps and AdvanceFrame once per frame each; a headless shell has no touches.
// Not locked: one thread per table.

#include <cstdint>

#include "math/vector2.h"

enum class TouchPhase : int32_t {
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

// The script-visible touch: 17 32-bit words, copied as one block.
struct ScriptTouch {
    int32_t touchId;  // 0..31; -1 marks a free slot
    Vector2f position;
    Vector2f startPosition;
    Vector2f deltaPosition;  // movement of the latest event
    float deltaTime;         // microseconds between the two latest events / TouchTimeScale
    int32_t tapCount;
    TouchPhase phase;  // as reported for the current frame
    int32_t touchKind;
    float touchScaleA;
    float touchScaleB;
    float further[4];
};
static_assert(sizeof(ScriptTouch) == 17 * 4);

struct TouchRecord {
    ScriptTouch touch;
    int64_t eventTime;  // microseconds, of the latest event
    int32_t pointerKey;
    uint32_t lastFrame;
    uint32_t beganFrame;
    TouchPhase pendingPhase;  // an end deferred to the next frame; Began (0) when none

    bool InUse() const { return touch.touchId != -1; }
    bool IsEnded() const;
};

struct TouchEvent {
    int32_t pointerKey;
    float x;
    float y;
    TouchPhase phase;
    int64_t time;  // microseconds
    uint32_t frame;
};

class TouchTable {
public:
    static constexpr int32_t SlotCount = 32;
    static constexpr int64_t TapInterval = 400000;  // microseconds
    static constexpr double TapRadiusFactorA = 160.0;
    static constexpr double TapRadiusFactorB = 0.25;
    static constexpr float MoveThreshold = 0.5f;
    static constexpr float DeltaGuardRadius = 1.0f;
    static constexpr double TouchTimeScale = 1000000.0;  // deltaTime in seconds

    // Construct: every slot free, frame 1. The first table's dpiScale fixes the tap radius
    // (dpiScale x TapRadiusFactorA x TapRadiusFactorB) for the process.
    TouchTable(float dpiScale, bool multiTouchLocked);
    virtual ~TouchTable();
    TouchTable(const TouchTable&) = delete;
    TouchTable& operator=(const TouchTable&) = delete;

    void ResetAll();
    // Converts the counter to microseconds (64-bit by 32-bit divisions) and updates the touch
    // in the current frame. A counter frequency of 0 or less, or the pointer key -1 (the
    // free-slot marker), drops the event with a report. With multi-touch off, once a touch
    // was updated in the frame, events of pointer keys that no slot carries are dropped.
    void HandleEvent(int32_t pointerKey, float x, float y, TouchPhase phase, int64_t counter,
                     int32_t counterFrequency);
    // The touch id of a new touch, the event frame after an update; meaningless when the
    // event was dropped.
    int32_t UpdateTouch(const TouchEvent& event);
    void AdvanceFrame();
    // Folds a tap that began and ended in this frame into the repeated tap that followed it
    // in the same frame.
    void MergeSameFrameTaps();

    // The n-th slot in use (slot order) updated in this frame; false when there is none.
    bool GetTouch(int32_t n, ScriptTouch& out) const;
    int32_t CountUpdatedThisFrame() const;
    uint32_t CountActive() const;
    bool IsMultiTouchEnabled() const { return !multiTouchLocked && multiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled);

    // Frees a slot; a free slot is reported and left untouched.
    void ReleaseSlot(TouchRecord& record);
    TouchRecord& Slot(int32_t index) { return records[index]; }
    uint32_t Frame() const { return frame; }
    uint32_t UsedIds() const { return usedIds; }

private:
    bool IsTapContinuation(const TouchRecord& record, int64_t time, Vector2f position) const;
    int32_t CompactId(int32_t current);
    TouchRecord* AllocateSlot();
    void ExpireEnded(uint32_t currentFrame, int64_t time);

    TouchRecord* records;
    uint32_t usedIds = 0;
    uint32_t frame = 0;
    float dpiScale;
    uint8_t flag = 0;
    bool multiTouchEnabled;
    bool multiTouchLocked;
};
