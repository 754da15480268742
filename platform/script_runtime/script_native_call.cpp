/*
 * Carries a script exception raised in native code as a C++ throw and turns it into a managed
 * exception at the native-call boundary. The raising functions each fill a ScriptRaise through
 * ScriptRaiseAccess and throw it, which unwinds the native frames. ScriptNativeCall::Call catches
 * it and passes it to ScriptSetPendingFromRaise, which asks the installed runtime table for the
 * exception object and sets it pending. The per-thread boundary count decides whether a raise is
 * also reported as an error.
 */
#include "platform/script_runtime/script_native_call.h"

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "platform/script_runtime/script_runtime_api.h"

namespace {

// Indexed by the numeric value of ScriptRaiseKind, so the rows must keep the order of the enum.
constexpr const char* CoreClassNames[] = {
    "IndexOutOfRangeException",   // OutOfRange
    "NullReferenceException",     // NullReference
    "ArgumentException",          // InvalidArgument
    "InvalidOperationException",  // InvalidOperation
    "MemberAccessException",      // InstanceRefused
    nullptr,                      // ArgumentNull: the runtime makes its own
    nullptr,                      // InClass: named by the raise
};
// Catches a kind added without a row here, but not two rows in the wrong order.
static_assert(sizeof(CoreClassNames) / sizeof(CoreClassNames[0]) == ScriptRaiseKindCount);

}  // namespace

constinit thread_local uint32_t ScriptNativeCallBoundaries::open = 0;

// ScriptRaise keeps its constructor and fields private and befriends this struct, so raises are
// built and filled through it.
struct ScriptRaiseAccess {
    [[noreturn]] static void Throw(ScriptRaise& raise)
    {
        if (ScriptNativeCallBoundaries::open == 0) {
            char message[512];
            // The fixed text takes 69 characters and the precision limits the message to 400, so
            // the line fits in 512 bytes with its terminator.
            std::snprintf(message, sizeof(message),
                          "A script exception was raised outside any native call from a script: %.400s",
                          raise.message);
            ReportAt(message, ReportMode::Error);
        }
        // The throw copies the raise into exception storage, so the caller's local may be
        // destroyed during unwinding.
        throw raise;
    }
    static ScriptRaise Make(ScriptRaiseKind kind)
    {
        ScriptRaise raise;
        raise.kind = kind;
        return raise;
    }
    static void Format(ScriptRaise& raise, const char* format, va_list arguments)
    {
        // vsnprintf cuts a longer message to the buffer and keeps it terminated.
        std::vsnprintf(raise.message, ScriptRaise::MessageCapacity, format, arguments);
    }
    static void Copy(ScriptRaise& raise, const char* text)
    {
        // The text goes through "%s" so that a percent sign in it is not read as a conversion;
        // null becomes an empty message.
        std::snprintf(raise.message, ScriptRaise::MessageCapacity, "%s", text != nullptr ? text : "");
    }
    static void SetClass(ScriptRaise& raise, ScriptImagePtr image, const char* nameSpace, const char* className)
    {
        raise.image = image;
        // Only the pointers are kept, and they are read after the raising frames are gone.
        raise.nameSpace = nameSpace;
        raise.className = className;
    }
};

const char* ScriptRaiseCoreClassName(ScriptRaiseKind kind)
{
    const uint32_t index = static_cast<uint32_t>(kind);
    // InstanceRefused (4) gives "MemberAccessException"; a value of 7 or more gives null instead
    // of reading past the table.
    return index < ScriptRaiseKindCount ? CoreClassNames[index] : nullptr;
}

void ScriptRaiseFormatV(ScriptRaiseKind kind, const char* format, va_list arguments)
{
    ScriptRaise raise = ScriptRaiseAccess::Make(kind);
    ScriptRaiseAccess::Format(raise, format, arguments);
    ScriptRaiseAccess::Throw(raise);
}

void ScriptRaiseFormat(ScriptRaiseKind kind, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptRaise raise = ScriptRaiseAccess::Make(kind);
    ScriptRaiseAccess::Format(raise, format, arguments);
    // The argument list must be ended before Throw, which does not return; the message is already
    // formatted into the raise.
    va_end(arguments);
    ScriptRaiseAccess::Throw(raise);
}

void ScriptRaiseText(ScriptRaiseKind kind, const char* text)
{
    ScriptRaise raise = ScriptRaiseAccess::Make(kind);
    ScriptRaiseAccess::Copy(raise, text);
    ScriptRaiseAccess::Throw(raise);
}

void ScriptRaiseArgumentNull(const char* parameterName)
{
    ScriptRaiseText(ScriptRaiseKind::ArgumentNull, parameterName);
}

void ScriptRaiseInClassV(ScriptImagePtr image, const char* nameSpace, const char* className, const char* format,
                         va_list arguments)
{
    ScriptRaise raise = ScriptRaiseAccess::Make(ScriptRaiseKind::InClass);
    ScriptRaiseAccess::SetClass(raise, image, nameSpace, className);
    ScriptRaiseAccess::Format(raise, format, arguments);
    ScriptRaiseAccess::Throw(raise);
}

void ScriptRaiseInClass(ScriptImagePtr image, const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptRaise raise = ScriptRaiseAccess::Make(ScriptRaiseKind::InClass);
    ScriptRaiseAccess::SetClass(raise, image, nameSpace, className);
    ScriptRaiseAccess::Format(raise, format, arguments);
    va_end(arguments);
    ScriptRaiseAccess::Throw(raise);
}

uint32_t ScriptNativeCallDepth() { return ScriptNativeCallBoundaries::open; }

void ScriptSetPendingFromRaise(const ScriptRaise& raise)
{
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    ScriptExceptionPtr exception = nullptr;
    const char* className = nullptr;
    switch (raise.Kind()) {
    case ScriptRaiseKind::ArgumentNull:
        exception = api.ArgumentNullException(raise.Message());
        className = "argument-null";
        break;
    case ScriptRaiseKind::InClass:
        className = raise.ClassName() != nullptr ? raise.ClassName() : "";
        // Without an image or a class name no lookup is tried, and the null exception leads to the
        // error report below.
        if (raise.Image() != nullptr && raise.ClassName() != nullptr)
            exception = api.ExceptionFromName(raise.Image(), raise.NameSpace() != nullptr ? raise.NameSpace() : "",
                                              raise.ClassName(), raise.Message());
        break;
    default:
        className = ScriptRaiseCoreClassName(raise.Kind());
        exception = api.ExceptionFromName(api.CoreImage(), ScriptRaiseCoreNamespace, className, raise.Message());
        break;
    }
    if (exception == nullptr) {
        char message[512];
        std::snprintf(message, sizeof(message), "The script exception %s cannot be made: %.400s", className,
                      raise.Message());
        ReportAt(message, ReportMode::Error);
        // With nothing pending, the boundary still returns its value-initialised result, and the
        // error report is the only trace of the raise.
        return;
    }
    api.SetPendingException(exception);
}
