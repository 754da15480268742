// Engine.Core.Application: the running application as scripts query it: the features this
// platform lacks (fixed answers), pending background work and the background worker's
// priority, the project's run-in-background flag, the target frame rate, the build settings'
// two flags, the command line's modes, the device kind, the log's stack-trace styles, the
// user's authorizations, a delegate list called handler by handler and a diagnostic crash.
//
// The crash ends the process only when the command line carries the diagnostics option;
// without it any script could end the program, so the request is refused with one error.
#include <csignal>
#include <cstdlib>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/startup/command_line.h"
#include "core/text/format_string.h"
#include "objects/build_configuration.h"
#include "runtime/async_operation.h"
#include "runtime/background_job_worker.h"
#include "runtime/frame_flags.h"
#include "runtime/project_settings.h"
#include "runtime/time_manager.h"
#include "runtime/user_authorization.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"

namespace {

// The platform's device kind: the Linux desktop.
constexpr int32_t LinuxDesktopDeviceKind = 0;
// The two device kinds one query asks about.
constexpr int32_t DeviceKindThree = 3;
constexpr int32_t DeviceKindFive = 5;
// The log kind whose style the plain style entries read and set.
constexpr int32_t PlainLogKind = static_cast<int32_t>(LogType::Log);
constexpr int32_t LogKindCount = 5;
// The background worker's thread priorities.
constexpr int32_t MinimumPriority = 0;
constexpr int32_t MaximumPriority = 4;
constexpr const char* CrashLine = "A script asked for a crash (access violation)";
constexpr const char* CrashReportText = "A script asked for a crash (error report)";
// The core library's multicast delegate method that answers the delegates of a list in order.
constexpr const char* InvocationListMethod = "GetInvocationList";
constexpr const char* RaisingHandlerPrefix = "A handler of a delegate list raised; the next handlers still run: ";
constexpr const char* CrashRefusedFormat = "A script asked the application to crash; it does so only with the -%s option";

// ---- Features this platform lacks ----
void UnavailableCallA(ScriptStringArg, ScriptStringArg, int32_t* out) { *out = 0; }
void UnavailableCallB(ScriptStringArg, int32_t* out) { *out = 0; }
void UnavailableCallC(int32_t, int32_t, int32_t, int32_t* out) { *out = 0; }
void UnavailableCallD(int32_t, int32_t, int32_t* out) { *out = 0; }
void UnavailableCallE(int32_t, int32_t* out) { *out = 0; }
float UnavailableProgress(ScriptStringArg) { return 1.0f; }
int32_t IsFeatureOff() { return Binding::ReturnFalse(); }
int32_t IsFeatureOn() { return true; }
int32_t GetZero() { return 0; }
ScriptStringPtr GetEmptyText() { return ScriptString::NewFromUtf8(""); }

// ---- Run state ----
int32_t IsBackgroundWorkPending()
{
    BackgroundJobWorker* worker = FindBackgroundJobWorker();
    return worker != nullptr && worker->HasWork();
}

// The project's run-in-background flag; false before the project settings are loaded. Turning
// it on restarts the frame timing, so that the time spent in the background is not one step.
int32_t GetRunFlag()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr && settings->runInBackground != 0;
}

void SetRunFlag(int32_t value)
{
    ProjectSettings* settings = GetProjectSettings();
    const uint8_t flag = Binding::ToBool(value) ? 1 : 0;
    if (settings == nullptr || settings->runInBackground == flag)
        return;
    settings->runInBackground = flag;
    if (TimeManager* time = TimeManager::Get(); flag != 0 && time != nullptr)
        time->SetNominalDeltaNext();
}

// The target frame rate, frames per second (-1: as fast as the platform goes).
int32_t GetGlobalValue() { return GetTargetFrameRate(); }
void SetGlobalValue(int32_t rate) { SetTargetFrameRate(rate); }

// The build settings' first and second flags; false before the build settings are loaded.
int32_t BuildFlag(int32_t number)
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr && build->Flag(number) != 0;
}
int32_t GetBuildFlagA() { return BuildFlag(1); }
int32_t GetBuildFlagB() { return BuildFlag(2); }

// ---- The command line's modes ----
int32_t IsBatchMode() { return CommandLine::IsBatchMode(); }
int32_t GetCommandLineFlagB() { return CommandLine::IsSecondaryMode(); }
int32_t IsInteractive() { return CommandLine::IsInteractive(); }

// ---- Platform ----
int32_t GetDeviceKind() { return LinuxDesktopDeviceKind; }
int32_t IsDeviceKindThreeOrFive() { return GetDeviceKind() == DeviceKindThree || GetDeviceKind() == DeviceKindFive; }

// ---- Log styles ----
int32_t GetStackTraceStyle() { return Log::GetStackTraceStyle(PlainLogKind); }
void SetStackTraceStyle(int32_t style) { Log::SetStackTraceStyle(PlainLogKind, style); }

// Kinds outside 0 to 4 read as no trace and are not set.
int32_t GetLogStackTraceStyle(int32_t kind)
{
    return kind >= 0 && kind < LogKindCount ? Log::GetStackTraceStyle(kind) : 0;
}

