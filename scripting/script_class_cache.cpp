#include "scripting/script_class_cache.h"

#include "scripting/script_core.h"
#include "scripting/script_type_handle_classes.h"

namespace {

// Zero-initialised static storage is an empty list before any constructor runs.
CallbackList<void()> buildList;
CallbackList<void()> dropList;

}  // namespace

namespace ScriptClassCache {

void Register(Callback build, Callback drop)
{
    buildList.Register(build);
    dropList.Register(drop);
}

CallbackList<void()>& BuildList()
{
    return buildList;
}

CallbackList<void()>& DropList()
{
    return dropList;
}

void RunBuildCallbacks()
{
    buildList.Invoke();
}

}  // namespace ScriptClassCache

void DropClassCaches(CommonScriptClasses& table)
{
    dropList.Invoke();
    ForgetTypeHandleClasses();
    table.Clear();
}
