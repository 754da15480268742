// Engine.Core.ScriptBehaviour: delayed calls and coroutines of a script behaviour.
#include "core/containers/core_string.h"
#include "scripting/behaviour.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_delayed_call.h"

namespace {

// Delayed calls are handed to ScriptDelayedInvoke with the behaviour and the method's name;
// coroutine calls go to the behaviour or to ScriptCoroutine. The receiver is resolved in one of
// two ways: Self raises the shared glue's exceptions, while CoroutineOwner, used for starting and
// for stopping by object, raises with a text about coroutines. No state is kept here: queued calls
// and running coroutines belong to the classes called.
Behaviour& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<Behaviour>(self); }

// ===== Delayed calls =====

void Invoke(ScriptObjectPtr self, ScriptStringArg name, float delay)
{
    // A repeat rate of 0 makes this the same request as InvokeRepeating with rate 0.
    ScriptDelayedInvoke::Schedule(&Self(self), name.string, delay, 0.0f);
}

// A repeat rate that is neither 0 nor above the minimum raises before anything is queued.
void InvokeRepeating(ScriptObjectPtr self, ScriptStringArg name, float delay, float repeatRate)
{
    ScriptDelayedInvoke::Schedule(&Self(self), name.string, delay, repeatRate);
}

void CancelInvoke(ScriptObjectPtr self, ScriptStringArg name) { ScriptDelayedInvoke::Cancel(&Self(self), name.string); }

void CancelAllInvokes(ScriptObjectPtr self) { ScriptDelayedInvoke::CancelAll(&Self(self)); }

int32_t IsInvoking(ScriptObjectPtr self, ScriptStringArg name)
{
    return ScriptDelayedInvoke::IsPending(&Self(self), name.string);
}

int32_t IsInvokingAny(ScriptObjectPtr self) { return ScriptDelayedInvoke::IsAnyPending(&Self(self)); }

// ===== Coroutines =====

constexpr const char* StartRefusal = "Coroutines can only be started on a script behaviour";
// Passed to CoroutineOwner as the text of its exception, so that the script reads which action was
// refused.
constexpr const char* StopRefusal = "Coroutines can only be stopped on a script behaviour";

// After the argument test: the receiver must be a live script behaviour (a registered instance
// of the behaviour class or a class derived from it).
Behaviour& CoroutineOwner(ScriptObjectPtr self, const char* refusal)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(self);
    // A wrapper with no native object raises a null reference, a different error from the wrong
    // kind of object below. The test must come first, as the next one reads through the pointer.
    if (native == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    if (native->GetInstanceId() == 0 || !native->IsDerivedFrom(Behaviour::typeRecord))
        ScriptException::ThrowC("%s", refusal);
    // The cast holds only because the type test above has passed.
    return *static_cast<Behaviour*>(native);
}

// Null, with one error naming the behaviour, when its entity is inactive.
ScriptObjectPtr StartCoroutine(ScriptObjectPtr self, ScriptObjectPtr enumerator)
{
    // The argument is tested before the receiver: a null enumerator on a dead behaviour raises the
    // argument exception.
    ScriptException::ThrowIfNullArgument(enumerator);
    Behaviour& behaviour = CoroutineOwner(self, StartRefusal);
    // The owner record pairs the behaviour with its own coroutine list.
    return ScriptCoroutine::StartFromEnumerator(ScriptCoroutineOwner{&behaviour, behaviour.CoroutineList()},
                                                enumerator);
}

ScriptObjectPtr StartCoroutineByName(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr argument)
{
    // Only the name is tested; the argument goes on as given, null included.
    ScriptException::ThrowIfNullArgument(name.string);
    Behaviour& behaviour = CoroutineOwner(self, StartRefusal);
    // The local keeps the characters alive for the call that reads them through c_str().
    const CoreString text(name.ToStdString().c_str());
    return behaviour.StartCoroutineObjectByName(text.c_str(), argument);
}

void StopCoroutineByName(ScriptObjectPtr self, ScriptStringArg name)
{
    // This call resolves its receiver through Self, so a bad one does not raise the StopRefusal
    // text.
    Behaviour& behaviour = Self(self);
    const CoreString text(name.ToStdString().c_str());
    behaviour.StopCoroutineByName(text.c_str());
}

void StopCoroutineByEnumerator(ScriptObjectPtr self, ScriptObjectPtr enumerator)
{
    ScriptException::ThrowIfNullArgument(enumerator);
    CoroutineOwner(self, StopRefusal).StopCoroutineByEnumerator(enumerator);
}

void StopCoroutine(ScriptObjectPtr self, ScriptObjectPtr coroutine)
{
    ScriptException::ThrowIfNullArgument(coroutine);
    // There are two ways to fail: a null object is caught above, and an object with no coroutine
    // record by the next test. Both raise the argument exception before the receiver is looked at.
    ScriptCoroutine* record = ScriptCoroutine::RecordOfObject(coroutine);
    ScriptException::ThrowIfNullArgument(record);
    CoroutineOwner(self, StopRefusal).StopCoroutine(record);
}

void StopAllCoroutines(ScriptObjectPtr self) { Self(self).StopAllCoroutines(); }

// ===== The behaviour's GUI flag =====

int32_t GetGuiFlag(ScriptObjectPtr self) { return Self(self).GuiFlag(); }

void SetGuiFlag(ScriptObjectPtr self, int32_t value) { Self(self).SetGuiFlag(Binding::ToBool(value)); }

#define BEHAVIOUR_CALL(function) BindNativeCall<&function>("Engine.Core.ScriptBehaviour::" #function)

// Each entry takes its script name from the function name, so a rename here must be matched on the
// script side.
const NativeCallBinding Calls[] = {
    BEHAVIOUR_CALL(Invoke),
    BEHAVIOUR_CALL(InvokeRepeating),
    BEHAVIOUR_CALL(CancelInvoke),
    BEHAVIOUR_CALL(CancelAllInvokes),
    BEHAVIOUR_CALL(IsInvoking),
    BEHAVIOUR_CALL(IsInvokingAny),
    BEHAVIOUR_CALL(StartCoroutine),
    BEHAVIOUR_CALL(StartCoroutineByName),
    BEHAVIOUR_CALL(StopCoroutineByName),
    BEHAVIOUR_CALL(StopCoroutineByEnumerator),
    BEHAVIOUR_CALL(StopCoroutine),
    BEHAVIOUR_CALL(StopAllCoroutines),
    BEHAVIOUR_CALL(GetGuiFlag),
    BEHAVIOUR_CALL(SetGuiFlag),
    NativeCallBinding::EndMark(),
};

#undef BEHAVIOUR_CALL

}  // namespace

void ScriptBehaviourBindings::Register() { RegisterNativeCallTable(Calls); }
