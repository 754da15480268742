/*
 * Checks the life of a native object from construction to destruction, with the id map, the object
 * store, the event listeners and the script wrapper it deals with. Much of the state is packed
 * into one 32-bit word: memory label, handling flags, persistent mark and class index. Objects
 * come from ProduceObject or from a class's bare factory; destruction takes the id out of the map,
 * tells listeners and detaches the wrapper before the memory goes. Static counters in Widget, a
 * fake store and a fake script bridge record what happened and in which order.
 */
#include "objects/native_object.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/containers/block_pool.h"
#include "objects/native_object_internal.h"
#include "objects/object_ref.h"
#include "tests/support/report_capture.h"
#include "tests/objects/object_test_support.h"

namespace {

using NativeObjectTest = ObjectSystemTest;

}  // namespace

// ---- Construction, ids and registration ---------------------------------------------------------

TEST_F(NativeObjectTest, AConstructedObjectCarriesItsLabelAndAnUnsetClassIndex)
{
    // Calls the factory directly, which skips what ProduceObject adds: the object has neither an
    // id nor a class index yet.
    for (MemoryLabel label : {LabelCoreRecords, Label66, RuntimeLabel(640)}) {
        NativeObject* object = Widget::typeRecord.factory(label, CreateMode::ForLoading);
        ASSERT_NE(object, nullptr);
        // The label fills the low 11 bits and the class index the top 11, all ones while unset. A
        // label of 640 (0x280) gives 0xFFE00280, and the top bits read back as 2047.
        EXPECT_EQ(object->GetWord(), (static_cast<uint32_t>(label) & 0x7FFu) | 0xFFE00000u);
        EXPECT_EQ(object->GetInstanceId(), 0);
        EXPECT_EQ(object->GetClassIndex(), 2047u);
        EXPECT_EQ(object->GetMemoryLabel(), label);
        // An unset class index has no place in the class tree, so even the root doesn't count as a
        // base.
        EXPECT_FALSE(object->IsDerivedFrom(NativeObject::typeRecord));
        EXPECT_EQ(object->GetScriptWrapper(), nullptr);
        // These objects were never registered, so they are freed directly without going through
        // the steps for ids and the map.
        NativeObject::DestructAndFree(object);
    }
    EXPECT_EQ(Widget::destructorCalls, 3);
}

TEST_F(NativeObjectTest, RunTimeIdsAreEvenNegativeAndFallBy2)
{
    Widget* first = MakeWidget();
    Widget* second = MakeWidget();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t id = first->GetInstanceId();
    // Ids start below -2 because -1 and -2 are reserved as keys of the map.
    EXPECT_LT(id, -2);
    EXPECT_EQ(id % 2, 0);
    EXPECT_EQ(second->GetInstanceId(), id - 2);
    // Asking for the next id also uses it up. If first had -10 and second -12, this would return
    // -14.
    EXPECT_EQ(NextRuntimeInstanceId(), id - 4);
    EXPECT_EQ(first->GetClassIndex(), static_cast<uint32_t>(Widget::typeRecord.classIndex));
    // The mask covers the low 21 bits, label, flags and persistent mark together, so equality also
    // shows that the last two start at 0.
    EXPECT_EQ(first->GetWord() & 0x1FFFFFu, static_cast<uint32_t>(LabelCoreRecords));
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), first);
    NativeObject::Destroy(first);
    NativeObject::Destroy(second);
}

TEST_F(NativeObjectTest, TheIdCounterRefusesAtItsLastNegativeEvenId)
{
    // Leaves room for one more id: the counter goes down by 2 to INT32_MIN, and another step would
    // overflow.
    SetRuntimeInstanceIdCounter(INT32_MIN + 2);
    Widget* last = MakeWidget();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetInstanceId(), INT32_MIN);

    ReportCapture reports;
    EXPECT_EQ(MakeWidget(), nullptr);
    EXPECT_EQ(MakeWidget(0, CreateMode::NoLock), nullptr);
    // An exhausted counter answers 0, which is no valid id. This direct call is the third of the
    // three reports.
    EXPECT_EQ(NextRuntimeInstanceId(), 0);
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(reports.Reports()[0].mode, 1u);
    // A refusal leaves the counter where it was, so repeated attempts can't wrap round to positive
    // ids.
    EXPECT_EQ(GetRuntimeInstanceIdCounter(), INT32_MIN);
    EXPECT_EQ(LiveObjects(), 1u);
    // The refused objects were made and freed again.
    EXPECT_EQ(Widget::destructorCalls, 2);
    NativeObject::Destroy(last);
}

