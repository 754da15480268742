#include "scripting/script_coroutine.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "objects/component.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "platform/script_runtime/script_native_call.h"
#include "runtime/async_operation.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_web_wait_slot.h"

namespace {

std::atomic<int32_t> liveRecords{0};
// Records whose managed object the runtime finalised, pushed from its finaliser thread.
std::atomic<ScriptCoroutine*> finalisedQueue{nullptr};

int32_t OwnerId(const ScriptCoroutine* record)
{
    return NativeObject::InstanceIdOrZero(record->owner);
}

const char* OwnerName(const Component* owner)
{
    const char* name = owner != nullptr ? owner->GetName() : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "(unnamed)";
}

const char* StartMethodName(const ScriptCoroutine* record)
{
    return record->startMethod.IsEmpty() ? nullptr : ScriptMethod::Name(record->startMethod.method);
}

void FreeRecord(ScriptCoroutine* record)
{
    DeleteLabelled(record, MemoryLabel::LabelNewDelete);
    liveRecords.fetch_sub(1);
}

// ---- The owner's circular list -----------------------------------------------------------

void Append(ScriptCoroutine* record, ScriptCoroutine** list)
{
    record->list = list;
    ScriptCoroutine* head = *list;
    if (head == nullptr) {
        record->previous = record->next = record;
        *list = record;
        return;
    }
    ScriptCoroutine* tail = head->previous;
    record->previous = tail;
    record->next = head;
    tail->next = record;
    head->previous = record;
}

void Unlink(ScriptCoroutine* record)
{
    if (record->next == nullptr)
        return;
    ScriptCoroutine** list = record->list;
    if (record->next == record) {
        *list = nullptr;
    } else {
        record->previous->next = record->next;
        record->next->previous = record->previous;
        if (*list == record)
            *list = record->next;
    }
    record->previous = record->next = nullptr;
    record->list = nullptr;
}

// ---- Fields of the core classes, at the offsets the runtime reports ------------------------

// The field of the name in the class or its nearest base that declares it; null when none.
ScriptFieldPtr FieldInHierarchy(ScriptClassPtr klass, const char* name)
{
    for (; klass != nullptr; klass = ScriptClass::Parent(klass)) {
        if (ScriptFieldPtr field = ScriptClass::FieldByName(klass, name))
            return field;
    }
    return nullptr;
}

// The address of a pointer-sized or float field of the object; null when the class lacks it.
char* FieldAddress(ScriptObjectPtr object, const char* name)
{
    ScriptFieldPtr field = FieldInHierarchy(ScriptObject::Class(object), name);
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptField::Offset(field) : nullptr;
}

void* ReadPointerField(ScriptObjectPtr object, const char* name)
{
    void* value = nullptr;
    if (const char* address = FieldAddress(object, name))
        std::memcpy(&value, address, sizeof(value));
    return value;
}

// ---- Calls of the enumerator ---------------------------------------------------------------

// The answers and report of ScriptInvocation::InvokeBoolWithoutArguments and
// InvokeWithoutArguments, through the runtime's direct entry of the method on the enumerator.
bool CallDirect(ScriptDirectBoolEntry entry, const ScriptCoroutine* record, ScriptObjectPtr* raised)
{
    const bool value = entry(record->enumerator, raised) != 0;
    if (*raised == nullptr)
        return value;
    ScriptException::Log(static_cast<ScriptExceptionPtr>(*raised), OwnerId(record), nullptr);
    return false;
}

ScriptObjectPtr CallDirect(ScriptDirectReferenceEntry entry, const ScriptCoroutine* record, ScriptObjectPtr* raised)
{
    const ScriptObjectPtr value = entry(record->enumerator, raised);
    if (*raised == nullptr)
        return value;
    ScriptException::Log(static_cast<ScriptExceptionPtr>(*raised), OwnerId(record), nullptr);
    return nullptr;
}

// ---- Waits ---------------------------------------------------------------------------------

// The owner of a waiting record answers for the owner's id: every pending step of an owner is
// cancelled whenever its record lets go of the owner, and the owner stops its coroutines before
// it goes (ScriptCoroutineOwner).
NativeObject* WaitingOwner(void* record)
{
    return static_cast<ScriptCoroutine*>(record)->owner;
}

// The caller has added the reference that the scheduler entry holds.
void ScheduleWait(ScriptCoroutine* record, float delay, uint32_t flags)
{
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr) {
        ScriptCoroutine::Release(record);
        return;
    }
    scheduler->Schedule(&ScriptCoroutine::ScheduledStep, OwnerId(record), delay, record, 0.0f,
                        &ScriptCoroutine::Release, flags, &WaitingOwner);
}

