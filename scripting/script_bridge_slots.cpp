/*
 * Connects engine code that handles script objects only as void* to the script runtime, by filling
 * records of function pointers. The functions cast the plain pointers back to the runtime's types
 * and forward to ScriptObject, ScriptClass, ScriptInvocation and their kin.
 * InstallScriptBridgeSlots first records the owners in bridgeOwners and writes slots only when
 * every one was accepted; UninstallScriptBridgeSlots empties them, and each owner names it as its
 * uninstall function. Calls into scripts choose a method, push the arguments in parameter order
 * and then invoke. A liveness walk passes one handle through begin, from roots and end, in that
 * order.
 */
#include "scripting/script_bridge_slots.h"

#include <vector>

#include "core/services/service_slots.h"
#include "core/services/slot_install_registry.h"
#include "objects/camera_script_slots.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/type_record.h"
#include "objects/transform/anchored_transform_script_slots.h"
#include "runtime/engine_sequence.h"
#include "serialize/field_tree_builder.h"
#include "scripting/behaviour_object_slots.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_class_query.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_thread.h"
#include "scripting/script_wrapper.h"
#include "scripting/load_order_table.h"
#include "scripting/script_method_cache.h"

namespace {

// The method name looked up on a delegate's own class to call it.
constexpr const char* DelegateInvokeName = "Invoke";

ScriptGCHandle NewPinnedHandle(void* object)
{
    return ScriptGCHandles::NewPinned(static_cast<ScriptObjectPtr>(object));
}

void FreeHandle(ScriptGCHandle handle)
{
    ScriptGCHandles::Free(handle);
}

void* HandleTarget(ScriptGCHandle handle)
{
    return ScriptGCHandles::Target(handle);
}

// The delegate's own invoke method; the caller logs what it answers.
void* InvokeTextIntTextDelegate(void* delegate, const char* first, int32_t value, const char* second)
{
    // The delegate must not be null: its class is read to find the method. The search asks for an
    // instance method with 3 parameters, matching the three pushes below.
    ScriptObjectPtr target = static_cast<ScriptObjectPtr>(delegate);
    ScriptInvocation invocation;
    invocation.InitWithTarget(target, ScriptClass::FindMethod(ScriptObject::Class(target), DelegateInvokeName, 3,
                                                              ScriptMethodFilter::InstanceOnly));
    // Logging is off because the exception goes back to the caller, which logs it; with both, one
    // exception would be logged twice.
    invocation.logExceptions = false;
    // The pushes follow the delegate's parameter order: text, integer, text.
    invocation.PushString(first);
    invocation.PushInt(value);
    invocation.PushString(second);
    ScriptObjectPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
    // Null when nothing was raised, as the variable starts out null.
    return exception;
}

void LogException(void* exception, int32_t contextInstanceId)
{
    // The exception crosses the slot as an object pointer, so it is cast to that type first and
    // only then to the exception type.
    ScriptException::Log(static_cast<ScriptExceptionPtr>(static_cast<ScriptObjectPtr>(exception)), contextInstanceId,
                         nullptr);
}

void* NewString(const char16_t* text)
{
    // The string leaves as an object pointer, the form StringChars casts back from. Both ends have
    // to agree on the type behind the void*.
    return static_cast<ScriptObjectPtr>(ScriptString::NewFromUtf16(text));
}

const char16_t* StringChars(void* scriptString, uint32_t* length)
{
    ScriptStringPtr string = static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(scriptString));
    // The runtime's length is signed and the caller's is not. A length of -1 is reported as 0
    // rather than 4294967295. The length pointer is written without a test, so it must not be
    // null.
    const int32_t units = ScriptString::Length(string);
    *length = units > 0 ? static_cast<uint32_t>(units) : 0;
    return ScriptString::Chars(string);
}

void DetachWrapper(void* wrapper)
{
    // Only the link from the wrapper to its native object is cut. The wrapper itself remains and
    // may still be held by scripts.
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), static_cast<ScriptObjectPtr>(wrapper), nullptr);
}

void ThrowArgumentNull(const char* parameterName)
{
    ScriptException::ThrowArgumentNull(parameterName);
}

// The message is the caller's finished text, never a format.
void ThrowViaCore(const char* message)
{
    // A null message becomes empty text, because %s must not be given a null pointer.
    ScriptException::ThrowViaCore("%s", message != nullptr ? message : "");
}