TEST_F(NativeObjectTest, ProduceObjectRegistersAsTheModeSays)
{
    Widget* normal = MakeWidget(40, CreateMode::Normal);
    // ForLoading with a given id stores the id in the object but leaves the map alone until
    // RegisterLocked is called.
    Widget* loading = MakeWidget(42, CreateMode::ForLoading);
    Widget* noLock = MakeWidget(44, CreateMode::NoLock);
    Widget* noLockRuntime = MakeWidget(0, CreateMode::NoLock);
    // With id 0 a run-time id is drawn, and then even ForLoading puts the object into the map,
    // unlike the object with id 42.
    Widget* loadingRuntime = MakeWidget(0, CreateMode::ForLoading);
    for (Widget* widget : {normal, loading, noLock, noLockRuntime, loadingRuntime}) {
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetClassIndex(), static_cast<uint32_t>(Widget::typeRecord.classIndex));
    }
    const InstanceIdMap& map = *InstanceIdMap::Get();
    EXPECT_EQ(map.Find(40), normal);
    EXPECT_EQ(map.Find(42), nullptr);
    EXPECT_EQ(loading->GetInstanceId(), 42);
    EXPECT_EQ(map.Find(44), noLock);
    EXPECT_EQ(map.Find(noLockRuntime->GetInstanceId()), noLockRuntime);
    EXPECT_EQ(map.Find(loadingRuntime->GetInstanceId()), loadingRuntime);
    EXPECT_TRUE(loading->RegisterLocked());
    EXPECT_EQ(map.Find(42), loading);
    for (Widget* widget : {normal, loading, noLock, noLockRuntime, loadingRuntime})
        NativeObject::Destroy(widget);
    EXPECT_EQ(LiveObjects(), 0u);
}

TEST_F(NativeObjectTest, ProduceObjectRefusesWhatItCannotMake)
{
    TypeRecord noFactory;
    RegisterRecord(noFactory, &NativeObject::typeRecord, "NoFactory", 303);
    ReportCapture reports;
    // Both ways of choosing an id are tried, 0 for a run-time id and 50 for a given one, since the
    // refusal must not depend on it.
    for (int32_t id : {0, 50}) {
        EXPECT_EQ(ProduceObject(nullptr, id, LabelCoreRecords, CreateMode::Normal), nullptr);
        EXPECT_EQ(ProduceObject(&noFactory, id, LabelCoreRecords, CreateMode::Normal), nullptr);
        EXPECT_EQ(ProduceObject(&AbstractPart::typeRecord, id, LabelCoreRecords, CreateMode::Normal), nullptr);
        EXPECT_EQ(ProduceObject(&AbstractPart::typeRecord, id, LabelCoreRecords, CreateMode::NoLock), nullptr);
    }
    // A missing type, a missing factory and an abstract class are refused silently, in contrast to
    // the bad ids below.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(LiveObjects(), 0u);

    // The map's two reserved keys and an id already taken are refused with a report.
    Widget* holder = MakeWidget(60);
    EXPECT_EQ(MakeWidget(-1), nullptr);
    EXPECT_EQ(MakeWidget(-2), nullptr);
    EXPECT_EQ(MakeWidget(60), nullptr);
    EXPECT_EQ(reports.Count(), 3u);
    // The failed attempt must not push the first holder out of the map.
    EXPECT_EQ(InstanceIdMap::Get()->Find(60), holder);
    EXPECT_EQ(LiveObjects(), 1u);
    NativeObject::Destroy(holder);
}