void SetLogStackTraceStyle(int32_t kind, int32_t style)
{
    if (kind >= 0 && kind < LogKindCount)
        Log::SetStackTraceStyle(kind, style);
}

// Every handler runs, in the list's order, with the target and the argument: one that raises
// is logged and does not keep the rest from running. A null target calls none.
void InvokeDelegateList(ScriptObjectPtr target, ScriptObjectPtr handlers, ScriptObjectPtr argument)
{
    if (target == nullptr || handlers == nullptr)
        return;
    ScriptInvocation listing;
    listing.InitForObject(handlers, InvocationListMethod);
    ScriptObjectPtr exception = nullptr;
    const ScriptArrayPtr list = static_cast<ScriptArrayPtr>(listing.Invoke(&exception));
    if (exception != nullptr) {  // no list to walk
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), 0, nullptr);
        return;
    }
    const uint32_t count = ScriptArray::Length(list);
    for (uint32_t index = 0; index < count; ++index) {
        ScriptObjectPtr raised = nullptr;
        GetScriptRuntimeApi().InvokeElement(ScriptArray::GetRef(list, index), target, argument, &raised);
        if (raised != nullptr)
            ScriptException::Log(static_cast<ScriptExceptionPtr>(raised), 0, RaisingHandlerPrefix);
    }
}

// ---- Background worker ----
// Priorities 0 (lowest) to 4; others change nothing. Without a worker the priority one starts
// with.
int32_t GetBackgroundPriority()
{
    const BackgroundJobWorker* worker = FindBackgroundJobWorker();
    return worker != nullptr ? worker->GetPriority() : BackgroundJobWorker::InitialPriority;
}

void SetBackgroundPriority(int32_t priority)
{
    BackgroundJobWorker* worker = FindBackgroundJobWorker();
    if (worker != nullptr && priority >= MinimumPriority && priority <= MaximumPriority)
        worker->SetPriority(priority);
}

// ---- User authorization ----
int32_t HasUserAuthorization(int32_t modeBits) { return UserAuthorization::Has(static_cast<uint32_t>(modeBits)); }
void CompleteUserAuthorization(int32_t granted, int32_t) { UserAuthorization::Complete(Binding::ToBool(granted)); }
int32_t GetRequestedAuthorization() { return static_cast<int32_t>(UserAuthorization::RequestedBits()); }

// Mode 0: the line, then an access violation; mode 1: an error report of the out-of-memory
// kind; mode 2: abort. Other modes do nothing.
void ForceCrash(int32_t mode)
{
    if (!CommandLine::HasOption(CommandLineOption::ScriptCrashDiagnostics)) {
        ReportAt(FormatString(CrashRefusedFormat, CommandLineOption::ScriptCrashDiagnostics).c_str(), ReportMode::Error);
        return;
    }
    switch (mode) {
    case 0:
        LogInfo("%s", CrashLine);
        std::raise(SIGSEGV);
        break;
    case 1:
        ReportAt(CrashReportText, ReportMode::OutOfMemory);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}

#define APPLICATION_CALL(function) BindNativeCall<&function>("Engine.Core.Application::" #function)

const NativeCallBinding Calls[] = {
    APPLICATION_CALL(UnavailableCallA),
    APPLICATION_CALL(UnavailableCallB),
    APPLICATION_CALL(UnavailableCallC),
    APPLICATION_CALL(UnavailableCallD),
    APPLICATION_CALL(UnavailableCallE),
    APPLICATION_CALL(UnavailableProgress),
    APPLICATION_CALL(IsFeatureOff),
    APPLICATION_CALL(IsFeatureOn),
    APPLICATION_CALL(GetZero),
    APPLICATION_CALL(GetEmptyText),
    APPLICATION_CALL(IsBackgroundWorkPending),
    APPLICATION_CALL(GetRunFlag),
    APPLICATION_CALL(SetRunFlag),
    APPLICATION_CALL(GetGlobalValue),
    APPLICATION_CALL(SetGlobalValue),
    APPLICATION_CALL(GetBuildFlagA),
    APPLICATION_CALL(GetBuildFlagB),
    APPLICATION_CALL(IsBatchMode),
    APPLICATION_CALL(GetCommandLineFlagB),
    APPLICATION_CALL(IsInteractive),
    APPLICATION_CALL(IsDeviceKindThreeOrFive),
    APPLICATION_CALL(GetDeviceKind),
    APPLICATION_CALL(GetStackTraceStyle),
    APPLICATION_CALL(SetStackTraceStyle),
    APPLICATION_CALL(GetLogStackTraceStyle),
    APPLICATION_CALL(SetLogStackTraceStyle),
    APPLICATION_CALL(InvokeDelegateList),
    APPLICATION_CALL(ForceCrash),
    APPLICATION_CALL(GetBackgroundPriority),
    APPLICATION_CALL(SetBackgroundPriority),
    APPLICATION_CALL(HasUserAuthorization),
    APPLICATION_CALL(CompleteUserAuthorization),
    APPLICATION_CALL(GetRequestedAuthorization),
    NativeCallBinding::EndMark(),
};

#undef APPLICATION_CALL

}  // namespace

void ApplicationBindings::Register() { RegisterNativeCallTable(Calls); }
