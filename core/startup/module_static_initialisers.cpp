/*
 * Keeps one function pointer per module in a zero-initialised array and calls the filled ones by
 * ascending index, so the enum's values decide the run order, not the order of filling.
 */
#include "core/startup/module_static_initialisers.h"

namespace {
constinit ModuleStaticInitialiserFunction places[ModuleStaticInitialiserCount]{};
}  // namespace

void SetModuleStaticInitialiser(ModuleStaticInitialiser place, ModuleStaticInitialiserFunction function)
{
    const int32_t index = static_cast<int32_t>(place);
    if (index < 0 || index >= ModuleStaticInitialiserCount)
        return;
    places[index] = function;
}

void RunModuleStaticInitialisers()
{
    for (ModuleStaticInitialiserFunction function : places) {
        if (function != nullptr)
            function();
    }
}
