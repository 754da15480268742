#include "scripting/bindings/async_operation_object.h"

#include <cstring>

#include "runtime/async_operation.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

constexpr const char* NativePointerFieldName = "nativePointer";

ScriptClassPtr CoreClass()
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    return classes != nullptr ? classes->AsyncOperation() : nullptr;
}

// Derived classes keep the base's field where the base has it.
ScriptFieldPtr NativePointerField()
{
    ScriptClassPtr klass = CoreClass();
    return klass != nullptr ? ScriptClass::FieldByName(klass, NativePointerFieldName) : nullptr;
}

// The object's reference goes once: the field is cleared first, so a second release of the
// same object, like one of a null object, does nothing.
void ReleaseOperation(ScriptObjectPtr self)
{
    ScriptFieldPtr field = self != nullptr ? NativePointerField() : nullptr;
    if (field == nullptr)
        return;
    char* word = reinterpret_cast<char*>(self) + ScriptField::Offset(field);
    void* operation = nullptr;
    std::memcpy(&operation, word, sizeof(operation));
    if (operation == nullptr)
        return;
    void* const cleared = nullptr;
    std::memcpy(word, &cleared, sizeof(cleared));
    static_cast<AsyncOperation*>(operation)->Release();
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&ReleaseOperation>("Engine.Core.AsyncOperation::ReleaseOperation"),
    NativeCallBinding::EndMark(),
};

}  // namespace

ScriptObjectPtr AsyncOperationObject::New(AsyncOperation* operation) { return NewOfClass(nullptr, operation); }

ScriptObjectPtr AsyncOperationObject::NewOfClass(ScriptClassPtr derived, AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptFieldPtr field = NativePointerField();
    ScriptClassPtr klass = derived != nullptr ? derived : CoreClass();
    ScriptObjectPtr object = field != nullptr && klass != nullptr ? ScriptObject::New(klass) : nullptr;
    if (object == nullptr) {
        operation->Release();
        return nullptr;
    }
    // A native pointer is a plain word to the collector: no write barrier.
    void* word = operation;
    std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &word, sizeof(word));
    return object;
}

AsyncOperation* AsyncOperationObject::OperationOf(ScriptObjectPtr object)
{
    ScriptFieldPtr field = object != nullptr ? NativePointerField() : nullptr;
    if (field == nullptr)
        return nullptr;
    void* word = nullptr;
    std::memcpy(&word, reinterpret_cast<const char*>(object) + ScriptField::Offset(field), sizeof(word));
    return static_cast<AsyncOperation*>(word);
}

void AsyncOperationObject::Register() { RegisterNativeCallTable(Calls); }
