/*
 * Holds one process-wide slot, created empty on the first call.
 */
#include "scripting/script_web_wait_slot.h"

ScriptWebWaitSlot& GetScriptWebWaitSlot()
{
    static ScriptWebWaitSlot slot;
    return slot;
}
