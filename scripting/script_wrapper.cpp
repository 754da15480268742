/*
 * Pairs managed objects with native addresses in two ways. For a native object, GetOrCreateWrapper
 * looks without a lock, then finds a class and goes through NewBound, while
 * GetOrCreateWrapperLocked checks and binds under the object lock. ForRecord instead keeps the
 * pairing in a handle slot that the caller supplies. WrapperOfInstanceId and Refresh get their
 * wrappers through GetOrCreateWrapper.
 */
#include "scripting/script_wrapper.h"

#include <cstring>

#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/script_class_slots.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

ScriptObjectPtr ScriptObject::GetOrCreateWrapperLocked(ScriptObjectPtr newObject, NativeObject* native)
{
    if (newObject == nullptr || native == nullptr)
        return nullptr;
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ObjectLockScope lock;
    // Looked up again under the lock, since another thread may have bound a wrapper after the
    // caller's unlocked look.
    if (void* existing = native->GetScriptWrapper())
        return static_cast<ScriptObjectPtr>(existing);
    // Set before SetScriptWrapper publishes the object, so that a thread finding it without the
    // lock does not meet an unset native pointer.
    ScriptLayoutSetWrapperNativePointer(layout, newObject, native);
    native->SetScriptWrapper(newObject);
    // The stored wrapper is read back because a refusal shows only there.
    if (native->GetScriptWrapper() != newObject) {
        // A wrapper the native object does not know would outlive it holding its pointer.
        ScriptLayoutSetWrapperNativePointer(layout, newObject, nullptr);
        return nullptr;
    }
    return newObject;
}

ScriptObjectPtr ScriptObject::GetOrCreateWrapper(NativeObject* native)
{
    if (native == nullptr)
        return nullptr;
    // A present wrapper is published with a release store: the look needs no lock. Two
    // threads missing it together both reach GetOrCreateWrapperLocked, which keeps the first.
    if (void* cached = native->GetScriptWrapper())
        return static_cast<ScriptObjectPtr>(cached);
    const TypeRecord* type = native->GetTypeRecord();
    // Only the exact class: classes derived from it are native classes with wrapper classes
    // of their own.
    if (type == nullptr || type->persistentId == ScriptBehaviourClassId)
        return nullptr;
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr)
        return nullptr;
    ScriptClassPtr klass = core->ScriptClassOfNativeOrBase(*type);
    if (klass == nullptr)
        return nullptr;
    return ScriptObject::NewBound(klass, native);
}

ScriptObjectPtr ScriptObject::WrapperOfInstanceId(int32_t instanceId)
{
    return GetOrCreateWrapper(ObjectRef::Dereference(instanceId));
}

int32_t ScriptWrapper::InstanceId(ScriptObjectPtr wrapper)
{
    return NativeObject::InstanceIdOrZero(NativeObjectOf(wrapper));
}

ScriptObjectPtr ScriptWrapper::ForRecord(void* record, ScriptGCHandle* slot, ScriptClassPtr klass)
{
    if (slot == nullptr)
        return nullptr;
    if (*slot != InvalidScriptGCHandle) {
        if (ScriptObjectPtr alive = ScriptGCHandles::Target(*slot))
            return alive;
        ScriptGCHandles::Free(*slot);
        *slot = InvalidScriptGCHandle;
    }
    // Tested only after the slot, so a null class still gets back a live object, and a dead handle
    // is freed either way.
    if (klass == nullptr)
        return nullptr;
    ScriptObjectPtr object = ScriptObject::New(klass);
    if (object == nullptr)
        return nullptr;
    *slot = ScriptGCHandles::NewPinned(object);
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), object, record);
    return object;
}

void ScriptWrapper::Refresh(const RayHitRecord2D& native, RayHitRecord2D& managed, ScriptArrayPtr array)
{
    // Copies the 32 bytes of floats only; the object word of the managed record keeps its old
    // reference until the wrapper exists.
    std::memcpy(managed.values, native.values, sizeof(native.values));
    const ScriptObjectPtr wrapper =
        ScriptObject::GetOrCreateWrapper(static_cast<NativeObject*>(native.object));
    if (array != nullptr)
        GetScriptRuntimeApi().SetArrayRef(array, &managed.object, wrapper);
    else
        std::memcpy(&managed.object, &wrapper, sizeof(wrapper));
}