TEST_F(NativeObjectTest, ClassNameAndDerivationComeFromTheWord)
{
    Widget* widget = MakeWidget();
    NativeObject* gadget = ProduceObject(&Gadget::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    EXPECT_STREQ(widget->GetClassName(), "Widget");
    EXPECT_STREQ(gadget->GetClassName(), "Gadget");
    EXPECT_TRUE(gadget->IsDerivedFrom(Widget::typeRecord));
    EXPECT_TRUE(gadget->IsDerivedFrom(NativeObject::typeRecord));
    // Derivation goes upwards: a gadget is a widget, but a widget is no gadget.
    EXPECT_FALSE(widget->IsDerivedFrom(Gadget::typeRecord));
    EXPECT_FALSE(widget->IsDerivedFrom(AbstractPart::typeRecord));
    EXPECT_EQ(NativeObject::InstanceIdOrZero(nullptr), 0);
    EXPECT_EQ(NativeObject::InstanceIdOrZero(widget), widget->GetInstanceId());
    NativeObject::Destroy(widget);
    NativeObject::Destroy(gadget);
}

TEST_F(NativeObjectTest, FlagsAndPersistentKeepTheRestOfTheWord)
{
    Widget* widget = MakeWidget();
    const uint32_t before = widget->GetWord();
    widget->SetHandlingFlags(61);
    EXPECT_EQ(widget->GetHandlingFlags(), 61u);
    // The flags sit in bits 13 to 19, so 61 adds 0x7A000 and the rest of the word must stay as it
    // was.
    EXPECT_EQ(widget->GetWord(), before | (61u << 13));
    widget->SetHandlingFlags(0xFF);  // seven bits only
    EXPECT_EQ(widget->GetHandlingFlags(), 0x7Fu);
    widget->SetPersistent(true);
    EXPECT_TRUE(widget->IsPersistent());
    // All seven flag bits are 0xFE000 and the persistent mark above them is 0x100000. A flag value
    // wider than seven bits would spill into that mark.
    EXPECT_EQ(widget->GetWord(), before | (0x7Fu << 13) | (1u << 20));
    widget->SetPersistent(false);
    widget->SetHandlingFlags(0);
    EXPECT_EQ(widget->GetWord(), before);
    NativeObject::Destroy(widget);
}

TEST_F(NativeObjectTest, CallbackGuardSetAnswersThePreviousValue)
{
    EXPECT_EQ(GetCallbackGuardFlags(), 0u);
    EXPECT_EQ(SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks), 0u);
    // Setting replaces the whole value and returns the old one, 1. The two flags together read
    // back as 5.
    EXPECT_EQ(SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks | CallbackGuardAwakingEntities), 1u);
    EXPECT_EQ(GetCallbackGuardFlags(), 5u);
    // Also puts the shared guard back to 0 for whatever runs next.
    EXPECT_EQ(SetCallbackGuardFlags(0), 5u);
}

// ---- Destruction -----------------------------------------------------------------------------------

namespace {

std::vector<int32_t> destroyedHookIds;
void NoteDestroyed(int32_t instanceId) { destroyedHookIds.push_back(instanceId); }

}  // namespace

TEST_F(NativeObjectTest, UnregisterTakesTheIdOutAndCallsWillDestroyOnce)
{
    destroyedHookIds.clear();
    // The hooks are global, so the pointer is set back to null at the end of the test.
    GetObjectHooks().objectDestroyed = &NoteDestroyed;
    Widget* widget = MakeWidget();
    const int32_t id = widget->GetInstanceId();
    {
        // Unregister is called with the object lock held. The inner braces give the lock up before
        // the checks.
        ObjectLockScope lock;
        widget->Unregister();
    }
    EXPECT_EQ(widget->GetInstanceId(), 0);
    // WillDestroy still sees the old id although the object reads 0 afterwards, so it must run
    // before the id is cleared.
    EXPECT_EQ(widget->idSeenByWillDestroy, id);
    EXPECT_EQ(Widget::willDestroyCalls, 1);
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr);
    EXPECT_EQ(ObjectRef::Dereference(id), nullptr);
    EXPECT_EQ(destroyedHookIds, std::vector<int32_t>{id});
    EXPECT_EQ(Widget::destructorCalls, 0);
    NativeObject::DestructAndFree(widget);
    EXPECT_EQ(Widget::destructorCalls, 1);
    // The object was already unregistered, so freeing it must not call WillDestroy a second time.
    EXPECT_EQ(Widget::willDestroyCalls, 1);
    GetObjectHooks().objectDestroyed = nullptr;
}

