/*
 * Forwards camera callbacks to the script side through one function-local static record, built on
 * first use.
 */
#include "objects/camera_script_slots.h"

#include "objects/global_manager_table.h"

namespace {

constexpr int32_t ScriptCoreManagerSlot = 5;

}  // namespace

CameraScriptSlots& GetCameraScriptSlots()
{
    static CameraScriptSlots slots;
    return slots;
}

void NotifyCameraScripts(CameraScriptCallback callback, NativeObject* camera)
{
    const CameraScriptSlots& slots = GetCameraScriptSlots();
    // An empty slot returns before the manager lookup.
    if (slots.Invoke == nullptr || !HasGlobalManager(ScriptCoreManagerSlot))
        return;
    slots.Invoke(callback, camera);
}
