/*
 * Collects the arguments of one script method call and makes the call through the runtime
 * interface. An Init function comes first, then the pushes in parameter order, then one of the
 * invoke functions. Small values are copied into slots inside the invocation, while references are
 * passed as the pointers themselves. One push too many marks the whole invocation bad, and it is
 * then reported and not made. The lookups at the end find the method handles that the calls need.
 */
#include "scripting/script_invocation.h"

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

// Tells arguments whose bytes live in a slot from those passed as a bare pointer; CopyFrom depends
// on the difference. A kind not listed here counts as a slot value.
bool IsValueSlotKind(int32_t kind)
{
    switch (static_cast<ScriptArgumentKind>(kind)) {
    case ScriptArgumentKind::String:
    case ScriptArgumentKind::CheckedObject:
    case ScriptArgumentKind::RawPointer:
    case ScriptArgumentKind::Object:
    case ScriptArgumentKind::Out:
        return false;
    default:
        return true;
    }
}

const char* MethodNameOrNone(ScriptMethodPtr method)
{
    return method != nullptr ? ScriptMethod::Name(method) : "(none)";
}

// The argument list an empty invocation hands over: every slot null. Runtimes read the list
// and never write it, so one read-only list serves every call.
void* const* NoArguments()
{
    static void* const noArguments[ScriptInvocation::MaxArguments] = {};
    return noArguments;
}

}  // namespace

// ---- initialisation ----

void ScriptInvocation::Init(ScriptMethodHandle handle)
{
    // Slots, pointers and kinds keep their old contents; with the count at 0, new pushes overwrite
    // them from the front.
    method = handle;
    target = nullptr;
    secondTarget = nullptr;
    context = 0;
    logExceptions = true;
    count = 0;
    bad = false;
}

void ScriptInvocation::InitWithTarget(ScriptObjectPtr object, ScriptMethodHandle handle)
{
    // Init clears the target, so the target has to be set after it.
    Init(handle);
    target = object;
}

// The method is looked up on the object's own class. A null object leaves the handle empty, which
// Check reports.
void ScriptInvocation::InitForObject(ScriptObjectPtr object, const char* methodName)
{
    InitWithTarget(object, object != nullptr ? ScriptClass::FindMethodAny(ScriptObject::Class(object), methodName)
                                             : ScriptMethodHandle{});
}

void ScriptInvocation::InitStatic(const char* assemblyName, const char* nameSpace, const char* className,
                                  const char* methodName)
{
    Init(ScriptClass::FindStaticMethod(assemblyName, nameSpace, className, methodName));
}

// ---- pushes ----

bool ScriptInvocation::RefuseWhenFull()
{
    if (count < MaxArguments)
        return false;
    // The slot arrays end here: the call is refused as a whole, when it is invoked.
    bad = true;
    return true;
}

// Stores a copy, so the caller's variable may go away before the call. The size must not exceed
// one slot. The pointer entry addresses this object's own slot, so a plain member-by-member copy
// of an invocation would still point into the source.
int32_t ScriptInvocation::PushSlot(ScriptArgumentKind kind, const void* bytes, uint32_t size)
{
    if (RefuseWhenFull())
        return -1;
    const int32_t position = count;
    // Clears the bytes a short value leaves unused: after a one-byte bool the rest of the slot is
    // zero, which lets CopyFrom copy whole slots.
    std::memset(slots[position], 0, sizeof(slots[position]));
    std::memcpy(slots[position], bytes, size);
    pointers[position] = slots[position];
    kinds[position] = static_cast<int32_t>(kind);
    ++count;
    return position;
}

// Nothing is copied: what the pointer addresses has to stay valid until the call is over.
int32_t ScriptInvocation::PushReference(ScriptArgumentKind kind, void* value)
{
    if (RefuseWhenFull())
        return -1;
    const int32_t position = count;
    pointers[position] = value;
    kinds[position] = static_cast<int32_t>(kind);
    ++count;
    return position;
}

int32_t ScriptInvocation::PushBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return PushSlot(ScriptArgumentKind::Bool, &byte, sizeof(byte));
}