// The core classes' anchored-transform notification with the transform's wrapper; what it
// raises is logged naming the transform. Nothing happens before the core assembly is loaded.
void InvokeAnchoredTransformNotify(void* scriptWrapper)
{
    // The core is tested before the current classes are asked for, so the notification can be
    // called at any stage of start-up and then simply does nothing.
    const CoreScriptClasses* classes = ScriptCore::Get() != nullptr ? CoreScriptClasses::Current() : nullptr;
    if (classes == nullptr || classes->AnchoredTransformNotification().IsEmpty() || scriptWrapper == nullptr)
        return;
    ScriptObjectPtr wrapper = static_cast<ScriptObjectPtr>(scriptWrapper);
    ScriptInvocation invocation(classes->AnchoredTransformNotification());
    // Set before the call so that a logged exception carries the transform's instance id.
    invocation.context = ScriptWrapper::InstanceId(wrapper);
    invocation.PushObject(wrapper);
    // No exception is taken out here, which leaves reporting to the invocation, unlike the
    // delegate call above.
    invocation.Invoke(nullptr);
}

// The cameras' static callback of the kind with the camera's wrapper; what it raises is logged
// naming the camera. Nothing happens before the core assembly is loaded.
void InvokeCameraScriptCallback(CameraScriptCallback callback, NativeObject* camera)
{
    const CoreScriptClasses* classes = ScriptCore::Get() != nullptr ? CoreScriptClasses::Current() : nullptr;
    if (classes == nullptr || camera == nullptr)
        return;
    // Starts empty, so a callback value outside the three cases ends at the IsEmpty test below, as
    // does a kind whose method the core classes do not hold.
    ScriptMethodHandle method;
    switch (callback) {
    case CameraScriptCallback::PreCull: method = classes->CameraPreCullMethod(); break;
    case CameraScriptCallback::PreRender: method = classes->CameraPreRenderMethod(); break;
    case CameraScriptCallback::PostRender: method = classes->CameraPostRenderMethod(); break;
    }
    if (method.IsEmpty())
        return;
    ScriptInvocation invocation(method);
    invocation.context = camera->GetInstanceId();
    // The camera may not have a wrapper yet, so one is made on demand. This comes after the method
    // test, so no wrapper is made for a callback that cannot run.
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(camera));
    invocation.Invoke(nullptr);
}

// ---- the liveness walk of the unreferenced-object collection ----

// The runtime has no walk of its own references: every engine object whose wrapper is alive
// counts as reached from the scripts (conservative; such an object is never collected).
void* LivenessWalkBegin(uint32_t expectedCount, ScriptBridgeObjectSlots::LivenessBatch batch, void* userData)
{
    // No class filter: the walk covers the objects of every image.
    return ScriptApi::BeginWalk(nullptr, expectedCount, batch, userData);
}

void LivenessWalkFromRoots(void* walk)
{
    // Works in two steps: the wrappers are collected into a local array under the object lock,
    // then handed to the walk without it. Calling WalkAddObject inside the map loop would run the
    // batch callback while the lock is held.
    std::vector<ScriptObjectPtr> wrappers;
    {
        // The inner braces end the lock before the walk begins; the map's entries are read only
        // within them.
        ObjectLockScope lock;
        if (const InstanceIdMap* map = InstanceIdMap::Get()) {
            for (const auto& [instanceId, object] : map->Entries()) {
                // An object without a wrapper adds nothing here, so the scripts do not count as
                // reaching it.
                if (void* wrapper = object->GetScriptWrapper())
                    wrappers.push_back(static_cast<ScriptObjectPtr>(wrapper));
            }
        }
    }
    // The batch callback marks objects, which may look the map up: it runs outside the lock.
    // The wrappers stay alive meanwhile: their native objects hold pinned handles to them.
    ScriptWalkPtr handle = static_cast<ScriptWalkPtr>(walk);
    for (ScriptObjectPtr wrapper : wrappers)
        ScriptApi::WalkAddObject(wrapper, handle);
    // Run once, after all wrappers have been added. The handle stays open until LivenessWalkEnd.
    ScriptApi::RunWalk(handle);
}

void LivenessWalkEnd(void* walk)
{
    ScriptApi::EndWalk(static_cast<ScriptWalkPtr>(walk));
}

int32_t NativeIdOfScriptObject(void* scriptObject)
{
    return ScriptWrapper::InstanceId(static_cast<ScriptObjectPtr>(scriptObject));
}