TEST_F(NativeObjectTest, DestroyingAPersistentObjectForgetsItsIdBeforeItLeavesTheMap)
{
    FakeStoreScope store;
    Widget* persistent = MakeWidget(70);
    persistent->SetPersistent(true);
    Widget* plain = MakeWidget(72);

    NativeObject::Destroy(persistent);
    ASSERT_EQ(FakeObjectStore::forgetCalls.size(), 1u);
    EXPECT_EQ(FakeObjectStore::forgetCalls[0].instanceId, 70);
    EXPECT_EQ(FakeObjectStore::forgetCalls[0].mode, ForgetMode::DropFromFile);
    // The store is told while the map still holds the object. The reverse order would leave a
    // moment in which the id is in neither place but the store still knows it.
    EXPECT_TRUE(FakeObjectStore::forgetCalls[0].objectStillInMap);

    NativeObject::Destroy(plain);
    Widget* noStore = MakeWidget(74);
    noStore->SetPersistent(true);
    NativeObject::DestroyWithoutStore(noStore);
    // Still one call: the plain object isn't persistent, and DestroyWithoutStore leaves the store
    // out even for a persistent one.
    EXPECT_EQ(FakeObjectStore::forgetCalls.size(), 1u);
    EXPECT_EQ(LiveObjects(), 0u);
    EXPECT_EQ(Widget::destructorCalls, 3);

    // Null is accepted by all three ways of destroying, so callers need no check of their own.
    NativeObject::Destroy(nullptr);
    NativeObject::DestroyWithoutStore(nullptr);
    NativeObject::DestroyInsideLock(nullptr);
}

TEST_F(NativeObjectTest, DestroyObjectByIdForgetsThenDestroysWhatTheMapHolds)
{
    FakeStoreScope store;
    Widget* widget = MakeWidget(80);
    DestroyObjectById(80);
    // No object has id 82, yet the store is told about it all the same, as the second call below
    // shows.
    DestroyObjectById(82);
    ASSERT_EQ(FakeObjectStore::forgetCalls.size(), 2u);
    // Destroying by id asks the store to keep the object in its file, where Destroy of a
    // persistent object asks to drop it.
    EXPECT_EQ(FakeObjectStore::forgetCalls[0].mode, ForgetMode::KeepInFile);
    EXPECT_TRUE(FakeObjectStore::forgetCalls[0].objectStillInMap);
    EXPECT_EQ(FakeObjectStore::forgetCalls[1].instanceId, 82);
    EXPECT_EQ(LiveObjects(), 0u);
    EXPECT_EQ(Widget::destructorCalls, 1);
    (void)widget;
}

TEST_F(NativeObjectTest, WithoutAStoreNothingIsForgottenAndNoIdLoads)
{
    Widget* widget = MakeWidget(90);
    // Marked persistent so that Destroy takes the path that would tell a store, and must cope with
    // there being none.
    widget->SetPersistent(true);
    NativeObject::Destroy(widget);
    DestroyObjectById(90);
    EXPECT_FALSE(IsObjectAvailable(90));
    EXPECT_EQ(ObjectRef::Dereference(92), nullptr);
}

TEST_F(NativeObjectTest, AvailabilityAsksTheStoreOnlyForIdsNotInMemory)
{
    FakeStoreScope store;
    FakeObjectStore::loadable[100] = true;
    FakeObjectStore::loadable[102] = false;
    Widget* widget = MakeWidget();
    EXPECT_TRUE(IsObjectAvailable(widget->GetInstanceId()));
    EXPECT_TRUE(FakeObjectStore::canLoadCalls.empty());
    EXPECT_TRUE(IsObjectAvailable(100));
    EXPECT_FALSE(IsObjectAvailable(102));
    // The widget's id is missing here because it was found in memory; the others reached the store
    // in the order asked.
    EXPECT_EQ(FakeObjectStore::canLoadCalls, (std::vector<int32_t>{100, 102}));
    // Asking about availability must not load anything.
    EXPECT_TRUE(FakeObjectStore::loadCalls.empty());
    NativeObject::Destroy(widget);
}

// ---- Listeners ---------------------------------------------------------------------------------------

namespace {

struct ListenerLog {
    std::vector<int> calls;
    std::vector<int32_t> codes;
    NativeObject* object = nullptr;
};

ListenerLog listenerLog;

// The user data carries a small number instead of a pointer, so calls shows which registration ran
// and in what order.
void Record(void* userData, NativeObject*, int32_t code)
{
    listenerLog.calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(userData)));
    listenerLog.codes.push_back(code);
}
// The result is never dereferenced; it goes through intptr_t and back so that Record gets the same
// number.
void* Tag(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

// Removes the registration that is being called. Removal matches function and user data together,
// so it passes the userData it was given.
void RemovesItself(void* userData, NativeObject* object, int32_t code)
{
    Record(userData, object, code);
    object->RemoveEventCallback(&RemovesItself, userData);
}
// The check keeps it from adding the same listener again on the next event, so the second walk has
// exactly two listeners.
void AddsAnother(void* userData, NativeObject* object, int32_t code)
{
    Record(userData, object, code);
    if (!object->HasEventCallback(&Record, Tag(99)))
        object->AddEventCallback(&Record, Tag(99));
}
// Listeners run newest first, so when this one is added after tag 1 it takes that one out before
// its turn.
void RemovesListenerOne(void* userData, NativeObject* object, int32_t code)
{
    Record(userData, object, code);
    object->RemoveEventCallback(&Record, Tag(1));
}

}  // namespace