int32_t ScriptInvocation::PushInt(int32_t value)
{
    return PushSlot(ScriptArgumentKind::Int, &value, sizeof(value));
}

int32_t ScriptInvocation::PushFloat(float value)
{
    return PushSlot(ScriptArgumentKind::Float, &value, sizeof(value));
}

int32_t ScriptInvocation::PushInt8(int8_t value)
{
    // Sign-extended to the 32 bits the kind keeps, so a reader of one byte or of four sees it.
    const int32_t widened = value;
    return PushSlot(ScriptArgumentKind::Int8, &widened, sizeof(widened));
}

int32_t ScriptInvocation::PushPair(int32_t first, int32_t second)
{
    const int32_t pair[2] = {first, second};
    return PushSlot(ScriptArgumentKind::Pair, pair, sizeof(pair));
}

// The slot holds the pointer, so the runtime is handed the address of a pointer. PushRawPointer
// hands over the pointer itself.
int32_t ScriptInvocation::PushValuePointer(void* value)
{
    return PushSlot(ScriptArgumentKind::ValuePointer, &value, sizeof(value));
}

ScriptStringPtr ScriptInvocation::PushString(const char* text)
{
    // Tested before the string is made, so that no script string is created for an argument that
    // cannot be passed.
    if (RefuseWhenFull())
        return nullptr;
    ScriptStringPtr string = ScriptString::NewFromUtf8(text);
    PushReference(ScriptArgumentKind::String, static_cast<ScriptObjectPtr>(string));
    return string;
}

int32_t ScriptInvocation::PushManagedString(ScriptStringPtr string)
{
    return PushReference(ScriptArgumentKind::String, static_cast<ScriptObjectPtr>(string));
}

int32_t ScriptInvocation::PushCheckedObject(ScriptObjectPtr object)
{
    return PushReference(ScriptArgumentKind::CheckedObject, object);
}

int32_t ScriptInvocation::PushRawPointer(void* pointer)
{
    return PushReference(ScriptArgumentKind::RawPointer, pointer);
}

int32_t ScriptInvocation::PushObject(ScriptObjectPtr object)
{
    return PushReference(ScriptArgumentKind::Object, object);
}

// The address of the caller's variable goes to the runtime, so the variable must outlive the call.
int32_t ScriptInvocation::PushOut(void* variable)
{
    return PushReference(ScriptArgumentKind::Out, variable);
}

// ---- calls ----

ScriptObjectPtr ScriptInvocation::Invoke(ScriptObjectPtr* exception)
{
    // The local stands in when the caller passes no exception pointer, so a thrown exception is
    // still noticed and logged.
    ScriptObjectPtr local = nullptr;
    ScriptObjectPtr* out = exception != nullptr ? exception : &local;
    *out = nullptr;
    // A refused call returns null and leaves the exception null too, so only the error report
    // tells it from a method that returned null.
    if (bad) {
        char message[320];
        // The name is cut to 200 characters, which with the fixed text and the number fits the 320
        // bytes.
        std::snprintf(message, sizeof(message), "The call of %.200s has more than %d arguments and is not made",
                      MethodNameOrNone(method.method), MaxArguments);
        ReportAt(message, ReportMode::Error, context);
        return nullptr;
    }
    // The second target counts only when the first is null; with both null the call has no target.
    void* callTarget = target != nullptr ? target : secondTarget;
    ScriptObjectPtr result = GetScriptRuntimeApi().Invoke(method.method, callTarget, pointers, out);
    if (*out != nullptr) {
        // Handing the exception to the caller does not stop the logging; only the flag does.
        if (logExceptions)
            ScriptException::Log(static_cast<ScriptExceptionPtr>(*out), context, nullptr);
        return nullptr;
    }
    return result;
}

// Works from its parameters alone and ignores pushed arguments, so a call without parameters needs
// no prepared invocation.
ScriptObjectPtr ScriptInvocation::InvokeWithoutArguments(ScriptMethodHandle method, ScriptObjectPtr target,
                                                         int32_t context, ScriptObjectPtr* exception, bool logException)
{
    ScriptObjectPtr local = nullptr;
    ScriptObjectPtr* out = exception != nullptr ? exception : &local;
    *out = nullptr;
    ScriptObjectPtr result = GetScriptRuntimeApi().Invoke(method.method, target, const_cast<void**>(NoArguments()), out);
    if (*out != nullptr) {
        if (logException)
            ScriptException::Log(static_cast<ScriptExceptionPtr>(*out), context, nullptr);
        return nullptr;
    }
    return result;
}