const char* ClassNamespace(void* scriptClass)
{
    return ScriptClass::Namespace(static_cast<ScriptClassPtr>(scriptClass));
}

void* ScriptClassOfNativeClass(const TypeRecord* record)
{
    // Null is the answer both without a script core and without a record, so callers need a test
    // for it.
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr && record != nullptr ? core->ScriptClassOfNative(*record) : nullptr;
}

void* ClassOfWrapper(void* wrapper)
{
    return ScriptObject::Class(static_cast<ScriptObjectPtr>(wrapper));
}

bool IsSubclassOf(void* scriptClass, void* baseClass)
{
    return ScriptClass::IsSubclassOf(static_cast<ScriptClassPtr>(scriptClass), static_cast<ScriptClassPtr>(baseClass));
}

const char* ClassName(void* scriptClass)
{
    return ScriptClass::Name(static_cast<ScriptClassPtr>(scriptClass));
}

// ---- The class-query object ----

void InstallScriptClassQuerySlots()
{
    // The engine sequence creates and destroys the query object through these two slots. They are
    // set and cleared as a pair, so that whatever was created can also be destroyed.
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    sequence.CreateScriptClassQuery = &ScriptClassQuery::Create;
    sequence.DestroyScriptClassQuery = &ScriptClassQuery::Destroy;
}

void ClearScriptClassQuerySlots()
{
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    sequence.CreateScriptClassQuery = nullptr;
    sequence.DestroyScriptClassQuery = nullptr;
}

// ---- the second range of a behaviour's field tree ----

// The behaviour's managed instance is its wrapper; its size is what the runtime reports for
// the class (the instance size on Mono, header included).
bool BehaviourScriptInstanceRange(NativeObject& object, const void*& start, size_t& size)
{
    // The type is compared by exact persistent id. An object of another type, or a behaviour
    // without an instance, yields false, and start and size are then left unwritten.
    const TypeRecord* record = object.GetTypeRecord();
    if (record == nullptr || record->persistentId != ScriptBehaviourClassId)
        return false;
    ScriptObjectPtr instance = static_cast<ScriptObjectPtr>(object.GetScriptWrapper());
    if (instance == nullptr)
        return false;
    // The size is that of the instance's actual class, so fields added by a derived script class
    // are included.
    const int32_t bytes = ScriptClass::InstanceSize(ScriptObject::Class(instance));
    // Tested while still signed: a negative count cast to size_t would become an enormous range.
    if (bytes <= 0)
        return false;
    start = instance;
    // For a class of 48 bytes the range runs from instance up to, but not including, instance +
    // 48. The pointer is the wrapper's own memory, not a copy, so it is good only while the
    // wrapper lives.
    size = size_t(bytes);
    return true;
}

// ---- The load order table and the method cache ----

// The table lives from the core start-up to the engine shut-down, through the sequence's
// slots; the cache caches runtime methods, so it lives as long as the runtime.
void InstallLoadOrderSlots()
{
    // Fills slots in two records: the lookups that object code makes, and the creation and
    // destruction of the table, which the engine sequence carries out. The method cache is
    // different, as it is created here at once.
    ScriptBridgeObjectSlots& objects = GetScriptBridgeObjectSlots();
    objects.BucketOverride = &LoadOrderTable::BucketOverride;
    objects.ExecutionOrderOf = &LoadOrderTable::OrderKey;
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    sequence.CreateLoadOrderTable = &LoadOrderTable::Create;
    sequence.DestroyLoadOrderTable = &LoadOrderTable::Destroy;
    ScriptMethodCache::Create();
}

void ClearLoadOrderSlots()
{
    // The counterpart of the Create in InstallLoadOrderSlots: installing and clearing have to stay
    // paired for the cache to be created and destroyed in turn.
    ScriptMethodCache::Destroy();
    ScriptBridgeObjectSlots& objects = GetScriptBridgeObjectSlots();
    objects.BucketOverride = nullptr;
    objects.ExecutionOrderOf = nullptr;
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    sequence.CreateLoadOrderTable = nullptr;
    sequence.DestroyLoadOrderTable = nullptr;
}

// ---- The records the bridge owns ----

