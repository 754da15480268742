// Engine.Core.AssetArchiveOpenRequest and Engine.Core.AssetArchiveAssetRequest: the results of
// a background archive open and of a background asset load. An open request may also be told
// to skip the check of the archive's classes against the engine's.
//
// Waiting for an open: the archive is integrated by the background-job worker's main-thread
// steps, so the wait runs those steps itself and may only run on the main thread, outside any
// job's own main-thread work (the open is queued behind that job); anywhere else it could never
// end, and raises instead. A failed open ends the wait with no archive.

#include "core/containers/dynamic_array.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"
#include "files/assets/archive_request.h"
#include "files/assets/asset_archive.h"
#include "runtime/archive_asset_load_operation.h"
#include "runtime/archive_operation.h"
#include "runtime/background_job_worker.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace {

// Seconds the wait sleeps when a worker step found nothing to hand back yet.
constexpr double IdleWaitSeconds = 0.001;

template <class Operation>
Operation& RequestOrThrow(ScriptObjectPtr self)
{
    Operation* operation = dynamic_cast<Operation*>(AsyncOperationObject::OperationOf(self));
    if (operation == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    return *operation;
}

ScriptObjectPtr GetArchive(ScriptObjectPtr self)
{
    ArchiveOperation& operation = RequestOrThrow<ArchiveOperation>(self);
    if (!operation.IsDone()) {
        if (!CurrentThreadIsMainThread())
            ScriptException::ThrowD("An archive request can be waited for only on the main thread");
        if (BackgroundJobWorker::IsCompletingJob())
            ScriptException::ThrowD("An archive request cannot be waited for while a background job completes");
        BackgroundJobWorker& worker = GetBackgroundJobWorker();
        while (!operation.IsDone())
            if (!worker.RunStep(0, BackgroundJobWorker::BudgetForPriority(worker.GetPriority())))
                SleepSeconds(IdleWaitSeconds);
    }
    return Binding::WrapperOf(GetArchiveOfRequest(&operation));
}

void SkipClassChecks(ScriptObjectPtr self) { RequestOrThrow<ArchiveOperation>(self).SkipClassChecks(); }

ScriptObjectPtr GetAsset(ScriptObjectPtr self)
{
    return Binding::WrapperOf(RequestOrThrow<ArchiveAssetLoadOperation>(self).GetFirstResult());
}

ScriptArrayPtr GetAllAssets(ScriptObjectPtr self)
{
    ArchiveAssetLoadOperation& operation = RequestOrThrow<ArchiveAssetLoadOperation>(self);
    const ScriptClassPtr element = ScriptCore::CoreClasses().EngineObjectBase();
    if (element == nullptr)
        ScriptException::ThrowD("The script class %s is missing", CoreScriptClasses::EngineObjectBaseName);
    DynamicArray<NativeObject*> found(LabelTempThread);
    operation.GetAllResults(found);
    ScriptArrayPtr array = ScriptArray::New(element, int32_t(sizeof(ScriptObjectPtr)), found.Size());
    ScriptArray::FromNativeObjects(array, found.Data(), found.Size(), 0);
    return array;
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetArchive>("Engine.Core.AssetArchiveOpenRequest::GetArchive"),
    BindNativeCall<&SkipClassChecks>("Engine.Core.AssetArchiveOpenRequest::SkipClassChecks"),
    BindNativeCall<&GetAsset>("Engine.Core.AssetArchiveAssetRequest::GetAsset"),
    BindNativeCall<&GetAllAssets>("Engine.Core.AssetArchiveAssetRequest::GetAllAssets"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void AssetArchiveRequestBindings::Register() { RegisterNativeCallTable(Calls); }
