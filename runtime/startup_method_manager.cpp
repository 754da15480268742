/*
 * Calls the stored start-up methods around a scene load. Registering the class hands
 * InitializeClass and CleanupClass to the class system, and these add and remove two static
 * listeners on the global callback lists. Each listener filters by load mode, finds the manager
 * and passes two of its index lists to InvokeMethods, which turns every index into a script method
 * through ResolveMethod and calls it through the script slots.
 */
#include "runtime/startup_method_manager.h"

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene_manager.h"

void StartupMethodManager::RegisterClass()
{
    RegisterNativeClass<StartupMethodManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {
        .initialise = &InitializeClass,
        .cleanup = &CleanupClass,
    });
}

StartupMethodManager* StartupMethodManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    // An object of another type in the slot gives null, the same as an empty slot, so callers need
    // only one test.
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<StartupMethodManager*>(manager)
                                                                    : nullptr;
}

void StartupMethodManager::InitializeClass()
{
    // The listeners are static and look the manager up on each call, so no instance is tied to the
    // registration. CleanupClass must name the same pairs of list and function.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.Register<GlobalList::SceneIntegrating>(&OnBeforeSceneAwake);
    callbacks.Register<GlobalList::SceneIntegrated>(&OnAfterSceneAwake);
}

void StartupMethodManager::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.Unregister<GlobalList::SceneIntegrating>(&OnBeforeSceneAwake);
    callbacks.Unregister<GlobalList::SceneIntegrated>(&OnAfterSceneAwake);
}

void StartupMethodManager::OnBeforeSceneAwake(int32_t, LoadQueue*, int32_t mode)
{
    if (!RunsForMode(mode))
        return;
    if (const StartupMethodManager* manager = Get()) {
        manager->InvokeMethods(manager->beforeAwakeFirst);
        // A method of the first list may have replaced the manager, so the slot is read again
        // before the second list is touched; an empty slot ends the run.
        if ((manager = Get()) != nullptr)
            manager->InvokeMethods(manager->beforeAwakeSecond);
    }
}

void StartupMethodManager::OnAfterSceneAwake(int32_t, LoadQueue*, int32_t mode)
{
    if (!RunsForMode(mode))
        return;
    if (const StartupMethodManager* manager = Get()) {
        manager->InvokeMethods(manager->afterAwakeFirst);
        // The manager is fetched again for the same reason as in OnBeforeSceneAwake.
        if ((manager = Get()) != nullptr)
            manager->InvokeMethods(manager->afterAwakeSecond);
    }
}

namespace {

// An index from data that does not lie in its array: one error naming it.
bool IndexInRange(int32_t index, size_t size, const char* what)
{
    // Index 3 into 3 entries fails here, and the error reads "class index 3, outside the 3
    // stored".
    if (index >= 0 && static_cast<size_t>(index) < size)
        return true;
    const CoreString message =
        FormatString("A start-up method names %s index %d, outside the %zu stored; the entry is skipped", what, index,
                     size);
    ReportAt(message.c_str(), ReportMode::Error);
    return false;
}

}  // namespace

// Follows the indices from method to class to names: if methods[4] has classIndex 1, then
// classes[1] supplies the assembly index, the namespace index and the class name. The first bad
// index ends the walk, so an entry reports at most one error.
void* StartupMethodManager::ResolveMethod(int32_t methodIndex) const
{
    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    if (!IndexInRange(methodIndex, methods.size(), "method"))
        return nullptr;
    const StartupMethodRecord& method = methods[static_cast<size_t>(methodIndex)];
    if (!IndexInRange(method.classIndex, classes.size(), "class"))
        return nullptr;
    const StartupClassRecord& record = classes[static_cast<size_t>(method.classIndex)];
    if (!IndexInRange(record.assemblyIndex, assemblyNames.size(), "assembly") ||
        !IndexInRange(record.namespaceIndex, namespaceNames.size(), "namespace"))
        return nullptr;
    // Tested after the indices, so bad data is reported even while the script slots are empty.
    if (slots.FindScriptClassInAssembly == nullptr || slots.FindScriptMethodInClass == nullptr)
        return nullptr;
    void* scriptClass = slots.FindScriptClassInAssembly(assemblyNames[static_cast<size_t>(record.assemblyIndex)].c_str(),
                                                        namespaceNames[static_cast<size_t>(record.namespaceIndex)].c_str(),
                                                        record.className.c_str());
    // The method is looked for in the class, then in its bases.
    while (scriptClass != nullptr) {
        if (void* found = slots.FindScriptMethodInClass(scriptClass, method.methodName.c_str()))
            return found;
        // Without the base class slot the search ends at the class itself. A class that was not
        // found skips the loop and gives null.
        scriptClass = slots.ScriptBaseClassOf != nullptr ? slots.ScriptBaseClassOf(scriptClass) : nullptr;
    }
    return nullptr;
}

void StartupMethodManager::InvokeMethods(const IndexList& list) const
{
    // A method may replace this manager or its lists: run from a copy of the indices.
    const IndexList copy(list);
    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    for (const int32_t methodIndex : copy) {
        void* method = ResolveMethod(methodIndex);
        // An entry that does not resolve is passed over and the list goes on with the next one.
        if (method != nullptr && slots.InvokeStaticScriptMethod != nullptr)
            slots.InvokeStaticScriptMethod(method);
    }
}