void OperationDone(NativeObject* owner, void* record)
{
    ScriptCoroutine::ScheduledStep(owner, record);
}

// A request may complete after its waiter was stopped; the stop already said all there is.
void WebRequestDone(NativeObject* owner, void* userData)
{
    ScriptCoroutine* record = static_cast<ScriptCoroutine*>(userData);
    if (record->owner != nullptr)
        ScriptCoroutine::ScheduledStep(owner, record);
}

bool Derives(ScriptClassPtr klass, ScriptClassPtr base)
{
    return base != nullptr && ScriptClass::IsSubclassOf(klass, base);
}

bool MatchesStartName(void* userData, void* name)
{
    const char* own = StartMethodName(static_cast<ScriptCoroutine*>(userData));
    return own != nullptr && std::strcmp(own, static_cast<const char*>(name)) == 0;
}

bool IsRecord(void* userData, void* record)
{
    return userData == record;
}

void CancelPendingSteps(int32_t ownerId, DelayedMatch match, void* argument)
{
    if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
        scheduler->Cancel(ownerId, &ScriptCoroutine::ScheduledStep, match, argument);
}

// Which pending steps a stop still has to cancel.
enum class PendingSteps : uint8_t { AlreadyCancelled, CancelEach };

// Takes the record out of its owner's hands: it no longer runs, and what it waited for lets
// go of it. The caller holds a reference across the call.
void Detach(ScriptCoroutine* record, PendingSteps pending)
{
    if (pending == PendingSteps::CancelEach)
        CancelPendingSteps(OwnerId(record), &IsRecord, record);
    Unlink(record);
    record->owner = nullptr;
    if (ScriptCoroutine* awaited = record->awaited) {
        record->awaited = nullptr;
        if (awaited->waiter == record) {
            awaited->waiter = nullptr;
            ScriptCoroutine::Release(record);  // the awaited-by link's reference
        }
    } else if (AsyncOperation* operation = record->awaitedOperation) {
        // The operation's completion would step a stopped record: take it back (its clean-up
        // drops that reference), then drop the record's hold on the operation.
        record->awaitedOperation = nullptr;
        operation->CancelCompletion();
        operation->Release();
    }
}

// Stops every listed record for which the predicate holds. Matches are taken first, each with
// a reference, since stopping one may change the links the predicate reads.
template <class Predicate>
void StopMatching(ScriptCoroutineOwner owner, PendingSteps pending, Predicate predicate)
{
    if (owner.list == nullptr || *owner.list == nullptr)
        return;
    ScriptCoroutine* matches = nullptr;  // chained through stopNext
    ScriptCoroutine* head = *owner.list;
    ScriptCoroutine* record = head;
    do {
        if (predicate(record)) {
            ++record->referenceCount;
            record->stopNext = matches;
            matches = record;
        }
        record = record->next;
    } while (record != head);
    while (matches != nullptr) {
        ScriptCoroutine* match = matches;
        matches = match->stopNext;
        match->stopNext = nullptr;
        Detach(match, pending);
        ScriptCoroutine::Release(match);
    }
}

}  // namespace

// ===== Starting ==================================================================================

bool ScriptCoroutine::Start(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator, ScriptMethodHandle startMethod,
                            ScriptCoroutine** out)
{
    *out = nullptr;
    const int32_t ownerId = owner.component != nullptr ? owner.component->GetInstanceId() : 0;
    const ScriptCore* core = ScriptCore::Get();
    ScriptMethodHandle step;
    ScriptMethodHandle current;
    // An object that does not implement the interface has no implementation to ask for.
    if (enumerator != nullptr && core != nullptr &&
        Derives(ScriptObject::Class(enumerator), core->CommonClasses().Enumerator())) {
        step = ScriptObject::VirtualMethod(enumerator, core->CommonClasses().EnumeratorMoveNext().method);
        current = ScriptObject::VirtualMethod(enumerator, core->CommonClasses().EnumeratorCurrent().method);
    }
    if (step.IsEmpty() || current.IsEmpty() || owner.list == nullptr) {
        const std::string what = startMethod.IsEmpty() ? std::string("A coroutine")
                                                       : "The coroutine " + std::string(ScriptMethod::Name(startMethod.method));
        ReportAt((what + " is not started: its value is no enumerator with a step and a current value").c_str(),
                 ReportMode::Log, ownerId);
        return false;
    }

    ScriptCoroutine* record = NewLabelled<ScriptCoroutine>(MemoryLabel::LabelNewDelete);
    liveRecords.fetch_add(1);
    record->enumerator = enumerator;
    record->enumeratorHandle = ScriptGCHandles::NewPinned(enumerator);
    record->startMethod = startMethod;
    record->stepMethod = step;
    record->currentMethod = current;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    record->stepEntry = api.DirectEntryReturningBool(step.method, enumerator);
    record->currentEntry = api.DirectEntryReturningReference(current.method, enumerator);
    record->owner = owner.component;
    Append(record, owner.list);

    ScriptObjectPtr exception = nullptr;
    Step(record, &exception);
    if (record->referenceCount > 1) {
        Release(record);
        *out = record;
        return true;
    }
    Release(record);
    return exception == nullptr;
}