namespace {

// A null result, as after an exception or a refused call, reads as false.
bool BoxedBool(ScriptObjectPtr result)
{
    if (result == nullptr)
        return false;
    uint8_t value = 0;
    std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), result), sizeof(value));
    return value != 0;
}

}  // namespace

bool ScriptInvocation::InvokeBoolWithoutArguments(ScriptMethodHandle method, ScriptObjectPtr target, int32_t context,
                                                  ScriptObjectPtr* exception)
{
    ScriptObjectPtr local = nullptr;
    ScriptObjectPtr* out = exception != nullptr ? exception : &local;
    *out = nullptr;
    // The runtime answers an integer here, so there is no boxed result to unpack as in InvokeBool.
    const int32_t value =
        GetScriptRuntimeApi().InvokeBool(method.method, target, const_cast<void**>(NoArguments()), out);
    if (*out != nullptr) {
        ScriptException::Log(static_cast<ScriptExceptionPtr>(*out), context, nullptr);
        return false;
    }
    return value != 0;
}

// False may mean that the method answered false, threw or was not called; pass an exception
// pointer to recognise a throw.
bool ScriptInvocation::InvokeBool(ScriptObjectPtr* exception)
{
    return BoxedBool(Invoke(exception));
}

int32_t ScriptInvocation::InvokeInt(ScriptObjectPtr* exception)
{
    ScriptObjectPtr result = Invoke(exception);
    if (result == nullptr)
        return 0;
    int32_t value = 0;
    // Copies four bytes out of the box, so the method has to return a 32-bit value.
    std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), result), sizeof(value));
    return value;
}

ScriptObjectPtr ScriptInvocation::InvokeChecked(ScriptObjectPtr* exception)
{
    // Goes straight to Invoke, which reports the surplus arguments. Check would only see the count
    // that fitted, and might pass it.
    if (bad)
        return Invoke(exception);
    if (!Check())
        return nullptr;
    return Invoke(exception);
}

// Tests the method, the parameter count, the classes of checked objects and the target, in that
// order. An empty handle and a wrong target are reported; a wrong count or class just answers
// false.
bool ScriptInvocation::Check()
{
    if (method.IsEmpty()) {
        ReportAt("A script call has no method", ReportMode::Error, context);
        return false;
    }
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    ScriptSignaturePtr signature = api.MethodSignature(method.method);
    if (signature == nullptr || api.SignatureParameterCount(signature) != static_cast<uint32_t>(count))
        return false;
    void* iterator = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // Has to run for every argument, skipped ones too, because each call moves the iterator
        // one parameter on.
        ScriptTypePtr parameter = api.IterateParameterTypes(signature, &iterator);
        // Only arguments pushed as checked objects are compared with their parameter, and a null
        // one fits any.
        if (kinds[i] != static_cast<int32_t>(ScriptArgumentKind::CheckedObject) || pointers[i] == nullptr)
            continue;
        ScriptClassPtr parameterClass = parameter != nullptr ? api.ClassFromType(parameter) : nullptr;
        ScriptClassPtr argumentClass = api.ObjectClass(static_cast<ScriptObjectPtr>(pointers[i]));
        if (parameterClass == nullptr || api.IsSubclassOf(argumentClass, parameterClass, 0) == 0)
            return false;
    }
    const bool isInstance = api.SignatureHasThis(signature) != 0;
    // Both sides are true for an instance method without a target and both false for a static
    // method with one, so equality means a mismatch.
    if (isInstance == (target == nullptr)) {
        char message[320];
        std::snprintf(message, sizeof(message), isInstance ? "The instance method %.200s is called without a target"
                                                           : "The static method %.200s is called with a target",
                      ScriptMethod::Name(method.method));
        ReportAt(message, ReportMode::Error, context);
        return false;
    }
    return true;
}

