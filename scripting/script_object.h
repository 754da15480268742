#pragma once
// The native side of the script operations that find, create, destroy and unload engine
// objects. The core binding functions convert their managed arguments and call these.
//
// Behaviours that scripts create are run-time objects (label 50) bound to their script class
// at once; with the awake step they get their set-up and load completion as objects made by
// code do. Every refusal reports with mode 1 (the constructed-instance warning with 0x200)
// and answers null or does nothing.
//
// Threads: main thread only (they create, destroy and look objects up through the instance-id
// map); wrapper creation itself may run on any attached thread (scripting/script_wrapper.h).

#include <cstdint>

#include "objects/object_ref.h"
#include "platform/script_runtime/script_runtime_api.h"

class NativeObject;

namespace ScriptObject {
// The modes of FindObjectsOfType.
enum class FindMode : int32_t {
    Visible = 0,        // objects with the query-hidden flag are left out
    ActiveOnly = 1,     // also only objects active for queries
    IncludeHidden = 2,  // every live object
};

// The largest number of wrappers FindObjectsOfType gathers on the stack (1996 bytes of
// 32-bit pointers, kept as a count of 64-bit ones); more take a block with label 1.
constexpr uint32_t FindStackCapacity = 249;

// Not loaded from a file; for an entity, whether it is active; for a behaviour of the second
// script kind, true; for another component, whether its entity exists and is active; true for
// every other object.
bool IsActiveForQueries(NativeObject* object);

// A new managed array of the type's class holding the wrappers of the live objects of its
// native class and subclasses whose wrappers derive from the class, in the map's order.
// Null, reported, for a type object without class or a class without native class.
ScriptArrayPtr FindObjectsOfType(ScriptObjectPtr typeObject, FindMode mode);

// A new behaviour bound to the type's class; with activate, its awake step. Its wrapper; null
// for a type object without class.
ScriptObjectPtr CreateInstance(ScriptObjectPtr typeObject, bool activate);
// A new behaviour of the class of the script asset found by class name, awake. Null,
// reported, for an unknown name, a class that cannot be found, or one not of the second kind.
ScriptObjectPtr CreateInstanceByName(const char* className);
// Binds a managed object that script code constructed directly to a new awake behaviour,
// warning that such objects are to be made with CreateInstance; nothing when it is bound.
void BindConstructedInstance(ScriptObjectPtr object);

// Refused (reported) while the engine's global flag is false. A delay of 0 or less disables
// a behaviour (or the enable-able components of an entity and of its direct children's
// entities) before the destruction is scheduled.
void Destroy(ObjectRef object, float delaySeconds);
// The checked, immediate destruction: a component that another of its entity requires is
// refused and reported.
void DestroyChecked(NativeObject* object);
// An asset loaded from a file is destroyed at once; entities, components and the managers
// are refused, as are run-time objects, each with its report naming the object.
void UnloadAsset(NativeObject* object);
// Whether UnloadAsset may destroy an object loaded from a file.
bool MayBeUnloaded(NativeObject* object);
}  // namespace ScriptObject

namespace ScriptClass {
// The name of the engine's script behaviour base class, in the engine's core image.
constexpr const char* NamedClassName = "ScriptBehaviour";
// The class is that class of the core image (the image of the engine object base).
bool IsNamed(ScriptClassPtr klass);
}  // namespace ScriptClass