ScriptObjectPtr ScriptCoroutine::StartFromEnumerator(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator)
{
    Component* component = owner.component;
    Entity* entity = component != nullptr ? component->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsActive()) {
        const std::string message = "A coroutine cannot start: its owner " + std::string(OwnerName(component)) +
                                    " is not on an active entity";
        ReportAt(message.c_str(), ReportMode::Error, NativeObject::InstanceIdOrZero(component));
        return nullptr;
    }
    ScriptCoroutine* record = nullptr;
    Start(owner, enumerator, ScriptMethodHandle{}, &record);
    return NewObject(record);
}

ScriptObjectPtr ScriptCoroutine::NewObject(ScriptCoroutine* record)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    if (record == nullptr || record->ownedByScript != 0 || classes == nullptr || classes->CoroutineClass() == nullptr)
        return nullptr;
    ScriptObjectPtr object = ScriptObject::New(classes->CoroutineClass());
    char* field = object != nullptr ? FieldAddress(object, RecordFieldName) : nullptr;
    if (field == nullptr)
        return nullptr;
    // A plain native word, not a managed reference: no write barrier.
    std::memcpy(field, &record, sizeof(record));
    record->ownedByScript = 1;
    return object;
}

ScriptCoroutine* ScriptCoroutine::StartIfCoroutineMethod(ScriptCoroutineOwner owner, ScriptMethodHandle method,
                                                         ScriptObjectPtr returned)
{
    if (returned == nullptr || !ScriptMethod::IsCoroutine(method.method))
        return nullptr;
    ScriptCoroutine* record = nullptr;
    Start(owner, returned, method, &record);
    return record;
}

// ===== Stopping ==================================================================================

void ScriptCoroutine::StopByName(ScriptCoroutineOwner owner, const char* name)
{
    if (owner.component == nullptr || name == nullptr)
        return;
    CancelPendingSteps(owner.component->GetInstanceId(), &MatchesStartName, const_cast<char*>(name));
    bool stopped = false;
    StopMatching(owner, PendingSteps::AlreadyCancelled, [&](ScriptCoroutine* record) {
        if (stopped || !MatchesStartName(record, const_cast<char*>(name)))
            return false;
        stopped = true;
        return true;
    });
}

void ScriptCoroutine::StopByEnumerator(ScriptCoroutineOwner owner, ScriptObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    StopMatching(owner, PendingSteps::CancelEach, [&](ScriptCoroutine* record) {
        return record->enumerator == enumerator ||
               (record->chained != 0 && record->waiter != nullptr && record->waiter->enumerator == enumerator);
    });
}

void ScriptCoroutine::StopRecord(ScriptCoroutineOwner owner, ScriptCoroutine* target)
{
    if (target == nullptr)
        return;
    StopMatching(owner, PendingSteps::CancelEach, [&](ScriptCoroutine* record) {
        return record == target || (record->chained != 0 && record->waiter == target);
    });
}

void ScriptCoroutine::StopAll(ScriptCoroutineOwner owner)
{
    if (owner.component == nullptr)
        return;
    CancelPendingSteps(owner.component->GetInstanceId(), nullptr, nullptr);
    StopMatching(owner, PendingSteps::AlreadyCancelled, [](ScriptCoroutine*) { return true; });
}

// ===== The machinery =============================================================================

void ScriptCoroutine::Step(ScriptCoroutine* record, ScriptObjectPtr* exception)
{
    ++record->referenceCount;
    ScriptObjectPtr raised = nullptr;
    const bool moved = record->stepEntry != nullptr
                           ? CallDirect(record->stepEntry, record, &raised)
                           : ScriptInvocation::InvokeBoolWithoutArguments(record->stepMethod, record->enumerator,
                                                                          OwnerId(record), &raised);

    const bool lastReference = record->referenceCount == 1;
    Release(record);
    if (lastReference)
        return;
    if (raised != nullptr) {
        if (exception != nullptr)
            *exception = raised;
        return;
    }
    if (!moved) {
        if (ScriptCoroutine* waiter = record->waiter) {
            record->waiter = nullptr;
            waiter->awaited = nullptr;
            if (waiter->owner != nullptr) {
                record->finished = 1;
                ScriptObjectPtr waiterException = nullptr;
                Step(waiter, &waiterException);
            }
            Release(waiter);  // the awaited-by link's reference
        }
        return;
    }
    if (record->owner != nullptr)
        Resume(record);
}

