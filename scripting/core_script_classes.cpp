/*
 * Owns the single record of core script classes and methods through one pointer, which Build sets
 * and Drop clears. CoreClasses builds the record on demand and enters Build and Drop as a script
 * class cache, so later rebuilds replace the record through the same two functions.
 */
#include "scripting/core_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "scripting/core_script_class_entries.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

CoreScriptClasses* current = nullptr;

// Searches the build list itself for Build's erased address, so no separate flag can disagree with
// the list.
bool IsRegisteredAsCache()
{
    const auto build = CallbackArray64::Erase(&CoreScriptClasses::Build);
    const CallbackList<void()>& list = ScriptClassCache::BuildList();
    for (uint32_t index = 0; index < list.Count(); ++index) {
        if (list[index].function == build)
            return true;
    }
    return false;
}

}  // namespace

void CoreScriptClasses::Build()
{
    // Build may run with a record still in place; without this the old one would leak.
    Drop();
    void* storage = MemAlloc(sizeof(CoreScriptClasses), alignof(CoreScriptClasses), Label76, 0);
    CoreScriptClasses* record = new (storage) CoreScriptClasses();
    const char* assembly = ScriptCore::CoreAssemblyName;
    for (const CoreScriptClassEntry& entry : CoreScriptClassEntries) {
        const bool reported = entry.lookup == CoreScriptClassEntry::Lookup::Reported;
        if (entry.kind == CoreScriptClassEntry::Kind::Class) {
            record->SetClass(entry.word, reported
                                             ? ScriptCore::FindClassOrReport(assembly, entry.nameSpace, entry.className)
                                             : ScriptCore::FindClass(assembly, entry.nameSpace, entry.className));
        } else {
            record->SetMethod(entry.word,
                              reported ? ScriptCore::FindMethod(assembly, entry.nameSpace, entry.className,
                                                                entry.methodName)
                                       : ScriptCore::TryFindMethod(assembly, entry.nameSpace, entry.className,
                                                                   entry.methodName));
        }
    }
    // Set after the last lookup, so Current answers null, not a half-filled record, while Build
    // runs.
    current = record;
}

void CoreScriptClasses::Drop()
{
    if (current == nullptr)
        return;
    // The record was made by placement new, so it is destroyed and freed in two steps, under the
    // label it was allocated with.
    current->~CoreScriptClasses();
    MemFree(current, Label76);
    current = nullptr;
}

const CoreScriptClasses* CoreScriptClasses::Current()
{
    return current;
}

const CoreScriptClasses& ScriptCore::CoreClasses()
{
    // The first call, or one after a drop, runs all 107 lookups (71 classes and 36 methods).
    if (current == nullptr)
        CoreScriptClasses::Build();
    // Built early (between a drop and the next rebuild), the record is already a class cache.
    if (!IsRegisteredAsCache())
        ScriptClassCache::Register(&CoreScriptClasses::Build, &CoreScriptClasses::Drop);
    return *current;
}
