// Engine.Core.AsyncOperation: what every operation a script holds answers: done, progress,
// priority and the activation switch. The finaliser's release is the operation object's own
// native call (scripting/bindings/async_operation_object.h).

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/assets/archive_request.h"
#include "runtime/async_operation.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// Lets scripts query and steer a running operation through the native pointer stored in its script
// object. Each call first resolves that pointer here, and a null object or one whose field was
// cleared raises null-reference before any operation is touched. The reference returned is
// borrowed: the script object keeps its own count, and nothing here releases it. Most calls then
// simply forward, while the done query and the priority setter add handling of their own.
AsyncOperation& OperationOrThrow(ScriptObjectPtr self)
{
    AsyncOperation* operation = AsyncOperationObject::OperationOf(self);
    if (operation == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    return *operation;
}

// An archive request is done once it failed, before its worker hands it back.
int32_t IsDone(ScriptObjectPtr self)
{
    AsyncOperation& operation = OperationOrThrow(self);
    // The pointer form of the cast gives null for other kinds of operation, which then fall
    // through to the general answer below.
    if (const ArchiveRequest* request = dynamic_cast<const ArchiveRequest*>(&operation))
        return request->IsDone();
    return operation.IsDone();
}

float GetProgress(ScriptObjectPtr self) { return OperationOrThrow(self).GetProgress(); }

int32_t GetPriority(ScriptObjectPtr self) { return OperationOrThrow(self).GetPriority(); }

void SetPriority(ScriptObjectPtr self, int32_t priority)
{
    AsyncOperation& operation = OperationOrThrow(self);
    // A negative value is reported but does not raise: -3 logs an error and is stored as 0, while
    // 0 and above pass on unchanged, with no upper limit applied here.
    if (priority < 0) {
        ReportAt(FormatString("The priority of an operation cannot be negative (%d); 0 is used", priority).c_str(),
                 ReportMode::Error);
        priority = 0;
    }
    operation.SetPriority(priority);
}

int32_t GetAllowActivation(ScriptObjectPtr self) { return OperationOrThrow(self).AllowsActivation(); }

void SetAllowActivation(ScriptObjectPtr self, int32_t allow)
{
    OperationOrThrow(self).SetAllowActivation(Binding::ToBool(allow));
}

#define OPERATION_CALL(function) BindNativeCall<&function>("Engine.Core.AsyncOperation::" #function)

// ReleaseOperation belongs to the same script class but is bound by the table in
// async_operation_object.cpp, so it has no entry here.
const NativeCallBinding Calls[] = {
    OPERATION_CALL(IsDone),
    OPERATION_CALL(GetProgress),
    OPERATION_CALL(GetPriority),
    OPERATION_CALL(SetPriority),
    OPERATION_CALL(GetAllowActivation),
    OPERATION_CALL(SetAllowActivation),
    NativeCallBinding::EndMark(),
};

#undef OPERATION_CALL

}  // namespace

void AsyncOperationBindings::Register() { RegisterNativeCallTable(Calls); }
