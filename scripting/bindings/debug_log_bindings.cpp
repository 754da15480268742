// Engine.Core.Debug (static): script log lines and exceptions into the engine's report, with
// the kind's mode. A context object is named only from the main thread: elsewhere its instance
// id could belong to an object another thread is destroying.

#include <cstdint>
#include <string>

#include "core/log/report.h"
#include "core/threads/thread_identity.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/script_log_modes.h"
#include "scripting/core_binding_registration.h"

namespace {

// Script reports name no native source line.
constexpr const char* ScriptLogFile = "script";

int32_t ContextIdOf(ScriptObjectPtr context)
{
    if (context == nullptr || !CurrentThreadIsMainThread())
        return 0;
    NativeObject* object = ScriptWrapper::NativeObjectOf(context);
    return object != nullptr ? object->GetInstanceId() : 0;
}

void LogFromScript(int32_t kind, ScriptStringArg message, ScriptObjectPtr context)
{
    const std::string text = message.ToStdString();
    Report(text.c_str(), 0, ScriptLogFile, 0, ScriptLogModes::ForKind(kind), ContextIdOf(context), 0, 0);
}

void LogException(ScriptObjectPtr exception, ScriptObjectPtr context)
{
    ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), ContextIdOf(context), nullptr);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&LogFromScript>("Engine.Core.Debug::LogFromScript"),
    BindNativeCall<&LogException>("Engine.Core.Debug::LogException"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void DebugLogBindings::Register() { RegisterNativeCallTable(Calls); }
