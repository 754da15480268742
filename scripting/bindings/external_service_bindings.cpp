// Engine.Core.Internal.ExternalService (static): whether the outside module is there. It is
// never part of this program; the routines scripts would forward to it, on module objects by
// address, are therefore not offered.

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/external_module.h"
#include "scripting/core_binding_registration.h"

namespace {

int32_t IsAvailable()
{
    const ExternalModuleSlots& module = GetExternalModuleSlots();
    return module.isAvailable != nullptr && module.isAvailable();
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&IsAvailable>("Engine.Core.Internal.ExternalService::IsAvailable"),
    NativeCallBinding::EndMark(),
};

}  // namespace

ExternalModuleSlots& GetExternalModuleSlots()
{
    static ExternalModuleSlots slots;
    return slots;
}

void ExternalServiceBindings::Register() { RegisterNativeCallTable(Calls); }