void ScriptCoroutine::Resume(ScriptCoroutine* record)
{
    ScriptObjectPtr raised = nullptr;
    ScriptObjectPtr value = record->currentEntry != nullptr
                                ? CallDirect(record->currentEntry, record, &raised)
                                : ScriptInvocation::InvokeWithoutArguments(record->currentMethod, record->enumerator,
                                                                           OwnerId(record), &raised);
    if (raised != nullptr)
        return;
    if (value != nullptr) {
        Dispatch(record, value);
        return;
    }
    ++record->referenceCount;
    ScheduleWait(record, 0.0f, NextFrameFlags);
}

void ScriptCoroutine::Dispatch(ScriptCoroutine* record, ScriptObjectPtr value)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    const ScriptCore* core = ScriptCore::Get();
    const ScriptClassPtr klass = ScriptObject::Class(value);
    const int32_t ownerId = OwnerId(record);
    if (classes == nullptr || core == nullptr) {
        ++record->referenceCount;
        ScheduleWait(record, 0.0f, NextFrameFlags);
        return;
    }

    if (Derives(klass, classes->WaitSeconds())) {
        ++record->referenceCount;
        float seconds = 0.0f;
        if (const char* field = FieldAddress(value, SecondsFieldName))
            std::memcpy(&seconds, field, sizeof(seconds));
        // The scheduler orders its entries by due time; a NaN key would break that order, so
        // the wait is reported and then resumes next frame.
        if (std::isnan(seconds)) {
            ReportAt("A coroutine waits a NaN number of seconds; it resumes next frame", ReportMode::Error, ownerId);
            seconds = 0.0f;
        }
        ScheduleWait(record, seconds, NextFrameFlags);
        return;
    }
    if (Derives(klass, classes->WaitForFixedStep())) {
        ++record->referenceCount;
        ScheduleWait(record, 0.0f, FixedStepFlags);
        return;
    }
    if (Derives(klass, classes->WaitForEndOfFrame())) {
        ++record->referenceCount;
        ScheduleWait(record, EndOfFrameDelay, EndOfFrameFlags);
        return;
    }
    if (Derives(klass, core->CommonClasses().Enumerator())) {
        ++record->referenceCount;
        ScriptCoroutine* nested = nullptr;
        const bool clean = Start(ScriptCoroutineOwner{record->owner, record->list}, value, ScriptMethodHandle{}, &nested);
        if (!clean) {
            // This coroutine does not continue; the reference taken for it goes again.
            Release(record);
            return;
        }
        if (nested != nullptr) {
            nested->chained = record->chained = 1;
            nested->waiter = record;
            record->awaited = nested;
            return;
        }
        ScheduleWait(record, 0.0f, NextFrameFlags);
        return;
    }
    if (Derives(klass, classes->CoroutineClass())) {
        ScriptCoroutine* awaited = RecordOfObject(value);
        if (awaited != nullptr && awaited->finished != 0) {
            ScriptObjectPtr exception = nullptr;
            Step(record, &exception);
            return;
        }
        if (awaited != nullptr && awaited->waiter != nullptr) {
            ReportAt("A coroutine already waits for this coroutine; the second wait is ignored", ReportMode::Log,
                     ownerId);
            return;
        }
        if (awaited != nullptr) {
            ++record->referenceCount;
            awaited->waiter = record;
            record->awaited = awaited;
            return;
        }
    }
    if (Derives(klass, classes->WebRequestOperation())) {
        ++record->referenceCount;
        auto callWhenDone = GetScriptWebWaitSlot().CallWhenDone;
        void* request = ReadPointerField(value, NativePointerFieldName);
        if (callWhenDone != nullptr && request != nullptr && record->owner != nullptr) {
            callWhenDone(request, &WebRequestDone, record->owner, record, &ScriptCoroutine::Release);
            return;
        }
        // Without the web module the request is waited for as any other value; its native
        // object is no asynchronous operation.
        ScheduleWait(record, 0.0f, NextFrameFlags);
        return;
    }
    if (Derives(klass, classes->AsyncOperation())) {
        ++record->referenceCount;
        AsyncOperation* operation = static_cast<AsyncOperation*>(ReadPointerField(value, NativePointerFieldName));
        if (operation != nullptr && !operation->IsDone()) {
            if (operation->HasCompletion()) {
                ReportAt("A coroutine already waits for this operation; this one waits a frame instead",
                         ReportMode::Error, ownerId);
                ScheduleWait(record, 0.0f, NextFrameFlags);
                return;
            }
            operation->SetCompletion(&OperationDone, &ScriptCoroutine::Release, record, ownerId);
            if (record->awaitedOperation != nullptr)
                record->awaitedOperation->Release();
            record->awaitedOperation = operation;
            operation->AddReference();
            return;
        }
        ScheduleWait(record, 0.0f, NextFrameFlags);
        return;
    }
    ++record->referenceCount;
    ScheduleWait(record, 0.0f, NextFrameFlags);
}

