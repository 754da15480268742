#pragma once
// ScriptInvocation: one call from native code into a script method, built on the caller's
// stack: the method, the target and up to MaxArguments arguments, each kept in a value slot of
// its own or passed as the managed reference it is. An exception the script raises comes back
// as null (false, 0) and is logged unless logging is switched off.
//
// A push beyond MaxArguments is refused and marks the invocation bad; a bad invocation reports
// one error when it is invoked and never reaches the runtime. One thread uses an invocation;
// worker threads attach to the runtime first.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

// The argument kinds; the numbers are the ones the copies keep.
enum class ScriptArgumentKind : int32_t {
    Bool = 0,          // one byte in the value slot
    Int = 1,           // 32 bits in the value slot
    Float = 2,         // 32-bit float in the value slot
    Int64 = 3,         // 64 bits in the value slot (copied only)
    String = 4,        // the managed string itself
    CheckedObject = 5, // the managed object itself, checked against the parameter's class
    RawPointer = 6,    // passed unchanged
    Object = 7,        // the managed object itself
    Int8 = 8,          // an 8-bit integer, sign-extended to 32 bits in the value slot
    Pair = 9,          // two 32-bit words in the value slot
    ValuePointer = 10, // a pointer-sized value in the value slot
    Bytes8 = 11,       // 8 bytes in the value slot (copied only)
    Out = 12,          // the address of the caller's variable the method writes
};

class ScriptInvocation {
public:
    static constexpr int32_t MaxArguments = 12;

    ScriptInvocation() { Init(ScriptMethodHandle{}); }
    explicit ScriptInvocation(ScriptMethodHandle method) { Init(method); }
    ScriptInvocation(const ScriptInvocation&) = delete;
    ScriptInvocation& operator=(const ScriptInvocation&) = delete;

    // Each empties the arguments, clears the targets and the context and the bad mark, and
    // switches logging of exceptions on.
    void Init(ScriptMethodHandle method);
    void InitWithTarget(ScriptObjectPtr target, ScriptMethodHandle method);
    // The method of the name, any parameter count, in the object's class or its bases.
    void InitForObject(ScriptObjectPtr object, const char* methodName);
    // The static method found by ScriptClass::FindStaticMethod; the empty method when missing.
    void InitStatic(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);

    // Each answers the position used, or -1 when the push is refused (MaxArguments reached).
    int32_t PushBool(bool value);
    int32_t PushInt(int32_t value);
    int32_t PushFloat(float value);
    int32_t PushInt8(int8_t value);
    int32_t PushPair(int32_t first, int32_t second);
    int32_t PushValuePointer(void* value);
    // The string made of the UTF-8 text; null when the push is refused (nothing is made).
    ScriptStringPtr PushString(const char* text);
    int32_t PushManagedString(ScriptStringPtr string);
    // A managed object that Check holds against the parameter's class.
    int32_t PushCheckedObject(ScriptObjectPtr object);
    // A pointer handed to the runtime as it is (the address of a value a parameter reads).
    int32_t PushRawPointer(void* pointer);
    int32_t PushObject(ScriptObjectPtr object);
    int32_t PushOut(void* variable);

    // Null on an exception (stored in *exception) or on a bad invocation.
    ScriptObjectPtr Invoke(ScriptObjectPtr* exception);
    // What Invoke answers and logs for an invocation of the method on the target with nothing
    // pushed and exceptions logged, without building one: the per-frame calls of many objects
    // take this path. exception may be null. LeaveExceptionUnlogged stands for logExceptions
    // switched off.
    static constexpr bool LeaveExceptionUnlogged = false;
    static ScriptObjectPtr InvokeWithoutArguments(ScriptMethodHandle method, ScriptObjectPtr target, int32_t context,
                                                  ScriptObjectPtr* exception, bool logException = true);
    // The same call as InvokeBool answers it.
    static bool InvokeBoolWithoutArguments(ScriptMethodHandle method, ScriptObjectPtr target, int32_t context,
                                           ScriptObjectPtr* exception);
    bool InvokeBool(ScriptObjectPtr* exception);
    int32_t InvokeInt(ScriptObjectPtr* exception);
    // Check first; null without calling when it fails. exception may be null.
    ScriptObjectPtr InvokeChecked(ScriptObjectPtr* exception);
    // The parameter count matches, checked objects fit their parameters (both silent), and an
    // instance method has a target, a static one none (reported).
    bool Check();

    // Lowers the argument count to the method's parameter count; answers that count.
    int32_t ClampArgumentCount(ScriptMethodPtr method);
    int32_t ClampArgumentCount() { return ClampArgumentCount(method.method); }
    // The other's arguments in order, value-slot kinds re-pointed at this invocation's slots.
    // Method, targets and flags stay.
    void CopyFrom(const ScriptInvocation& other);

    int32_t ArgumentCount() const { return count; }
    void** Arguments() { return pointers; }
    ScriptArgumentKind KindAt(int32_t index) const { return static_cast<ScriptArgumentKind>(kinds[index]); }
    bool IsBad() const { return bad; }

    ScriptMethodHandle method;
    ScriptObjectPtr target = nullptr;
    ScriptObjectPtr secondTarget = nullptr;
    int32_t context = 0;  // instance id named in exception reports; 0 for none
    bool logExceptions = true;

private:
    int32_t PushSlot(ScriptArgumentKind kind, const void* bytes, uint32_t size);
    int32_t PushReference(ScriptArgumentKind kind, void* value);
    bool RefuseWhenFull();

    alignas(8) uint8_t slots[MaxArguments][8] = {};
    void* pointers[MaxArguments] = {};
    int32_t kinds[MaxArguments] = {};
    int32_t count = 0;
    bool bad = false;
};

namespace ScriptClass {
// Any parameter count, no filter; empty for a null class.
ScriptMethodHandle FindMethodAny(ScriptClassPtr klass, const char* name);
ScriptMethodHandle FindMethodInHierarchy(ScriptClassPtr klass, const char* name, uint32_t filterFlags);
// From the class up through its bases, each searched alone, stopping before the stop class.
ScriptMethodHandle FindMethodBelow(const char* name, ScriptClassPtr klass, ScriptClassPtr stopClass);
// The class through ScriptCore::ClassFromAssembly, then FindMethodAny; the empty handle when
// either is missing. Nothing is reported.
ScriptMethodHandle FindStaticMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                    const char* methodName);
// The first class from klass upward that is neither generic nor a delegate, or the
// stop class.
ScriptClassPtr SkipMarkedBases(ScriptClassPtr klass, ScriptClassPtr stopClass);
}  // namespace ScriptClass

namespace ScriptException {
// A new object of the class with its parameterless constructor run; an exception it raises is
// logged. Null when the runtime made none.
ScriptObjectPtr CallLogged(ScriptClassPtr klass);
}  // namespace ScriptException
