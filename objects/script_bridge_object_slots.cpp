#include "objects/script_bridge_object_slots.h"

ScriptBridgeObjectSlots& GetScriptBridgeObjectSlots()
{
    static ScriptBridgeObjectSlots slots;
    return slots;
}

ScriptBehaviourObjectSlots& GetScriptBehaviourObjectSlots()
{
    static ScriptBehaviourObjectSlots slots;
    return slots;
}