void ScriptCoroutine::Release(void* userData)
{
    ScriptCoroutine* record = static_cast<ScriptCoroutine*>(userData);
    if (--record->referenceCount != 0)
        return;
    record->finished = 1;
    if (ScriptCoroutine* waiter = record->waiter) {
        record->waiter = nullptr;
        if (waiter->awaited == record)
            waiter->awaited = nullptr;
        Release(waiter);
    }
    if (ScriptCoroutine* awaited = record->awaited) {
        record->awaited = nullptr;
        if (awaited->waiter == record)
            awaited->waiter = nullptr;
    }
    Unlink(record);
    // A completion still set would hold a reference, so the operation no longer calls back.
    if (AsyncOperation* operation = record->awaitedOperation) {
        record->awaitedOperation = nullptr;
        operation->Release();
    }
    if (record->enumeratorHandle != InvalidScriptGCHandle) {
        ScriptGCHandles::Free(record->enumeratorHandle);
        record->enumeratorHandle = InvalidScriptGCHandle;
    }
    record->enumerator = nullptr;
    if (record->ownedByScript == 0)
        FreeRecord(record);
}

int32_t ScriptCoroutine::ScheduledStep(NativeObject* target, void* userData)
{
    ScriptCoroutine* record = static_cast<ScriptCoroutine*>(userData);
    if (record->owner == nullptr || target != static_cast<NativeObject*>(record->owner)) {
        ReportAt("A coroutine step was called for an object that does not run the coroutine", ReportMode::Error,
                 NativeObject::InstanceIdOrZero(target));
        return 1;
    }
    ScriptObjectPtr exception = nullptr;
    Step(record, &exception);
    return 1;
}

// ===== The managed coroutine object ==============================================================

ScriptCoroutine* ScriptCoroutine::RecordOfObject(ScriptObjectPtr coroutineObject)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    if (coroutineObject == nullptr || classes == nullptr ||
        !Derives(ScriptObject::Class(coroutineObject), classes->CoroutineClass()))
        return nullptr;
    return static_cast<ScriptCoroutine*>(ReadPointerField(coroutineObject, RecordFieldName));
}

void ScriptCoroutine::Finalise(ScriptCoroutine* record)
{
    if (record == nullptr || record->ownedByScript == 0)
        return;
    if (record->referenceCount > 0) {
        record->ownedByScript = 0;
        return;
    }
    if (record->next != nullptr) {
        ReportAt("A finalised coroutine was still in its owner's list", ReportMode::Error, OwnerId(record));
        Unlink(record);
    }
    FreeRecord(record);
}

void ScriptCoroutine::QueueFinalised(ScriptCoroutine* record)
{
    if (record == nullptr)
        return;
    ScriptCoroutine* head = finalisedQueue.load(std::memory_order_relaxed);
    do {
        record->queuedNext = head;
    } while (!finalisedQueue.compare_exchange_weak(head, record, std::memory_order_release, std::memory_order_relaxed));
}

uint32_t ScriptCoroutine::ApplyQueuedFinalisers()
{
    ScriptCoroutine* queued = finalisedQueue.exchange(nullptr, std::memory_order_acquire);
    uint32_t count = 0;
    while (queued != nullptr) {
        ScriptCoroutine* record = queued;
        queued = record->queuedNext;
        record->queuedNext = nullptr;
        Finalise(record);
        ++count;
    }
    return count;
}

namespace {

void QueueRecordRelease(void* record)
{
    ScriptCoroutine::QueueFinalised(static_cast<ScriptCoroutine*>(record));
}

}  // namespace

void ScriptCoroutine::RegisterNativeCalls()
{
    ScriptApi::RegisterInternalCall(FinaliserCallName, ScriptNativeCallAddress<&QueueRecordRelease>());
}

int32_t ScriptCoroutine::LiveRecordCount()
{
    return liveRecords.load();
}