void FindEmptyScriptBridgeSlots(EmptySlotList& list)
{
    // Passes each slot of the record to the list with its name. A slot added to the record needs a
    // line here as well as in install and uninstall, or the check will not cover it.
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    list.Expect(bridge.NewPinnedHandle, "NewPinnedHandle");
    list.Expect(bridge.FreeHandle, "FreeHandle");
    list.Expect(bridge.HandleTarget, "HandleTarget");
    list.Expect(bridge.InvokeTextIntTextDelegate, "InvokeTextIntTextDelegate");
    list.Expect(bridge.LogException, "LogException");
    list.Expect(bridge.NewString, "NewString");
    list.Expect(bridge.StringChars, "StringChars");
}

void FindEmptyScriptBridgeObjectSlots(EmptySlotList& list)
{
    const ScriptBridgeObjectSlots& objects = GetScriptBridgeObjectSlots();
    list.Expect(objects.DetachWrapper, "DetachWrapper");
    list.Expect(objects.ThrowArgumentNull, "ThrowArgumentNull");
    list.Expect(objects.ThrowViaCore, "ThrowViaCore");
    // This slot and the next are filled by InstallLoadOrderSlots and the two thread slots at the
    // very end of the install, so the record is complete only once InstallScriptBridgeSlots has
    // returned.
    list.Expect(objects.BucketOverride, "BucketOverride");
    list.Expect(objects.ExecutionOrderOf, "ExecutionOrderOf");
    list.Expect(objects.GetScriptThreadSlot, "GetScriptThreadSlot");
    list.Expect(objects.SetScriptThreadSlot, "SetScriptThreadSlot");
    list.Expect(objects.ClassNamespace, "ClassNamespace");
    list.Expect(objects.ScriptClassOfNativeClass, "ScriptClassOfNativeClass");
    list.Expect(objects.LivenessWalkBegin, "LivenessWalkBegin");
    list.Expect(objects.LivenessWalkFromRoots, "LivenessWalkFromRoots");
    list.Expect(objects.LivenessWalkEnd, "LivenessWalkEnd");
    list.Expect(objects.NativeIdOfScriptObject, "NativeIdOfScriptObject");
}

void FindEmptyScriptClassSlots(EmptySlotList& list)
{
    // These three are set together with the other records but have an entry of their own in
    // bridgeOwners, so an empty one is reported under the right record.
    const ScriptClassSlots& classes = GetScriptClassSlots();
    list.Expect(classes.ClassOfWrapper, "ClassOfWrapper");
    list.Expect(classes.IsSubclassOf, "IsSubclassOf");
    list.Expect(classes.ClassName, "ClassName");
}

void FindEmptyAnchoredTransformScriptSlots(EmptySlotList& list)
{
    list.Expect(GetAnchoredTransformScriptSlots().InvokeNotify, "InvokeNotify");
}

void FindEmptyCameraScriptSlots(EmptySlotList& list)
{
    list.Expect(GetCameraScriptSlots().Invoke, "Invoke");
}

// Installed together by InstallScriptBridgeSlots, in this order; each one's Uninstall empties
// all of them.
const SlotRecordOwner bridgeOwners[] = {
    {"ScriptBridgeSlots", "scripting", &UninstallScriptBridgeSlots, &FindEmptyScriptBridgeSlots},
    {"ScriptBridgeObjectSlots", "scripting", &UninstallScriptBridgeSlots, &FindEmptyScriptBridgeObjectSlots},
    {"ScriptClassSlots", "scripting", &UninstallScriptBridgeSlots, &FindEmptyScriptClassSlots},
    {"AnchoredTransformScriptSlots", "scripting", &UninstallScriptBridgeSlots, &FindEmptyAnchoredTransformScriptSlots},
    {"CameraScriptSlots", "scripting", &UninstallScriptBridgeSlots, &FindEmptyCameraScriptSlots},
};

}  // namespace