TEST_F(NativeObjectTest, ASelfRemovingListenerIsCalledOnceAndFreedAfterTheWalk)
{
    Widget* widget = MakeWidget();
    widget->AddEventCallback(&Record, Tag(1));
    widget->AddEventCallback(&RemovesItself, Tag(2));
    widget->AddEventCallback(&Record, Tag(3));
    BlockPool* pool = GetEventListenerPool();
    ASSERT_NE(pool, nullptr);

    // Starts an empty log, since the variable is shared and may hold calls from earlier tests.
    listenerLog = {};
    widget->SendEvent(7);
    // Newest first.
    EXPECT_EQ(listenerLog.calls, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(listenerLog.codes, (std::vector<int32_t>{7, 7, 7}));
    EXPECT_FALSE(widget->HasEventCallback(&RemovesItself, Tag(2)));
    // Its element is the one handed out next.
    const void* freed = pool->FreeListHead();
    ASSERT_NE(freed, nullptr);
    widget->AddEventCallback(&Record, Tag(4));
    EXPECT_NE(pool->FreeListHead(), freed);

    listenerLog = {};
    widget->SendEvent(7);
    EXPECT_EQ(listenerLog.calls, (std::vector<int>{4, 3, 1}));
    NativeObject::Destroy(widget);
}

TEST_F(NativeObjectTest, AListenerAddedDuringTheWalkIsNotCalledInIt)
{
    Widget* widget = MakeWidget();
    widget->AddEventCallback(&AddsAnother, Tag(1));
    listenerLog = {};
    widget->SendEvent(5);
    EXPECT_EQ(listenerLog.calls, (std::vector<int>{1}));
    EXPECT_TRUE(widget->HasEventCallback(&Record, Tag(99)));
    listenerLog = {};
    widget->SendEvent(5);
    // The listener added during the first walk is now the newest and so runs first.
    EXPECT_EQ(listenerLog.calls, (std::vector<int>{99, 1}));
    NativeObject::Destroy(widget);
}

TEST_F(NativeObjectTest, AListenerRemovedBeforeTheWalkReachesItIsSkippedAndFreed)
{
    Widget* widget = MakeWidget();
    widget->AddEventCallback(&Record, Tag(1));
    widget->AddEventCallback(&RemovesListenerOne, Tag(2));
    listenerLog = {};
    widget->SendEvent(3);
    // Tag 1 was still registered when the event was sent, but it must not be called once it has
    // been removed.
    EXPECT_EQ(listenerLog.calls, (std::vector<int>{2}));
    EXPECT_FALSE(widget->HasEventCallback(&Record, Tag(1)));
    // The skipped listener went back to the pool when the walk let it go.
    const void* head = GetEventListenerPool()->FreeListHead();
    widget->AddEventCallback(&Record, Tag(5));
    widget->AddEventCallback(&Record, Tag(6));
    EXPECT_NE(GetEventListenerPool()->FreeListHead(), head);
    NativeObject::Destroy(widget);
}

TEST_F(NativeObjectTest, DestructionTellsTheListenersAndReleasesThem)
{
    Widget* widget = MakeWidget();
    for (int tag = 0; tag < 20; ++tag)  // more than the walk keeps on the stack
        widget->AddEventCallback(&Record, Tag(tag));
    widget->RemoveEventCallback(&Record, Tag(100));  // no match: nothing
    EXPECT_TRUE(widget->HasEventCallback(&Record, Tag(0)));
    EXPECT_FALSE(widget->HasEventCallback(&RemovesItself, Tag(0)));
    listenerLog = {};
    NativeObject::Destroy(widget);
    ASSERT_EQ(listenerLog.calls.size(), 20u);
    // The newest listener, tag 19, hears of the destruction first, as with an ordinary event.
    EXPECT_EQ(listenerLog.calls.front(), 19);
    for (int32_t code : listenerLog.codes)
        EXPECT_EQ(code, ObjectEventDestroyed);
    // All twenty elements are free again: the next twenty come from the same block.
    BlockPool* pool = GetEventListenerPool();
    // Read after the first widget is gone and before new listeners are added. If its elements had
    // not been returned, another twenty could need a further block.
    const uint32_t blocks = pool->BlockCount();
    Widget* other = MakeWidget();
    for (int tag = 0; tag < 20; ++tag)
        other->AddEventCallback(&Record, Tag(tag));
    EXPECT_EQ(pool->BlockCount(), blocks);
    NativeObject::Destroy(other);
}

// ---- Script wrapper ---------------------------------------------------------------------------------

namespace {

struct BridgeLog {
    std::vector<void*> pinned;
    std::vector<ScriptGCHandle> freed;
    std::vector<void*> detached;
};
BridgeLog bridgeLog;

// Handles count up from 11, the first being 1 + 10, so they can't be mistaken for 0, which means
// no handle.
ScriptGCHandle Pin(void* object)
{
    bridgeLog.pinned.push_back(object);
    return static_cast<ScriptGCHandle>(bridgeLog.pinned.size() + 10);
}
void FreeHandle(ScriptGCHandle handle) { bridgeLog.freed.push_back(handle); }
void Detach(void* wrapper) { bridgeLog.detached.push_back(wrapper); }

// Installs the fake functions for the length of a scope. The slots are global, so the destructor
// puts back empty ones and later tests run without a script runtime.
class FakeBridgeScope {
public:
    FakeBridgeScope()
    {
        bridgeLog = {};
        GetScriptBridgeSlots().NewPinnedHandle = &Pin;
        GetScriptBridgeSlots().FreeHandle = &FreeHandle;
        GetScriptBridgeObjectSlots().DetachWrapper = &Detach;
    }
    ~FakeBridgeScope()
    {
        GetScriptBridgeSlots() = ScriptBridgeSlots{};
        GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
    }
};

}  // namespace

TEST_F(NativeObjectTest, AWrapperIsPinnedOnceAndDetachedAndFreedOnNull)
{
    FakeBridgeScope bridge;
    int wrapperA = 0;
    int wrapperB = 0;
    Widget* widget = MakeWidget();
    // With no wrapper set there is nothing to let go, so clearing must not call the bridge.
    widget->SetScriptWrapper(nullptr);
    EXPECT_TRUE(bridgeLog.detached.empty());
    EXPECT_TRUE(bridgeLog.freed.empty());

    widget->SetScriptWrapper(&wrapperA);
    widget->SetScriptWrapper(&wrapperB);  // an object keeps its first wrapper
    EXPECT_EQ(widget->GetScriptWrapper(), &wrapperA);
    EXPECT_EQ(widget->GetScriptHandle(), 11u);
    EXPECT_EQ(bridgeLog.pinned, std::vector<void*>{&wrapperA});

    // Null is the way to release: the wrapper is detached, its handle freed, and the object can
    // take a new wrapper afterwards.
    widget->SetScriptWrapper(nullptr);
    EXPECT_EQ(widget->GetScriptWrapper(), nullptr);
    EXPECT_EQ(widget->GetScriptHandle(), 0u);
    EXPECT_EQ(bridgeLog.detached, std::vector<void*>{&wrapperA});
    EXPECT_EQ(bridgeLog.freed, std::vector<ScriptGCHandle>{11});

    // Destruction detaches a wrapper still present.
    widget->SetScriptWrapper(&wrapperB);
    NativeObject::Destroy(widget);
    // The second entries come from Destroy, with handle 12 because the new wrapper was pinned as
    // the second one.
    EXPECT_EQ(bridgeLog.detached, (std::vector<void*>{&wrapperA, &wrapperB}));
    EXPECT_EQ(bridgeLog.freed, (std::vector<ScriptGCHandle>{11, 12}));
}

TEST_F(NativeObjectTest, WithoutAScriptRuntimeNoObjectTakesAWrapper)
{
    int wrapper = 0;
    Widget* widget = MakeWidget();
    // No bridge is installed here, so there is no function to pin with, and the wrapper is refused
    // instead of being stored without a handle.
    widget->SetScriptWrapper(&wrapper);
    EXPECT_EQ(widget->GetScriptWrapper(), nullptr);
    NativeObject::Destroy(widget);
}
