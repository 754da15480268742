/*
 * Creates the callback table on the first Get and runs the start-up initialisers once per table,
 * guarded by a flag stored in the table itself.
 */
#include "core/startup/module_callbacks.h"

#include "core/containers/lazy_global.h"
#include "core/startup/module_static_initialisers.h"
#include "core/startup/priority_init_table.h"

namespace {
constinit LazyGlobal<ModuleCallbacks> moduleCallbacksHolder{nullptr, LabelCoreRecords, 16};
}  // namespace

ModuleCallbacks* ModuleCallbacks::Get()
{
    moduleCallbacksHolder.EnsureCreated();
    return moduleCallbacksHolder.object;
}

void ModuleCallbacks::ForgetAfterShutDown() { moduleCallbacksHolder.Destroy(); }

void ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks* moduleCallbacks)
{
    if (moduleCallbacks == nullptr || moduleCallbacks->staticInitDone)
        return;
    RunModuleStaticInitialisers();
    PriorityInitTable::RunInits();
    // Raised after both initialiser passes, so listeners that either pass adds to this table are
    // called too.
    moduleCallbacks->Invoke<ModuleList::AfterStaticInitialisers>(moduleCallbacks);
    moduleCallbacks->staticInitDone = 1;
}