void InstallScriptBridgeSlots()
{
    // Every owner is recorded before a single slot is written, so a refused install leaves the
    // slots as they were.
    bool recorded = true;
    // RecordSlotInstall stands to the left of && so that it runs for each owner even after a
    // refusal. With the answers true, false, true, true, true all five calls are made and recorded
    // ends false; the other way round, the last three would be skipped.
    for (const SlotRecordOwner& owner : bridgeOwners)
        recorded = RecordSlotInstall(owner) && recorded;
    if (!recorded)
        return;
    // These two helpers also write to the engine sequence's slots, and the second creates the
    // method cache. They come after the early return, so a refused install creates no cache.
    InstallScriptClassQuerySlots();
    InstallLoadOrderSlots();
    ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    bridge.NewPinnedHandle = &NewPinnedHandle;
    bridge.FreeHandle = &FreeHandle;
    bridge.HandleTarget = &HandleTarget;
    bridge.InvokeTextIntTextDelegate = &InvokeTextIntTextDelegate;
    bridge.LogException = &LogException;
    bridge.NewString = &NewString;
    bridge.StringChars = &StringChars;

    // BucketOverride and ExecutionOrderOf belong to this record too, but InstallLoadOrderSlots has
    // already set them.
    ScriptBridgeObjectSlots& objects = GetScriptBridgeObjectSlots();
    objects.DetachWrapper = &DetachWrapper;
    objects.ThrowArgumentNull = &ThrowArgumentNull;
    objects.ThrowViaCore = &ThrowViaCore;
    objects.ClassNamespace = &ClassNamespace;
    objects.ScriptClassOfNativeClass = &ScriptClassOfNativeClass;
    objects.LivenessWalkBegin = &LivenessWalkBegin;
    objects.LivenessWalkFromRoots = &LivenessWalkFromRoots;
    objects.LivenessWalkEnd = &LivenessWalkEnd;
    objects.NativeIdOfScriptObject = &NativeIdOfScriptObject;

    ScriptClassSlots& classes = GetScriptClassSlots();
    classes.ClassOfWrapper = &ClassOfWrapper;
    classes.IsSubclassOf = &IsSubclassOf;
    classes.ClassName = &ClassName;

    GetAnchoredTransformScriptSlots().InvokeNotify = &InvokeAnchoredTransformNotify;
    GetCameraScriptSlots().Invoke = &InvokeCameraScriptCallback;

    // Gives the field tree builder a behaviour's script instance as a second memory range beside
    // the native object.
    GetFieldTreeScriptSlots().ScriptInstanceRange = &BehaviourScriptInstanceRange;

    // The script behaviours' services.
    InstallBehaviourObjectSlots();

    // The load queue's save, clear and restore of the thread slot.
    objects.GetScriptThreadSlot = &ScriptThreadSlot::Get;
    // Get and Set serve the load queue as a pair: it saves the value, clears it and later restores
    // it, so neither is of use without the other.
    objects.SetScriptThreadSlot = &ScriptThreadSlot::Set;
}

// Empties everything the install filled, whichever owner it was called for, since all entries of
// bridgeOwners point here. A slot added to the install has to be cleared here too, or it would
// keep pointing into the bridge after the uninstall.
void UninstallScriptBridgeSlots()
{
    ClearScriptClassQuerySlots();
    // Destroys the method cache and clears BucketOverride and ExecutionOrderOf, which is why those
    // two are absent from the list below.
    ClearLoadOrderSlots();
    ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    bridge.NewPinnedHandle = nullptr;
    bridge.FreeHandle = nullptr;
    bridge.HandleTarget = nullptr;
    bridge.InvokeTextIntTextDelegate = nullptr;
    bridge.LogException = nullptr;
    bridge.NewString = nullptr;
    bridge.StringChars = nullptr;

    ScriptBridgeObjectSlots& objects = GetScriptBridgeObjectSlots();
    objects.DetachWrapper = nullptr;
    objects.ThrowArgumentNull = nullptr;
    objects.ThrowViaCore = nullptr;
    objects.ClassNamespace = nullptr;
    objects.ScriptClassOfNativeClass = nullptr;
    objects.LivenessWalkBegin = nullptr;
    objects.LivenessWalkFromRoots = nullptr;
    objects.LivenessWalkEnd = nullptr;
    objects.NativeIdOfScriptObject = nullptr;

    ScriptClassSlots& classes = GetScriptClassSlots();
    classes.ClassOfWrapper = nullptr;
    classes.IsSubclassOf = nullptr;
    classes.ClassName = nullptr;

    GetAnchoredTransformScriptSlots().InvokeNotify = nullptr;
    GetCameraScriptSlots().Invoke = nullptr;

    GetFieldTreeScriptSlots().ScriptInstanceRange = nullptr;

    // The script behaviours' services.
    UninstallBehaviourObjectSlots();

    // The reference taken above is still good: the record itself stays in place and only its
    // pointers are cleared.
    objects.GetScriptThreadSlot = nullptr;
    objects.SetScriptThreadSlot = nullptr;
    // The owners are signed off last, when their slots are already empty, and all of them
    // together, to match the loop at the start of the install.
    for (const SlotRecordOwner& owner : bridgeOwners)
        RecordSlotUninstall(owner);
}
