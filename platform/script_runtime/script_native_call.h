#pragma once
// The native-call boundary: how native code called from a script raises a script exception.
//
// A raise never leaves a native frame behind. The raising operations are [[noreturn]] and
// throw one private C++ exception (ScriptRaise) that carries the kind and the message,
// formatted into its own 5120-byte buffer. Every native function registered with the runtime
// is entered through ScriptNativeCall<Function>::Call, which catches it, makes the managed
// exception through the installed table, sets it pending and returns zero; the runtime throws
// the pending exception in the calling script once the native call has returned. So every
// destructor between the raise and the boundary runs, locks and texts included.
//
// Rules for code between a raise and its boundary: it is not noexcept, and it does not catch
// everything (catch (...)) without rethrowing. ScriptRaise does not derive from std::exception,
// so a handler for standard exceptions does not swallow it.
//
// A raise on a thread that is inside no boundary is a programmer mistake: it is reported (one
// error naming the message) and the exception is thrown all the same; it is never turned into
// a jump over native frames.
//
// Threads: each thread counts its own open boundaries; nested native calls (native code that
// invokes a script that calls native code) each catch their own raises.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/script_runtime/script_runtime_handles.h"

// The kinds of script exception a native call raises. The first six are classes of the
// runtime's core library (namespace ScriptRaiseCoreNamespace); InClass names its class itself.
enum class ScriptRaiseKind : uint8_t {
    OutOfRange = 0,         // an index or count outside its range
    NullReference = 1,      // a required object is missing, or a wrapper lost its native object
    InvalidArgument = 2,    // an argument value is not allowed
    InvalidOperation = 3,   // the object's state forbids the call
    InstanceRefused = 4,    // a script instance of the requested class cannot be made
    ArgumentNull = 5,       // the runtime's own argument-null exception; the message is the parameter name
    InClass = 6,            // a class named by image, namespace and class name (the engine exception)
};
constexpr uint32_t ScriptRaiseKindCount = 7;

constexpr const char* ScriptRaiseCoreNamespace = "System";
// The core library class of a kind; null for ArgumentNull and InClass.
const char* ScriptRaiseCoreClassName(ScriptRaiseKind kind);

class ScriptRaise {
public:
    static constexpr size_t MessageCapacity = 5120;  // bytes, terminating zero included

    ScriptRaiseKind Kind() const { return kind; }
    const char* Message() const { return message; }
    // InClass only: where the exception's class lives. The texts are static.
    ScriptImagePtr Image() const { return image; }
    const char* NameSpace() const { return nameSpace; }
    const char* ClassName() const { return className; }

private:
    friend struct ScriptRaiseAccess;
    ScriptRaise() = default;

    ScriptRaiseKind kind = ScriptRaiseKind::InvalidOperation;
    ScriptImagePtr image = nullptr;
    const char* nameSpace = nullptr;
    const char* className = nullptr;
    char message[MessageCapacity] = {};
};

// ---- raising (never return) ----

// printf-style; a message longer than the buffer is cut, the raise still happens.
[[noreturn]] void ScriptRaiseFormat(ScriptRaiseKind kind, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void ScriptRaiseFormatV(ScriptRaiseKind kind, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
// The text as it is, unformatted (the empty null-reference raise).
[[noreturn]] void ScriptRaiseText(ScriptRaiseKind kind, const char* text);
// The runtime's argument-null exception naming the parameter.
[[noreturn]] void ScriptRaiseArgumentNull(const char* parameterName);
// An exception of a class outside the core library; the three texts must be static.
[[noreturn]] void ScriptRaiseInClass(ScriptImagePtr image, const char* nameSpace, const char* className,
                                     const char* format, ...) __attribute__((format(printf, 4, 5)));
[[noreturn]] void ScriptRaiseInClassV(ScriptImagePtr image, const char* nameSpace, const char* className,
                                      const char* format, va_list arguments) __attribute__((format(printf, 4, 0)));

// ---- the boundary ----

// Open boundaries of the calling thread.
uint32_t ScriptNativeCallDepth();

// Makes the managed exception of a caught raise and sets it pending. When the runtime makes
// none (the class is missing), an error names the message and nothing is pending.
void ScriptSetPendingFromRaise(const ScriptRaise& raise);

// The count behind ScriptNativeCallDepth. Every native call from a script opens a scope, so the
// scope is inline and the count constant-initialised: its thread-local access is one
// instruction, without the call through an initialisation wrapper.
struct ScriptNativeCallBoundaries {
    static constinit thread_local uint32_t open;
};

class ScriptNativeCallScope {
public:
    ScriptNativeCallScope() { ++ScriptNativeCallBoundaries::open; }
    ~ScriptNativeCallScope() { --ScriptNativeCallBoundaries::open; }
    ScriptNativeCallScope(const ScriptNativeCallScope&) = delete;
    ScriptNativeCallScope& operator=(const ScriptNativeCallScope&) = delete;
};

// ScriptNativeCall<&Function>::Call has Function's signature and is what gets registered.
// A noexcept function is refused at compile time: a raise in it would end the process.
// After a raise it returns a value-initialised result (0, null, false), which the runtime
// ignores because an exception is pending.
template <auto Function>
struct ScriptNativeCall;

template <typename Result, typename... Arguments, Result (*Function)(Arguments...)>
struct ScriptNativeCall<Function> {
    static_assert(!std::is_nothrow_invocable_v<decltype(Function), Arguments...>,
                  "a native call registered with the script runtime must not be noexcept");

    static Result Call(Arguments... arguments)
    {
        ScriptNativeCallScope scope;
        try {
            return Function(arguments...);
        } catch (const ScriptRaise& raise) {
            ScriptSetPendingFromRaise(raise);
        }
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

// The address to register for a native function.
template <auto Function>
inline const void* ScriptNativeCallAddress()
{
    return reinterpret_cast<const void*>(&ScriptNativeCall<Function>::Call);
}
