#include "scripting/script_class_cache.h"

#include "scripting/script_core.h"

namespace {

// Zero-initialised static storage is an empty list before any constructor runs.
CallbackArray64 buildList;
CallbackArray64 dropList;

}  // namespace

namespace ScriptClassCache {

void Register(Callback build, Callback drop)
{
    buildList.Register(build, nullptr, nullptr);
    dropList.Register(drop, nullptr, nullptr);
}

CallbackArray64& BuildList()
{
    return buildList;
}

CallbackArray64& DropList()
{
    return dropList;
}

void RunBuildCallbacks()
{
    buildList.InvokeAll();
}

}  // namespace ScriptClassCache

void DropClassCaches(CommonScriptClasses& table)
{
    dropList.InvokeAll();
    table.Clear();
}
