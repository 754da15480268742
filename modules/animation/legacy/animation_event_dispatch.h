#pragma once
// Animation event dispatch: when an event fires (from a legacy state, or from a clip the
// animation controller plays), the named method is called on every script behaviour of the
// receiving entity that defines it, with at most one argument chosen by the method's parameter
// type: a float gets floatParameter, an integer intParameter, a string stringParameter, the
// script event value the whole event (ScriptAnimationEvent), an object type the wrapper of
// objectReferenceParameter when the object is of that type (null for an empty reference),
// an enum intParameter. Any other parameter, or more than one, is refused with an error
// naming the method and the script.
//
// The name comes from stored data, so it picks only instance methods of the behaviour's class
// (or its bases) with at most one parameter: never static methods, and never the constructors,
// property and event accessors and operators that the runtime marks as special names (the
// runtime table gives no method flags, so they are known by the names the compiler gives them:
// ".ctor", "get_", "set_", "add_", "remove_", "op_"). A refused name is reported once per name
// and class.
//
// ScriptAnimationEvent is a class of the engine's scripts (a method gets a new object per
// firing, so what it keeps of one event stays its own); its fields are found by name in the
// runtime (offsets from the runtime, references stored through its write barrier):
// time, functionName, stringParameter, objectReferenceParameter, floatParameter,
// intParameter, messageOptions, source (1 from a legacy state, else 2 with a clip information
// record, else 0), state, stateInformation (36 bytes) and clipInformation (8 bytes).
//
// A script exception is logged with the behaviour as context and never reaches the caller.
// Main thread only.

#include <cstdint>

#include "modules/animation/clips/animation_event.h"
#include "platform/script_runtime/script_runtime_api.h"

class Behaviour;
class Component;
class NativeObject;
class ScriptInvocation;

namespace ScriptAnimationEventField {
inline constexpr const char* Source = "source";
inline constexpr const char* State = "state";
inline constexpr const char* StateInformation = "stateInformation";
inline constexpr const char* ClipInformation = "clipInformation";
inline constexpr uint32_t StateInformationSize = 36;
inline constexpr uint32_t ClipInformationSize = 8;
}  // namespace ScriptAnimationEventField

// False when the receiver's entity is inactive (or there is none); true otherwise.
bool FireAnimationEventOnEntity(AnimationEvent& event, Component* receiver, AnimationState* state, const void* info,
                                const void* info2);
// False without a managed instance or a method; true otherwise (also when the argument was
// refused, which is reported).
bool InvokeAnimationEvent(AnimationEvent& event, AnimationState* state, Behaviour& behaviour, const void* info,
                          const void* info2, ScriptMethodHandle method);
bool PushAnimationEventArgument(ScriptInvocation& invocation, ScriptMethodPtr method, const AnimationEvent& event);

// The object behind the reference when its class is one scripts can derive from (a script
// behaviour), else null.
NativeObject* ResolveScriptObjectRef(ObjectRef reference);

namespace ScriptAnimationEvent {
// A new script event object of the event; null without the event class.
ScriptObjectPtr Box(const AnimationEvent& event);
// The event's fields from a script event object; the firing words stay.
void FromScriptValue(ScriptObjectPtr boxed, AnimationEvent& event);
}  // namespace ScriptAnimationEvent
