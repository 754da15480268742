/*
 * Keeps the one slot record and uses it to reach an object's script class through its wrapper.
 */
#include "files/assets/archive_script_slots.h"

#include "objects/native_object.h"
#include "objects/script_class_slots.h"

ArchiveScriptSlots& GetArchiveScriptSlots()
{
    static ArchiveScriptSlots slots;
    return slots;
}

void* ScriptClassOfObjectCreatingWrapper(NativeObject& object)
{
    // An empty slot falls back to the wrapper the object already has, which may be null.
    const auto getOrCreate = GetArchiveScriptSlots().GetOrCreateWrapperLocked;
    void* wrapper = getOrCreate != nullptr ? getOrCreate(object) : object.GetScriptWrapper();
    const auto classOfWrapper = GetScriptClassSlots().ClassOfWrapper;
    return wrapper != nullptr && classOfWrapper != nullptr ? classOfWrapper(wrapper) : nullptr;
}
