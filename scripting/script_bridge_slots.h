#pragma once
// Fills the upward slots of the core and the object model with the script bridge once the
// script runtime table is installed, and empties them again before the runtime goes away.
// Until filled, each slot keeps its landed empty meaning (no script runtime).
//
// The bridge owns four records and fills all of them: ScriptBridgeSlots (handles, strings, the
// (text, int, text) delegate call, exception log), ScriptBridgeObjectSlots (wrappers, script
// exceptions, the load order, the script thread slot, class queries, the liveness walk),
// ScriptClassSlots and AnchoredTransformScriptSlots; it installs the behaviour services' four
// records with them (scripting/behaviour_object_slots.h). The slots that call core script
// methods read the core script class record at each call, so they follow every reload. With
// them: the engine sequence's slots that create and destroy the class-query object and the
// load-order table, and FieldTreeScriptSlots (a behaviour's managed instance as the second
// range of its field tree).

void InstallScriptBridgeSlots();
void UninstallScriptBridgeSlots();
