#pragma once
// Binding script wrappers to native objects. A wrapper is a managed object of a class derived
// from the core assembly's object base; its native pointer lies at the layout record's wrapper
// offset. A native object gets at most one wrapper: the check of its cached wrapper and the
// binding run together under the global object lock (ObjectLock), so two threads that race
// for one object end up with the same wrapper and the loser's new object is dropped.
//
// Threads: any thread attached to the runtime. Lock order: the global object lock is taken
// here alone; the runtime entries called under it (the pinned handle) take no engine lock.

#include <cstdint>

#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "platform/script_runtime/script_runtime_handles.h"

class NativeObject;

namespace ScriptObject {
// The wrapper the native object already has (the new object is left unbound), else the new
// object, bound: its native pointer set and the native object's wrapper stored. Null when the
// native object refuses the wrapper (no handle slot in the bridge).
ScriptObjectPtr GetOrCreateWrapperLocked(ScriptObjectPtr newObject, NativeObject* native);
// The native object's wrapper, made on first request as a new object of the script class of its
// native class or nearest base (ScriptCore::ScriptClassOfNativeOrBase). Null for null, for an
// object whose class is exactly the script behaviour class and has no wrapper yet (behaviours
// get theirs from their script), and for a class without a wrapper class.
ScriptObjectPtr GetOrCreateWrapper(NativeObject* native);
// The wrapper of the object of the id (loaded when needed, ObjectRef::Dereference), as
// GetOrCreateWrapper; null for 0 and for an id that names no object.
ScriptObjectPtr WrapperOfInstanceId(int32_t instanceId);
}  // namespace ScriptObject

namespace ScriptWrapper {
// The native object the wrapper is bound to; null for a null or unbound wrapper. Read in place:
// every binding unwraps its receiver at least once, some twice.
inline NativeObject* NativeObjectOf(ScriptObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return static_cast<NativeObject*>(ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper));
}
// Its instance id; 0 when the wrapper or its native pointer is null.
int32_t InstanceId(ScriptObjectPtr wrapper);
}  // namespace ScriptWrapper

// A 2D hit record as scripts hold it: eight floats (centroid, point, normal, distance,
// fraction), then the reference of the hit object. The native queries write the same layout
// with the native object's address in the reference word.
struct RayHitRecord2D {
    float values[8];
    void* object;
};
static_assert(sizeof(RayHitRecord2D) == 32 + sizeof(void*), "the hit record ends with its object reference");

namespace ScriptWrapper {
// Copies a native hit into a script's record: the values as they are, the native object as its
// wrapper (made on demand; null stays null). The reference goes through the array's write
// barrier when the record is an element of array, else it is stored plainly (a record on the
// calling script's stack). Managed memory thus never holds a native address, which a
// collection that the wrapper's creation may start would take for a reference.
void Refresh(const RayHitRecord2D& native, RayHitRecord2D& managed, ScriptArrayPtr array);
}  // namespace ScriptWrapper

namespace ScriptWrapper {
// The script object of a native record that is no registered native object, kept through a
// pinned handle in the record's handle slot: the live object of the slot's handle; otherwise
// (a dead handle is freed and the slot cleared) a new object of the class, pinned in the
// slot, whose native pointer is the record. The record's owner frees the handle and clears
// the object's native pointer when the record goes, so that the object then reads as gone.
// Null for a null slot or class, or when the runtime makes no object.
ScriptObjectPtr ForRecord(void* record, ScriptGCHandle* slot, ScriptClassPtr klass);
}  // namespace ScriptWrapper
