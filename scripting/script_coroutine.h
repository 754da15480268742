#pragma once
// ScriptCoroutine: a script enumerator that the engine advances step by step. The value of each
// step says when the next one runs: next frame, after some seconds, at the fixed step, at the
// end of the frame, when another coroutine ends, or when an asynchronous operation or a web
// request completes. Every wait is a delayed-call scheduler entry for the owner's instance id
// (objects/delayed_call_scheduler.h), so a coroutine whose owner is destroyed stops with it.
//
// Ownership: a record is counted. The owner's circular list holds no reference; each pending
// scheduler call, each awaited-by link (a waiter's hold on itself), each operation or web
// request completion and the creator while it runs the first step hold one. At 0 the record
// is finished, unlinked and its links, operation and enumerator handle released; it is freed
// then unless a managed coroutine object still refers to it (owned by script), in which case
// the object's finaliser lets it go.
//
// Threads: everything runs on the main thread except QueueFinalised. The runtime runs the
// coroutine object's finaliser on its own thread, so the finaliser only queues the record on
// a lock-free stack; ApplyQueuedFinalisers applies the finaliser's rules on the main thread at
// a fixed point of every frame and at shut-down. An operation's reference count is atomic
// (operations are also held by worker threads).

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "platform/script_runtime/script_runtime_handles.h"

class AsyncOperation;
class Component;
class NativeObject;

struct ScriptCoroutine;

// Who runs a coroutine: the component (a behaviour) and the head of its circular list. The
// component stops its coroutines (StopAll) before it is destroyed, so a waiting record's owner
// stands for the owner's instance id in the scheduler.
struct ScriptCoroutineOwner {
    Component* component = nullptr;
    ScriptCoroutine** list = nullptr;
};

struct ScriptCoroutine {
    // Records are plain heap allocations under LabelNewDelete (8).
    // Scheduler flags of the waits: next frame after the update phase (frame time, not
    // before the next frame), the fixed step, the end of the frame.
    static constexpr uint32_t NextFrameFlags = 10;
    static constexpr uint32_t FixedStepFlags = 1;
    static constexpr uint32_t EndOfFrameFlags = 32;
    static constexpr float EndOfFrameDelay = 0.0f;
    // The fields of the core script classes the engine reads and writes in place.
    static constexpr const char* RecordFieldName = "nativeRecord";    // the coroutine class
    static constexpr const char* SecondsFieldName = "seconds";        // the wait-seconds class
    static constexpr const char* NativePointerFieldName = "nativePointer";  // operations, web requests
    // The native call the coroutine class's finaliser makes.
    static constexpr const char* FinaliserCallName = "Engine.Core.Coroutine::QueueRecordRelease";

    ScriptCoroutine* previous = nullptr;  // in the owner's list; both null when unlinked
    ScriptCoroutine* next = nullptr;
    ScriptObjectPtr enumerator = nullptr;
    ScriptGCHandle enumeratorHandle = InvalidScriptGCHandle;  // pinned while the record exists
    ScriptMethodHandle startMethod;  // empty when the script passed an enumerator directly
    ScriptMethodHandle stepMethod;
    ScriptMethodHandle currentMethod;
    // The runtime's direct entries of the two methods on the enumerator; null: through the
    // general invocation.
    ScriptDirectBoolEntry stepEntry = nullptr;
    ScriptDirectReferenceEntry currentEntry = nullptr;
    Component* owner = nullptr;  // null once stopped
    int32_t referenceCount = 1;
    uint32_t ownedByScript = 0;
    uint8_t finished = 0;
    ScriptCoroutine* waiter = nullptr;   // resumed when this one ends
    ScriptCoroutine* awaited = nullptr;  // the coroutine this one waits for
    AsyncOperation* awaitedOperation = nullptr;  // holds one reference on it
    uint8_t chained = 0;  // a waiter/awaited pair started by a yielded enumerator
    ScriptCoroutine** list = nullptr;  // the owner's list head while linked
    ScriptCoroutine* queuedNext = nullptr;  // the finaliser queue's link (written by the finaliser thread)
    ScriptCoroutine* stopNext = nullptr;    // the matches of one stop, main thread only

    // ---- Starting ------------------------------------------------------------------------
    // Creates the record and runs its first step; *out is the record while it is still alive,
    // else null. True when the step raised nothing. An object that is no enumerator is
    // refused with a report (mode 4) and false.
    static bool Start(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator, ScriptMethodHandle startMethod,
                      ScriptCoroutine** out);
    // The script-facing start: a managed coroutine object holding the record, or null (the
    // owner's entity is inactive, or the coroutine ended or failed in its first step).
    static ScriptObjectPtr StartFromEnumerator(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator);
    // A new managed coroutine object holding the running record, which it then owns; null for
    // null or for a record that already has one.
    static ScriptObjectPtr NewObject(ScriptCoroutine* record);
    // Starts what a method returned when the method returns an enumerator; the record or null.
    static ScriptCoroutine* StartIfCoroutineMethod(ScriptCoroutineOwner owner, ScriptMethodHandle method,
                                                   ScriptObjectPtr returned);

    // ---- Stopping (the owner's operations) -------------------------------------------------
    // Cancels the owner's pending steps of coroutines started by the named method, then stops
    // the first listed coroutine of that name.
    static void StopByName(ScriptCoroutineOwner owner, const char* name);
    // Stops every listed coroutine whose enumerator is the value, and every chained one whose
    // waiter's enumerator is the value.
    static void StopByEnumerator(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator);
    // Stops the record itself and every chained one whose waiter is the record.
    static void StopRecord(ScriptCoroutineOwner owner, ScriptCoroutine* record);
    // Cancels every pending step of the owner and stops every listed coroutine.
    static void StopAll(ScriptCoroutineOwner owner);

    // ---- The machinery ---------------------------------------------------------------------
    static void Step(ScriptCoroutine* record, ScriptObjectPtr* exception);
    static void Resume(ScriptCoroutine* record);
    static void Dispatch(ScriptCoroutine* record, ScriptObjectPtr value);
    // The scheduler's clean-up: drops one reference.
    static void Release(void* record);
    // The scheduler's callback: steps the record when the target is its owner; otherwise one
    // error (mode 1). Answers 1 so that the clean-up runs.
    static int32_t ScheduledStep(NativeObject* target, void* record);

    // ---- The managed coroutine object ------------------------------------------------------
    // The record a coroutine object holds; null for null or any other object.
    static ScriptCoroutine* RecordOfObject(ScriptObjectPtr coroutineObject);
    // The finaliser's rules, on the main thread: a record still counted stays (it frees itself
    // at 0); a finished one is freed.
    static void Finalise(ScriptCoroutine* record);
    // Any thread: queues the record for Finalise.
    static void QueueFinalised(ScriptCoroutine* record);
    // Main thread: Finalise for every queued record; answers how many.
    static uint32_t ApplyQueuedFinalisers();
    // Registers the finaliser's native call with the runtime.
    static void RegisterNativeCalls();
    // Records allocated and not yet freed (for leak checks).
    static int32_t LiveRecordCount();
};