// Only ever shortens the list. Three arguments for a method with one parameter leave a count of 1
// and return 1; one argument for three parameters stays 1 and returns 3.
int32_t ScriptInvocation::ClampArgumentCount(ScriptMethodPtr counted)
{
    const int32_t parameters = static_cast<int32_t>(ScriptMethod::ParameterCount(counted));
    if (count > parameters)
        count = parameters;
    return parameters;
}

// Pushes the arguments again instead of copying the arrays, so that the pointers address this
// object's slots and not the other's. Method, targets and context stay as they were.
void ScriptInvocation::CopyFrom(const ScriptInvocation& other)
{
    // Without this, a copy onto itself would set the count to 0 and lose its arguments.
    if (&other == this)
        return;
    count = 0;
    for (int32_t i = 0; i < other.count; ++i) {
        const int32_t kind = other.kinds[i];
        if (kind == static_cast<int32_t>(ScriptArgumentKind::Int8)) {
            // The slot holds what PushInt8 widened, so the narrowing loses nothing.
            int32_t value = 0;
            std::memcpy(&value, other.slots[i], sizeof(value));
            PushInt8(static_cast<int8_t>(value));
        } else if (IsValueSlotKind(kind)) {
            // The pushed size is not recorded, so the whole slot is copied, its zeroed tail
            // included.
            PushSlot(static_cast<ScriptArgumentKind>(kind), other.slots[i], sizeof(other.slots[i]));
        } else {
            PushReference(static_cast<ScriptArgumentKind>(kind), other.pointers[i]);
        }
    }
    // An overfull source stays refused after copying, as the arguments it could not hold are
    // missing here too.
    bad = bad || other.bad;
}

// ---- method lookup ----

ScriptMethodHandle ScriptClass::FindMethodAny(ScriptClassPtr klass, const char* name)
{
    return klass != nullptr ? FindMethod(klass, name, -1, ScriptMethodFilter::Any) : ScriptMethodHandle{};
}

ScriptMethodHandle ScriptClass::FindMethodInHierarchy(ScriptClassPtr klass, const char* name, uint32_t filterFlags)
{
    return klass != nullptr ? FindMethod(klass, name, -1, filterFlags) : ScriptMethodHandle{};
}

ScriptMethodHandle ScriptClass::FindMethodBelow(const char* name, ScriptClassPtr klass, ScriptClassPtr stopClass)
{
    // Searches each class on its own, from klass upwards, so the most derived declaration wins.
    // The stop class itself is not searched, and starting at it gives an empty handle; if it is
    // not among the bases, the walk runs to the root.
    for (ScriptClassPtr current = klass; current != nullptr && current != stopClass; current = Parent(current)) {
        ScriptMethodHandle found = FindMethod(current, name, -1, ScriptMethodFilter::ThisClassOnly);
        if (!found.IsEmpty())
            return found;
    }
    return ScriptMethodHandle{};
}

ScriptMethodHandle ScriptClass::FindStaticMethod(const char* assemblyName, const char* nameSpace,
                                                 const char* className, const char* methodName)
{
    // ClassFromAssembly takes the class name first and the assembly last, the reverse of this
    // function's order. A class that is not found gives an empty handle.
    return FindMethodAny(ScriptCore::ClassFromAssembly(className, nameSpace, assemblyName), methodName);
}

// Answers the first class from klass upwards that is neither generic nor a delegate. A null class,
// or a chain that runs out, gives the stop class.
ScriptClassPtr ScriptClass::SkipMarkedBases(ScriptClassPtr klass, ScriptClassPtr stopClass)
{
    ScriptClassPtr current = klass;
    while (current != nullptr && current != stopClass && (IsGeneric(current) || IsDelegate(current)))
        current = Parent(current);
    return current != nullptr ? current : stopClass;
}

ScriptObjectPtr ScriptException::CallLogged(ScriptClassPtr klass)
{
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr object = ScriptObject::NewConstructed(klass, &exception);
    // The exception ends here in the log; the caller gets only the object that NewConstructed
    // answered.
    if (exception != nullptr)
        Log(static_cast<ScriptExceptionPtr>(exception), 0, nullptr);
    return object;
}
