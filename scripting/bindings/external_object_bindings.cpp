// Engine.Core.Internal.ExternalObjects (static): objects and queries of the outside module.
// Without the module every entry raises the engine exception that the feature is not
// available. A module error text becomes the engine exception carrying it; the text is copied
// out and freed first, since the raise does not return.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/external_module.h"
#include "scripting/core_binding_registration.h"

namespace {

constexpr const char* UnavailableMessage = "This feature is not available: its module is not part of this program";
// The longest error text carried into the exception.
constexpr size_t ErrorBufferSize = 1024;

const ExternalModuleSlots& ModuleOrThrow(bool needsSlot)
{
    const ExternalModuleSlots& module = GetExternalModuleSlots();
    if (module.isAvailable == nullptr || !module.isAvailable() || !needsSlot)
        ScriptException::ThrowViaCore("%s", UnavailableMessage);
    return module;
}

// Nothing for an empty text; otherwise the text freed and raised.
void RaiseErrorText(CoreString& error)
{
    if (error.empty())
        return;
    char buffer[ErrorBufferSize];
    const size_t length = std::min(error.size(), ErrorBufferSize - 1);
    std::memcpy(buffer, error.data(), length);
    buffer[length] = '\0';
    CoreString().swap(error);
    ScriptException::ThrowViaCore("%s", buffer);
}

void Create(int32_t first, int32_t second, int32_t third, void** object)
{
    const ExternalModuleSlots& module = ModuleOrThrow(GetExternalModuleSlots().createObject != nullptr);
    CoreString error;
    void* made = module.createObject(first, second, third, error);
    if (!error.empty()) {
        if (made != nullptr && module.releaseObject != nullptr)
            module.releaseObject(made);
        RaiseErrorText(error);
    }
    *object = made;
}

void QueryA(int32_t first, int32_t second, int32_t third, int32_t* result)
{
    const ExternalModuleSlots& module = ModuleOrThrow(GetExternalModuleSlots().queryA != nullptr);
    CoreString error;
    const int32_t value = module.queryA(first, second, third, error);
    RaiseErrorText(error);
    *result = value;
}

void QueryB(int32_t value, ScriptStringArg text, int32_t other, int32_t* result)
{
    const ExternalModuleSlots& module = ModuleOrThrow(GetExternalModuleSlots().queryB != nullptr);
    CoreString error;
    const int32_t answer = module.queryB(value, text.ToStdString().c_str(), other, error);
    RaiseErrorText(error);
    *result = answer;
}

const NativeCallBinding ObjectCalls[] = {
    BindNativeCall<&Create>("Engine.Core.Internal.ExternalObjects::Create"),
    BindNativeCall<&QueryA>("Engine.Core.Internal.ExternalObjects::QueryA"),
    BindNativeCall<&QueryB>("Engine.Core.Internal.ExternalObjects::QueryB"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void ExternalObjectBindings::Register() { RegisterNativeCallTable(ObjectCalls); }
