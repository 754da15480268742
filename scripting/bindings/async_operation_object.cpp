#include "scripting/bindings/async_operation_object.h"

#include <cstring>

#include "runtime/async_operation.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

constexpr const char* NativePointerFieldName = "nativePointer";

void ReleaseOperation(void* operation)
{
    if (operation != nullptr)
        static_cast<AsyncOperation*>(operation)->Release();
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&ReleaseOperation>("Engine.Core.AsyncOperation::ReleaseOperation"),
    NativeCallBinding::EndMark(),
};

}  // namespace

ScriptObjectPtr AsyncOperationObject::New(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    ScriptClassPtr klass = classes != nullptr ? classes->AsyncOperation() : nullptr;
    ScriptFieldPtr field = klass != nullptr ? ScriptClass::FieldByName(klass, NativePointerFieldName) : nullptr;
    ScriptObjectPtr object = field != nullptr ? ScriptObject::New(klass) : nullptr;
    if (object == nullptr) {
        operation->Release();
        return nullptr;
    }
    // A native pointer is a plain word to the collector: no write barrier.
    void* word = operation;
    std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &word, sizeof(word));
    return object;
}

void AsyncOperationObject::Register() { RegisterNativeCallTable(Calls); }
