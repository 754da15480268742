// The behaviour's coroutine operations: starting script methods as coroutines and stopping
// them, over the behaviour's coroutine list.
#include <string>

#include "core/log/report.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"

// Both checks come first because the parameter count can only be read from a real method, and the
// call needs an instance to run on.
ScriptCoroutine* Behaviour::CallAndStartCoroutineRecord(ScriptMethodHandle method, ScriptObjectPtr argument)
{
    if (method.IsEmpty() || Instance() == nullptr)
        return nullptr;
    return CallAndStartCoroutineRecord(method, ScriptMethod::ParameterCount(method.method), argument);
}

ScriptCoroutine* Behaviour::CallAndStartCoroutineRecord(ScriptMethodHandle method, uint32_t parameterCount,
                                                        ScriptObjectPtr argument)
{
    // Both are taken before the call, since the script method may destroy this behaviour: the id
    // still labels the log record afterwards, and the instance is what the test below looks up.
    const ScriptObjectPtr instance = Instance();
    const int32_t instanceId = GetInstanceId();
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr result = CallWithArgument(method, parameterCount, argument, &exception);
    // An exception ends the start here: it is logged against the behaviour's id and the caller
    // just gets null.
    if (exception != nullptr) {
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), instanceId, nullptr);
        return nullptr;
    }
    // The method may have destroyed its behaviour: the wrapper then no longer names it, and
    // nothing of the behaviour may be touched.
    if (result == nullptr || instance == nullptr || ScriptWrapper::NativeObjectOf(instance) != this)
        return nullptr;
    // Reached only with a result and with this behaviour still the native object of its instance,
    // so the address of its coroutine list is valid to hand over.
    return ScriptCoroutine::StartIfCoroutineMethod(ScriptCoroutineOwner{this, &coroutines}, method, result);
}

ScriptCoroutine* Behaviour::StartCoroutineByName(const char* name, ScriptObjectPtr argument)
{
    // A std::string must not be built from a null pointer, so both messages below use this text
    // instead of the name.
    const char* shown = name != nullptr ? name : "(null)";
    if (!EntityIsActive()) {
        const std::string message = "The coroutine " + std::string(shown) + " cannot start: " +
                                    std::string(GetName()) + " is not on an active entity";
        ReportAt(message.c_str(), ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    // The leading :: is needed because ScriptClass inside the behaviour names its member function.
    // A null name yields an empty handle and so ends in the same error as an unknown method.
    const ScriptMethodHandle method =
        name != nullptr ? ::ScriptClass::FindMethodInHierarchy(ScriptClass(), name, ScriptMethodFilter::InstanceOnly)
                        : ScriptMethodHandle{};
    if (method.IsEmpty()) {
        const std::string message = "The coroutine " + std::string(shown) + " cannot start: " +
                                    std::string(ScriptClassName().c_str()) + " has no instance method of that name";
        ReportAt(message.c_str(), ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    // A behaviour without a script instance gives null from this overload, with no report of its
    // own.
    return CallAndStartCoroutineRecord(method, argument);
}

ScriptObjectPtr Behaviour::StartCoroutineObjectByName(const char* name, ScriptObjectPtr argument)
{
    // A failed start is not filtered out here: its null record goes on to NewObject.
    return ScriptCoroutine::NewObject(StartCoroutineByName(name, argument));
}

void Behaviour::StopCoroutineByName(const char* name)
{
    // The owner is a temporary pairing this behaviour with the same list that the start path hands
    // over.
    ScriptCoroutine::StopByName(ScriptCoroutineOwner{this, &coroutines}, name);
}

void Behaviour::StopCoroutineByEnumerator(ScriptObjectPtr enumerator)
{
    ScriptCoroutine::StopByEnumerator(ScriptCoroutineOwner{this, &coroutines}, enumerator);
}

void Behaviour::StopCoroutine(ScriptCoroutine* record)
{
    ScriptCoroutine::StopRecord(ScriptCoroutineOwner{this, &coroutines}, record);
}

void Behaviour::StopAllCoroutines()
{
    ScriptCoroutine::StopAll(ScriptCoroutineOwner{this, &coroutines});
}
